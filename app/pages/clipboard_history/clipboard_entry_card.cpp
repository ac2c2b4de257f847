/*
 * Shows one clipboard entry as a header of badge, time and buttons above a preview for its kind:
 * text or code, image, or file. setItem() lets a card be reused: it swaps the entry, repaints the
 * header and tries refreshPreview() before falling back to a full renderPreview(). The page holds
 * the shared state (hovered, expanded, decoded links) and carries out the actions, so the card
 * asks it by entry id and must not outlive it. An action may replace the card's entry or preview,
 * which is why ids and items are copied before calling the page.
 */
#include "pages/clipboard_history/clipboard_entry_card.h"

#include "i18n/translation_lookup.h"
#include "pages/clipboard_history/card_label.h"
#include "pages/clipboard_history/clipboard_history_page.h"
#include "pages/clipboard_history/clipboard_image_loader.h"
#include "pages/clipboard_history/clipboard_preview_rules.h"
#include "pages/clipboard_history/floating_bar.h"
#include "pages/clipboard_history/rounded_box.h"
#include "pages/clipboard_history/selectable_highlight_view.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"
#include "widgets/release_later.h"

#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <qcorotask.h>

using namespace Qt::StringLiterals;
using namespace clipboard_history;

namespace {

// The card's own colours, beside the theme tokens.
const QColor kPinnedFill(0xEFF6FF);
const QColor kTextColor(0x212121);
constexpr int kPreviewRadius = 8;
constexpr int kBottomSpace = 40; // under an expanded text, so the buttons cover nothing
const QColor kIdleIcon(0xB0B0B0);
const QColor kFavoriteRed(0xFF4D4F);

// The button is 6 px larger than its icon and fixed in size, so an icon that changes size does not
// move the header. The favourite icon settles at 18 * 1.2 = 21.6, which still fits its 24 px
// button.
QToolButton *iconButton(const QString &name, int size, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(size, size));
    button->setFixedSize(size + 6, size + 6);
    return button;
}

} // namespace

ClipboardEntryCard::ClipboardEntryCard(const ClipboardHistoryItem &item, ClipboardHistoryPage &page,
                                       QWidget *parent)
    : QFrame(parent)
    , m_item(item)
    , m_page(page)
    , m_layout(new QVBoxLayout(this))
{
    // The object name carries the entry's id, so setItem() has to renew it when the id changes.
    setObjectName(u"card_"_s + item.id);
    setCursor(Qt::PointingHandCursor);
    m_layout->setContentsMargins(theme::spacing::l, theme::spacing::m, theme::spacing::l,
                                 theme::spacing::m);
    m_layout->setSpacing(theme::spacing::s);
    buildHeader();
    renderPreview();
}

// Returns false and touches nothing when the entry is equal to the one shown, and true after an
// update.
bool ClipboardEntryCard::setItem(const ClipboardHistoryItem &item)
{
    if (item == m_item)
        return false;
    // m_item is replaced before anything is drawn, because the render methods read it; the old
    // entry is kept to see what differs.
    const ClipboardHistoryItem was = std::exchange(m_item, item);
    if (was.id != m_item.id) {
        // Another entry: nothing of the last one's view state carries over.
        setObjectName(u"card_"_s + m_item.id);
        if (m_heartAnimation)
            m_heartAnimation->stop();
        // The heart stays enlarged after its animation, so stopping it is not enough: the scale
        // and the icon size go back to normal for the new entry.
        m_heartScale = 1.0;
        m_favorite->setIconSize(QSize(18, 18));
    }
    // The badge depends on the content type, so an entry of the same type keeps the picture
    // already drawn.
    if (was.contentType != m_item.contentType)
        renderBadge();
    renderMarks();
    renderTime();
    // The widgets stay; only what shows the entry changes.
    if (!refreshPreview(was))
        renderPreview();
    // The layout caches its size hints; without this the card could still report the last entry's
    // height.
    m_layout->invalidate();
    updateGeometry();
    update();
    return true;
}

