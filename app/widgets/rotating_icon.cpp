/*
 * Paints a cached glyph rotated about the widget's centre. The pixmap holds the icon unturned, so
 * setAngle() can leave it alone, while setColor() clears it and the next paint renders it again.
 */
#include "widgets/rotating_icon.h"

#include "theme/material_icon.h"

#include <QPainter>

RotatingIcon::RotatingIcon(QString iconName, const QColor &color, int size, QWidget *parent)
    : QWidget(parent)
    , m_iconName(std::move(iconName))
    , m_color(color)
    , m_size(size)
{
    setAttribute(Qt::WA_TransparentForMouseEvents); // clicks belong to the header it sits in
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void RotatingIcon::setAngle(double degrees)
{
    if (degrees == m_angle)
        return;
    m_angle = degrees;
    update();
}

void RotatingIcon::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    m_glyph = QPixmap();
    update();
}

QSize RotatingIcon::sizeHint() const
{
    return {m_size, m_size};
}

void RotatingIcon::paintEvent(QPaintEvent *)
{
    const qreal ratio = devicePixelRatioF();
    // A changed pixel ratio, as after a move to a screen with another scale, also calls for a new
    // glyph.
    if (m_glyph.isNull() || !qFuzzyCompare(m_glyph.devicePixelRatio(), ratio))
        m_glyph = MaterialIcon::pixmap(m_iconName, m_color, m_size, ratio);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // With the origin at the centre, drawing from minus half the size, (-10, -10) for size 20,
    // turns the glyph about its middle.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(m_angle);
    painter.drawPixmap(QPointF(-m_size / 2.0, -m_size / 2.0), m_glyph);
}
