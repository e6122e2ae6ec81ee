#include "ui/admin/floors_canvas.h"

#include "look/odoo_color.h"
#include "ui/widgets/app_style.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <map>

namespace zarvo {

DesignerTable::DesignerTable(const TableDraft &table, FloorsCanvas *canvas)
    : QAbstractButton(canvas), m_canvas(canvas), m_table(table)
{
    setCursor(Qt::OpenHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setTable(table, false);
}

void DesignerTable::setTable(const TableDraft &table, bool selected)
{
    if (table.number != m_table.number || objectName().isEmpty()) {
        const QString number = QString::number(table.number);
        setObjectName(QStringLiteral("designer.table.") + number);
        setAccessibleName(number);
    }
    // Only what is drawn asks for a new painting; a move is the geometry's business.
    const bool looksDifferent = selected != m_selected || table.number != m_table.number ||
                                table.shape != m_table.shape || table.color != m_table.color;
    m_table = table;
    m_selected = selected;
    if (looksDifferent)
        update();
}

QColor DesignerTable::fillColor() const
{
    return parseOdooColor(m_table.color).value_or(appThemeInForce().colors.primary);
}

void DesignerTable::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTheme &theme = appThemeInForce();
    const double outline = m_selected ? 4 : 2;
    const QRectF box = QRectF(rect()).adjusted(outline / 2, outline / 2, -outline / 2, -outline / 2);
    QPainterPath shape;
    if (m_table.shape == QLatin1String("round"))
        shape.addEllipse(box);
    else
        shape.addRoundedRect(box, 8, 8);
    painter.fillPath(shape, fillColor());
    painter.setPen(QPen(m_selected ? theme.colors.primary : QColor(30, 41, 59), outline));
    painter.drawPath(shape);

    QFont font = this->font();
    font.setPixelSize(16);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(inkOn(fillColor()));
    painter.drawText(rect(), Qt::AlignCenter, QString::number(m_table.number));
}

bool DesignerTable::hitButton(const QPoint &pos) const
{
    if (m_table.shape != QLatin1String("round"))
        return QAbstractButton::hitButton(pos);
    QPainterPath circle;
    circle.addEllipse(QRectF(rect()));
    return circle.contains(pos);
}

void DesignerTable::mousePressEvent(QMouseEvent *event)
{
    QAbstractButton::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || !isDown())
        return;
    m_dragFrom = event->globalPosition();
    m_dragOrigin = QPointF(m_table.x, m_table.y);
    m_canvas->holdScale();
    setCursor(Qt::ClosedHandCursor);
    if (m_canvas->m_onPress)
        m_canvas->m_onPress(m_table.key);
}

void DesignerTable::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragFrom || !(event->buttons() & Qt::LeftButton)) {
        QAbstractButton::mouseMoveEvent(event);
        return;
    }
    // The pointer's way on screen since it took the table, in plan units at the scale held through the drag: the
    // table goes where that puts it (within the plan's bounds), so a table held at an edge comes back under the
    // pointer as the pointer comes back.
    const double scale = m_canvas->scale();
    const QPointF target = m_dragOrigin + (event->globalPosition() - *m_dragFrom) / std::max(scale, 1e-9);
    const QPointF moved = target - QPointF(m_table.x, m_table.y);
    if (scale > 0 && !moved.isNull() && m_canvas->m_onDrag)
        m_canvas->m_onDrag(m_table.key, moved.x(), moved.y());
    event->accept();
}

void DesignerTable::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_dragFrom)
        m_canvas->releaseScale();
    m_dragFrom.reset();
    setCursor(Qt::OpenHandCursor);
    QAbstractButton::mouseReleaseEvent(event);
}

FloorsCanvas::FloorsCanvas(OnPress onPress, OnDrag onDrag, QWidget *parent)
    : QWidget(parent), m_onPress(std::move(onPress)), m_onDrag(std::move(onDrag)), m_extent(FloorDrafts::extentOf({}))
{
    setObjectName(QStringLiteral("designer.canvas"));
    setLayoutDirection(Qt::LeftToRight);
    setMinimumSize(200, 150);
}

void FloorsCanvas::setTables(const std::vector<const TableDraft *> &tables, std::optional<std::int64_t> selected)
{
    // A table keeps its widget while it stays, so a drag under way goes on with the same widget.
    // The same tables in the same order (a drag, an edit): only their data and places change.
    bool same = tables.size() == m_tables.size();
    for (std::size_t i = 0; same && i < tables.size(); ++i)
        same = m_tables[i]->table().key == tables[i]->key;
    if (same) {
        std::optional<std::int64_t> wasSelected;
        for (std::size_t i = 0; i < tables.size(); ++i) {
            if (m_tables[i]->isSelected())
                wasSelected = tables[i]->key;
            m_tables[i]->setTable(*tables[i], selected == tables[i]->key);
        }
        if (selected != wasSelected)
            restack();
        m_extent = FloorDrafts::extentOf(tables);
        place();
        return;
    }
    std::map<std::int64_t, DesignerTable *> old;
    for (DesignerTable *widget : m_tables)
        old.emplace(widget->table().key, widget);
    m_tables.clear();
    m_tables.reserve(tables.size());
    for (const TableDraft *table : tables) {
        DesignerTable *widget = nullptr;
        const auto same = old.find(table->key);
        if (same != old.end()) {
            widget = same->second;
            old.erase(same);
        } else {
            widget = new DesignerTable(*table, this);
            widget->show();
        }
        widget->setTable(*table, selected == table->key);
        m_tables.push_back(widget);
    }
    for (auto &[key, gone] : old) {
        // A table taken away while it is dragged lets the scale go with it; the plan is placed again below.
        if (gone->isDragged())
            m_heldScale.reset();
        gone->hide();
        gone->deleteLater();
    }
    restack();
    m_extent = FloorDrafts::extentOf(tables);
    place();
}

void FloorsCanvas::restack()
{
    // Later tables lie over earlier ones; the selected one over all.
    for (DesignerTable *widget : m_tables)
        widget->raise();
    for (DesignerTable *widget : m_tables)
        if (widget->isSelected())
            widget->raise();
}

double FloorsCanvas::scale() const
{
    if (m_heldScale)
        return *m_heldScale;
    return std::min(width() / m_extent.width(), height() / m_extent.height());
}

void FloorsCanvas::holdScale()
{
    m_heldScale = scale();
}

void FloorsCanvas::releaseScale()
{
    if (!m_heldScale)
        return;
    m_heldScale.reset();
    place();
}

DesignerTable *FloorsCanvas::tableWidget(std::int64_t number) const
{
    for (DesignerTable *widget : m_tables)
        if (widget->table().number == number)
            return widget;
    return nullptr;
}

void FloorsCanvas::place()
{
    const double s = scale();
    for (DesignerTable *widget : m_tables) {
        const TableDraft &t = widget->table();
        widget->setGeometry(QRectF(t.x * s, t.y * s, t.width * s, t.height * s).toRect());
    }
}

void FloorsCanvas::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

} // namespace zarvo
