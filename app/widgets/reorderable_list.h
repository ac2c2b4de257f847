#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QVBoxLayout;

// A column of item widgets that the user reorders by dragging an item from any point of it (no
// handle, no long press). While dragging, the item follows the pointer lifted above the others,
// which make room where it would land; nothing is reported until the drop. A drop that moves the
// item reports reordered(old position, new position counted in the list as it was before the item
// was taken out), so one place down reports old + 2. The list does not reorder its items itself:
// its owner applies the move and gives the new items. UI thread only.
class ReorderableList final : public QWidget
{
    Q_OBJECT

public:
    explicit ReorderableList(QWidget *parent = nullptr);

    // Replaces the items (the list owns them; the old ones are deleted). `spacing` apart.
    void setItems(const QList<QWidget *> &items);
    const QList<QWidget *> &items() const { return m_items; }
    void setSpacing(int spacing);
    bool isDragging() const { return m_dragged != nullptr; }

    // The reported new position for a drop at slot `slot` (counted without the dragged item).
    static int reportedIndex(int oldIndex, int slot) { return slot > oldIndex ? slot + 1 : slot; }

Q_SIGNALS:
    void reordered(int oldIndex, int newIndex);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int itemIndexAt(const QPoint &position) const;
    void startDrag();
    void followPointer(const QPoint &position);
    // Where the dragged item lands: its slot among the other items.
    int targetSlot() const;
    void finishDrag();

    QVBoxLayout *m_column;
    QList<QWidget *> m_items;
    QWidget *m_placeholder = nullptr;
    QWidget *m_dragged = nullptr;
    int m_pressedIndex = -1;
    QPoint m_pressPosition;
    QPoint m_grabOffset;
};
