/*
 * Builds the cards for engines and for the built-in image OCR, and lays engine cards out in a
 * column where a row can stand empty. The card builders share one frame that reports clicks and
 * draws its selection through a style sheet; taps on the frame and flips of the switch leave
 * through the callbacks handed in. The column layout keeps its cards as slots sorted by row and
 * gives a row without a card the height of the lowest card shown, so a long list needs no widget
 * for every row. Sizes are measured once and kept until the layout is invalidated, and placing
 * cards and finding the rows in a range both go through the same walk from the top.
 */
#include "pages/settings/engine_cards.h"

#include "i18n/translation_lookup.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"
#include "widgets/engine_icon.h"
#include "widgets/unified_settings_controls.h"

#include <QFrame>
#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLayoutItem>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The flip asks; the list's next render shows what was kept.
UnifiedSwitch *makeSwitch(bool on)
{
    auto *toggle = new UnifiedSwitch(on);
    toggle->setCursor(Qt::PointingHandCursor);
    return toggle;
}

// One line of plain text cut with an ellipsis at the width the card gives it. It never measures
// more than the start of its text, so a name of any length costs what a short one does.
class CardTextLabel final : public QLabel
{
public:
    // Far more than a card's width shows.
    static constexpr int kShownMax = 200;

    CardTextLabel(const QString &text, const char *role)
        : m_shown(text.left(kShownMax))
    {
        setTextFormat(Qt::PlainText);
        setProperty("role", QString::fromLatin1(role));
        setWordWrap(false);
        setMinimumWidth(20);
        // With its width hint ignored, a long name can't widen the card, and cutting the text in
        // resizeEvent doesn't change the width the label is given.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setText(m_shown);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        // Cuts from the kept text, not from what the label shows now, so a label that grows wider
        // gets its letters back.
        const QString shown = fontMetrics().elidedText(m_shown, Qt::ElideRight, width());
        setText(shown);
        setToolTip(shown != m_shown ? m_shown : QString()); // what the ellipsis hides
    }

private:
    QString m_shown;
};

// A framed area that reports a click anywhere on it.
class ClickableFrame final : public QFrame
{
public:
    explicit ClickableFrame(std::function<void()> onClick, QWidget *parent = nullptr)
        : QFrame(parent)
        , m_onClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
        setFrameShape(QFrame::NoFrame);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A press dragged off the frame before the release is no click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())
            && m_onClick) {
            const auto onClick = m_onClick; // the click may rebuild (and delete) this frame
            onClick();
            // Leaves without touching the frame again, which may be gone by now. The event stays
            // accepted, so no parent handles the same click.
            return;
        }
        QFrame::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_onClick;
};

// The selector carries the object name, so the border stays on the card and doesn't spread to the
// labels inside, which are QFrames too. The name given here must be the card's object name.
QString cardStyle(const char *name, bool selected)
{
    const QColor border =
            selected ? theme::color(theme::colors::primary) : theme::color(theme::colors::border);
    return u"QFrame#"_s + QString::fromLatin1(name) + u" { background: "_s
            + theme::cssColor(theme::color(theme::colors::surface)) + u"; border: "_s
            + (selected ? u"2px"_s : u"1px"_s) + u" solid "_s + theme::cssColor(border)
            + u"; border-radius: 12px; }"_s;
}

// Draws its widget faded in and grown towards its full size: at 0 transparent at 95 % of its
// size, at 1 as it is.
class FadeInEffect final : public QGraphicsEffect
{
public:
    explicit FadeInEffect(qreal progress)
        : m_progress(progress)
    {}
    void setProgress(qreal progress)
    {
        m_progress = progress;
        update();
    }

protected:
    void draw(QPainter *painter) override
    {
        QPoint offset;
        // The call fills in offset, the place of the pixmap in the widget's own coordinates;
        // drawing at the origin instead could shift the picture.
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset);
        const QRectF box(offset, pixmap.deviceIndependentSize());
        // Halfway, at 0.5, the scale is 0.95 + 0.025 = 0.975 and the opacity is half.
        const qreal scale = 0.95 + 0.05 * m_progress;
        painter->save();
        painter->setOpacity(painter->opacity() * m_progress);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        // Moves the origin to the middle, scales, then moves it back, so the card grows from its
        // centre and not from its top left corner.
        painter->translate(box.center());
        painter->scale(scale, scale);
        painter->translate(-box.center());
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    qreal m_progress;
};

} // namespace

