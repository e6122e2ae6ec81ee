#include "ui/widgets/press_guard.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHash>
#include <QLineF>
#include <QMouseEvent>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <utility>
#include <vector>

namespace zarvo {

namespace {

// The clock of the input events' stamps, learnt from the events: an event's stamp less the program's own
// monotonic time at its arrival is that clock's lead over ours, less however long the event waited in the queue.
// The largest lead heard lately is the least waited; it is kept a few seconds, and a lead a minute below it is a
// clock that started again (the window system's, or a counter wrapping).
struct InputTime {
    QElapsedTimer steady;
    std::optional<std::int64_t> lead;
    std::int64_t leadHeardAt = 0;
    std::uint64_t newest = 0;
    PressGuard::Clock clock;

    static constexpr std::int64_t kKeepLead = 5000;
    static constexpr std::int64_t kClockRestart = 60000;

    InputTime() { steady.start(); }

    void heard(std::uint64_t stamp)
    {
        newest = stamp;
        const std::int64_t now = steady.elapsed();
        const std::int64_t candidate = static_cast<std::int64_t>(stamp) - now;
        if (!lead || candidate >= *lead || now - leadHeardAt > kKeepLead || candidate < *lead - kClockRestart) {
            lead = candidate;
            leadHeardAt = now;
        }
    }

    // A frame drawn now, as the guard keeps it: the program's own time, and the test's clock when one is given.
    struct Moment {
        std::int64_t steady = 0;
        std::uint64_t given = 0;
    };
    Moment now() const { return {steady.elapsed(), clock ? clock() : 0}; }

    // That moment in the clock of the events' stamps. The lead is taken as it is known at the press, so a frame
    // drawn before any event was heard is placed too.
    std::uint64_t stampOf(const Moment &moment) const
    {
        if (clock)
            return moment.given;
        const std::int64_t value = moment.steady + lead.value_or(0);
        return value > 0 ? static_cast<std::uint64_t>(value) : 0;
    }
};

InputTime &inputTime()
{
    static InputTime time;
    return time;
}

PressGuard *g_running = nullptr;

const char *const kFloatingProperty = "zarvo.floating";

bool isPress(QEvent::Type type)
{
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
}

bool isMouse(QEvent::Type type)
{
    return isPress(type) || type == QEvent::MouseButtonRelease || type == QEvent::MouseMove;
}

} // namespace

struct PressGuard::Private {
    struct Entry {
        QPointer<QWidget> widget;
        // Its first frame since it came into view; none until then.
        std::optional<InputTime::Moment> drawnAt;
    };
    // Everything that came into view since the guard runs and is still in view, by widget.
    QHash<const QWidget *, Entry> entries;
    qsizetype prunedAt = 0;
    // The widgets that came into view and wait for their window's next frame.
    std::vector<QPointer<QWidget>> waiting;
    // The top-level widget of each window the press arrives at.
    QHash<const QWindow *, QPointer<QWidget>> windows;
    // The buttons whose press went nowhere: their moves and release go nowhere too.
    Qt::MouseButtons dropped;

    // The presses at one spot, each soon after the one before.
    struct Press {
        std::uint64_t stamp = 0;
        QPointF at;
    };
    std::optional<Press> last;
    std::uint64_t seriesStart = 0;
    // The last press judged: the same press heard again (where it reaches the widget after the window, as a
    // double-click, or passed on to the widget's parents) keeps its verdict.
    struct Verdict {
        std::uint64_t stamp = 0;
        Qt::MouseButton button = Qt::NoButton;
        bool taken = true;
    };
    std::optional<Verdict> verdict;

    const Entry *entryOf(const QWidget *widget) const
    {
        const auto found = entries.constFind(widget);
        return found != entries.cend() && found->widget == widget ? &*found : nullptr;
    }

    void cameIntoView(QWidget *widget)
    {
        if (const Entry *known = entryOf(widget); known && !known->drawnAt)
            return;
        // Entries of widgets gone since are dropped as the table grows.
        if (entries.size() > 2 * prunedAt + 256) {
            for (auto it = entries.begin(); it != entries.end();)
                it = it->widget ? std::next(it) : entries.erase(it);
            prunedAt = entries.size();
        }
        entries.insert(widget, Entry{widget, std::nullopt});
        waiting.emplace_back(widget);
    }

    void leftView(QWidget *widget)
    {
        entries.remove(widget);
        // The window a dialog stood over is in front again from now.
        if (widget->isWindow() && widget->windowModality() != Qt::NonModal && widget->parentWidget()) {
            QWidget *under = widget->parentWidget()->window();
            if (under->isVisible())
                entries.insert(under, Entry{under, inputTime().now()});
        }
    }

    // A frame of `painted`'s window: what came into view there is drawn.
    void drawn(const QWidget *painted)
    {
        const QWidget *window = painted->window();
        const InputTime::Moment now = inputTime().now();
        std::erase_if(waiting, [&](const QPointer<QWidget> &widget) {
            if (!widget)
                return true;
            if (widget->window() != window)
                return false;
            const auto found = entries.find(widget.data());
            if (found != entries.end() && found->widget == widget && !found->drawnAt)
                found->drawnAt = now;
            return true;
        });
    }