// Tries to show the new entry in the existing preview widgets. Returns true when that worked; on
// false the caller must rebuild, and nothing has been changed yet.
bool ClipboardEntryCard::refreshPreview(const ClipboardHistoryItem &was)
{
    // A plain text or code preview of the same kind, collapsed before and after, keeps its
    // widgets; anything else (an image, a file, an expanded view, other floating buttons) is
    // built anew.
    const bool code = m_item.contentType == ContentType::code;
    // The two expansion checks cover both sides: m_expandedArea is what the card shows now,
    // isExpanded() what the page wants for the new entry.
    if (!m_preview || was.contentType != m_item.contentType
        || previewKindOf(was) != PreviewKind::text || previewKindOf(m_item) != PreviewKind::text
        || m_expandedArea || m_page.isExpanded(m_item.id))
        return false;
    auto *codeView = code ? m_preview->findChild<SelectableHighlightView *>() : nullptr;
    // The widget that would take the text must exist: the highlight view for code, the label for
    // the rest.
    if (code ? !codeView : !m_textLabel)
        return false;
    const QString shown = previewText(m_item, false, m_page.decodedLinks());
    // A label that has been laid out gives the true width; before that, and for code, the estimate
    // from the page's width has to do.
    const int width = !code && m_textLabel->width() > 0 ? m_textLabel->width() : textWidth();
    const bool long_ = isLongPreview(shown, m_item.contentType,
                                     CardLabel::pixelFont(theme::fontSize::body), width);
    if (long_ != m_long)
        return false; // the expand button comes or goes
    m_shownText = shown;
    if (code)
        codeView->setCode(shown);
    else
        m_textLabel->setText(shown);
    // Hover belongs to an entry id, so the new entry may need its buttons hidden or shown although
    // the mouse has not moved.
    updateHover();
    return true;
}

// Runs once per card. The widgets are kept for every later entry, and renderBadge(), renderMarks()
// and renderTime() fill them in, each needing its widgets to exist first.
void ClipboardEntryCard::buildHeader()
{
    auto *header = new QHBoxLayout;
    header->setSpacing(theme::spacing::s);
    m_badge = new QLabel(this);
    m_badge->setObjectName(u"typeBadge"_s);
    m_badge->setFixedSize(24, 24);
    m_badge->setAlignment(Qt::AlignCenter);
    renderBadge();
    header->addWidget(m_badge);
    m_time = CardLabel::plain(QString(), theme::fontSize::caption,
                              theme::color(theme::colors::textSecondary), this);
    m_time->setObjectName(u"entryTime"_s);
    header->addWidget(m_time);
    header->addStretch();

    // The buttons act on the entry shown when they are clicked (a card may be reused), by a
    // copy of its id: the action may republish the list and give this card another entry.
    const QColor grey = kIdleIcon;
    auto *copy = iconButton(u"copyButton"_s, 18, this);
    copy->setIcon(MaterialIcon::icon(u"content_copy"_s, grey));
    copy->setToolTip(localizedText(u"copy"_s));
    connect(copy, &QToolButton::clicked, this, [this] { m_page.copyItem(QString(m_item.id)); });

    m_favorite = iconButton(u"favoriteButton"_s, 18, this);
    connect(m_favorite, &QToolButton::clicked, this, [this] {
        // The animation starts before the page is called: if the toggle gives this card another
        // entry, setItem() finds the animation and stops it.
        animateHeart();
        m_page.toggleFavorite(QString(m_item.id));
    });

    m_pin = iconButton(u"pinButton"_s, 18, this);
    connect(m_pin, &QToolButton::clicked, this, [this] { m_page.togglePin(QString(m_item.id)); });

    auto *remove = iconButton(u"deleteButton"_s, 18, this);
    remove->setIcon(MaterialIcon::icon(u"delete_outline"_s, grey));
    connect(remove, &QToolButton::clicked, this, [this] { m_page.deleteItem(QString(m_item.id)); });
    // Both the favourite and the pin button must exist by now, as this sets the icons of the two.
    renderMarks();

    for (QToolButton *button : {copy, m_favorite, m_pin, remove})
        header->addWidget(button);
    // Shown now rather than by the layout's queued show, so that the card is measured with its
    // header.
    for (QWidget *widget :
         std::initializer_list<QWidget *>{m_badge, m_time, copy, m_favorite, m_pin, remove})
        widget->show();
    // Index 0 keeps the header above the preview, which is added at the end of the layout.
    m_layout->insertLayout(0, header);
    renderTime();
}

