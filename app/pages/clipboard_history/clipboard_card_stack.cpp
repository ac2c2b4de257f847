/*
 * Stacks widgets by hand from cached heights: m_tops and m_cards run in parallel, and m_heights
 * holds what each card measured at the current width. New lists, width changes and layout requests
 * end in placeFrom(), which measures cards without a stored height, moves the rows from an index
 * down and leaves footer and canvas size to placeFooter(). The fades and the intro are separate
 * overlay widgets that own their animations and remove themselves when done.
 */
#include "pages/clipboard_history/clipboard_card_stack.h"

#include "widgets/release_later.h"

#include <QEasingCurve>
#include <QEvent>
#include <QPainter>
#include <QSequentialAnimationGroup>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>

namespace {

// Counts an animation from its start to its end, whichever way it ends (finished, or deleted
// with its row).
void track(QObject *animation, const std::shared_ptr<int> &count)
{
    // The lambda holds its own reference to the counter and has no receiver object, so the count
    // can still be lowered when the canvas is destroyed before the animation.
    ++*count;
    QObject::connect(animation, &QObject::destroyed, [count] { --*count; });
}

// What a fade paints over or instead of a row, taking no input: a plain colour (the background
// the row fades in from) or a picture of a row that went away, at the level's opacity. Cheaper
// than an opacity effect, which repaints the whole row offscreen at every step.
class Veil final : public QWidget
{
public:
    Veil(QColor color, QWidget *parent)
        : QWidget(parent)
        , m_color(std::move(color))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    Veil(QPixmap picture, QWidget *parent)
        : QWidget(parent)
        , m_picture(std::move(picture))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setLevel(qreal level)
    {
        m_level = level;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setOpacity(m_level);
        // Which constructor was used decides the painting: without a picture the veil is a plain
        // sheet of colour.
        if (m_picture.isNull())
            painter.fillRect(rect(), m_color);
        else
            painter.drawPixmap(0, 0, m_picture);
    }

private:
    QColor m_color;
    QPixmap m_picture;
    qreal m_level = 1.0;
};

// The pictures of the rows of an intro over the rows themselves: each rises and fades in at its
// own time. Takes no input.
class Intro final : public QWidget
{
public:
    struct Row
    {
        QPixmap picture;
        QPoint at; // its place in the intro
    };

    Intro(QList<Row> rows, QColor background, QWidget *parent)
        : QWidget(parent)
        , m_rows(std::move(rows))
        , m_background(std::move(background))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The CSS "ease" curve: cubic-bezier(0.25, 0.1, 0.25, 1.0).
        m_curve.addCubicBezierSegment(QPointF(0.25, 0.1), QPointF(0.25, 1.0), QPointF(1.0, 1.0));
    }

    void setElapsed(int ms)
    {
        m_elapsed = ms;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), m_background);
        for (qsizetype i = 0; i < m_rows.size(); ++i) {
            // Row 2 starts at 2 * 50 = 100 ms. With 250 ms elapsed its progress is (250 - 100) /
            // 300 = 0.5, while row 0 is at 250 / 300 and row 5, which starts at 250 ms, is still
            // at 0.
            const int start = int(i) * ClipboardCardStack::kIntroStaggerMs;
            const qreal t =
                    std::clamp(qreal(m_elapsed - start) / ClipboardCardStack::kIntroMs, 0.0, 1.0);
            // A row whose time has not come is left out; the background painted above hides the
            // real row beneath until then.
            if (t <= 0.0)
                continue;
            const qreal eased = m_curve.valueForProgress(t);
            painter.setOpacity(eased);
            // The offset shrinks from 50 px to 0 as the eased progress goes from 0 to 1, so the
            // picture ends exactly over its row.
            const int rise = qRound(ClipboardCardStack::kIntroRise * (1.0 - eased));
            painter.drawPixmap(m_rows[i].at + QPoint(0, rise), m_rows[i].picture);
        }
    }

private:
    QList<Row> m_rows;
    QColor m_background;
    QEasingCurve m_curve{QEasingCurve::BezierSpline};
    int m_elapsed = 0;
};

} // namespace

