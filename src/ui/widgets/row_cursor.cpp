/*
 * Gives a scrolling list a current row that the keyboard moves and acts on. The cursor filters the
 * list's events: key presses go through handleKey to setCurrent or press, and focus changes pick
 * the row and show or hide its mark. It reaches rows only through the Rows callbacks, so forColumn
 * can supply a box layout's widgets as the list. The position is an index with the row's key
 * beside it, and resolve matches the two again after rows have come or gone. Anything that acts on
 * the current row therefore calls resolve first.
 */
#include "ui/widgets/row_cursor.h"

#include "ui/widgets/app_style.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <utility>
#include <vector>

namespace zarvo {

namespace {

// The property that holds the keys a row's button stands for (`RowKey` bits).
constexpr const char *kRowKeys = "zarvoRowKeys";

// The frame around the current row while its list has the focus: drawn over the row, taking no press.
class RowMark : public QWidget {
public:
    // A child of the row, so it moves and scrolls with it and is destroyed with it.
    explicit RowMark(QWidget *row) : QWidget(row)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor ink = appThemeInForce().colors.primary;
        QColor wash = ink;
        wash.setAlpha(28);
        painter.setBrush(wash);
        painter.setPen(QPen(ink, 2));
        // The pen is 2 wide and reaches 1 beyond the path, so the inset of 1 keeps the whole
        // stroke inside the widget: a 200 by 40 row gets a 198 by 38 path.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
};

// Overlap is enough: a row with one line of pixels in the viewport counts as in view.
bool inView(const QAbstractScrollArea *list, const QWidget *row)
{
    if (!row || row->isHidden())
        return false;
    const QWidget *view = list->viewport();
    return view->rect().intersects(QRect(row->mapTo(view, QPoint()), row->size()));
}

// Lays a scroll area's box out now, so that its rows stand where they will be drawn.
void layOutNow(QScrollArea *list, QBoxLayout *column)
{
    // False means the layout was up to date, so the scroll ranges need no refresh either.
    if (!column->activate())
        return;
    QEvent request(QEvent::LayoutRequest);
    // Sent, not posted: the scroll area must update its box and scroll bar ranges before the
    // caller scrolls, or the scroll would be held to the old range.
    QCoreApplication::sendEvent(list, &request);
}

} // namespace

// Adds to the keys bound by earlier calls; nothing is unbound. press() finds the button by testing
// these bits.
void bindRowKeys(QAbstractButton *button, std::initializer_list<RowKey> keys)
{
    unsigned bits = button->property(kRowKeys).toUInt();
    for (const RowKey key : keys)
        bits |= unsigned(key);
    button->setProperty(kRowKeys, bits);
}

RowCursor::RowCursor(QAbstractScrollArea *list, Rows rows) : QObject(list), m_list(list), m_rows(std::move(rows))
{
    // Tab reaches the list; a tap on it or on a row leaves the focus where it was.
    list->setFocusPolicy(Qt::TabFocus);
    list->installEventFilter(this);
}

RowCursor::~RowCursor()
{
    // The mark belongs to a row, not to the cursor, so it would outlive the cursor there. If the
    // row went first the pointer is null and the delete does nothing.
    delete m_mark.data();
}

// Object names serve as the keys, so they must differ within the column: a search by key stops at
// the first match. The callbacks keep plain pointers to the list and the column, and read the
// layout afresh on each call, so no row list goes stale.
RowCursor *RowCursor::forColumn(QScrollArea *list, QBoxLayout *column, const QString &prefix)
{
    // The column's rows as they stand now: a row hidden to go (deleted on the next turn) is gone already.
    const auto rowsNow = [column, prefix] {
        std::vector<QWidget *> rows;
        for (int at = 0; at < column->count(); ++at) {
            QWidget *widget = column->itemAt(at)->widget();
            // A new row not yet shown also reports isHidden(); the explicit flag is set only once
            // show or hide was asked for, so new rows count and hidden ones do not. Spacers and
            // nested layouts have no widget and are skipped.
            if (widget && widget->objectName().startsWith(prefix) &&
                !(widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide)))
                rows.push_back(widget);
        }
        return rows;
    };
    Rows rows;
    rows.count = [rowsNow] { return int(rowsNow().size()); };
    rows.key = [rowsNow](int index) {
        const std::vector<QWidget *> now = rowsNow();
        return index >= 0 && index < int(now.size()) ? now[std::size_t(index)]->objectName() : QString();
    };
    rows.row = [rowsNow](int index) -> QWidget * {
        const std::vector<QWidget *> now = rowsNow();
        return index >= 0 && index < int(now.size()) ? now[std::size_t(index)] : nullptr;
    };
    rows.reveal = [rowsNow, list, column](int index) -> QWidget * {
        const std::vector<QWidget *> now = rowsNow();
        if (index < 0 || index >= int(now.size()))
            return nullptr;
        layOutNow(list, column);
        list->ensureWidgetVisible(now[std::size_t(index)], 0, 0);
        return now[std::size_t(index)];
    };
    // Prefers the first row wholly visible, then the first partly visible, else -1. In a viewport
    // 100 high with rows of 40 scrolled by 10, row 0 is cut off and row 1 (30 to 70) is returned.
    rows.firstInView = [rowsNow, list] {
        const std::vector<QWidget *> now = rowsNow();
        const QWidget *view = list->viewport();
        int partly = -1;
        for (std::size_t at = 0; at < now.size(); ++at) {
            const QRect place(now[at]->mapTo(view, QPoint()), now[at]->size());
            if (view->rect().contains(place))
                return int(at);
            if (partly < 0 && view->rect().intersects(place))
                partly = int(at);
        }
        return partly;
    };
    auto *cursor = new RowCursor(list, std::move(rows));
    // Rows that come and go lay the column out again: the mark follows.
    if (QWidget *box = column->parentWidget())
        box->installEventFilter(cursor);
    return cursor;
}

