/*
 * Turns mouse events on a column of widgets into a drag. A press records the item and the
 * position, a move beyond the application's start distance begins the drag, and further moves
 * shift the item and a placeholder that marks its slot in the layout. The release puts the item
 * into that slot and emits the change, if there is one. m_items keeps its old order throughout, so
 * m_pressedIndex stays valid while the layout's rows change.
 */
#include "widgets/reorderable_list.h"

#include "theme/theme_tokens.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>

ReorderableList::ReorderableList(QWidget *parent)
    : QWidget(parent)
    , m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
}

void ReorderableList::setItems(const QList<QWidget *> &items)
{
    // A running drag ends first, since finishDrag() still uses the dragged widget, which the loop
    // below deletes.
    if (m_dragged)
        finishDrag();
    // The new list must not contain a widget of the old one, as those are deleted here.
    for (QWidget *item : std::as_const(m_items))
        delete item;
    m_items = items;
    for (QWidget *item : items) {
        item->setParent(this);
        item->setCursor(Qt::PointingHandCursor);
        m_column->addWidget(item);
        item->show();
    }
}

void ReorderableList::setSpacing(int spacing)
{
    m_column->setSpacing(spacing);
}

// childAt() gives the deepest child, so the walk climbs to the widget directly under the list. A
// spot between items gives -1, which keeps a drag from starting.
int ReorderableList::itemIndexAt(const QPoint &position) const
{
    QWidget *hit = childAt(position);
    while (hit && hit->parentWidget() != this)
        hit = hit->parentWidget();
    return hit ? int(m_items.indexOf(hit)) : -1;
}

void ReorderableList::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressedIndex = itemIndexAt(event->position().toPoint());
    m_pressPosition = event->position().toPoint();
    event->accept();
}

void ReorderableList::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint position = event->position().toPoint();
    if (!m_dragged && m_pressedIndex >= 0 && (event->buttons() & Qt::LeftButton)
        && (position - m_pressPosition).manhattanLength() >= QApplication::startDragDistance()) {
        startDrag();
    }
    if (m_dragged)
        followPointer(position);
    event->accept();
}

void ReorderableList::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_dragged) {
        const int oldIndex = m_pressedIndex;
        followPointer(event->position().toPoint());
        // Read before finishDrag() deletes the placeholder. Item 1 dropped one place down has slot
        // 2 and is reported as 3; back in slot 1 it reports nothing.
        const int slot = int(m_column->indexOf(m_placeholder));
        finishDrag();
        if (slot != oldIndex)
            Q_EMIT reordered(oldIndex, reportedIndex(oldIndex, slot));
    }
    m_pressedIndex = -1;
    event->accept();
}

void ReorderableList::startDrag()
{
    m_dragged = m_items.at(m_pressedIndex);
    // The pointer's distance from the item's corner; followPointer() subtracts it so that the item
    // does not jump when the drag begins.
    m_grabOffset = m_pressPosition - m_dragged->pos();
    // A gap of the item's height keeps its place in the column while it floats.
    m_placeholder = new QWidget(this);
    m_placeholder->setFixedHeight(m_dragged->height());
    const int row = m_column->indexOf(m_dragged);
    // The item must leave the layout, which would otherwise keep setting its position while the
    // pointer moves it.
    m_column->removeWidget(m_dragged);
    m_column->insertWidget(row, m_placeholder);
    auto *shadow = new QGraphicsDropShadowEffect(m_dragged);
    shadow->setColor(AppColors::shadow());
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 4);
    m_dragged->setGraphicsEffect(shadow);
    m_dragged->raise();
}

void ReorderableList::followPointer(const QPoint &position)
{
    // std::clamp needs an upper bound no lower than the first one, hence the inner max for an item
    // taller than the list. A list 200 high and an item 50 high allow tops from 0 to 150.
    const int top = std::clamp(position.y() - m_grabOffset.y(), 0,
                               std::max(0, height() - m_dragged->height()));
    m_dragged->move(m_dragged->x(), top);
    const int slot = targetSlot();
    if (m_column->indexOf(m_placeholder) != slot) {
        m_column->removeWidget(m_placeholder);
        m_column->insertWidget(slot, m_placeholder);
        // The others take their new places now, so that the next move measures against them.
        m_column->activate();
    }
}

// Counts the other items whose centre lies above the dragged one's. With the others centred at 20,
// 60 and 100, a dragged centre of 70 gives slot 2.
int ReorderableList::targetSlot() const
{
    const int center = m_dragged->y() + m_dragged->height() / 2;
    int slot = 0;
    for (QWidget *item : m_items) {
        if (item != m_dragged && item->geometry().center().y() < center)
            ++slot;
    }
    return slot;
}

void ReorderableList::finishDrag()
{
    const int slot = m_column->indexOf(m_placeholder);
    m_column->removeWidget(m_placeholder);
    delete m_placeholder;
    m_placeholder = nullptr;
    // Setting null deletes the shadow, which the widget owns as its effect.
    m_dragged->setGraphicsEffect(nullptr);
    m_column->insertWidget(std::max(0, slot), m_dragged);
    m_dragged = nullptr;
}