void ClipboardEntryCard::renderBadge()
{
    const TypeLook look = typeLook(m_item.contentType);
    // The pixmap is sized in device pixels but drawn in logical ones: at a ratio of 1.5 it is 36
    // by 36 pixels and the painter still works in 24 by 24.
    QPixmap badge(24 * devicePixelRatioF(), 24 * devicePixelRatioF());
    badge.setDevicePixelRatio(devicePixelRatioF());
    // A new pixmap has undefined content, so it is cleared before the rounded tint is drawn; the
    // corners stay transparent.
    badge.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the label.
        QPainter painter(&badge);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor tint = look.color;
        tint.setAlphaF(0.2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawRoundedRect(QRectF(0, 0, 24, 24), 6, 6);
        // The 16 px icon is centred in the 24 px badge: (24 - 16) / 2 = 4.
        painter.drawPixmap(4, 4,
                           MaterialIcon::pixmap(look.icon, look.color, 16, devicePixelRatioF()));
    }
    m_badge->setPixmap(badge);
    m_badge->setToolTip(localizedText(look.nameKey));
}

void ClipboardEntryCard::renderMarks()
{
    const QColor grey = kIdleIcon;
    // The favourite changes both glyph and colour, the pin its colour alone.
    m_favorite->setIcon(MaterialIcon::icon(m_item.isFavorite ? u"favorite"_s : u"favorite_border"_s,
                                           m_item.isFavorite ? kFavoriteRed : grey));
    m_pin->setIcon(MaterialIcon::icon(
            u"push_pin"_s, m_item.isPinned ? theme::color(theme::colors::primary) : grey));
}

void ClipboardEntryCard::renderTime()
{
    // The text is made from the entry's update time and the page's own now(), so it shows the
    // state at the moment of this call.
    if (m_time)
        m_time->setText(formatEntryTime(m_item.updatedAt, m_page.now()));
}

