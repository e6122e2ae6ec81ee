#include "ui/widgets/press_guard.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHash>
#include <QMouseEvent>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace zarvo {

namespace {

const char *const kScreenProperty = "zarvo.screen";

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
    struct Screen {
        QPointer<QWidget> widget;
        // Its first frame since it came into view; none until then.
        std::optional<InputTime::Moment> drawnAt;
    };
    QHash<const QWidget *, Screen> screens;
    int waiting = 0; // screens not drawn yet
    // The buttons whose press went nowhere: their moves and release go nowhere too.
    Qt::MouseButtons dropped;

    static bool isScreen(const QWidget *widget)
    {
        if (widget->isWindow())
            return widget->windowType() != Qt::ToolTip;
        return widget->property(kScreenProperty).toBool();
    }

    const Screen *screenOf(const QWidget *widget) const
    {
        const auto found = screens.constFind(widget);
        return found != screens.cend() && found->widget == widget ? &*found : nullptr;
    }

    void cameIntoView(QWidget *widget)
    {
        if (const Screen *known = screenOf(widget); known && !known->drawnAt)
            return;
        // Entries of widgets gone since are dropped as new ones come.
        for (auto it = screens.begin(); it != screens.end();)
            it = it->widget ? std::next(it) : screens.erase(it);
        screens.insert(widget, Screen{widget, std::nullopt});
        recount();
    }

    void leftView(QWidget *widget)
    {
        if (screens.remove(widget) > 0)
            recount();
        // The window a dialog stood over is in front again from now.
        if (widget->isWindow() && widget->windowModality() != Qt::NonModal && widget->parentWidget()) {
            QWidget *under = widget->parentWidget()->window();
            if (under->isVisible()) {
                screens.insert(under, Screen{under, inputTime().now()});
                recount();
            }
        }
    }

    void drawn(const QWidget *painted)
    {
        if (waiting == 0)
            return;
        bool any = false;
        for (Screen &screen : screens) {
            if (screen.drawnAt || !screen.widget)
                continue;
            if (screen.widget == painted || screen.widget->isAncestorOf(painted)) {
                screen.drawnAt = inputTime().now();
                any = true;
            }
        }
        if (any)
            recount();
    }

    void recount()
    {
        waiting = 0;
        for (const Screen &screen : std::as_const(screens))
            if (screen.widget && !screen.drawnAt)
                ++waiting;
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

void PressGuard::markAsScreen(QWidget *page)
{
    if (page)
        page->setProperty(kScreenProperty, true);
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
    // Screens the guard never saw come into view (shown before it ran) count as long in view.
    std::uint64_t since = 0;
    for (const QWidget *w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (const Private::Screen *screen = d->screenOf(w)) {
            if (!screen->drawnAt)
                return std::nullopt;
            since = std::max(since, inputTime().stampOf(*screen->drawnAt));
        }
    }
    return since;
}

bool PressGuard::takes(const QWidget *widget, std::uint64_t stamp) const
{
    bool known = false;
    for (const QWidget *w = widget; w && !known; w = w->isWindow() ? nullptr : w->parentWidget())
        known = d->screenOf(w) != nullptr;
    if (!known)
        return true;
    const std::optional<std::uint64_t> since = inViewSince(widget);
    return since && stamp >= *since + static_cast<std::uint64_t>(kSeeingTime.count());
}

bool PressGuard::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::Paint) {
        if (d->waiting > 0 && watched->isWidgetType())
            d->drawn(static_cast<QWidget *>(watched));
        return false;
    }
    if (type == QEvent::Show || type == QEvent::Hide) {
        if (!watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (Private::isScreen(widget)) {
            if (type == QEvent::Show)
                d->cameIntoView(widget);
            else
                d->leftView(widget);
        }
        return false;
    }
    if (!isMouse(type) || !event->spontaneous())
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    const std::uint64_t stamp = mouse->timestamp();
    if (stamp != 0)
        inputTime().heard(stamp);
    if (!watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (isPress(type)) {
        if (stamp == 0 || takes(widget, stamp)) {
            d->dropped.setFlag(mouse->button(), false);
            return false;
        }
        d->dropped.setFlag(mouse->button(), true);
        return true;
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