ClipboardCardStack::ClipboardCardStack(QMargins margins, int spacing, QWidget *parent)
    : QWidget(parent)
    , m_margins(margins)
    , m_spacing(spacing)
{}

void ClipboardCardStack::setHeader(QWidget *header)
{
    m_header = header;
    // The header is watched like the cards, so that a change of its own layout moves the rows
    // below it.
    m_header->installEventFilter(this);
    placeFrom(0);
}

void ClipboardCardStack::setFooter(QWidget *footer)
{
    m_footer = footer;
    m_footer->setVisible(m_footerShown);
    placeFooter();
}

void ClipboardCardStack::setFooterShown(bool shown)
{
    // isHidden() tells the footer's own state even while the canvas is not on screen. Equal to
    // `shown` means the two disagree and the footer has to be switched.
    if (m_footer && m_footer->isHidden() == shown)
        m_footer->setVisible(shown);
    if (shown == m_footerShown)
        return;
    m_footerShown = shown;
    placeFooter();
}

// Compares the new list with the old one to find the first row that needs work. The cards being
// dropped must still exist during this call, because their event filter is removed here; their
// owner may delete them only afterwards.
void ClipboardCardStack::setCards(const QList<QWidget *> &cards, const QSet<QWidget *> &changed)
{
    const QSet<QWidget *> kept(cards.cbegin(), cards.cend());
    for (QWidget *card : std::as_const(m_cards)) {
        if (kept.contains(card) && !changed.contains(card))
            continue;
        if (!kept.contains(card))
            card->removeEventFilter(this);
        // Without a stored height a changed card is measured again by placeFrom(). For a dropped
        // card this also removes the pointer, which must not stay behind once its owner deletes
        // the card.
        m_heights.remove(card);
        m_dirty.remove(card);
    }
    // Rows above the first difference keep their place.
    qsizetype same = 0;
    const qsizetype common = std::min(cards.size(), m_cards.size());
    // With A B C shown and A B C D given, this stops at 3 and only D is measured and placed. If B
    // is in `changed` it stops at 1, and C moves too but keeps its stored height.
    while (same < common && cards[same] == m_cards[same] && !changed.contains(cards[same]))
        ++same;
    for (qsizetype i = same; i < cards.size(); ++i)
        if (!m_heights.contains(cards[i]))
            cards[i]->installEventFilter(this); // installing twice keeps one filter
    m_cards = cards;
    // The tops before `same` survive the resize, and placeFrom() relies on the one just above its
    // start.
    m_tops.resize(m_cards.size());
    placeFrom(same);
}

// Takes the size of the view. A new width measures everything again; a new minimum fill at the
// same width can only alter the canvas's own height, so the cards are left alone.
void ClipboardCardStack::fit(int width, int minimumFill)
{
    width = std::max(0, width);
    m_minimumFill = minimumFill;
    if (width != m_width) {
        // Every height depends on the width.
        m_width = width;
        m_heights.clear();
        placeFrom(0);
        return;
    }
    placeFooter();
}

// A hidden header takes neither height nor spacing. The header's current height is used, so
// placeFrom() sets its geometry before asking for this.
int ClipboardCardStack::rowsTop() const
{
    int top = m_margins.top();
    if (m_header && !m_header->isHidden())
        top += m_header->height() + m_spacing;
    return top;
}

int ClipboardCardStack::contentHeight() const
{
    // Without cards the spacing already included in rowsTop() is taken off again, as the footer
    // branch below adds its own. With a top margin of 10, a header of 40 and a spacing of 8,
    // rowsTop() is 58 and the content ends at 50.
    int bottom = m_cards.isEmpty() ? rowsTop() - m_spacing
                                   : m_tops.last() + m_heights.value(m_cards.last());
    if (m_footer && m_footerShown)
        bottom += m_spacing + m_footer->height();
    return bottom + m_margins.bottom();
}

// Gives the height a widget needs at the canvas's inner width. Height-for-width comes first, since
// wrapped text grows as the width shrinks; a widget without it, or one that answers with a
// negative value, falls back to its size hints. The result respects the widget's own minimum and
// maximum height.
int ClipboardCardStack::measure(QWidget *widget) const
{
    const int width = std::max(0, m_width - m_margins.left() - m_margins.right());
    int height = -1;
    if (widget->hasHeightForWidth())
        height = widget->heightForWidth(width);
    if (height < 0)
        height = std::max(widget->sizeHint().height(), widget->minimumSizeHint().height());
    return std::clamp(height, widget->minimumHeight(), widget->maximumHeight());
}

