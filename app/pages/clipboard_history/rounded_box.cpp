/*
 * Paints a rounded fill and passes hover, tap and resize events on to optional callbacks. An unset
 * callback is skipped, and the events still go to QWidget, except for a handled tap, which ends
 * here.
 */
#include "pages/clipboard_history/rounded_box.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

namespace clipboard_history {

RoundedBox::RoundedBox(QColor fill, int radius, QWidget *parent)
    : QWidget(parent)
    , m_fill(std::move(fill))
    , m_radius(radius)
{}

void RoundedBox::setFill(QColor fill, int radius)
{
    m_fill = std::move(fill);
    m_radius = radius;
    update();
}

void RoundedBox::paintEvent(QPaintEvent *)
{
    // A transparent box, such as the button bar, paints nothing itself.
    if (m_fill.alpha() == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill);
    painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
}

void RoundedBox::enterEvent(QEnterEvent *event)
{
    if (onHover)
        onHover(true);
    QWidget::enterEvent(event);
}

void RoundedBox::leaveEvent(QEvent *event)
{
    if (onHover)
        onHover(false);
    QWidget::leaveEvent(event);
}

void RoundedBox::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing outside the box cancels the tap; rect and position are both in the box's own
    // coordinates.
    if (onTap && event->button() == Qt::LeftButton
        && rect().contains(event->position().toPoint())) {
        onTap();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void RoundedBox::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (onResize)
        onResize();
}

} // namespace clipboard_history
