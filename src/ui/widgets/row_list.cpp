#include "ui/widgets/row_list.h"

#include "ui/widgets/row_cursor.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace zarvo {

namespace {

// The milliseconds a turn of filling may take: a press or a key that comes during one waits no longer than this.
constexpr double kTurnMs = 4.0;

// A turn of filling, posted below the paint of a frame so that a frame asked for before it is drawn first.
const QEvent::Type kFillTurn = QEvent::Type(QEvent::registerEventType());
constexpr int kFillTurnPriority = int(Qt::LowEventPriority) - 1;

// Raises the flag for as long as it lives, then puts back what it was.
class Holding {
public:
    explicit Holding(bool &flag) : m_flag(flag), m_was(std::exchange(flag, true)) {}
    ~Holding() { m_flag = m_was; }
    Holding(const Holding &) = delete;
    Holding &operator=(const Holding &) = delete;

private:
    bool &m_flag;
    bool m_was;
};

// The longest a press holds the filling back: a finger held longer is resting, not tapping.
constexpr int kLongestHoldMs = 1000;

// Whether a finger (or the mouse's button) is down on the program. While one is, the lists make no rows: the tap's
// release changes a row, and that row is shown before the next turn of making the others, however many wait.
class FingerDown : public QObject {
public:
    static FingerDown &instance()
    {
        static QPointer<FingerDown> watch;
        if (!watch)
            watch = new FingerDown(QCoreApplication::instance());
        return *watch;
    }

    bool held() const { return m_down && m_since.elapsed() < kLongestHoldMs; }
    // `resume` runs once the finger is lifted (after its release is handled), or once it has been held too long.
    void wait(QObject *owner, std::function<void()> resume) { m_waiting.emplace_back(owner, std::move(resume)); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
            if (!m_down) {
                m_down = true;
                m_since.start();
                m_expiry.start();
            }
            break;
        case QEvent::MouseButtonRelease:
            if (m_down && static_cast<QMouseEvent *>(event)->buttons() == Qt::NoButton)
                lifted();
            break;
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
            if (m_down)
                lifted();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    explicit FingerDown(QObject *parent) : QObject(parent)
    {
        m_expiry.setSingleShot(true);
        m_expiry.setInterval(kLongestHoldMs);
        connect(&m_expiry, &QTimer::timeout, this, &FingerDown::resume);
        QCoreApplication::instance()->installEventFilter(this);
    }

    void lifted()
    {
        m_down = false;
        m_expiry.stop();
        resume();
    }

    // The lists queue their next turns: posted now, they run after the release that is being handled.
    void resume()
    {
        for (auto &[owner, again] : std::exchange(m_waiting, {})) {
            if (owner)
                again();
        }
    }

    bool m_down = false;
    QElapsedTimer m_since;
    QTimer m_expiry;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> m_waiting;
};

} // namespace

void keepRowOutOfFocus(QWidget *row)
{
    if (qobject_cast<QAbstractButton *>(row))
        row->setFocusPolicy(Qt::NoFocus);
    for (QAbstractButton *button : row->findChildren<QAbstractButton *>())
        button->setFocusPolicy(Qt::NoFocus);
}

RowList::RowList(int lowestRow, MakeRow make, QWidget *parent)
    : QScrollArea(parent), m_make(std::move(make)), m_lowestRow(lowestRow), m_box(new QWidget)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    m_column = new QVBoxLayout(m_box);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // The box grows with its rows the moment they are laid out, so the scroll range follows at once.
    m_column->setSizeConstraint(QLayout::SetMinimumSize);
    m_column->addStretch(1);
    setWidget(m_box);
    // The rows out of sight wait for the list's first frame: made before it, they would hold it back.
    m_box->installEventFilter(this);
    RowCursor::Rows rows;
    rows.count = [this] { return int(m_entries.size()); };
    rows.key = [this](int index) { return m_entries[std::size_t(index)].key; };
    rows.indexOf = [this](const QString &key) {
        const auto found = m_index.constFind(key);
        return found == m_index.cend() ? -1 : int(*found);
    };
    rows.row = [this](int index) { return m_entries[std::size_t(index)].row; };
    rows.reveal = [this](int index) { return reveal(m_entries[std::size_t(index)].key); };
    rows.firstInView = [this] {
        const auto [first, last] = inSight();
        if (first > last)
            return -1;
        // The first row wholly in view, else the one partly in it.
        const int top = verticalScrollBar()->value();
        return first < last && placeOf(std::size_t(first)).y() < top ? first + 1 : first;
    };
    m_cursor = new RowCursor(this, std::move(rows));
    // Listening from the start, so that the first press already holds the filling back.
    FingerDown::instance();
}

