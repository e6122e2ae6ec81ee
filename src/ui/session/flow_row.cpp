/*
 * Lays items out in wrapping rows through one private pass, place, which either measures or
 * positions. The height reported for a width and the geometry applied at that width therefore
 * follow the same wrapping rule. The layout owns its items until takeAt hands one out.
 */
#include "ui/session/flow_row.h"

#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace zarvo {

FlowRow::FlowRow(QWidget *parent, int spacing) : QLayout(parent), m_gap(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

// Emptied here because m_items is gone by the time the base destructor runs.
FlowRow::~FlowRow()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowRow::addItem(QLayoutItem *item)
{
    m_items.push_back(item);
}

int FlowRow::count() const
{
    return int(m_items.size());
}

QLayoutItem *FlowRow::itemAt(int index) const
{
    return index >= 0 && index < count() ? m_items[std::size_t(index)] : nullptr;
}

QLayoutItem *FlowRow::takeAt(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    QLayoutItem *item = m_items[std::size_t(index)];
    m_items.erase(m_items.begin() + index);
    return item;
}

int FlowRow::heightForWidth(int width) const
{
    return place(QRect(0, 0, width, 0), false);
}

QSize FlowRow::sizeHint() const
{
    return minimumSize();
}

QSize FlowRow::minimumSize() const
{
    // The largest single item, not the sum: the narrowest arrangement has one item per row.
    QSize size;
    for (const QLayoutItem *item : m_items)
        size = size.expandedTo(item->sizeHint());
    return size;
}

void FlowRow::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    place(rect, true);
}

// Returns the height used. With width 100 and gap 10, items of 40x20, 40x30 and 30x20 give two
// rows: the third would end at 130, so it starts at y 40 and the result is 60.
int FlowRow::place(const QRect &rect, bool apply) const
{
    const Qt::LayoutDirection direction = parentWidget() ? parentWidget()->layoutDirection() : Qt::LeftToRight;
    // Items of one row are centred on the row's height, so a taller button does not leave the chips up high.
    std::vector<std::pair<QLayoutItem *, QPoint>> row;
    int y = 0;
    int rowHeight = 0;
    const auto flush = [&] {
        if (apply) {
            for (const auto &[item, at] : row) {
                const QSize size = item->sizeHint();
                const QRect box(rect.x() + at.x(), rect.y() + at.y() + (rowHeight - size.height()) / 2, size.width(),
                                size.height());
                // Boxes are computed left to right, then mirrored inside rect for right-to-left.
                item->setGeometry(QStyle::visualRect(direction, rect, box));
            }
        }
        row.clear();
    };
    int x = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize size = item->sizeHint();
        // An item wider than the whole row still goes first in its row, without an empty row above
        // it.
        if (x > 0 && x + size.width() > rect.width()) {
            // Flushed before rowHeight is reset, since centring reads it.
            flush();
            x = 0;
            y += rowHeight + m_gap;
            rowHeight = 0;
        }
        row.emplace_back(item, QPoint(x, y));
        x += size.width() + m_gap;
        rowHeight = std::max(rowHeight, size.height());
    }
    flush();
    return y + rowHeight;
}

} // namespace zarvo