namespace engine_cards {

QLabel *label(const QString &text, const char *role, QWidget *parent)
{
    auto *item = new QLabel(text, parent);
    item->setTextFormat(Qt::PlainText);
    item->setProperty("role", QString::fromLatin1(role));
    item->setWordWrap(true);
    return item;
}

// The type is matched in any letter case; a type not in the table gets the fallback colour.
QColor engineColor(const QString &type)
{
    static const QHash<QString, QRgb> colors{
            {u"baidu"_s, 0xFF3385FF},     {u"google"_s, 0xFF4285F4}, {u"openai"_s, 0xFF00A67E},
            {u"anthropic"_s, 0xFFD97706}, {u"deepl"_s, 0xFF0F2B46},  {u"microsoft"_s, 0xFF0078D4},
    };
    return QColor::fromRgba(colors.value(type.toLower(), 0xFF2563EB));
}

// A card rebuilt for a changed engine goes on with the fade from where its predecessor was.
void fadeIn(QWidget *widget, qreal from, std::chrono::milliseconds duration)
{
    // The widget takes ownership of the effect, and setting another one or null deletes it.
    auto *effect = new FadeInEffect(from);
    widget->setGraphicsEffect(effect);
    // As a child of the widget the animation ends with it, so a card deleted in mid-fade leaves no
    // timer calling into it.
    auto *animation = new QVariantAnimation(widget);
    // The whole duration is spent on what is left of the fade: from 0.4 the card starts at 40 %
    // opacity and 97 % size and takes the full time to reach 1.
    animation->setStartValue(from);
    animation->setEndValue(1.0);
    animation->setDuration(int(duration.count()));
    // The effect is the connection's context, so no progress reaches it once it has been deleted.
    QObject::connect(animation, &QVariantAnimation::valueChanged, effect,
                     [effect](const QVariant &value) { effect->setProgress(value.toReal()); });
    // Drawing through the effect costs an offscreen pass: it goes once the card is in.
    QObject::connect(animation, &QAbstractAnimation::finished, widget,
                     [widget] { widget->setGraphicsEffect(nullptr); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// The values are told apart by their position, so the order must stay fixed. The flag after the
// model name separates no model from a model with an empty name. The id, the selection and the
// switch state are not part of it.
QStringList cardLook(const Engine &engine)
{
    return {engine.name,
            engine.type,
            engine.customModel.value_or(QString()),
            engine.model ? engine.model->modelName : QString(),
            engine.model ? u"1"_s : u"0"_s,
            models::getEngineIconUrl(engine).value_or(QString()),
            engine.isBuiltIn.value_or(false) ? u"1"_s : u"0"_s};
}

// Also restyles a card that already stands, without rebuilding it. The name must be the one
// cardFrame gave the card, or the style sheet matches nothing.
void setSelected(QFrame *card, const char *name, bool selected)
{
    card->setProperty("selected", selected);
    card->setStyleSheet(cardStyle(name, selected));
}

namespace {

// A card's frame, named `name`, and the row of its contents.
std::pair<QFrame *, QHBoxLayout *>
cardFrame(const char *name, bool selected, std::function<void()> onClick, QWidget *parent = nullptr)
{
    // The row layout belongs to the card, and widgets added to it become the card's children;
    // deleting the card frees them all.
    auto *card = new ClickableFrame(std::move(onClick), parent);
    card->setObjectName(QString::fromLatin1(name));
    setSelected(card, name, selected);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    return {card, row};
}

} // namespace

// Hands the switch back through toggle as well. The card owns it, so the caller's pointer is good
// only as long as the card lives.
QFrame *engineCard(const Engine &engine, bool selected, bool on, std::function<void()> onOpen,
                   std::function<void(bool)> onFlip, UnifiedSwitch *&toggle, QWidget *parent)
{
    auto [card, row] = cardFrame("engineCard", selected, std::move(onOpen), parent);
    card->setProperty("engineId", engine.id);

    auto *tile = new QFrame;
    tile->setFixedSize(56, 56);
    QColor tint = engineColor(engine.type);
    // Taken before the alpha is set: the property holds the plain engine colour, while the tile is
    // painted with it at 30 of 255, about 12 %.
    tile->setProperty("tileColor", tint.name());
    tint.setAlpha(30);
    tile->setStyleSheet(u"background: "_s + theme::cssColor(tint) + u"; border-radius: 12px;"_s);
    auto *tileLayout = new QVBoxLayout(tile);
    // 8 on each side of the 56 wide tile leaves 40, just the size of the icon.
    tileLayout->setContentsMargins(8, 8, 8, 8);
    tileLayout->addWidget(new EngineIcon(engine, 40), 0, Qt::AlignCenter);
    row->addWidget(tile);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *name = new CardTextLabel(engine.name, "heading");
    name->setObjectName(u"engineName"_s);
    texts->addWidget(name);
    const QString custom = engine.customModel.value_or(QString());
    // Within this block an empty custom name means the engine has a model, which is what makes
    // reading modelName below valid.
    if (engine.model || !custom.isEmpty()) {
        auto *modelRow = new QHBoxLayout;
        modelRow->setSpacing(4);
        modelRow->addWidget(MaterialIcon::label(u"smart_toy"_s,
                                                theme::color(theme::colors::textSecondary), 14));
        // A custom model name wins over the chosen model.
        const QString text = !custom.isEmpty() ? custom : engine.model->modelName;
        modelRow->addWidget(new CardTextLabel(text, "caption"), 1);
        texts->addLayout(modelRow);
    }
    row->addLayout(texts, 1);

    auto *side = new QVBoxLayout;
    if (engine.isBuiltIn.value_or(false)) {
        auto *badge = label(u"✓ "_s + localizedText(u"built_in"_s), "caption");
        badge->setObjectName(u"builtInBadge"_s);
        // label() turns wrapping on; the badge has to stay on one line in the narrow side column.
        badge->setWordWrap(false);
        badge->setStyleSheet(u"color: "_s + theme::cssColor(theme::color(theme::colors::warning))
                             + u"; font-weight: 700;"_s);
        side->addWidget(badge, 0, Qt::AlignRight);
    }
    toggle = makeSwitch(on);
    toggle->setObjectName(u"engineSwitch"_s);
    QObject::connect(toggle, &UnifiedSwitch::flipped, toggle, std::move(onFlip));
    side->addWidget(toggle, 0, Qt::AlignRight);
    row->addLayout(side);
    return card;
}

// One flag sets both the frame's selection and the switch. The tile has no parent yet, so it is
// the caller's until it is put into a layout.
QFrame *builtInOcrTile(bool local, std::function<void()> onChoose, std::function<void(bool)> onFlip)
{
    auto [card, row] = cardFrame("builtInOcrTile", local, std::move(onChoose));
    auto *tile = new QLabel;
    tile->setFixedSize(56, 56);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(MaterialIcon::pixmap(u"photo"_s, theme::color(theme::colors::success), 32));
    tile->setStyleSheet(u"background: "_s
                        + theme::cssColor(theme::color(theme::colors::successTint))
                        + u"; border-radius: 12px;"_s);
    row->addWidget(tile);
    auto *texts = new QVBoxLayout;
    texts->addWidget(label(localizedText(u"built_in_image_ocr"_s), "heading"));
    texts->addWidget(label(localizedText(u"built_in_ocr_description"_s), "caption"));
    row->addLayout(texts, 1);
    UnifiedSwitch *toggle = makeSwitch(local);
    toggle->setObjectName(u"builtInOcrSwitch"_s);
    QObject::connect(toggle, &UnifiedSwitch::flipped, toggle, std::move(onFlip));
    row->addWidget(toggle);
    return card;
}

CardColumnLayout::CardColumnLayout(QWidget *parent)
    : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
}

// Frees the items only. The cards are children of the parent widget and go with that.
CardColumnLayout::~CardColumnLayout()
{
    for (const Slot &slot : std::as_const(m_slots))
        delete slot.item;
}

// An item whose card is hidden or not shown yet counts as an empty row, so the rows below don't
// jump when it shows.
int CardColumnLayout::heightOf(const QLayoutItem &item) const
{
    return item.isEmpty() ? m_emptyRowHeight : item.sizeHint().height();
}

// Fills the cached sizes and the empty row's height, and does nothing more until invalidate()
// clears the flag. Whoever reads those members has to call it first.
void CardColumnLayout::measure() const
{
    if (m_measured)
        return;
    m_measured = true;
    int lowest = 0;
    int width = 0;
    int minimumWidth = 0;
    int shown = 0;
    int heights = 0;
    for (const Slot &slot : m_slots) {
        if (slot.item->isEmpty())
            continue;
        const QSize hint = slot.item->sizeHint();
        // Zero stands for no card seen yet, so the first one sets the value and later ones can
        // only lower it.
        lowest = lowest == 0 ? hint.height() : std::min(lowest, hint.height());
        width = std::max(width, hint.width());
        minimumWidth = std::max(minimumWidth, slot.item->minimumSize().width());
        heights += hint.height();
        ++shown;
    }
    // The cards are alike but for the one selected, whose frame is wider: an empty row takes the
    // height of the others. With no card shown it keeps the height it had.
    if (lowest > 0)
        m_emptyRowHeight = lowest;
    // Ten rows with three cards of 80, 80 and 82 and a spacing of 8 give 242 + 7 * 80 + 9 * 8 =
    // 874. A negative spacing counts as none.
    const int height = m_rowCount == 0 ? 0
                                       : heights + (m_rowCount - shown) * m_emptyRowHeight
                    + (m_rowCount - 1) * std::max(0, spacing());
    const QMargins margins = contentsMargins();
    const int extraWidth = margins.left() + margins.right();
    const int extraHeight = margins.top() + margins.bottom();
    m_sizeHint = QSize(width + extraWidth, height + extraHeight);
    // The least height equals the hint: rows are never squeezed, only the width may shrink.
    m_minimumSize = QSize(minimumWidth + extraWidth, height + extraHeight);
}

// Calls place for the rows from the top down, with a null item for an empty one, until it returns
// false. Needs the slots sorted with at most one per row: a second slot for a row already passed
// would hold up the cursor, and the cards after it would not be reached.
template <typename Place>
void CardColumnLayout::walk(int top, Place &&place) const
{
    // Comes first because the height of the empty rows is read below.
    measure();
    const int gap = std::max(0, spacing());
    qsizetype next = 0;
    for (int row = 0; row < m_rowCount; ++row) {
        QLayoutItem *item =
                next < m_slots.size() && m_slots[next].row == row ? m_slots[next++].item : nullptr;
        const int height = item ? heightOf(*item) : m_emptyRowHeight;
        if (!place(row, top, height, item))
            return;
        top += height + gap;
    }
}

// Takes the rows in any order, but each row at most once. Cards held before keep their layout
// item; only new ones are adopted and wrapped. Cards left out lose their item but are not deleted
// or hidden, which stays with the caller.
void CardColumnLayout::setRows(int rowCount, const QList<std::pair<int, QWidget *>> &cards)
{
    QHash<QWidget *, QLayoutItem *> held;
    held.reserve(m_slots.size());
    for (const Slot &slot : std::as_const(m_slots))
        held.insert(slot.item->widget(), slot.item);
    QList<Slot> slots;
    slots.reserve(cards.size());
    for (const auto &[row, card] : cards) {
        // A card skipped here that was held before stays in held, so its item is dropped with the
        // others below.
        if (row < 0 || row >= rowCount || !card)
            continue;
        QLayoutItem *item = held.take(card);
        if (!item) {
            addChildWidget(card);
            item = new QWidgetItemV2(card);
        }
        slots.append({row, item});
    }
    // What was not taken out above is no longer in the column.
    for (QLayoutItem *gone : std::as_const(held))
        delete gone;
    // The walk and the binary search in setCard both rely on this order.
    std::ranges::sort(slots, {}, &Slot::row);
    m_slots = std::move(slots);
    m_rowCount = rowCount;
    invalidate();
}

// Puts a card into an empty row or in place of another; a row outside the count changes nothing.
// The card replaced loses its item, but the widget itself is left to the caller.
void CardColumnLayout::setCard(int row, QWidget *card)
{
    if (row < 0 || row >= m_rowCount || !card)
        return;
    addChildWidget(card);
    // Polishing applies the style sheet, whose border and fonts count in the size hint.
    card->ensurePolished(); // measured now, for its place below
    // Finds the row's slot or the point where a new one keeps the order.
    const auto at = std::ranges::lower_bound(m_slots, row, {}, &Slot::row);
    if (at != m_slots.end() && at->row == row) {
        delete at->item;
        at->item = new QWidgetItemV2(card);
    } else {
        m_slots.insert(at, {row, new QWidgetItemV2(card)});
    }
    invalidate();
    // In its place at once: the next pass comes only on a later turn of the loop.
    if (!geometry().isValid())
        return;
    // Only this card is placed now; the rows below move with the next layout pass.
    const QRect area = geometry().marginsRemoved(contentsMargins());
    walk(area.top(), [&](int at, int top, int, const QLayoutItem *) {
        if (at < row)
            return true;
        // The height comes from the card itself, since the walk gives the empty row's height while
        // the card is not shown yet.
        card->setGeometry(area.left(), top, area.width(), card->sizeHint().height());
        return false;
    });
}

void CardColumnLayout::addItem(QLayoutItem *item)
{
    // The new row number is above all held ones, so appending keeps the slots sorted.
    m_slots.append({m_rowCount++, item});
    invalidate();
}

// The index counts the cards held, not the rows. Null past the end is what ends Qt's own loops
// over a layout.
QLayoutItem *CardColumnLayout::itemAt(int index) const
{
    return index >= 0 && index < m_slots.size() ? m_slots[index].item : nullptr;
}

// The item passes to the caller. The row count stays, so the card's row is left empty and the rows
// below keep their numbers.
QLayoutItem *CardColumnLayout::takeAt(int index)
{
    if (index < 0 || index >= m_slots.size())
        return nullptr;
    QLayoutItem *item = m_slots.takeAt(index).item;
    invalidate();
    return item;
}

int CardColumnLayout::count() const
{
    return int(m_slots.size());
}

// Gives the first and last row touching the range, both ends included, measured from the layout's
// top edge. With rows of 80, a gap of 8 and no margins, 100 to 180 gives rows 1 and 2. A range
// inside a gap, such as 82 to 86, gives (0, -1), over which a loop from first to last runs no
// turn.
std::pair<int, int> CardColumnLayout::rowsIn(int top, int bottom) const
{
    int first = -1;
    int last = -1;
    walk(contentsMargins().top(), [&](int row, int rowTop, int height, const QLayoutItem *) {
        // Tops only grow on the way down, so no later row can touch the range.
        if (rowTop > bottom)
            return false;
        if (rowTop + height >= top) {
            if (first < 0)
                first = row;
            last = row;
        }
        return true;
    });
    return first < 0 ? std::pair(0, -1) : std::pair(first, last);
}

int CardColumnLayout::emptyRowHeight() const
{
    measure();
    return m_emptyRowHeight;
}

QSize CardColumnLayout::sizeHint() const
{
    measure();
    return m_sizeHint;
}

QSize CardColumnLayout::minimumSize() const
{
    measure();
    return m_minimumSize;
}

void CardColumnLayout::setGeometry(const QRect &rect)
{
    // Stores the rectangle that geometry() returns, which setCard needs to place a card at once.
    QLayout::setGeometry(rect);
    const QRect area = rect.marginsRemoved(contentsMargins());
    walk(area.top(), [&](int, int top, int height, QLayoutItem *item) {
        if (!item)
            return true;
        // A card not shown yet is put in its place all the same, to show there.
        const QRect place(area.left(), top, area.width(),
                          item->isEmpty() ? item->sizeHint().height() : height);
        // A card already in its place is left alone, which spares needless work when a long column
        // is laid out again.
        if (item->widget()->geometry() != place)
            item->setGeometry(place);
        return true;
    });
}

void CardColumnLayout::invalidate()
{
    // Drops the sizes but not the empty row's height, which still serves when no card is shown at
    // the next measuring.
    m_measured = false;
    QLayout::invalidate();
}

Qt::Orientations CardColumnLayout::expandingDirections() const
{
    // The column asks for no space beyond its hint in either direction.
    return {};
}

} // namespace engine_cards