    // The top-level widget a window stands for, else null (a window of another kind).
    QWidget *widgetOf(const QWindow *window)
    {
        if (const QPointer<QWidget> known = windows.value(window))
            return known;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->windowHandle() == window) {
                windows.insert(window, top);
                return top;
            }
        }
        return nullptr;
    }

    // The widget the window will hand a press to, as Qt finds it: the widget holding the mouse, else under the
    // point in the open popup (the popup itself when the press is outside it), else under the point.
    QWidget *receiverOf(const QWindow *window, const QMouseEvent *mouse)
    {
        if (QWidget *grabber = QWidget::mouseGrabber())
            return grabber;
        QWidget *top = widgetOf(window);
        if (!top)
            return nullptr;
        QPoint at = mouse->position().toPoint();
        if (QWidget *popup = QApplication::activePopupWidget(); popup && popup != top) {
            top = popup;
            at = popup->mapFromGlobal(mouse->globalPosition().toPoint());
            if (!popup->rect().contains(at))
                return popup;
        }
        QWidget *child = top->childAt(at);
        return child ? child : top;
    }
};

PressGuard::PressGuard(QObject *parent) : QObject(parent), d(std::make_unique<Private>())
{
    setObjectName(QStringLiteral("zarvo.pressGuard"));
    if (g_running || !QCoreApplication::instance())
        return;
    g_running = this;
    QCoreApplication::instance()->installEventFilter(this);
}

PressGuard::~PressGuard()
{
    if (g_running == this)
        g_running = nullptr;
}

PressGuard *PressGuard::running()
{
    return g_running;
}

void PressGuard::markAsFloating(QWidget *message)
{
    if (message)
        message->setProperty(kFloatingProperty, true);
}

void PressGuard::setClock(Clock clock)
{
    inputTime().clock = std::move(clock);
}

std::uint64_t PressGuard::newestStamp()
{
    return inputTime().newest;
}

std::optional<std::uint64_t> PressGuard::inViewSince(const QWidget *widget) const
{
    // What the guard never saw come into view (shown before it ran) counts as long in view.
    std::uint64_t since = 0;
    for (const QWidget *w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (const Private::Entry *entry = d->entryOf(w)) {
            if (!entry->drawnAt)
                return std::nullopt;
            since = std::max(since, inputTime().stampOf(*entry->drawnAt));
        }
    }
    return since;
}

bool PressGuard::takes(const QWidget *widget, std::uint64_t stamp) const
{
    bool known = false;
    for (const QWidget *w = widget; w && !known; w = w->isWindow() ? nullptr : w->parentWidget())
        known = d->entryOf(w) != nullptr;
    if (!known)
        return true;
    const std::optional<std::uint64_t> since = inViewSince(widget);
    return since && stamp >= *since + static_cast<std::uint64_t>(kSeeingTime.count());
}

bool PressGuard::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    switch (type) {
    case QEvent::Paint:
        if (!d->waiting.empty() && watched->isWidgetType())
            d->drawn(static_cast<QWidget *>(watched));
        return false;
    case QEvent::Show:
    case QEvent::Hide: {
        if (!watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (widget->windowType() == Qt::ToolTip)
            return false;
        if (type == QEvent::Hide) {
            d->leftView(widget);
            return false;
        }
        if (widget->isWindow() && widget->windowHandle())
            d->windows.insert(widget->windowHandle(), widget);
        d->cameIntoView(widget);
        return false;
    }
    case QEvent::Move:
        if (watched->isWidgetType() && static_cast<QWidget *>(watched)->isVisible() &&
            watched->property(kFloatingProperty).toBool())
            d->cameIntoView(static_cast<QWidget *>(watched));
        return false;
    default:
        break;
    }
    if (!isMouse(type) || !event->spontaneous())
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    const std::uint64_t stamp = mouse->timestamp();
    if (stamp != 0)
        inputTime().heard(stamp);
    // A press is judged where it reaches the window, before the widget under it takes the focus; one handed to a
    // widget straight away is judged there.
    const bool atWindow = watched->isWindowType();
    if (!atWindow && !watched->isWidgetType())
        return false;
    if (isPress(type)) {
        const auto &verdict = d->verdict;
        const bool heardBefore = verdict && verdict->stamp == stamp && verdict->button == mouse->button() &&
                                 (type == QEvent::MouseButtonDblClick || !atWindow);
        bool taken = true;
        if (heardBefore) {
            taken = verdict->taken;
        } else {
            QWidget *widget =
                atWindow ? d->receiverOf(static_cast<QWindow *>(watched), mouse) : static_cast<QWidget *>(watched);
            if (!widget)
                return false;
            if (type == QEvent::MouseButtonPress && stamp != 0) {
                const QPointF at = mouse->globalPosition();
                const bool inSeries = d->last && stamp >= d->last->stamp &&
                                      stamp - d->last->stamp <= static_cast<std::uint64_t>(kSeriesGap.count()) &&
                                      QLineF(at, d->last->at).length() <= kFingerWidth;
                if (!inSeries)
                    d->seriesStart = stamp;
                d->last = Private::Press{stamp, at};
            }
            if (stamp != 0 && takes(widget, stamp)) {
                // Nothing that came into view after the series began takes a press of it.
                const std::optional<std::uint64_t> since = inViewSince(widget);
                taken = since && (*since < d->seriesStart || d->seriesStart == stamp);
            } else {
                taken = stamp == 0;
            }
            d->verdict = Private::Verdict{stamp, mouse->button(), taken};
        }
        d->dropped.setFlag(mouse->button(), !taken);
        return !taken;
    }
    if (type == QEvent::MouseButtonRelease) {
        if (!d->dropped.testFlag(mouse->button()))
            return false;
        d->dropped.setFlag(mouse->button(), false);
        return true;
    }
    // A move while only dropped buttons are held.
    return mouse->buttons() != Qt::NoButton && (mouse->buttons() & ~d->dropped) == Qt::NoButton;
}

} // namespace zarvo