void RowList::setLead(QWidget *lead)
{
    m_column->insertWidget(0, lead);
    ++m_first;
}

void RowList::setSpacing(int spacing)
{
    m_column->setSpacing(spacing);
}

void RowList::spreadRows()
{
    // The stretch after the rows is the column's last item.
    delete m_column->takeAt(m_column->count() - 1);
}

int RowList::standHeight(int shape) const
{
    if (const auto found = m_heights.find(shape); found != m_heights.end())
        return found->second;
    // A shape not made yet: as high as the first row made, else the lowest a row can be.
    return m_firstHeight > 0 ? m_firstHeight : m_lowestRow + m_column->spacing();
}

QRect RowList::placeOf(std::size_t entry) const
{
    return m_column->itemAt(m_first + int(entry))->geometry();
}

std::pair<int, int> RowList::inSight() const
{
    const int count = int(m_entries.size());
    const int top = verticalScrollBar()->value();
    const int bottom = top + std::max(viewport()->height(), 1);
    // The places stand top to bottom in the entries' order.
    int low = 0;
    int high = count;
    while (low < high) {
        const int middle = (low + high) / 2;
        const QRect place = placeOf(std::size_t(middle));
        if (place.y() + place.height() <= top)
            low = middle + 1;
        else
            high = middle;
    }
    const int first = low;
    int last = first - 1;
    while (last + 1 < count && placeOf(std::size_t(last + 1)).y() < bottom)
        ++last;
    return {first, last};
}

RowList::Anchor RowList::anchor() const
{
    Anchor where;
    const QScrollBar *bar = verticalScrollBar();
    if (bar->maximum() > 0 && bar->value() >= bar->maximum()) {
        where.atEnd = true;
        return where;
    }
    const auto [first, last] = inSight();
    if (first > last)
        return where;
    // The first row in view that is made: what the person sees stays where it is.
    where.entry = first;
    for (int entry = first; entry <= last; ++entry) {
        if (m_entries[std::size_t(entry)].row) {
            where.entry = entry;
            break;
        }
    }
    where.offset = placeOf(std::size_t(where.entry)).y() - bar->value();
    return where;
}

void RowList::restore(const Anchor &where)
{
    QScrollBar *bar = verticalScrollBar();
    if (where.atEnd)
        bar->setValue(bar->maximum());
    else if (where.entry >= 0 && std::size_t(where.entry) < m_entries.size())
        bar->setValue(placeOf(std::size_t(where.entry)).y() - where.offset);
}

void RowList::layOut()
{
    // The scroll area takes the box's new length now rather than on its next turn; a layout that did not change
    // asks nothing of it (with rows whose height follows their width, that would measure every row again).
    if (!m_column->activate())
        return;
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(this, &request);
}