// Lays out the rows from `index` to the end. For an index above 0 the row before it must already
// have a valid top and height, because the start is computed from them. An index equal to the
// number of cards is allowed: no card moves, but the canvas still shrinks or grows, as when cards
// are dropped from the end.
void ClipboardCardStack::placeFrom(qsizetype index)
{
    const int left = m_margins.left();
    const int width = std::max(0, m_width - m_margins.left() - m_margins.right());
    if (index == 0 && m_header) {
        m_header->setGeometry(left, m_margins.top(), width, measure(m_header));
    }
    int y = index == 0 ? rowsTop()
                       : m_tops[index - 1] + m_heights.value(m_cards[index - 1]) + m_spacing;
    for (qsizetype i = index; i < m_cards.size(); ++i) {
        QWidget *card = m_cards[i];
        auto height = m_heights.constFind(card);
        // A missing height is what marks a card for measuring; a stored one is trusted until
        // setCards(), fit() or placeDirty() replaces or removes it.
        if (height == m_heights.cend()) {
            height = m_heights.insert(card, measure(card));
            m_measured.insert(card);
            m_dirty.remove(card);
        }
        m_tops[i] = y;
        const QRect place(left, y, width, *height);
        // Setting geometry only on a real difference spares the unmoved cards a needless call.
        if (card->geometry() != place)
            card->setGeometry(place);
        y += *height + m_spacing;
    }
    placeFooter();
}

// Puts the footer one spacing below the last card and then sizes the canvas. It reads the last
// card's top and height, so it has to run after the rows are placed.
void ClipboardCardStack::placeFooter()
{
    int y = m_cards.isEmpty() ? rowsTop()
                              : m_tops.last() + m_heights.value(m_cards.last()) + m_spacing;
    if (m_footer && m_footerShown) {
        const int width = std::max(0, m_width - m_margins.left() - m_margins.right());
        // The footer keeps the height it has; unlike the header it is not measured here.
        m_footer->setGeometry(m_margins.left(), y, width, m_footer->height());
    }
    // With a content height of 300 and a minimum fill of 500 the canvas is 500 high, so a short
    // list still fills the view.
    const QSize size(m_width, std::max(contentHeight(), m_minimumFill));
    if (this->size() != size)
        resize(size);
}

bool ClipboardCardStack::eventFilter(QObject *watched, QEvent *event)
{
    // A card whose own layout changed (a new preview, an expanded text) may change its height.
    if (event->type() == QEvent::LayoutRequest && watched->isWidgetType()) {
        m_dirty.insert(static_cast<QWidget *>(watched));
        scheduleDirty();
    }
    // The base class does not consume the event, so the card goes on to handle its own layout
    // request.
    return QWidget::eventFilter(watched, event);
}

void ClipboardCardStack::scheduleDirty()
{
    // Many requests in one turn of the event loop share a single pass of placeDirty().
    if (m_dirtyQueued)
        return;
    m_dirtyQueued = true;
    // After the card has handled the request, so that it is measured with its new content.
    QTimer::singleShot(0, this, &ClipboardCardStack::placeDirty);
}

// Measures the cards that asked for it and places the rows once, from the topmost one that really
// changed. `first` starts past the end, meaning nothing to move, or at 0 when the header is among
// them.
void ClipboardCardStack::placeDirty()
{
    m_dirtyQueued = false;
    qsizetype first = m_dirty.remove(m_header) ? 0 : m_cards.size();
    for (QWidget *card : std::as_const(m_dirty)) {
        const qsizetype at = m_cards.indexOf(card);
        if (at < 0)
            continue;
        const int height = measure(card);
        m_measured.insert(card);
        // The same height in both the cache and the geometry means the request changed nothing
        // outside the card, so the rows below stay put.
        if (m_heights.value(card, -1) == height && card->geometry().height() == height)
            continue;
        m_heights.insert(card, height);
        first = std::min(first, at);
    }
    m_dirty.clear();
    if (first < m_cards.size())
        placeFrom(first);
}