void ClipboardEntryCard::animateHeart()
{
    // The heart springs out to 1.2 times its size and stays there (elastic out over 500 ms).
    if (m_heartAnimation)
        m_heartAnimation->stop();
    // Each click gets a new animation; the one before was stopped above and, started with
    // DeleteWhenStopped, deletes itself.
    auto *animation = new QVariantAnimation(this);
    m_heartAnimation = animation;
    animation->setDuration(500);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::OutElastic);
    QPointer<QToolButton> heart = m_favorite;
    connect(animation, &QVariantAnimation::valueChanged, this, [this, heart](const QVariant &t) {
        // At t = 0.5 the scale is 1.1 and the icon about 20 px. The elastic curve swings past 1
        // before it settles, so the scale passes 1.2 for a moment on the way.
        m_heartScale = 1.0 + 0.2 * t.toDouble();
        if (heart)
            heart->setIconSize(QSize(18, 18) * m_heartScale);
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Cuts the old preview box off from the card before it is released, so late events from it cannot
// change state that now belongs to the new preview. A file preview sets no m_previewBox and has
// nothing to cut. The cast is unchecked, so m_previewBox may hold nothing but a RoundedBox.
void ClipboardEntryCard::detachPreview()
{
    // Hiding the old preview under the mouse reports a leave; it must not clear the hover.
    if (auto *box = static_cast<RoundedBox *>(m_previewBox)) {
        box->onHover = nullptr;
        box->onResize = nullptr;
        box->onTap = nullptr;
    }
    m_previewBox = nullptr;
}

// Replaces the whole preview: detach and release the old one, reset the pointers, build for the
// entry's kind, then show and place it. The builders fill in m_previewBox, m_floating, m_textLabel
// and m_expandedArea only where their kind has them, and the other methods take null as absent.
void ClipboardEntryCard::renderPreview()
{
    if (m_preview) {
        detachPreview();
        // Released later rather than deleted here, because a rebuild can start from a click on one
        // of this preview's own buttons.
        widgets::releaseLater(m_preview, m_layout);
        m_preview = nullptr; // none while the new one is built
    }
    // These pointed into the old preview and would dangle if the new kind does not set them.
    m_floating = nullptr;
    m_textLabel = nullptr;
    m_expandedArea = nullptr;
    m_previewBox = nullptr;
    switch (previewKindOf(m_item)) {
    case PreviewKind::image:
        m_preview = buildImagePreview();
        break;
    case PreviewKind::file:
        m_preview = buildFilePreview();
        break;
    case PreviewKind::text:
        m_preview = buildTextPreview();
        break;
    }
    m_layout->addWidget(m_preview);
    m_preview->show(); // now, not from the layout's queued show: the hover state applies at once
    // A rebuilt preview under a resting mouse gets no new enter event, so the hover state is taken
    // from the page.
    updateHover();
    // The list caches the card's height for its width; a new preview changes it.
    m_layout->invalidate();
    updateGeometry();
}

// Shows the floating buttons if the page says this entry is hovered. The state is kept by the page
// and not by the widgets, so it survives a rebuilt preview.
void ClipboardEntryCard::updateHover()
{
    if (!m_floating)
        return;
    m_floating->setVisible(m_page.isHovered(m_item.id));
    placeFloating();
    updateBar();
}

// Runs when the text box is resized and checks whether the text still counts as long at the
// label's real width. Code is skipped because its width does not matter, and an expanded view
// because it already has its button.
void ClipboardEntryCard::updateLong()
{
    if (!m_previewBox || m_expandedArea || m_item.contentType == ContentType::code || !m_textLabel)
        return;
    const bool long_ = isLongPreview(m_shownText, m_item.contentType, m_textLabel->font(),
                                     m_textLabel->width());
    // With an unchanged answer there is no rebuild; this ends the chain of resize, rebuild and
    // resize.
    if (long_ == m_long)
        return;
    // The rebuild is queued because this runs inside the resize event of the very box that
    // renderPreview() replaces.
    m_long = long_;
    // The expand button follows the measure at the shown width.
    QMetaObject::invokeMethod(
            this, [this] { renderPreview(); }, Qt::QueuedConnection);
}

// Styles the buttons over an expanded text: raised on a nearly opaque fill while text runs beneath
// them, flat once the view is scrolled to the end.
void ClipboardEntryCard::updateBar()
{
    if (!m_floating || !m_expandedArea)
        return;
    const QScrollBar *bar = m_expandedArea->verticalScrollBar();
    // Within 10 px of the end counts as the end: with a maximum of 300, 290 is flat and 289 is
    // raised. If everything fits the maximum is 0 and the bar is flat.
    const bool flat = bar->value() >= bar->maximum() - 10;
    // Stored before placeFloating() runs below, which picks the bottom gap by it.
    m_barFlat = flat;
    QColor raised = kPreviewFill;
    raised.setAlphaF(0.95);
    m_floating->setFill(flat ? QColor(Qt::transparent) : raised, 20);
    const int margin = flat ? 0 : 4;
    m_floating->layout()->setContentsMargins(margin, margin, margin, margin);
    // The new margins change the bar's size, so it is sized again before being placed from the
    // box's corner.
    m_floating->adjustSize();
    placeFloating();
}

// Puts the buttons into the lower right corner of the preview box. No layout manages them, so this
// must run after each change of the box's size, the bar's size or the scroll bar.
void ClipboardEntryCard::placeFloating()
{
    if (!m_floating || !m_previewBox)
        return;
    m_floating->adjustSize();
    // The 10 px gap remains for images; collapsed text and a flat bar use the small spacing, and a
    // raised bar sits 8 px higher than that.
    int bottomGap = 10;
    if (m_expandedArea)
        bottomGap = m_barFlat ? theme::spacing::s : theme::spacing::s + 8;
    else if (previewKindOf(m_item) == PreviewKind::text)
        bottomGap = theme::spacing::s;
    int right = 10;
    if (m_expandedArea && m_expandedArea->verticalScrollBar()->isVisible())
        right += m_expandedArea->verticalScrollBar()->width(); // keep the scroll bar free
    // In a box 300 wide with a bar of 80 and a visible scroll bar of 12, the right gap is 22 and
    // the bar starts at 300 - 80 - 22 = 198.
    m_floating->move(m_previewBox->width() - m_floating->width() - right,
                     m_previewBox->height() - m_floating->height() - bottomGap);
    m_floating->raise();
}

QColor ClipboardEntryCard::fill() const
{
    return m_item.isPinned ? kPinnedFill : QColor(Qt::white);
}

void ClipboardEntryCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 3 px left free at the bottom make room for the shadow, which is drawn 2 px lower and so
    // ends 1 px inside the widget.
    const QRectF area = QRectF(rect()).adjusted(1, 1, -1, -3);
    // A soft shadow under the card.
    QColor shadow = AppColors::shadow();
    painter.setPen(Qt::NoPen);
    painter.setBrush(shadow);
    painter.drawRoundedRect(area.translated(0, 2), theme::radius::large, theme::radius::large);
    // The border pen is set after the shadow is drawn, so the shadow has no outline; an unpinned
    // card keeps the empty pen.
    if (m_item.isPinned) {
        QColor border = theme::color(theme::colors::primary);
        border.setAlphaF(0.4);
        painter.setPen(QPen(border, 1.5));
    }
    painter.setBrush(fill());
    painter.drawRoundedRect(area, theme::radius::large, theme::radius::large);
}

// Copies the entry on a click on the card itself or on a part that passes its release up, such as
// an image or file box without a tap handler. As in RoundedBox, letting go outside the card
// cancels the click.
void ClipboardEntryCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        m_page.copyItem(QString(m_item.id));
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void ClipboardEntryCard::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    placeFloating();
}