void RowList::setItems(const std::vector<Item> &items)
{
    QHash<QString, Entry> before;
    for (Entry &entry : m_entries)
        before.insert(entry.key, entry);
    std::vector<Entry> entries;
    entries.reserve(items.size());
    QHash<QString, std::size_t> index;
    std::size_t standing = 0;
    for (const Item &item : items) {
        if (index.contains(item.key))
            continue;
        Entry entry;
        if (const auto kept = before.find(item.key); kept != before.end()) {
            entry = *kept;
            before.erase(kept);
        } else {
            entry.key = item.key;
        }
        entry.shape = item.shape;
        if (!entry.row) {
            const int height = standHeight(entry.shape);
            if (!entry.stand)
                entry.stand = new QSpacerItem(0, height, QSizePolicy::Minimum, QSizePolicy::Fixed);
            else if (entry.stand->sizeHint().height() != height)
                entry.stand->changeSize(0, height, QSizePolicy::Minimum, QSizePolicy::Fixed);
            ++standing;
        }
        index.insert(entry.key, entries.size());
        entries.push_back(entry);
    }
    for (const Entry &gone : std::as_const(before)) {
        if (gone.row) {
            m_column->removeWidget(gone.row);
            gone.row->hide();
            gone.row->deleteLater();
        } else {
            m_column->removeItem(gone.stand);
            delete gone.stand;
        }
    }
    // Only what is out of its place moves.
    for (std::size_t at = 0; at < entries.size(); ++at) {
        const Entry &entry = entries[at];
        const int place = m_first + int(at);
        QLayoutItem *there = m_column->itemAt(place);
        if (entry.row ? there && there->widget() == entry.row : there == entry.stand)
            continue;
        if (entry.row) {
            m_column->removeWidget(entry.row);
            m_column->insertWidget(place, entry.row);
        } else {
            m_column->removeItem(entry.stand);
            m_column->insertItem(place, entry.stand);
        }
    }
    m_entries = std::move(entries);
    m_index = std::move(index);
    m_standing = standing;
    m_cursor->itemsChanged();
    if (!m_shown)
        return;
    {
        const Holding arranging(m_arranging);
        layOut();
    }
    fillSight();
    queueTurn();
}

QWidget *RowList::row(const QString &key) const
{
    const auto found = m_index.constFind(key);
    return found == m_index.cend() ? nullptr : m_entries[*found].row;
}

