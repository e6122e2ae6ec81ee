#pragma once

#include "data/live.h"
#include "sync/stale_sync_tracker.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <utility>

namespace zarvo {

// Stands above the navigator, over every screen and dialog. Before the till is set up it only shows its child.
// Once it is set up, it starts the background services (once) and covers everything with the paused-till
// screen while the back office pauses the device, else with the stale-sync screen while the guard gives a
// cause. Whatever blocks takes the child away with every page and dialog on it; when nothing blocks any more a
// new child starts from its home route.
class FrozenGate : public QWidget {
    Q_OBJECT
public:
    // A watched value and what it says now: the pause message while paused, the stale cause.
    template <class T> using Reading = std::pair<const LiveBase *, std::optional<T>>;

    struct Inputs {
        // The server profile, watched; `setUp` reads its latest value.
        const LiveBase *profile = nullptr;
        std::function<bool()> setUp;
        // Starts the control channel, the sync scheduler and the waiter service, in that order.
        std::function<void()> startServices;
        // Read only once set up; the pause is read before the stale cause, which is read only when not paused.
        std::function<Reading<QString>()> pause;
        std::function<Reading<StaleCause>()> stale;
        std::function<QWidget *(QWidget *parent)> makeChild;
        std::function<QWidget *(const QString &message, QWidget *parent)> makeFrozen;
        std::function<QWidget *(StaleCause cause, QWidget *parent)> makeStale;
    };
    enum class Showing { child, frozen, stale };

    explicit FrozenGate(Inputs inputs, QWidget *parent = nullptr);
    ~FrozenGate() override;

    Showing showing() const { return m_showing; }
    QWidget *page() const { return m_page; }
    bool servicesStarted() const { return m_started; }

    // Decides again; runs on every change of what it watches.
    void rebuild();

private:
    void watch(const LiveBase *value);
    void showPage(Showing showing, QWidget *page);

    Inputs m_inputs;
    Showing m_showing = Showing::child;
    QPointer<QWidget> m_page;
    bool m_started = false;
    std::optional<QString> m_message;
    std::optional<StaleCause> m_cause;
    std::set<const LiveBase *> m_watched;
};

} // namespace zarvo