// Builds the box for text, links and code. An expanded long entry goes into a scroll area of
// limited height; anything else sits directly in the box. m_previewBox has to be set before the
// floating buttons are built, since they become its children.
QWidget *ClipboardEntryCard::buildTextPreview()
{
    const bool expanded = m_page.isExpanded(m_item.id);
    m_shownText = previewText(m_item, expanded, m_page.decodedLinks());
    auto *box = new RoundedBox(kPreviewFill, kPreviewRadius, this);
    box->setObjectName(u"textPreview"_s);
    m_previewBox = box;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(theme::spacing::m, theme::spacing::s, theme::spacing::m,
                               theme::spacing::s);
    // The entry shown at the time: the preview stays when the card shows another one.
    box->onHover = [this](bool hovered) {
        m_page.setHovered(m_item.id, hovered);
    };
    // Receives plain clicks on the label, which ignores them. The box accepts the release, so the
    // card below does not copy a second time.
    box->onTap = [this] {
        m_page.copyItem(QString(m_item.id));
    };
    box->onResize = [this] {
        updateLong();
        placeFloating();
    };

    // Code counts as long by length alone; text is measured at the box's width once laid out.
    m_long = isLongPreview(m_shownText, m_item.contentType,
                           CardLabel::pixelFont(theme::fontSize::body), textWidth());
    const bool code = m_item.contentType == ContentType::code;
    // Creates the widget for the text under the parent the chosen branch needs. It also sets
    // m_textLabel, which stays null for code; updateLong() and refreshPreview() go by that.
    auto contentWidget = [&](QWidget *parent) -> QWidget * {
        if (code) {
            CodeTheme codeTheme = SelectableHighlightView::defaultTheme();
            // The code view takes the box's grey as its background, so no second rectangle shows
            // inside the box.
            codeTheme[u"root"_s].background = kPreviewFill;
            return new SelectableHighlightView(m_shownText, codeTheme, parent);
        }
        QLabel *label =
                CardLabel::selectable(m_shownText, theme::fontSize::body, kTextColor, parent);
        label->setObjectName(u"previewText"_s);
        m_textLabel = label;
        return label;
    };

    // Being marked as expanded is not enough: a text that is not long at this width is shown in
    // full without a scroll area.
    if (expanded && m_long) {
        m_expandedArea = new QScrollArea(box);
        m_expandedArea->setObjectName(u"expandedArea"_s);
        m_expandedArea->setFrameShape(QFrame::NoFrame);
        m_expandedArea->setWidgetResizable(true);
        // The text wraps to the area's width, which setWidgetResizable() makes the inner widget
        // follow, so scrolling is vertical only.
        m_expandedArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The area shows on the preview box's own grey.
        QPalette fill = m_expandedArea->palette();
        fill.setColor(QPalette::Window, kPreviewFill);
        fill.setColor(QPalette::Base, kPreviewFill);
        m_expandedArea->setPalette(fill);
        m_expandedArea->viewport()->setPalette(fill);
        m_expandedArea->viewport()->setAutoFillBackground(true);
        // Created without a parent; setWidget() below hands it over to the scroll area.
        auto *inner = new QWidget;
        inner->setPalette(fill);
        inner->setAutoFillBackground(true);
        auto *innerLayout = new QVBoxLayout(inner);
        innerLayout->setContentsMargins(0, 0, 0, 0);
        innerLayout->setSpacing(0);
        innerLayout->addWidget(contentWidget(inner));
        innerLayout->addSpacing(kBottomSpace);
        // Set after the inner layout is filled, so that the scroll area sees the finished content.
        m_expandedArea->setWidget(inner);
        m_expandedArea->setMaximumHeight(kExpandedMaxHeight);
        const int wanted = inner->sizeHint().height();
        // A text shorter than the limit gets exactly the height it wants; a longer one gets
        // kExpandedMaxHeight and scrolls.
        m_expandedArea->setMinimumHeight(std::min(wanted, kExpandedMaxHeight));
        layout->addWidget(m_expandedArea);
        // Both signals matter: the value changes on scrolling, the range when the content is laid
        // out or resized. Until m_floating is set below, updateBar() returns at once.
        connect(m_expandedArea->verticalScrollBar(), &QScrollBar::valueChanged, this,
                [this] { updateBar(); });
        connect(m_expandedArea->verticalScrollBar(), &QScrollBar::rangeChanged, this,
                [this] { updateBar(); });
        m_floating = buildFloatingButtons(true);
    } else {
        layout->addWidget(contentWidget(box));
        m_floating = buildFloatingButtons(m_long);
    }
    return box;
}