void RowList::letGo(const QString &key)
{
    const auto found = m_index.constFind(key);
    if (found == m_index.cend() || !m_entries[*found].row)
        return;
    Entry &entry = m_entries[*found];
    const int place = m_column->indexOf(entry.row);
    m_column->removeWidget(entry.row);
    entry.row->hide();
    entry.row->deleteLater();
    entry.row = nullptr;
    entry.stand = new QSpacerItem(0, standHeight(entry.shape), QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_column->insertItem(place, entry.stand);
    ++m_standing;
    queueTurn();
}

QWidget *RowList::reveal(const QString &key)
{
    const auto found = m_index.constFind(key);
    if (!m_shown || found == m_index.cend())
        return nullptr;
    const std::size_t entry = *found;
    if (!m_entries[entry].row)
        make({entry});
    {
        const Holding arranging(m_arranging);
        layOut();
        QScrollBar *bar = verticalScrollBar();
        const QRect place = placeOf(entry);
        const int height = viewport()->height();
        int top = bar->value();
        if (place.y() + place.height() > top + height)
            top = place.y() + place.height() - height;
        // A row higher than the view shows from its top.
        if (place.y() < top)
            top = place.y();
        bar->setValue(top);
    }
    // The rows around it follow the frame that shows it.
    if (m_turnQueued) {
        QCoreApplication::removePostedEvents(this, kFillTurn);
        m_turnQueued = false;
    }
    queueTurn();
    return m_entries[entry].row;
}

void RowList::make(const std::vector<std::size_t> &entries)
{
    QElapsedTimer clock;
    clock.start();
    const Holding arranging(m_arranging);
    const Anchor where = anchor();
    std::vector<std::size_t> made;
    for (const std::size_t at : entries) {
        Entry &entry = m_entries[at];
        if (entry.row)
            continue;
        QWidget *row = m_make(entry.key, m_box);
        keepRowOutOfFocus(row);
        const int place = m_first + int(at);
        // The stand-in goes, the row takes its place.
        delete m_column->takeAt(place);
        entry.stand = nullptr;
        m_column->insertWidget(place, row);
        entry.row = row;
        --m_standing;
        made.push_back(at);
    }
    if (made.empty())
        return;
    // Shown with the layout held, then laid out together: a row shown alone lays the whole list out again.
    m_column->setEnabled(false);
    for (const std::size_t at : made)
        m_entries[at].row->show();
    m_column->setEnabled(true);
    layOut();
    // The first row of a shape tells how high its stand-ins are.
    bool learnt = false;
    for (const std::size_t at : made) {
        const Entry &entry = m_entries[at];
        const int height = entry.row->height() + m_column->spacing();
        learnt = m_heights.try_emplace(entry.shape, height).second || learnt;
        if (m_firstHeight == 0)
            m_firstHeight = height;
    }
    if (learnt) {
        for (Entry &entry : m_entries) {
            const int height = standHeight(entry.shape);
            if (entry.stand && entry.stand->sizeHint().height() != height)
                entry.stand->changeSize(0, height, QSizePolicy::Minimum, QSizePolicy::Fixed);
        }
        m_column->invalidate();
        layOut();
    }
    restore(where);
    m_rowMs = 0.75 * m_rowMs + 0.25 * (double(clock.nsecsElapsed()) / 1e6 / double(made.size()));
    m_cursor->itemsChanged();
}

void RowList::fillSight()
{
    if (!m_shown || m_arranging || m_standing == 0 || !isVisible())
        return;
    // Rows made may turn out lower than their stand-ins and let more of the list into view: a few rounds at most.
    for (int round = 0; round < 8; ++round) {
        {
            const Holding arranging(m_arranging);
            layOut();
        }
        const auto [first, last] = inSight();
        std::vector<std::size_t> missing;
        for (int entry = first; entry <= last; ++entry) {
            if (!m_entries[std::size_t(entry)].row)
                missing.push_back(std::size_t(entry));
        }
        if (missing.empty())
            return;
        // Before any row is made, the first tells the stand-ins' height.
        if (m_heights.empty())
            missing.erase(missing.begin() + 1, missing.end());
        make(missing);
    }
}

void RowList::queueTurn()
{
    if (m_turnQueued || !m_painted || m_standing == 0)
        return;
    m_turnQueued = true;
    QCoreApplication::postEvent(this, new QEvent(kFillTurn), kFillTurnPriority);
}

void RowList::turn()
{
    // A list out of sight waits: it goes on when it is shown again.
    if (!isVisible())
        return;
    // A finger is down: what its tap changes comes first, the filling goes on once it is lifted.
    if (FingerDown::instance().held()) {
        FingerDown::instance().wait(this, [this] { queueTurn(); });
        return;
    }
    QElapsedTimer clock;
    clock.start();
    fillSight();
    const double left = kTurnMs - double(clock.nsecsElapsed()) / 1e6;
    if (m_standing > 0 && left > 0) {
        // The rows nearest to the view, below it and above it in turn, as many as the time left holds.
        const std::size_t wanted = std::max<std::size_t>(1, std::size_t(left / std::max(m_rowMs, 0.05)));
        const auto [first, last] = inSight();
        const int count = int(m_entries.size());
        std::vector<std::size_t> next;
        for (int step = 1; next.size() < wanted && (last + step < count || first - step >= 0); ++step) {
            for (const int entry : {last + step, first - step}) {
                if (entry >= 0 && entry < count && !m_entries[std::size_t(entry)].row && next.size() < wanted)
                    next.push_back(std::size_t(entry));
            }
        }
        make(next);
    }
    queueTurn();
}

void RowList::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
    m_shown = true;
    fillSight();
    queueTurn();
}

void RowList::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    fillSight();
}

void RowList::scrollContentsBy(int dx, int dy)
{
    QScrollArea::scrollContentsBy(dx, dy);
    // The rows a scroll brings into sight are made before the frame that shows them.
    if (!m_arranging)
        fillSight();
}

bool RowList::event(QEvent *event)
{
    if (event->type() == kFillTurn) {
        m_turnQueued = false;
        turn();
        return true;
    }
    return QScrollArea::event(event);
}

bool RowList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_box && event->type() == QEvent::Paint && !m_painted) {
        m_painted = true;
        queueTurn();
    }
    return QScrollArea::eventFilter(watched, event);
}

} // namespace zarvo