QSet<QWidget *> ClipboardCardStack::takeMeasured()
{
    // The timer already queued still fires later; unless new requests have come in, it finds an
    // empty set and moves nothing.
    if (m_dirtyQueued)
        placeDirty(); // what is pending counts as done now
    return std::exchange(m_measured, {});
}

void ClipboardCardStack::fadeIn(QWidget *row, const QColor &background, int delay)
{
    // As a child of the row the veil is deleted with it, along with the animation. It starts at
    // full opacity, so the row is covered during the delay as well.
    auto *veil = new Veil(background, row);
    veil->setGeometry(row->rect());
    veil->show();
    veil->raise();
    auto *run = new QSequentialAnimationGroup(veil);
    if (delay > 0)
        run->addPause(delay);
    auto *fade = new QVariantAnimation(run);
    fade->setDuration(kFadeMs);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    connect(fade, &QVariantAnimation::valueChanged, veil, [veil, row](const QVariant &value) {
        veil->setGeometry(row->rect()); // the row may grow while it fades in
        veil->setLevel(value.toReal());
    });
    run->addAnimation(fade);
    // Deleting the veil also deletes the animation group it owns, and that lowers the count of
    // running fades.
    connect(run, &QAbstractAnimation::finished, veil, &QObject::deleteLater);
    track(run, m_fades);
    run->start();
}

void ClipboardCardStack::fadeOutGone(QWidget *row)
{
    // A row that has left the canvas or has no area gives no usable place or picture, so it goes
    // without a fade.
    if (row->parentWidget() != this || row->geometry().isEmpty())
        return;
    // The picture is taken now and belongs to the canvas, so the fade does not depend on the row
    // afterwards.
    auto *ghost = new Veil(row->grab(), this);
    ghost->setGeometry(row->geometry());
    ghost->show();
    ghost->raise();
    auto *fade = new QVariantAnimation(ghost);
    fade->setDuration(kFadeMs);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    connect(fade, &QVariantAnimation::valueChanged, ghost,
            [ghost](const QVariant &value) { ghost->setLevel(value.toReal()); });
    connect(fade, &QAbstractAnimation::finished, ghost, &QObject::deleteLater);
    track(fade, m_fades);
    fade->start();
}

void ClipboardCardStack::introduce(const QList<QWidget *> &rows, const QColor &background)
{
    // One intro at a time: a running one is ended before the new pictures are taken.
    stopIntro();
    QRect area;
    for (QWidget *row : rows)
        area |= row->geometry();
    // This also covers an empty list, so below here there is at least one row and the duration
    // cannot fall short of kIntroMs.
    if (area.isEmpty())
        return;
    QList<Intro::Row> pictures;
    for (QWidget *row : rows)
        pictures.append({row->grab(), row->geometry().topLeft() - area.topLeft()});
    auto *intro = new Intro(std::move(pictures), background, this);
    intro->setObjectName(QStringLiteral("listIntro"));
    intro->setGeometry(area);
    intro->show();
    intro->raise();
    m_intro = intro;
    auto *run = new QVariantAnimation(intro);
    // The last row starts after all the staggers before it: 10 rows take 300 + 9 * 50 = 750 ms.
    // The value runs from 0 to the duration with the default linear curve, so it equals the
    // elapsed milliseconds.
    run->setDuration(kIntroMs + int(rows.size() - 1) * kIntroStaggerMs);
    run->setStartValue(0);
    run->setEndValue(run->duration());
    connect(run, &QVariantAnimation::valueChanged, intro,
            [intro](const QVariant &value) { intro->setElapsed(value.toInt()); });
    connect(run, &QAbstractAnimation::finished, intro, &QObject::deleteLater);
    track(run, m_fades);
    run->start();
}

void ClipboardCardStack::stopIntro()
{
    if (!m_intro)
        return;
    // Released later: the intro may be ended from inside one of its own updates.
    widgets::releaseLater(m_intro);
    // Cleared at once, so isIntroducing() is already false while the widget still waits to be
    // released.
    m_intro = nullptr;
}
