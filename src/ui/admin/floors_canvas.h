#pragma once

#include "ui/admin/floors_drafts.h"

#include <QAbstractButton>
#include <QPointF>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace zarvo {

class FloorsCanvas;

// One table on the designer's canvas: its shape in its colour, its number in the middle, the selected one outlined
// in the theme's primary colour. Pressing it selects it; dragging it moves it, so that it stays under the pointer
// where it was taken.
class DesignerTable : public QAbstractButton {
public:
    DesignerTable(const TableDraft &table, FloorsCanvas *canvas);

    const TableDraft &table() const { return m_table; }
    void setTable(const TableDraft &table, bool selected);
    bool isSelected() const { return m_selected; }
    bool isDragged() const { return m_dragFrom.has_value(); }
    // The fill: the table's colour when readable, else the theme's primary colour.
    QColor fillColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    FloorsCanvas *m_canvas;
    TableDraft m_table;
    bool m_selected = false;
    // Where the pointer took the table, on screen, and where the table stood then, in plan units.
    std::optional<QPointF> m_dragFrom;
    QPointF m_dragOrigin;
};

// The selected floor's tables, scaled so the whole plan (at least 900 × 600 units) fits and keeps its proportions,
// always laid out left to right. While a table is dragged the scale holds (the canvas may change size meanwhile, or
// the plan grow), so the table keeps to the pointer; the plan fits again once it is let go.
class FloorsCanvas : public QWidget {
public:
    using OnPress = std::function<void(std::int64_t key)>;
    using OnDrag = std::function<void(std::int64_t key, double dx, double dy)>;

    FloorsCanvas(OnPress onPress, OnDrag onDrag, QWidget *parent = nullptr);

    // The tables to draw (removed ones are left out by the caller) and the selected one's key.
    void setTables(const std::vector<const TableDraft *> &tables, std::optional<std::int64_t> selected);
    // The plan's extent in its own units and its scale on the canvas now.
    QSizeF extent() const { return m_extent; }
    double scale() const;
    DesignerTable *tableWidget(std::int64_t number) const;
    const std::vector<DesignerTable *> &tableWidgets() const { return m_tables; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class DesignerTable;
    void place();
    void restack();
    void holdScale();
    void releaseScale();

    OnPress m_onPress;
    OnDrag m_onDrag;
    std::vector<DesignerTable *> m_tables;
    QSizeF m_extent;
    std::optional<double> m_heldScale;
};

} // namespace zarvo
