/*
 * Draws a rounded label by hand on top of QAbstractButton, which supplies the text, the pressed
 * state and the click. One table of measures and one label font serve both the size hint and the
 * painting, so what is measured is what is drawn. Whether an action is set decides if the pill
 * takes mouse and focus at all, and the painting reads the same action when it picks the tint.
 */
#include "widgets/pill.h"

#include "theme/app_theme.h"
#include "theme/material_icon.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {

struct Metrics
{
    int paddingX;
    int paddingY;
    int iconSize;
    int gap;
    QFont::Weight weight;
};

constexpr int kLabelPixelSize = 12;

Metrics metricsOf(Pill::Size size)
{
    if (size == Pill::Size::Regular)
        return {10, 5, 14, 4, QFont::Bold};
    return {8, 2, 12, 3, QFont::Normal};
}

// Replaces whatever alpha the colour had; the two are not multiplied.
QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(alpha);
    return color;
}

} // namespace

Pill::Pill(const QString &text, const QColor &color, Look look, Size size, QWidget *parent)
    : QAbstractButton(parent)
    , m_color(color)
    , m_look(look)
    , m_size(size)
{
    setText(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Puts mouse, focus and cursor into the inert state. The click connection below is made once
    // and looks up the action at each click, so later `setAction` calls need no reconnecting.
    setAction({});
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
}

void Pill::setIconName(const QString &icon)
{
    if (icon == m_icon)
        return;
    m_icon = icon;
    // The icon adds to the width, so the layout must ask for the size again, not just repaint.
    updateGeometry();
    update();
}

void Pill::setAction(std::function<void()> action)
{
    m_action = std::move(action);
    const bool active = bool(m_action);
    // An inert pill is part of what it sits on: a click on a row's badge selects the row.
    setAttribute(Qt::WA_TransparentForMouseEvents, !active);
    setFocusPolicy(active ? Qt::StrongFocus : Qt::NoFocus);
    if (active)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void Pill::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

// Starts from the widget's font, so the family follows it, while pixel size and weight are fixed
// here.
QFont Pill::labelFont() const
{
    QFont font = this->font();
    font.setPixelSize(kLabelPixelSize);
    font.setWeight(metricsOf(m_size).weight);
    return font;
}

// A Regular pill with an icon and a text 40 wide and 15 high gives 2*10 + 40 + 14 + 4 = 78 by 2*5
// + max(15, 14) = 25.
QSize Pill::sizeHint() const
{
    const Metrics metrics = metricsOf(m_size);
    const QFontMetrics text(labelFont());
    int width = 2 * metrics.paddingX + text.horizontalAdvance(this->text());
    int height = text.height();
    if (!m_icon.isEmpty()) {
        width += metrics.iconSize + metrics.gap;
        height = std::max(height, metrics.iconSize);
    }
    return {width, 2 * metrics.paddingY + height};
}

void Pill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool filled = m_look == Look::Filled;
    // The ground fills the inside of the border only, so that the border keeps its own tint.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // At 60 by 20 a tinted ground is 58 by 18 and the border path 59 by 19; the half-pixel inset
    // puts the 1 px pen exactly on the outermost pixels.
    const QRectF inside = filled ? QRectF(rect()) : QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath ground;
    ground.addRoundedRect(inside, inside.height() / 2, inside.height() / 2);
    if (filled) {
        painter.fillPath(ground, m_color);
    } else {
        // A pressed or hovered pill deepens its tint, in place of a ripple.
        const qreal groundAlpha = !m_action ? 0.1 : isDown() ? 0.2 : m_hovered ? 0.15 : 0.1;
        // The action is tested first, so an inert pill stays at 0.1 even if `m_hovered` is still
        // set from before; pressed comes before hovered, as a pressed pill is usually both.
        painter.fillPath(ground, withAlpha(m_color, groundAlpha));
        QPainterPath border;
        border.addRoundedRect(frame, frame.height() / 2, frame.height() / 2);
        // Keyboard focus only strengthens the border, so the pill's size does not change.
        painter.setPen(QPen(withAlpha(m_color, AppTheme::showsFocusRing(*this) ? 0.8 : 0.3), 1));
        painter.drawPath(border);
    }

    const Metrics metrics = metricsOf(m_size);
    const QColor ink = filled ? QColor(Qt::white) : m_color;
    int x = metrics.paddingX;
    if (!m_icon.isEmpty()) {
        painter.drawPixmap(
                x, (height() - metrics.iconSize) / 2,
                MaterialIcon::pixmap(m_icon, ink, metrics.iconSize, devicePixelRatioF()));
        x += metrics.iconSize + metrics.gap;
    }
    painter.setFont(labelFont());
    painter.setPen(ink);
    // Without an icon the text is centred, so that a pill stretched by its layout stays even.
    const int align = m_icon.isEmpty() ? Qt::AlignCenter : Qt::AlignVCenter | Qt::AlignLeft;
    // With an icon the text runs from x to the right edge; without one both paddings are taken
    // off, so 60 wide at Regular leaves 60 - 10 - 10 = 40 to centre in.
    painter.drawText(QRect(x, 0, width() - x - (m_icon.isEmpty() ? metrics.paddingX : 0), height()),
                     align, text());
}

void Pill::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void Pill::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// The label font derives from the widget's, so a new family can change the text width and with it
// the size hint.
void Pill::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QAbstractButton::changeEvent(event);
}
