/*
 * Places items in rows from the left and starts a new row when the next item does not fit. One
 * routine, arrange, does the walk both for measuring (heightForWidth) and for placing
 * (setGeometry), so the reported height matches the rows that are laid out. The layout owns the
 * items in its list until takeAt hands one out.
 */
#include "widgets/flow_layout.h"

#include <QWidget>

#include <algorithm>

FlowLayout::FlowLayout(QWidget *parent, int margin, int horizontalSpacing, int verticalSpacing)
    : QLayout(parent)
    , m_horizontal(horizontalSpacing)
    , m_vertical(verticalSpacing)
{
    setContentsMargins(margin, margin, margin, margin);
}

FlowLayout::~FlowLayout()
{
    qDeleteAll(m_items);
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

// The widest and the tallest item minimum plus the margins: wrapping can give each item a row of
// its own, so no more width is needed.
QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect &rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    const bool centred = alignment() & Qt::AlignHCenter;
    QList<std::pair<QLayoutItem *, QSize>> row;
    // A row is placed only once it is complete, because centring needs its full width. In a
    // measuring pass this does nothing.
    const auto place = [&](int y) {
        if (!apply || row.isEmpty())
            return;
        int x = area.x();
        if (centred) {
            int width = int(row.size() - 1) * m_horizontal;
            for (const auto &[item, hint] : std::as_const(row))
                width += hint.width();
            x += std::max(0, (area.width() - width) / 2);
        }
        for (const auto &[item, hint] : std::as_const(row)) {
            item->setGeometry(QRect(QPoint(x, y), hint));
            x += hint.width() + m_horizontal;
        }
    };
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    for (QLayoutItem *item : m_items) {
        if (item->widget() && item->widget()->isHidden())
            continue;
        const QSize hint = item->sizeHint();
        // QRect::right() is the last pixel inside, hence the + 1. With an area 100 wide from 0,
        // spacing 10 and items 40 wide, the second ends at 90 and stays; the third would end at
        // 140 and wraps. The first test keeps an item wider than the area from leaving an empty
        // row above it.
        if (x > area.x() && x + hint.width() > area.right() + 1) {
            place(y);
            row.clear();
            x = area.x();
            y += rowHeight + m_vertical;
            rowHeight = 0;
        }
        row.append({item, hint});
        x += hint.width() + m_horizontal;
        rowHeight = qMax(rowHeight, hint.height());
    }
    // The last row meets no wrap that would place it.
    place(y);
    const QMargins margins = contentsMargins();
    return y + rowHeight - rect.y() + margins.bottom();
}