// The index as last settled; it does not resolve, so it can lag behind rows that have just
// changed.
std::optional<int> RowCursor::current() const
{
    if (!m_active || m_index < 0)
        return std::nullopt;
    return m_index;
}

QWidget *RowCursor::currentRow() const
{
    const std::optional<int> at = current();
    return at ? m_rows.row(*at) : nullptr;
}

// Returns the current index after checking it against the rows, or -1 when the cursor is inactive
// or the list is empty. If the key is gone the old index is clamped: with 5 rows, losing row 2
// leaves 2, now the row that followed; losing row 4 gives 3.
int RowCursor::resolve()
{
    const int count = m_rows.count();
    if (!m_active || count <= 0) {
        // The key is kept, so a list emptied and filled again finds the same item.
        m_index = -1;
        return -1;
    }
    int at = -1;
    if (m_index >= 0 && m_index < count && m_rows.key(m_index) == m_key) {
        at = m_index;
    } else if (!m_key.isEmpty()) {
        if (m_rows.indexOf) {
            at = m_rows.indexOf(m_key);
        } else {
            for (int index = 0; index < count && at < 0; ++index)
                if (m_rows.key(index) == m_key)
                    at = index;
        }
    }
    // The item went: the row that took its place (or the last) is the current one.
    if (at < 0 || at >= count)
        at = std::clamp(m_index, 0, count - 1);
    m_index = at;
    m_key = m_rows.key(at);
    return at;
}

// Out-of-range values stop at the ends, which lets handleKey pass at - 1 or at + step unchecked.
void RowCursor::setCurrent(int index)
{
    const int count = m_rows.count();
    if (count <= 0)
        return;
    m_active = true;
    m_index = std::clamp(index, 0, count - 1);
    m_key = m_rows.key(m_index);
    // Before placeMark(), since a row may have no widget until it is revealed.
    m_rows.reveal(m_index);
    placeMark();
}

// For `act` a row that is itself a button comes first; otherwise the first descendant bound to the
// key is used. False means nothing was clicked.
bool RowCursor::press(RowKey key)
{
    const int at = resolve();
    if (at < 0)
        return false;
    QWidget *row = m_rows.row(at);
    if (!row)
        row = m_rows.reveal(at);
    if (!row)
        return false;
    QAbstractButton *button = key == RowKey::act ? qobject_cast<QAbstractButton *>(row) : nullptr;
    if (!button) {
        for (QAbstractButton *each : row->findChildren<QAbstractButton *>()) {
            if (each->property(kRowKeys).toUInt() & unsigned(key)) {
                button = each;
                break;
            }
        }
    }
    if (!button || !button->isEnabled() || !button->isVisibleTo(row->window()))
        return false;
    // What the press does may close the list or its window.
    const QPointer<RowCursor> self(this);
    button->click();
    // After the click only this pointer may be consulted; the row and button may be gone as well.
    if (self)
        itemsChanged();
    return true;
}