// The two 20s and the theme spacings are taken off both sides of the page's width; a very narrow
// page gives 0 and not a negative width.
int ClipboardEntryCard::textWidth() const
{
    // The text's width in a card of the page's width, before the card is laid out.
    return std::max(0, m_page.width() - 2 * 20 - 2 * theme::spacing::l - 2 * theme::spacing::m);
}

// Builds a file name row above a box with the picture. The picture comes from the cache if it is
// there and otherwise from a background load that fills the label later; a failure puts a message
// in the label instead. m_shownText starts as the file name.
QWidget *ClipboardEntryCard::buildImagePreview()
{
    auto *column = new QWidget(this);
    column->setObjectName(u"imagePreview"_s);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(theme::spacing::s);
    // An entry without a path goes on with an empty one; the reader then finds no valid size and
    // the failure text is shown.
    const QString path = m_item.filePath.value_or(QString());
    const QString name = decodedFileName(path);
    m_shownText = name;
    if (!name.isEmpty()) {
        auto *row = new QHBoxLayout;
        row->setSpacing(theme::spacing::s);
        row->addWidget(
                MaterialIcon::label(u"image"_s, theme::color(theme::colors::primary), 18, column));
        QLabel *title = CardLabel::selectable(name, 13, kTextColor, column, true);
        title->setWordWrap(false);
        title->setObjectName(u"fileName"_s);
        row->addWidget(title, 1);
        layout->addLayout(row);
    }
    auto *box = new RoundedBox(kPreviewFill, kPreviewRadius, column);
    box->setObjectName(u"imageBox"_s);
    m_previewBox = box;
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(theme::spacing::m, 10, theme::spacing::m, 10);
    auto *image = new QLabel(box);
    image->setObjectName(u"image"_s);
    image->setAlignment(Qt::AlignCenter);
    image->setFont(CardLabel::pixelFont(theme::fontSize::body));
    const QString local = safeDecodeComponent(path);
    // Only the header is read here, for the room the picture takes; the picture itself is
    // decoded off the interface thread.
    QImageReader reader(local);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    const auto failed = [this](QLabel *label) {
        label->setText(localizedText(u"image_load_failed"_s));
        m_shownText = localizedText(u"image_load_failed"_s);
    };
    if (!full.isValid()) {
        failed(image);
    } else {
        const QSize bound = kPictureBound;
        // Only the height decides whether the picture is scaled down; the aspect ratio is kept.
        const QSize shown =
                full.height() > bound.height() ? full.scaled(bound, Qt::KeepAspectRatio) : full;
        // Reserving the height now keeps the cards below from jumping when the picture arrives.
        image->setMinimumHeight(std::min(shown.height(), bound.height()));
        image->setMaximumHeight(bound.height());
        // A cached null image stands for a load that failed before: the message appears at once
        // and no new load starts.
        if (const std::optional<QImage> kept = cachedScaledImage(local, bound); kept) {
            if (kept->isNull())
                failed(image);
            else
                image->setPixmap(QPixmap::fromImage(*kept));
        } else {
            // The load may finish after this preview is gone, so the label and the column are held
            // by pointers that turn null on deletion.
            QPointer<QLabel> target(image);
            QPointer<QWidget> preview(column);
            QCoro::connect(loadScaledImage(local, bound), image,
                           [this, target, preview, failed](QImage picture) {
                               // A preview built again since has a label of its own. A picture
                               // read at once comes while this one is still being built.
                               if (!target || !preview || (m_preview && m_preview != preview))
                                   return;
                               if (picture.isNull())
                                   failed(target);
                               else
                                   target->setPixmap(QPixmap::fromImage(picture));
                           });
        }
    }
    boxLayout->addWidget(image);
    box->setMaximumHeight(200);
    box->setCursor(Qt::PointingHandCursor);
    // No onTap here: the release passes up to the card, which copies the entry.
    box->onHover = [this](bool hovered) {
        m_page.setHovered(m_item.id, hovered);
    };
    box->onResize = [this] {
        placeFloating();
    };
    layout->addWidget(box);
    // An image has nothing to expand, so the bar gets its preview and location buttons alone.
    m_floating = buildFloatingButtons(false);
    return column;
}

