#pragma once

#include "base/date_time.h"
#include "sync/ticker.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace zarvo {

class AppDatabase;

// Why selling is locked until the next completed master-data load, or `ok`.
enum class StaleCause {
    ok,
    // No load yet, or the clock says the last load is too old.
    wallClock,
    // The clock was moved back by more than ten minutes.
    rewind,
    // The till has run too long since the last load, whatever the clock says.
    monotonic,
};

QString toString(StaleCause cause);

// The measurements of the guard, kept in the settings table and written by the tracker only.
struct StaleSyncState {
    static QString ticksKey() { return QStringLiteral("stale_sync.ticks_minutes"); }
    static QString highWaterKey() { return QStringLiteral("stale_sync.high_water"); }

    // Running time counted since the last reset; always whole minutes.
    std::chrono::minutes ticks{0};
    // The latest clock time seen, in UTC.
    std::optional<DateTime> highWater;

    bool operator==(const StaleSyncState &) const = default;

    // Unreadable values count as 0 minutes and no high water.
    static StaleSyncState load(AppDatabase &database);
    // Writes both keys in one transaction, so a failure keeps the old pair whole.
    void save(AppDatabase &database) const;
};

// Counts the till's running time and keeps the latest clock time seen. Exactly one runs while the program
// runs. Ticks and resets read and write the store without suspending, so they never interleave: a reset is
// never followed by the writes of a tick that read the values from before it.
class StaleSyncTracker {
public:
    using Clock = std::function<DateTime()>;
    static constexpr std::chrono::seconds tickInterval{60};

    static DateTime systemClock() { return DateTime::nowUtc(); }

    explicit StaleSyncTracker(AppDatabase &database, Clock clock = &StaleSyncTracker::systemClock,
                              std::unique_ptr<Ticker> ticker = std::make_unique<TimerTicker>());
    ~StaleSyncTracker();
    StaleSyncTracker(const StaleSyncTracker &) = delete;
    StaleSyncTracker &operator=(const StaleSyncTracker &) = delete;

    // (Re)starts the count: a tick every minute, the first one a minute from now.
    void start();
    // Adds one minute and moves the high water forward to now. A failed write ends this tick only.
    void tick();
    // Zero running time and now as high water; called after every completed load.
    void reset();
    void dispose();

    // The reset of a completed load, for callers that do not hold the running tracker.
    static void reset(AppDatabase &database, const DateTime &now);

private:
    AppDatabase &m_database;
    Clock m_clock;
    std::unique_ptr<Ticker> m_ticker;
};

// Turns the measurements into a cause.
class StalePolicy {
public:
    // A clock moved back by at most this much is still believed.
    static constexpr std::chrono::seconds rewindTolerance{600};

    // 0 or less: no limit.
    explicit StalePolicy(int maxOfflineDays) : m_maxOfflineDays(maxOfflineDays) {}

    int maxOfflineDays() const { return m_maxOfflineDays; }
    StaleCause evaluate(const std::optional<DateTime> &highWater, const std::optional<DateTime> &lastLoad,
                        std::chrono::microseconds runningTime, const DateTime &now) const;

private:
    int m_maxOfflineDays;
};

} // namespace zarvo
