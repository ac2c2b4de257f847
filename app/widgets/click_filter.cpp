/*
 * Turns the release of the left mouse button on the target into one call of the stored action.
 */
#include "widgets/click_filter.h"

#include <QMouseEvent>
#include <QWidget>

ClickFilter::ClickFilter(QWidget *target, std::function<void()> action)
    : QObject(target)
    , m_action(std::move(action))
{
    target->installEventFilter(this);
    target->setCursor(Qt::PointingHandCursor);
}

bool ClickFilter::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        m_action();
        // Consumed here, the release goes no further to the target.
        return true;
    }
    return false;
}