// Shows the file's name, its full path and either a button to reveal it or a note that it is gone.
// It sets no m_previewBox and no floating bar, so the hover and placing methods do nothing for
// this kind.
QWidget *ClipboardEntryCard::buildFilePreview()
{
    auto *box = new RoundedBox(kPreviewFill, kPreviewRadius, this);
    box->setObjectName(u"filePreview"_s);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(theme::spacing::m, 10, theme::spacing::m, 10);
    layout->setSpacing(theme::spacing::s);
    const QString path = m_item.filePath.value_or(QString());
    auto *row = new QHBoxLayout;
    row->setSpacing(theme::spacing::s);
    row->addWidget(
            MaterialIcon::label(u"description"_s, theme::color(theme::colors::primary), 24, box));
    QLabel *name = CardLabel::selectable(decodedFileName(path), theme::fontSize::body, kTextColor,
                                         box, true);
    name->setWordWrap(false);
    name->setObjectName(u"fileName"_s);
    row->addWidget(name, 1);
    layout->addLayout(row);
    QLabel *full = CardLabel::selectable(safeDecodeComponent(path), theme::fontSize::caption,
                                         theme::color(theme::colors::textSecondary), box);
    full->setObjectName(u"filePath"_s);
    // At most two lines.
    full->setMaximumHeight(QFontMetrics(full->font()).lineSpacing() * 2 + 2);
    layout->addWidget(full);
    m_shownText = decodedFileName(path);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    // The file is looked up when the preview is built; a file that appears or vanishes later shows
    // at the next rebuild.
    if (m_item.fileExists()) {
        auto *reveal = new QToolButton(box);
        reveal->setObjectName(u"showInFolder"_s);
        reveal->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        reveal->setAutoRaise(true);
        reveal->setCursor(Qt::PointingHandCursor);
        reveal->setIcon(MaterialIcon::icon(u"folder_open"_s, theme::color(theme::colors::primary)));
        reveal->setIconSize(QSize(16, 16));
        reveal->setText(localizedText(u"show_in_folder"_s));
        QPalette colors = reveal->palette();
        colors.setColor(QPalette::ButtonText, theme::color(theme::colors::primary));
        reveal->setPalette(colors);
        // The button keeps a copy of the entry, unlike the header buttons. It cannot go out of
        // date, because refreshPreview() refuses file entries and each change therefore builds a
        // new button.
        const ClipboardHistoryItem item = m_item;
        ClipboardHistoryPage *page = &m_page;
        connect(reveal, &QToolButton::clicked, this,
                [page, item] { page->openFileLocation(item); });
        bottom->addWidget(reveal);
    } else {
        QLabel *missing =
                CardLabel::plain(localizedText(u"file_not_exist"_s), theme::fontSize::caption,
                                 theme::color(theme::colors::error), box);
        missing->setObjectName(u"fileNotExist"_s);
        bottom->addWidget(missing);
    }
    layout->addLayout(bottom);
    return box;
}

