/*
 * Scrolls through many rows of equal height while keeping widgets just for those near the view.
 * The canvas has the height of the whole list, and place() puts real widgets on the visible
 * stretch of it, reusing those whose fingerprint is unchanged. Scrolling, resizing and setRows()
 * all end in place(). The row cursor works on indexes and reaches widgets through the callbacks
 * set up in the constructor.
 */
#include "ui/till_dialogs/lazy_rows.h"

#include "ui/widgets/row_cursor.h"
#include "ui/widgets/row_list.h"

#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>

namespace zarvo {

namespace {

// Rows made beyond each edge of the view, so a short scroll shows made rows at once.
constexpr int kOverscan = 3;

} // namespace

// The row height must be above zero, since place() divides by it.
LazyRowList::LazyRowList(int rowHeight, QWidget *parent)
    : QScrollArea(parent), m_rowHeight(rowHeight), m_canvas(new QWidget)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    m_canvas->setFixedHeight(0);
    // Rows take the canvas's width, which changes after the scroll area's own size when the scroll bar comes or goes.
    m_canvas->installEventFilter(this);
    setWidget(m_canvas);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { place(); });
    RowCursor::Rows rows;
    rows.count = [this] { return m_count; };
    // Falls back from the key to the fingerprint and then to the plain index.
    rows.key = [this](int index) {
        if (m_key)
            return m_key(index);
        return m_fingerprint ? m_fingerprint(index) : QString::number(index);
    };
    rows.row = [this](int index) { return rowAt(index); };
    rows.reveal = [this](int index) {
        // Just far enough for the whole row to show.
        QScrollBar *bar = verticalScrollBar();
        // With rows of 50 in a view of 200 scrolled to 0, row 5 ends at 300, so the bar moves to
        // 100. That change runs place() at once, so rowAt() below finds the new widget.
        const int top = index * m_rowHeight;
        const int height = viewport()->height();
        if (top < bar->value())
            bar->setValue(top);
        else if (top + m_rowHeight > bar->value() + height)
            bar->setValue(top + m_rowHeight - height);
        return rowAt(index);
    };
    rows.firstInView = [this] {
        if (m_count == 0)
            return -1;
        // Rounds up to the first row whose top is not cut off: with rows of 50, a scroll of 30
        // gives row 1.
        return std::min(m_count - 1, (verticalScrollBar()->value() + m_rowHeight - 1) / m_rowHeight);
    };
    m_cursor = new RowCursor(this, std::move(rows));
}

// Null for a row that has no widget at the moment.
QWidget *LazyRowList::rowAt(int index) const
{
    for (const auto &[print, row] : m_realized)
        if (row.index == index)
            return row.widget;
    return nullptr;
}

void LazyRowList::setRows(int count, MakeRow make, Fingerprint fingerprint, Key key)
{
    m_count = std::max(0, count);
    m_make = std::move(make);
    m_fingerprint = std::move(fingerprint);
    m_key = std::move(key);
    // The callbacks are stored first, because the new height can resize the canvas or move the
    // scroll bar and so run place() immediately.
    m_canvas->setFixedHeight(m_count * m_rowHeight);
    // Still needed when the count is the same, as an unchanged height triggers nothing.
    place();
}

// The map has no order, so the rows are sorted by index. Overscan rows are included.
std::vector<QWidget *> LazyRowList::rowsInView() const
{
    std::vector<std::pair<int, QWidget *>> rows;
    for (const auto &[print, row] : m_realized)
        rows.emplace_back(row.index, row.widget);
    std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<QWidget *> widgets;
    for (const auto &[index, widget] : rows)
        widgets.push_back(widget);
    return widgets;
}

void LazyRowList::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    place();
}

bool LazyRowList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_canvas && event->type() == QEvent::Resize)
        place();
    return QScrollArea::eventFilter(watched, event);
}

void LazyRowList::place()
{
    const int top = verticalScrollBar()->value();
    const int height = std::max(viewport()->height(), m_rowHeight);
    // Rows of 50, a scroll of 500 and a view of 200 give rows 7 to 17. With no rows, `last` is -1,
    // the loop is skipped and every old widget is dropped.
    const int first = std::max(0, top / m_rowHeight - kOverscan);
    const int last = std::min(m_count - 1, (top + height) / m_rowHeight + kOverscan);
    const int width = m_canvas->width();

    std::unordered_map<QString, Realized> kept;
    for (int index = first; index <= last; ++index) {
        // A known fingerprint keeps its widget without calling m_make, so it has to change
        // whenever the row's content does. A repeated one gets its index added: a second "a" at
        // index 4 becomes "a#4".
        QString print = m_fingerprint ? m_fingerprint(index) : QString::number(index);
        if (kept.count(print))
            print += u'#' + QString::number(index);
        Realized row;
        if (auto found = m_realized.find(print); found != m_realized.end()) {
            row = found->second;
            // Taken out of the old map, so what is left there after the loop is exactly what must
            // go.
            m_realized.erase(found);
        } else {
            row.widget = m_make(index);
            row.widget->setParent(m_canvas);
            keepRowOutOfFocus(row.widget);
        }
        row.index = index;
        row.widget->setGeometry(0, index * m_rowHeight, width, m_rowHeight);
        row.widget->show();
        kept.emplace(std::move(print), row);
    }
    // A row may be the sender of the click that led here: it goes on the next turn of the event loop.
    for (auto &[print, row] : m_realized) {
        row.widget->hide();
        row.widget->deleteLater();
    }
    m_realized = std::move(kept);
    // Still null while the constructor runs, when the signals connected there can already lead
    // here.
    if (m_cursor)
        m_cursor->itemsChanged();
}

} // namespace zarvo
