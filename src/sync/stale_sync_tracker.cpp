/*
 * Measures how long the till has gone since its last load and judges whether selling must lock. A
 * tick loads the stored pair, adds its minute, raises the high water and saves; a reset overwrites
 * the pair. The tracker keeps no measurement in memory, so the static reset works beside a running
 * one. The policy touches no storage: it judges only the values its caller passes in.
 */
#include "sync/stale_sync_tracker.h"

#include "data/app_database.h"

#include <QDebug>

#include <exception>

namespace zarvo {

QString toString(StaleCause cause)
{
    switch (cause) {
    case StaleCause::ok:
        return QStringLiteral("StaleCause.ok");
    case StaleCause::wallClock:
        return QStringLiteral("StaleCause.wallClock");
    case StaleCause::rewind:
        return QStringLiteral("StaleCause.rewind");
    case StaleCause::monotonic:
        return QStringLiteral("StaleCause.monotonic");
    }
    return QStringLiteral("StaleCause.ok");
}

StaleSyncState StaleSyncState::load(AppDatabase &database)
{
    StaleSyncState state;
    if (const std::optional<QString> ticks = database.getValue(ticksKey())) {
        bool ok = false;
        const qlonglong minutes = ticks->trimmed().toLongLong(&ok);
        if (ok)
            state.ticks = std::chrono::minutes(minutes);
    }
    // save() writes empty text when there is no high water, so that reads back as none.
    if (const std::optional<QString> highWater = database.getValue(highWaterKey());
        highWater && !highWater->isEmpty()) {
        try {
            state.highWater = DateTime::fromStoredText(*highWater).toUtc();
        } catch (const std::invalid_argument &) {
            // Counts as none: the next tick writes a fresh mark.
        }
    }
    return state;
}

void StaleSyncState::save(AppDatabase &database) const
{
    const QString ticksText = QString::number(ticks.count());
    const QString highWaterText = highWater ? highWater->toUtc().toStoredText() : QString();
    database.transaction([&] {
        database.setValue(ticksKey(), ticksText);
        database.setValue(highWaterKey(), highWaterText);
    });
}

StaleSyncTracker::StaleSyncTracker(AppDatabase &database, Clock clock, std::unique_ptr<Ticker> ticker)
    : m_database(database), m_clock(std::move(clock)), m_ticker(std::move(ticker))
{
}

StaleSyncTracker::~StaleSyncTracker()
{
    dispose();
}

void StaleSyncTracker::start()
{
    m_ticker->stop();
    m_ticker->start(tickInterval, [this] {
        // A failure must not escape into the ticker's callback. The next tick starts from the
        // stored pair, so the failed minute is not counted.
        try {
            tick();
        } catch (const std::exception &failure) {
            qWarning().noquote() << QStringLiteral("Stale-sync tick not stored: ") + QString::fromUtf8(failure.what());
        }
    });
}

void StaleSyncTracker::tick()
{
    StaleSyncState state = StaleSyncState::load(m_database);
    const DateTime now = m_clock().toUtc();
    // Moves forward only: with 12:00 stored and a clock at 11:40, 12:00 stays, and evaluate() can
    // still see the rewind.
    if (!state.highWater || now.microsSinceEpoch() > state.highWater->microsSinceEpoch())
        state.highWater = now;
    state.ticks += std::chrono::duration_cast<std::chrono::minutes>(tickInterval);
    state.save(m_database);
}

void StaleSyncTracker::reset()
{
    reset(m_database, m_clock());
}

// Unlike a tick, this may lower the high water, so a clock that was corrected backwards is
// accepted from this load on.
void StaleSyncTracker::reset(AppDatabase &database, const DateTime &now)
{
    StaleSyncState{std::chrono::minutes(0), now.toUtc()}.save(database);
}

void StaleSyncTracker::dispose()
{
    if (m_ticker)
        m_ticker->stop();
}

StaleCause StalePolicy::evaluate(const std::optional<DateTime> &highWater, const std::optional<DateTime> &lastLoad,
                                 std::chrono::microseconds runningTime, const DateTime &now) const
{
    // Comes first, so without a limit even a missing load or a rewound clock does not lock.
    if (m_maxOfflineDays <= 0)
        return StaleCause::ok;
    if (!lastLoad)
        return StaleCause::wallClock;
    const std::int64_t limit = std::int64_t(m_maxOfflineDays) * 86'400'000'000LL;
    const std::int64_t tolerance = std::chrono::duration_cast<std::chrono::microseconds>(rewindTolerance).count();
    const std::int64_t at = now.microsSinceEpoch();
    // With a load at 12:00, a clock at 11:50:00 passes and 11:49:59 is a rewind. This precedes the
    // age check, where a clock behind the load would look fresh.
    if (at < lastLoad->microsSinceEpoch() - tolerance)
        return StaleCause::rewind;
    if (highWater && at < highWater->microsSinceEpoch() - tolerance)
        return StaleCause::rewind;
    // Reaching the limit already locks: with 7 days, exactly 604,800,000,000 microseconds is too
    // old.
    if (at - lastLoad->microsSinceEpoch() >= limit)
        return StaleCause::wallClock;
    // Catches a clock that stands still or is held back: 7 days are 10,080 minutes of running
    // time.
    if (runningTime.count() >= limit)
        return StaleCause::monotonic;
    return StaleCause::ok;
}

} // namespace zarvo
