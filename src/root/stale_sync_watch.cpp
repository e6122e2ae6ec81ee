/*
 * Publishes whether selling is locked, and why. The ticker, a new profile and new settings all
 * lead to evaluate(), which builds a policy from the settings, takes the last load time from the
 * profile and reads the tracker's measurements from the database. Nothing is watched or timed
 * until start() has run.
 */
#include "root/stale_sync_watch.h"

#include <QDebug>

namespace zarvo {

StaleSyncWatch::StaleSyncWatch(AppDatabase &database, LivePtr<std::optional<ServerProfile>> profile,
                               LivePtr<PosSettings> settings, StaleSyncTracker &tracker, Clock clock,
                               std::unique_ptr<Ticker> ticker)
    : StateNotifier<std::optional<StaleCause>>(std::nullopt), m_database(database), m_profile(std::move(profile)),
      m_settings(std::move(settings)), m_tracker(tracker), m_clock(std::move(clock)), m_ticker(std::move(ticker))
{
}

StaleSyncWatch::~StaleSyncWatch()
{
    stop();
}

void StaleSyncWatch::start()
{
    if (m_running)
        return;
    m_running = true;
    // stop() leaves the tracker running, so a later start() must not start it a second time.
    if (!m_trackerStarted) {
        m_tracker.start();
        m_trackerStarted = true;
    }
    m_profileWatch = connect(m_profile.get(), &LiveBase::changed, this, [this] { restart(); });
    m_settingsWatch = connect(m_settings.get(), &LiveBase::changed, this, [this] { restart(); });
    restart();
}

void StaleSyncWatch::stop()
{
    if (!m_running)
        return;
    m_running = false;
    disconnect(m_profileWatch);
    disconnect(m_settingsWatch);
    m_ticker->stop();
}

void StaleSyncWatch::restart()
{
    m_ticker->start(interval, [this] { evaluate(); });
    evaluate();
}

void StaleSyncWatch::evaluate()
{
    ++m_evaluations;
    const std::optional<PosSettings> &settings = m_settings->current();
    // Settings that have not arrived yet count like settings with an error: 0 days, meaning no
    // limit.
    const StalePolicy policy(settings && !m_settings->hasError() ? settings->maxOfflineDays : 0);
    std::optional<DateTime> lastLoad;
    if (!m_profile->hasError() && m_profile->current() && *m_profile->current())
        lastLoad = (*m_profile->current())->lastLoadAt;
    try {
        const StaleSyncState state = StaleSyncState::load(m_database);
        const DateTime now = m_clock().toUtc();
        // When the load above throws, this is skipped and the value published before stays in
        // force.
        publish(policy.evaluate(state.highWater, lastLoad, state.ticks, now));
    } catch (const std::exception &failure) {
        qWarning() << "Stale sync: cannot evaluate:" << failure.what();
    }
}

} // namespace zarvo
