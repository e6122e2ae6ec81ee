#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

class QAbstractScrollArea;

namespace zarvo {

// A grid of equal cells whose widgets exist only while they are on screen (with a screen's worth above and
// below), so a list of tens of thousands of records opens and scrolls at the cost of the cells in view. The grid
// takes the full height of all its rows; the scroll area around it (the admin page) scrolls it. Cells flow from the
// start side (right in Arabic).
class LazyGrid : public QWidget {
public:
    // Makes the widget of one cell; the grid owns it and places it.
    using MakeCell = std::function<QWidget *(int index)>;
    // The height of a cell of this width.
    using CellHeight = std::function<int(int cellWidth)>;

    // `maxCellWidth` 0 gives one column as wide as the grid.
    LazyGrid(MakeCell make, int maxCellWidth, CellHeight cellHeight, int spacing, QWidget *parent = nullptr);

    // A new number of cells; every cell is made again when it comes into view.
    void reset(int count);
    int count() const { return m_count; }
    // The cells that exist now, by index.
    const std::map<int, QWidget *> &builtCells() const { return m_cells; }
    // Where the cell lies in the grid, for a grid of the given width.
    QRect cellRect(int index, int width) const;
    int columnsFor(int width) const;
    // Scrolls the page so that the cell is in view, and makes it.
    void ensureVisible(int index);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchScrollAreas();
    // Makes the cells in view, places them and drops the others.
    void layoutCells();
    QRect visibleArea() const;

    MakeCell m_make;
    int m_maxCellWidth;
    CellHeight m_cellHeight;
    int m_spacing;
    int m_count = 0;
    std::map<int, QWidget *> m_cells;
    std::vector<QPointer<QAbstractScrollArea>> m_scrollAreas;
};

} // namespace zarvo
