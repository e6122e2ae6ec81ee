/*
 * Wraps items into rows with one routine, place, that both measures and moves them, so the height
 * promised for a width matches the rows that setGeometry lays out. The layout owns its items until
 * takeAt hands one over.
 */
#include "ui/widgets/flow_layout.h"

#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace zarvo {

FlowLayout::FlowLayout(QWidget *parent, int spacing, bool centreRows)
    : QLayout(parent), m_gap(spacing), m_centreRows(centreRows)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.push_back(item);
}

int FlowLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < count() ? m_items[std::size_t(index)] : nullptr;
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    QLayoutItem *item = m_items[std::size_t(index)];
    m_items.erase(m_items.begin() + index);
    return item;
}

int FlowLayout::heightForWidth(int width) const
{
    // A dry run that moves nothing; the rectangle's height can be zero because rows depend only on
    // its width.
    return place(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::sizeHint() const
{
    return minimumSize();
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem *item : m_items)
        size = size.expandedTo(item->sizeHint());
    return size;
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    place(rect, true);
}

int FlowLayout::place(const QRect &rect, bool apply) const
{
    const Qt::LayoutDirection direction = parentWidget() ? parentWidget()->layoutDirection() : Qt::LeftToRight;
    std::vector<std::pair<QLayoutItem *, QPoint>> row;
    int y = 0;
    int rowHeight = 0;
    // A row is buffered until it is complete, since centring needs the height of its tallest item.
    const auto flush = [&] {
        if (apply) {
            for (const auto &[item, at] : row) {
                const QSize size = item->sizeHint();
                const int top = m_centreRows ? (rowHeight - size.height()) / 2 : 0;
                const QRect box(rect.x() + at.x(), rect.y() + at.y() + top, std::min(size.width(), rect.width()),
                                size.height());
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
        // The x > 0 test keeps an item wider than the row from leaving an empty row above it. With
        // width 100, gap 10 and items 40, 50 and 30 wide, the second ends at exactly 100 and
        // stays; the third would start at 110 and wraps.
        if (x > 0 && x + size.width() > rect.width()) {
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