void RowCursor::itemsChanged()
{
    if (m_active)
        placeMark();
}

// Without the list's focus this hides the mark and leaves the position unresolved until the focus
// returns.
void RowCursor::placeMark()
{
    QWidget *row = nullptr;
    if (m_list->hasFocus()) {
        const int at = resolve();
        row = at >= 0 ? m_rows.row(at) : nullptr;
    }
    if (!row) {
        if (m_mark)
            m_mark->hide();
        return;
    }
    if (!m_mark)
        m_mark = new RowMark(row);
    if (m_marked != row) {
        if (m_marked)
            m_marked->removeEventFilter(this);
        // Changing the parent hides a widget, hence the show() at the end.
        m_mark->setParent(row);
        row->installEventFilter(this);
        m_marked = row;
    }
    m_mark->setGeometry(row->rect());
    m_mark->raise();
    m_mark->show();
}

// True swallows the key. Shift is let through because many layouts need it to type a plus.
bool RowCursor::handleKey(QKeyEvent *event)
{
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const int count = m_rows.count();
    if (count <= 0)
        return false;
    int at = resolve();
    if (at < 0)
        at = std::max(m_rows.firstInView(), 0);
    const QString text = event->text();
    switch (event->key()) {
    case Qt::Key_Up:
        setCurrent(at - 1);
        return true;
    case Qt::Key_Down:
        setCurrent(at + 1);
        return true;
    case Qt::Key_Home:
        setCurrent(0);
        return true;
    case Qt::Key_End:
        setCurrent(count - 1);
        return true;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        const QWidget *row = m_rows.row(at);
        const int rowHeight = std::max(row ? row->height() : 1, 1);
        // One row less than a page, so a row stays as a landmark: 400 high with rows of 50 moves
        // 7. A row taller than the viewport still moves 1.
        const int step = std::max(1, m_list->viewport()->height() / rowHeight - 1);
        setCurrent(event->key() == Qt::Key_PageUp ? at - step : at + step);
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // A key held down acts once.
        if (!event->isAutoRepeat())
            press(RowKey::act);
        return true;
    case Qt::Key_Delete:
        if (!event->isAutoRepeat())
            press(RowKey::remove);
        return true;
    default:
        break;
    }
    // The text is compared too, for layouts where the sign sits on another key. Unlike act and
    // remove, these repeat while held.
    if (event->key() == Qt::Key_Plus || text == u"+"_qs) {
        press(RowKey::more);
        return true;
    }
    if (event->key() == Qt::Key_Minus || text == u"-"_qs || text == QString(QChar(0x2212))) {
        press(RowKey::less);
        return true;
    }
    return false;
}

bool RowCursor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list) {
        switch (event->type()) {
        case QEvent::FocusIn: {
            // The current row is one the person sees: the list does not move to show it.
            const int at = std::exchange(m_active, true) ? resolve() : -1;
            if (at < 0 || !inView(m_list, m_rows.row(at))) {
                const int first = m_rows.firstInView();
                m_index = first >= 0 ? first : 0;
                m_key = m_rows.count() > 0 ? m_rows.key(m_index) : QString();
            }
            placeMark();
            break;
        }
        case QEvent::FocusOut:
            if (m_mark)
                m_mark->hide();
            break;
        case QEvent::KeyPress:
            // A handled key stops here, so the list does not scroll by it as well.
            if (handleKey(static_cast<QKeyEvent *>(event)))
                return true;
            break;
        default:
            break;
        }
    } else if (watched == m_marked) {
        if (event->type() == QEvent::Resize && m_mark && m_mark->parentWidget() == m_marked)
            m_mark->setGeometry(m_marked->rect());
    } else if (event->type() == QEvent::LayoutRequest) {
        // A column's box: rows came or went.
        itemsChanged();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace zarvo
