/*
 * Lays out a grid of equal cells and keeps widgets only for the rows in or near view.
 * `layoutCells` is the centre: resizing, showing, scrolling and `reset` all lead to it, and it
 * drops the cells that left the range and makes the missing ones. Positions come from `cellRect`
 * alone, so the height reported to the parent layout and the placed cells agree. Scroll areas are
 * looked up when the grid is shown, since its ancestors are known by then.
 */
#include "ui/admin/lazy_grid.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace zarvo {

LazyGrid::LazyGrid(MakeCell make, int maxCellWidth, CellHeight cellHeight, int spacing, QWidget *parent)
    : QWidget(parent), m_make(std::move(make)), m_maxCellWidth(maxCellWidth), m_cellHeight(std::move(cellHeight)),
      m_spacing(spacing)
{
    // Its height follows its width (heightForWidth): a fixed height would be the one of the width it had when the
    // page was laid out first, cutting off the last rows on a narrower page and leaving a gap on a wider one.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Drops every cell, since an index may now stand for other content, and builds the visible ones
// afresh. A negative count is taken as 0. Cells are hidden at once because `deleteLater` removes
// them only when control is back in the event loop.
void LazyGrid::reset(int count)
{
    for (auto &[index, cell] : m_cells) {
        cell->hide();
        cell->deleteLater();
    }
    m_cells.clear();
    m_count = std::max(0, count);
    updateGeometry();
    layoutCells();
}

// With a limit of 200 and a spacing of 10, a width of 640 gives 640 / 210 = 3.05, rounded up to 4
// columns.
int LazyGrid::columnsFor(int width) const
{
    if (m_maxCellWidth <= 0 || width <= 0)
        return 1;
    // As many as fit, none wider than the limit.
    return std::max(1, int(std::ceil(double(width) / double(m_maxCellWidth + m_spacing))));
}

// Both edges are rounded from the exact position, so rounding errors do not add up along a row.
// With 4 columns in 640 and a spacing of 10, a cell is 152.5 wide: column 0 covers 0 to 153,
// column 1 163 to 315, and column 3 ends at 640.
QRect LazyGrid::cellRect(int index, int width) const
{
    const int columns = columnsFor(width);
    const double cellWidth = std::max(1.0, (width - m_spacing * (columns - 1)) / double(columns));
    const int height = m_cellHeight(int(cellWidth));
    const int row = index / columns;
    const int column = index % columns;
    const int left = int(std::lround(column * (cellWidth + m_spacing)));
    const int right = int(std::lround(column * (cellWidth + m_spacing) + cellWidth));
    return {left, row * (height + m_spacing), right - left, height};
}

int LazyGrid::heightForWidth(int width) const
{
    if (m_count == 0)
        return 0;
    const QRect last = cellRect(m_count - 1, width);
    // `QRect::bottom` is the last row of pixels inside the rectangle, hence the 1.
    return last.bottom() + 1;
}

QSize LazyGrid::sizeHint() const
{
    // Before the first layout there is no width yet, so 640 serves as a starting guess.
    const int width = this->width() > 0 ? this->width() : 640;
    return {width, heightForWidth(width)};
}

void LazyGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutCells();
}

void LazyGrid::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    watchScrollAreas();
    layoutCells();
}

void LazyGrid::watchScrollAreas()
{
    for (QWidget *ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        auto *area = qobject_cast<QAbstractScrollArea *>(ancestor);
        // Runs at every show, so areas already known are skipped; a second connection would lay
        // out twice per scroll step.
        if (!area || std::find(m_scrollAreas.begin(), m_scrollAreas.end(), area) != m_scrollAreas.end())
            continue;
        m_scrollAreas.emplace_back(area);
        connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &LazyGrid::layoutCells);
        area->viewport()->installEventFilter(this);
    }
}

bool LazyGrid::eventFilter(QObject *watched, QEvent *event)
{
    // A viewport can grow without the grid changing size, which brings more rows into view. The
    // event is only observed and still reaches the viewport.
    if (event->type() == QEvent::Resize)
        layoutCells();
    return QWidget::eventFilter(watched, event);
}

QRect LazyGrid::visibleArea() const
{
    QRect area = rect();
    for (const QPointer<QAbstractScrollArea> &scroll : m_scrollAreas) {
        if (!scroll)
            continue;
        const QWidget *viewport = scroll->viewport();
        // The viewport in the grid's own coordinates: 600 high and scrolled to 1000, it covers
        // 1000 to 1599, widened below to 400 to 2199. Nested areas narrow the result one after
        // another.
        const QRect seen(mapFrom(viewport, QPoint(0, 0)), viewport->size());
        // A screen's worth before and after, so a scroll shows cells that already exist.
        area &= seen.adjusted(0, -seen.height(), 0, seen.height());
    }
    return area;
}

void LazyGrid::layoutCells()
{
    // Before it is shown the grid cannot tell what is in view: it makes nothing.
    if (!isVisible())
        return;
    const int width = this->width();
    const QRect area = m_count > 0 && width > 0 ? visibleArea() : QRect();
    // This empty range stands when nothing is in view: the first loop then removes all cells and
    // the second makes none.
    int first = 0;
    int last = -1;
    if (!area.isEmpty()) {
        const int columns = columnsFor(width);
        const QRect firstCell = cellRect(0, width);
        const int rowStep = firstCell.height() + m_spacing;
        // With a row step of 110 and 4 columns, an area from 250 to 699 covers rows 2 to 6, so
        // cells 8 to 27, cut off at the last index.
        const int firstRow = std::max(0, area.top() / rowStep);
        const int lastRow = area.bottom() / rowStep;
        first = firstRow * columns;
        last = std::min(m_count - 1, (lastRow + 1) * columns - 1);
    }
    for (auto it = m_cells.begin(); it != m_cells.end();) {
        if (it->first < first || it->first > last) {
            it->second->hide();
            it->second->deleteLater();
            it = m_cells.erase(it);
        } else {
            ++it;
        }
    }
    for (int index = first; index <= last; ++index) {
        QWidget *&cell = m_cells[index];
        // Cells still in range are kept with their state and only moved.
        if (!cell) {
            cell = m_make(index);
            cell->setParent(this);
        }
        // Mirrors the rectangle in right-to-left layouts, where column 0 is on the right.
        cell->setGeometry(QStyle::visualRect(layoutDirection(), rect(), cellRect(index, width)));
        // Needed for new cells, since `setParent` leaves a widget hidden.
        cell->show();
    }
}

void LazyGrid::ensureVisible(int index)
{
    if (index < 0 || index >= m_count)
        return;
    const QRect cell = cellRect(index, width());
    for (const QPointer<QAbstractScrollArea> &scroll : m_scrollAreas) {
        // Other kinds of scroll area have no content widget to address, so they are passed over.
        if (auto *area = qobject_cast<QScrollArea *>(scroll.data())) {
            const QPoint inContent = area->widget()->mapFrom(this, cell.center());
            area->ensureVisible(inContent.x(), inContent.y(), 0, cell.height() / 2 + 8);
        }
    }
    layoutCells();
}

} // namespace zarvo
