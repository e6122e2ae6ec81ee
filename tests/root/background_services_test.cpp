/*
 * Checks the services that AppScope runs behind the screens: the sync scheduler, the stale-sync
 * watch and the live values that follow the store. Timers are replaced by manual tickers, so a
 * test fires a tick itself and reads the interval, the number of starts and whether the ticker is
 * active. The live values are taken first, then settings, key-value entries or profile columns are
 * written, and the value is read again with no event loop run in between. The fixture owns the
 * store, the clock and the scope; the scope is built on that store, so a second scope sees what
 * the first one saved.
 */
#include "root/stale_sync_watch.h"
#include "root/sync_scheduler.h"

#include "root_fixture.h"
#include "support/run_task.h"

#include "sell/pos_settings.h"
#include "sync/device_control.h"
#include "sync/stale_sync_tracker.h"
#include "sync/sync_worker.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace zarvo {
namespace {

using test::ManualTicker;
using test::waitUntil;

// A client source that counts the passes asking for a client and gives none, as while signed out.
QCoro::Task<std::optional<OdooApi>> signedOut(int *asked)
{
    // Counted before the empty answer is returned, so a pass that ends for want of a client still
    // counts as one pass.
    ++*asked;
    co_return std::nullopt;
}

// Without a client a pass uploads nothing, which leaves the number of requests for a client as the
// measure of how often the worker ran.
TEST(SyncScheduler, OnePassAtOnceThenOneEveryTwentySeconds)
{
    test::TempStore store;
    // Declared before the worker, as the client source keeps a pointer to it for as long as the
    // worker can ask.
    int passes = 0;
    SyncWorker worker(store.db(), [&passes] { return signedOut(&passes); });
    auto ticker = std::make_unique<ManualTicker>();
    // Taken before the move below, which leaves the local pointer null; through this state the
    // test can still fire and inspect the ticker the scheduler owns.
    const auto ticks = ticker->state();
    SyncScheduler scheduler(worker, std::move(ticker));

    scheduler.start();
    ASSERT_TRUE(waitUntil([&] { return passes == 1; }));
    EXPECT_TRUE(ticks->active);
    EXPECT_EQ(ticks->interval, 20s);

    ASSERT_TRUE(ManualTicker::fire(*ticks));
    ASSERT_TRUE(waitUntil([&] { return passes == 2; }));
    ASSERT_TRUE(ManualTicker::fire(*ticks));
    ASSERT_TRUE(waitUntil([&] { return passes == 3; }));

    // A second start neither runs a pass nor moves the schedule.
    scheduler.start();
    // Gives a pass wrongly begun by the second start the chance to run; without this the count
    // could still read 3 simply because nothing had been processed yet.
    QCoreApplication::processEvents();
    EXPECT_EQ(passes, 3);
    EXPECT_EQ(ticks->starts, 1);

    scheduler.stop();
    // Firing reports false once the ticker is stopped, so no further pass can come from it.
    EXPECT_FALSE(ManualTicker::fire(*ticks));
}

using RootServices = test::RootFixture;

// The scheduler's ticker does not exist until the services start, which is why its presence is
// asserted before its state is read. A repeated start must leave the count of starts at 1, or the
// running schedule would be moved.
TEST_F(RootServices, StartingTheBackgroundServicesStartsTheSchedulerOnce)
{
    EXPECT_FALSE(hasTicker(ScopeTimer::syncScheduler)) << "nothing runs before the start";
    scope().startBackgroundServices();
    ASSERT_TRUE(hasTicker(ScopeTimer::syncScheduler));
    EXPECT_TRUE(ticker(ScopeTimer::syncScheduler).active);
    EXPECT_EQ(ticker(ScopeTimer::syncScheduler).interval, SyncScheduler::interval);
    scope().startBackgroundServices();
    EXPECT_EQ(ticker(ScopeTimer::syncScheduler).starts, 1);
}

TEST_F(RootServices, TheTimersStopWhenTheScopeGoes)
{
    scope().startBackgroundServices();
    scope().staleSync().start();
    // These handles are copied out while the scope lives, so the states can be read after the
    // reset has destroyed the timers' owners.
    auto scheduler = m_tickers.at(ScopeTimer::syncScheduler);
    auto evaluation = m_tickers.at(ScopeTimer::staleSyncEvaluation);
    auto tracker = m_tickers.at(ScopeTimer::staleSyncTracker);
    // All three must be running first, or finding them stopped afterwards would prove nothing.
    EXPECT_TRUE(scheduler->active && evaluation->active && tracker->active);
    m_scope.reset();
    EXPECT_FALSE(scheduler->active);
    EXPECT_FALSE(evaluation->active);
    EXPECT_FALSE(tracker->active);
}

TEST_F(RootServices, StaleSyncIsEvaluatedAtOnceEveryThirtySecondsAndOnEveryNewProfileOrSettings)
{
    // The count of evaluations shows what triggered each one: 1 at the start, 2 after a tick, 3
    // after the settings and 4 after the profile. The ticker's starts rise only with the last two,
    // from 1 to 3, since a tick does not restart the schedule.
    StaleSyncWatch &stale = scope().staleSync();
    EXPECT_EQ(stale.state(), std::nullopt);
    stale.start();
    // No offline limit in the settings: never stale.
    EXPECT_EQ(stale.state(), std::optional(StaleCause::ok));
    EXPECT_EQ(stale.evaluations(), 1);
    // One reference serves the whole test: a restart starts the same ticker again, and its count
    // of starts goes on from there.
    ManualTicker::State &evaluation = ticker(ScopeTimer::staleSyncEvaluation);
    EXPECT_EQ(evaluation.interval, 30s);
    // The tracker counts running time from the start, a tick a minute.
    EXPECT_TRUE(ticker(ScopeTimer::staleSyncTracker).active);
    EXPECT_EQ(ticker(ScopeTimer::staleSyncTracker).interval, 60s);

    ASSERT_TRUE(ManualTicker::fire(evaluation));
    EXPECT_EQ(stale.evaluations(), 2);

    // Settings with a limit arrive: evaluated again at once, with a fresh schedule; never loaded is stale.
    PosSettings::save(db(), Json{{"max_offline_days", 3}});
    EXPECT_EQ(stale.evaluations(), 3);
    EXPECT_EQ(stale.state(), std::optional(StaleCause::wallClock));
    EXPECT_EQ(evaluation.starts, 2);

    // A completed load rewrites the profile: ok again at once.
    ServerProfilesCompanion loaded;
    // The load is stamped with the current time, so its age is zero against the limit of 3 days.
    loaded.lastLoadAt = std::optional(m_now.toUtc());
    updateProfile(loaded);
    EXPECT_EQ(stale.state(), std::optional(StaleCause::ok));
    EXPECT_EQ(stale.evaluations(), 4);
    EXPECT_EQ(evaluation.starts, 3);

    // Four days later, by the next tick.
    m_now = DateTime::local(m_now.microsSinceEpoch() + std::chrono::microseconds(96h).count());
    // The load is now 96 hours old and the limit is 72, so this tick turns ok into wallClock with
    // no write to the store.
    ASSERT_TRUE(ManualTicker::fire(evaluation));
    EXPECT_EQ(stale.state(), std::optional(StaleCause::wallClock));

    // The tracker keeps running across the restarts.
    EXPECT_EQ(ticker(ScopeTimer::staleSyncTracker).starts, 1);
}

TEST_F(RootServices, DeviceControlFollowsTheStoredPause)
{
    // Three separate keys are folded into one value, which starts as the default while none of
    // them is stored.
    LivePtr<DeviceControl> control = scope().deviceControl();
    EXPECT_EQ(control->value(), DeviceControl{});
    db().setValue(DeviceControl::versionKey(), QStringLiteral("4"));
    db().setValue(DeviceControl::frozenKey(), QStringLiteral("1"));
    db().setValue(DeviceControl::messageKey(), QStringLiteral("Inventory count"));
    EXPECT_EQ(control->value(), (DeviceControl{4, true, QStringLiteral("Inventory count")}));
    db().setValue(DeviceControl::versionKey(), QStringLiteral("x"));
    db().setValue(DeviceControl::frozenKey(), QStringLiteral("0"));
    // A version that is not a number reads as 0 instead of keeping the earlier 4. The message was
    // not written again and stays, although the pause itself is over.
    EXPECT_EQ(control->value(), (DeviceControl{0, false, QStringLiteral("Inventory count")}));
}

TEST_F(RootServices, OpenSessionFollowsTheProfilesConfiguration)
{
    LivePtr<std::optional<LocalSession>> open = scope().openSession();
    EXPECT_EQ(open->value(), std::nullopt);
    const LocalSession session = openTill();
    // Asserted, as the next line reads through the optional.
    ASSERT_TRUE(open->value());
    EXPECT_EQ(open->value()->uuid, session.uuid);

    // Another configuration has no open session.
    ServerProfilesCompanion other;
    other.configId = std::optional<std::int64_t>(2);
    updateProfile(other);
    // The session is still open in the store; it is left out because its configuration is not
    // number 2.
    EXPECT_EQ(open->value(), std::nullopt);

    // With no profile there is no configuration to match, and the value stays empty.
    db().clearProfile();
    EXPECT_EQ(open->value(), std::nullopt);
}

// Addresses are compared, not contents: callers may keep a reference or a live pointer and still
// share state with everyone who asks the scope later.
TEST_F(RootServices, EachServiceIsMadeOnceAndTheSameObjectIsGivenEveryTime)
{
    EXPECT_EQ(&scope().sellService(), &scope().sellService());
    EXPECT_EQ(&scope().authService(), &scope().authService());
    EXPECT_EQ(scope().profile(), scope().profile());
    EXPECT_EQ(scope().catalog(), scope().catalog());
    EXPECT_EQ(&scope().printService(), &scope().printService());
    EXPECT_EQ(AppScope::of(&scope()), &scope());
}

TEST_F(RootServices, LocaleIsStoredAndReadBack)
{
    EXPECT_EQ(scope().locale().state(), u"en"_qs);
    scope().locale().toggle();
    EXPECT_EQ(scope().locale().state(), u"ar"_qs);
    EXPECT_EQ(db().getValue(QStringLiteral("ui.locale")), u"ar"_qs);
    scope().locale().toggle();
    EXPECT_EQ(db().getValue(QStringLiteral("ui.locale")), u"en"_qs);

    // Written straight to the store, so the new scope below can have it only by reading the stored
    // entry when it is made.
    db().setValue(QStringLiteral("ui.locale"), QStringLiteral("ar"));
    AppScope again(m_platform, db(), overrides());
    EXPECT_EQ(again.locale().state(), u"ar"_qs);
}

TEST_F(RootServices, ManagerFlagAndCompanyLogo)
{
    EXPECT_FALSE(scope().isManager()->value()) << "no user record";
    db().insert(MasterRecordsCompanion::insert(QStringLiteral("res.users"), 2,
                                               QStringLiteral(R"({"id": 2, "role": "manager"})")));
    EXPECT_FALSE(scope().isManager()->value()) << "computed again only for a new profile";
    ServerProfilesCompanion loaded;
    loaded.lastLoadAt = std::optional(m_now.toUtc());
    // The load time says nothing about the role; it is written because a changed profile is what
    // makes the flag be computed again, and this time the user record is found.
    updateProfile(loaded);
    EXPECT_TRUE(scope().isManager()->value());

    LivePtr<std::optional<QByteArray>> logo = scope().companyLogo();
    EXPECT_EQ(logo->value(), std::nullopt);
    // The logo is stored as base64 text, here "UE5HIQ==", and the live value gives the decoded
    // bytes.
    db().setValue(QStringLiteral("company.logo"), QString::fromLatin1(QByteArray("PNG!").toBase64()));
    EXPECT_EQ(logo->value(), std::optional(QByteArray("PNG!")));
    // The spaces and the star are outside the base64 alphabet. Such text must give no logo at all,
    // not the bytes of whatever part could be decoded.
    db().setValue(QStringLiteral("company.logo"), QStringLiteral("not base64 *"));
    EXPECT_EQ(logo->value(), std::nullopt);
    db().setValue(QStringLiteral("company.logo"), QString());
    EXPECT_EQ(logo->value(), std::nullopt);
}

} // namespace
} // namespace zarvo
