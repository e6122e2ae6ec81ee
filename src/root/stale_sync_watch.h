#pragma once

#include "base/clock.h"
#include "data/live.h"
#include "data/settings_tables.h"
#include "data/state_notifier.h"
#include "sell/pos_settings.h"
#include "sync/stale_sync_tracker.h"
#include "sync/ticker.h"

#include <chrono>
#include <memory>
#include <optional>

namespace zarvo {

class AppDatabase;

// Whether selling is locked until the next completed load: none until the first evaluation, then its cause.
// Evaluated at the start and every 30 s, and again at once (with a fresh 30 s schedule) on every new value of the
// server profile or the till settings. While the settings cannot be read there is no offline limit. A failure to
// read the measurements leaves that evaluation without a result; the next tick tries again. The tracker that
// counts the running time is started with the first start and keeps running across restarts.
class StaleSyncWatch : public StateNotifier<std::optional<StaleCause>> {
public:
    static constexpr std::chrono::seconds interval{30};

    StaleSyncWatch(AppDatabase &database, LivePtr<std::optional<ServerProfile>> profile, LivePtr<PosSettings> settings,
                   StaleSyncTracker &tracker, Clock clock, std::unique_ptr<Ticker> ticker);
    ~StaleSyncWatch() override;

    // A second call does nothing.
    void start();
    // Stops the evaluations; the tracker goes on.
    void stop();
    bool isRunning() const { return m_running; }
    // Evaluations made since the start, for tests and diagnostics.
    int evaluations() const { return m_evaluations; }

    void evaluate();

private:
    void restart();

    AppDatabase &m_database;
    LivePtr<std::optional<ServerProfile>> m_profile;
    LivePtr<PosSettings> m_settings;
    StaleSyncTracker &m_tracker;
    Clock m_clock;
    std::unique_ptr<Ticker> m_ticker;
    QMetaObject::Connection m_profileWatch;
    QMetaObject::Connection m_settingsWatch;
    bool m_running = false;
    bool m_trackerStarted = false;
    int m_evaluations = 0;
};

} // namespace zarvo
