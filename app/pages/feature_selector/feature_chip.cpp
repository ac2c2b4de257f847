/*
 * Draws a clickable chip with an icon and one line of text, and turns a left press and release
 * into clicked(). The setters store the new state and schedule a repaint, which reads that state
 * afresh together with the theme colours. Measuring and painting share one font and one set of
 * paddings, so the size given to the layout fits what is drawn.
 */
#include "pages/feature_selector/feature_chip.h"

#include "theme/material_icon.h"
#include "theme/theme_tokens.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int kPaddingX = 14;
constexpr int kPaddingY = 8;
constexpr int kIconGap = 6;
constexpr int kTextSize = theme::fontSize::body;

} // namespace

FeatureChip::FeatureChip(const QString &icon, const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_text(text)
{
    setObjectName(QStringLiteral("featureChip"));
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

void FeatureChip::setText(const QString &text)
{
    // The chooser's render() sets the text of every chip on each selection change, so an unchanged
    // text must not trigger a new layout.
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    // The size policy is fixed, so the layout has to ask for sizeHint() again or the chip keeps
    // the width of the old text.
    updateGeometry();
    update();
}

void FeatureChip::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

QFont FeatureChip::textFont() const
{
    QFont f = font();
    f.setPixelSize(kTextSize);
    f.setWeight(QFont::Medium);
    return f;
}

QSize FeatureChip::sizeHint() const
{
    const QFontMetrics metrics(textFont());
    const int width =
            kPaddingX + kIconSize + kIconGap + metrics.horizontalAdvance(m_text) + kPaddingX;
    // The taller of icon and text decides: with a text height of 16 the icon's 18 wins, giving 18
    // + 2 * 8 = 34.
    const int height = qMax(kIconSize, metrics.height()) + 2 * kPaddingY;
    return {width, height};
}

void FeatureChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const QColor accent = theme::color(theme::colors::primary);
    const QColor fill = m_selected ? accent : theme::color(theme::colors::surface);
    const QColor ink = m_selected ? theme::color(theme::colors::primaryText)
                                  : theme::color(theme::colors::textPrimary);
    const qreal borderWidth = m_selected ? 2 : 1;
    const QColor border = m_selected ? accent : theme::color(theme::colors::textPrimary);

    // The pen is centred on the outline: inset by half its width so the border is not clipped.
    const QRectF outline = QRectF(rect()).adjusted(borderWidth / 2, borderWidth / 2,
                                                   -borderWidth / 2, -borderWidth / 2);
    painter.setPen(QPen(border, borderWidth));
    painter.setBrush(fill);
    painter.drawRoundedRect(outline, theme::radius::medium, theme::radius::medium);

    const QSize hint = sizeHint();
    // Centres the contents if the chip is wider than its hint: 20 spare pixels start the icon at
    // 10 + 14 = 24.
    int x = (width() - hint.width()) / 2 + kPaddingX;
    const int iconTop = (height() - kIconSize) / 2;
    painter.drawPixmap(x, iconTop,
                       MaterialIcon::pixmap(m_icon, ink, kIconSize, devicePixelRatioF()));
    x += kIconSize + kIconGap;

    painter.setPen(ink);
    painter.setFont(textFont());
    const QRect textRect(x, 0, width() - x, height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, m_text);
}

void FeatureChip::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void FeatureChip::mouseReleaseEvent(QMouseEvent *event)
{
    const bool wasPressed = m_pressed;
    // Releasing any button ends the press, so a right release in between cancels a pending left
    // click.
    m_pressed = false;
    if (event->button() == Qt::LeftButton && wasPressed
        && rect().contains(event->position().toPoint())) {
        event->accept();
        Q_EMIT clicked();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}
