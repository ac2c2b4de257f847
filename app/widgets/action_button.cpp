/*
 * Draws and drives a small icon button with an optional label. Most setters store their value and
 * go through changed(), which derives the enabled state, cursor, accessible name and geometry from
 * the members; paintEvent() then reads the same members. sizeHint() and paintEvent() share the
 * padding constants and labelFont(), so a change to one layout has to be made in the other. The
 * focus and mouse handlers keep keyboard focus on the button only while the user navigates by
 * keyboard.
 */
#include "widgets/action_button.h"

#include "theme/app_theme.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kIconSize = 16;
constexpr int kGap = 4;
constexpr int kPaddingX = 8;
constexpr int kPaddingY = 4;
constexpr int kLabelPixelSize = 12;

// The glyph's outline, a line drawn inside its edges: the outlined look of icons that the font
// only has filled.
void paintOutlinedGlyph(QPainter &painter, const QRectF &box, const QString &name,
                        const QColor &color)
{
    const QFont font = MaterialIcon::font(int(box.height()));
    const QFontMetricsF metrics(font);
    const QString glyph = MaterialIcon::glyph(name);
    const qreal x = box.x() + (box.width() - metrics.horizontalAdvance(glyph)) / 2;
    const qreal baseline =
            box.y() + (box.height() - metrics.ascent() - metrics.descent()) / 2 + metrics.ascent();
    QPainterPath path;
    path.addText(x, baseline, font, glyph);
    painter.save();
    // The pen is centred on the outline and the clip drops its outer half: for a 16 px box the pen
    // is 2 wide and 1 remains inside.
    painter.setClipPath(path);
    painter.strokePath(path, QPen(color, box.height() / 8.0)); // a line of 1/16 inside
    painter.restore();
}

// Used both for measuring and for painting; with two different fonts the label would no longer fit
// the width sizeHint() reserves.
QFont labelFont(const QFont &base)
{
    QFont font = base;
    font.setPixelSize(kLabelPixelSize);
    return font;
}

} // namespace

ActionButton::ActionButton(const QString &icon, std::optional<QString> label,
                           std::function<void()> onTap, bool isActive, std::optional<QColor> color,
                           QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_label(std::move(label))
    , m_onTap(std::move(onTap))
    , m_active(isActive)
    , m_color(std::move(color))
{
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Reads m_onTap at the time of the click, so setOnTap() can replace the action without
    // connecting again.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onTap)
            m_onTap();
    });
    changed();
}

void ActionButton::setIconName(const QString &icon)
{
    m_icon = icon;
    changed();
}

void ActionButton::setLabel(std::optional<QString> label)
{
    m_label = std::move(label);
    changed();
}

void ActionButton::setOnTap(std::function<void()> onTap)
{
    m_onTap = std::move(onTap);
    changed();
}

void ActionButton::setActive(bool isActive)
{
    m_active = isActive;
    changed();
}

void ActionButton::setColor(std::optional<QColor> color)
{
    m_color = std::move(color);
    changed();
}

// Both looks take the same space, so a repaint is enough and changed() is not needed.
void ActionButton::setOutlined(bool outlined)
{
    if (outlined == m_outlined)
        return;
    m_outlined = outlined;
    update();
}

QColor ActionButton::contentColor() const
{
    // A given colour wins over the active state, so setActive() then leaves the drawn colour as it
    // is.
    if (m_color)
        return *m_color;
    return theme::color(m_active ? theme::colors::active : theme::colors::textSecondary);
}

// Brings everything derived from the members up to date. An empty action disables the button,
// which also takes it out of the Tab order; without a label the icon's name serves as the
// accessible name.
void ActionButton::changed()
{
    setEnabled(bool(m_onTap));
    setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAccessibleName(m_label.value_or(m_icon));
    updateGeometry();
    update();
}

// An icon alone takes 2 * 8 + 16 = 32 by 2 * 4 + 16 = 24 pixels; a label 30 pixels wide adds 4 +
// 30, making the width 66.
QSize ActionButton::sizeHint() const
{
    int width = 2 * kPaddingX + kIconSize;
    if (m_label)
        width += kGap + QFontMetrics(labelFont(font())).horizontalAdvance(*m_label);
    const int textHeight = m_label ? QFontMetrics(labelFont(font())).height() : 0;
    return {width, 2 * kPaddingY + std::max(kIconSize, textHeight)};
}

void ActionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half of the 0.5 wide border falls outside its path, so an inset of 0.25 keeps the line
    // within the widget.
    const QRectF frame = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    QPainterPath path;
    path.addRoundedRect(frame, theme::radius::small, theme::radius::small);
    QColor ground = theme::color(theme::colors::surface);
    // A pressed or hovered frame darkens slightly, in place of a ripple.
    if (isEnabled() && (isDown() || m_hovered))
        ground = ground.darker(isDown() ? 112 : 104);
    painter.fillPath(path, ground);
    painter.setPen(QPen(theme::color(theme::colors::border), 0.5));
    painter.drawPath(path);
    // The focus ring follows the same path as the border and is drawn after it, covering it.
    if (AppTheme::showsFocusRing(*this)) {
        painter.setPen(QPen(theme::color(theme::colors::primary), 1));
        painter.drawPath(path);
    }

    const QColor color = contentColor();
    const int iconY = (height() - kIconSize) / 2;
    if (m_outlined) {
        paintOutlinedGlyph(painter, QRectF(kPaddingX, iconY, kIconSize, kIconSize), m_icon, color);
    } else {
        painter.drawPixmap(kPaddingX, iconY,
                           MaterialIcon::pixmap(m_icon, color, kIconSize, devicePixelRatioF()));
    }
    if (m_label) {
        painter.setFont(labelFont(font()));
        painter.setPen(color);
        // The text starts at 8 + 16 + 4 = 28, just past the icon and gap, and is centred over the
        // full height.
        const QRect textRect(kPaddingX + kIconSize + kGap, 0,
                             width() - kPaddingX - kIconSize - kGap, height());
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, *m_label);
    }
}

void ActionButton::focusInEvent(QFocusEvent *event)
{
    // Handed the focus as the first control of a page that opened, or of a window that came
    // back: Space would switch it.
    if (!AppTheme::keyboardNavigating(*this)) {
        // Focus that did not come from keyboard navigation is given up at once, and the base class
        // is not told of it.
        clearFocus();
        return;
    }
    QAbstractButton::focusInEvent(event);
}

void ActionButton::mousePressEvent(QMouseEvent *event)
{
    // The Tab-only policy stops a click from giving focus but not from leaving it: a button
    // reached by Tab earlier would keep it after being clicked.
    if (hasFocus())
        clearFocus();
    QAbstractButton::mousePressEvent(event);
}

void ActionButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ActionButton::leaveEvent(QEvent *event)
{
    // Paired with enterEvent(); the flag only affects the ground colour, so a repaint suffices.
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}