// Collects the actions that fit the entry and puts them in a bar on the preview box. A long link
// gets three: open, switch the decoding, expand. The result is null if no action applies, and
// callers store that in m_floating as it is. The keys must match those in triggerFloatingButton().
FloatingBar *ClipboardEntryCard::buildFloatingButtons(bool canExpand)
{
    QList<FloatingBar::Action> actions;
    const bool link = m_item.contentType == ContentType::link;
    const bool image = m_item.contentType == ContentType::image && m_item.filePath;
    if (link) {
        actions.append({u"open_in_browser"_s, u"open_in_new"_s, QColor(0x4FC3F7)});
        const bool decoded = m_page.decodedLinks();
        actions.append({decoded ? u"show_encoded_link"_s : u"show_decoded_link"_s,
                        decoded ? u"link"_s : u"link_off"_s, QColor(0x9575CD)});
    }
    if (image) {
        actions.append({u"preview_image"_s, u"zoom_in"_s, QColor(0x9C27B0)});
        actions.append({u"open_location"_s, u"folder_open"_s, QColor(0x4DB6AC)});
    }
    // Expanding needs text content; a long preview alone does not bring the button.
    if (canExpand && m_item.textContent) {
        const bool expanded = m_page.isExpanded(m_item.id);
        actions.append({expanded ? u"collapse"_s : u"expand"_s,
                        expanded ? u"unfold_less"_s : u"unfold_more"_s, QColor(0x4DB6AC)});
    }
    if (actions.isEmpty() || !m_previewBox)
        return nullptr;
    return new FloatingBar(
            actions, [this](const QString &key) { triggerFloatingButton(key); }, m_previewBox);
}

void ClipboardEntryCard::triggerFloatingButton(const QString &key)
{
    // Local copies, because the action may rebuild the card or give it another entry while the
    // call is still running.
    const ClipboardHistoryItem item = m_item;
    ClipboardHistoryPage &page = m_page;
    if (key == u"open_in_browser"_s)
        page.openLink(item);
    else if (key == u"show_encoded_link"_s || key == u"show_decoded_link"_s)
        page.toggleDecodedLinks(); // rebuilds this card too: nothing of it is used afterwards
    else if (key == u"preview_image"_s)
        page.showImageDialog(item);
    else if (key == u"open_location"_s)
        page.openFileLocation(item);
    else if (key == u"expand"_s || key == u"collapse"_s)
        page.toggleExpanded(item.id);
}

// Gives the keys of the buttons shown on the card. Visibility is judged relative to the card, so
// the answer holds even while the page itself is not on screen; with no bar or a hidden one the
// list is empty.
QStringList ClipboardEntryCard::floatingButtons() const
{
    return m_floating && m_floating->isVisibleTo(const_cast<ClipboardEntryCard *>(this))
            ? m_floating->keys()
            : QStringList();
}

// The text for the preview as last built or refreshed: the preview text, the file name for images
// and files, or the failure message once an image could not be loaded.
QString ClipboardEntryCard::shownText() const
{
    return m_shownText;
}
