/*
 * Checks how the till decides that its loaded data is too old, and how it keeps the evidence for
 * that decision. The policy is a calculation over the day limit, the highest clock time seen, the
 * last load, the counted running time and the present time. The tracker supplies two of these:
 * every tick adds a minute and may move the high water mark forward, both stored in the database,
 * and a reset after a load starts them afresh. Clock and ticker are driven by hand, so no test
 * waits for real time.
 */
#include "sync/stale_sync_tracker.h"

#include "support/manual_clock.h"
#include "support/manual_ticker.h"
#include "support/temp_store.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace zarvo {
namespace {

using test::ManualClock;
using test::ManualTicker;

const DateTime kNow = DateTime::fromStoredText(QStringLiteral("2026-03-10T12:00:00.000Z"));

DateTime at(std::chrono::microseconds offset)
{
    return DateTime::utc(kNow.microsSinceEpoch() + offset.count());
}

// One row of the table below: the inputs of evaluate() in its own order, except the present time,
// which is kNow for all rows.
struct PolicyCase {
    const char *name;
    int days;
    std::optional<DateTime> highWater;
    std::optional<DateTime> lastLoad;
    std::chrono::microseconds running;
    StaleCause expected;
};

TEST(StalePolicy, Outcomes)
{
    // The rows stand on both sides of each limit. Three days are 72 hours or 4320 minutes: an age
    // or running time equal to the limit is already stale, a minute less is not. The rewind
    // tolerance works the other way: exactly ten minutes is accepted, eleven is not. A limit of
    // zero or below turns the check off.
    const std::vector<PolicyCase> cases = {
        {"no limit, never loaded", 0, std::nullopt, std::nullopt, 0us, StaleCause::ok},
        {"negative limit", -2, std::nullopt, at(-100 * 24h), 10000h, StaleCause::ok},
        {"never loaded", 3, std::nullopt, std::nullopt, 0us, StaleCause::wallClock},
        {"exactly three days ago", 3, std::nullopt, at(-72h), 0us, StaleCause::wallClock},
        {"a minute less", 3, std::nullopt, at(-72h + 1min), 0us, StaleCause::ok},
        {"running time at the limit", 3, kNow, kNow, 4320min, StaleCause::monotonic},
        {"running time a minute short", 3, kNow, kNow, 4319min, StaleCause::ok},
        {"nine minutes behind the high water", 3, at(9min), at(-1h), 0us, StaleCause::ok},
        {"eleven minutes behind the high water", 3, at(11min), at(-1h), 0us, StaleCause::rewind},
        {"eleven minutes before the last load", 3, std::nullopt, at(11min), 0us, StaleCause::rewind},
        {"exactly ten minutes before the last load", 3, std::nullopt, at(10min), 0us, StaleCause::ok},
        // The rewind wins over the other causes: the clock cannot be trusted to measure anything.
        {"rewound and long running", 1, at(1h), at(-1h), 100h, StaleCause::rewind},
    };
    for (const PolicyCase &c : cases) {
        EXPECT_EQ(StalePolicy(c.days).evaluate(c.highWater, c.lastLoad, c.running, kNow), c.expected) << c.name;
    }
}

TEST(StalePolicy, ComparesInstantsWhateverTheirZone)
{
    // 14:50 at +03:00 is 11:50 UTC: ten minutes before now, inside the tolerance.
    const DateTime loaded = DateTime::fromStoredText(QStringLiteral("2026-03-10T14:50:00.000 +03:00"));
    EXPECT_EQ(StalePolicy(3).evaluate(std::nullopt, loaded, 0us, kNow), StaleCause::ok);
    // 15:11 at +03:00 is 12:11 UTC: a high water mark eleven minutes ahead of kNow, one more than
    // tolerated.
    const DateTime ahead = DateTime::fromStoredText(QStringLiteral("2026-03-10T15:11:00.000 +03:00"));
    EXPECT_EQ(StalePolicy(3).evaluate(ahead, loaded, 0us, kNow), StaleCause::rewind);
}

class StaleSyncTrackerTest : public ::testing::Test {
protected:
    StaleSyncTrackerTest()
    {
        // The shared state has to be taken before the ticker is moved into the tracker; afterwards
        // it is the fixture's way to fire ticks.
        auto ticker = std::make_unique<ManualTicker>();
        m_ticks = ticker->state();
        m_tracker = std::make_unique<StaleSyncTracker>(db(), m_clock.function(), std::move(ticker));
    }

    AppDatabase &db() { return m_store.db(); }
    StaleSyncState stored() { return StaleSyncState::load(db()); }
    StaleCause evaluate(int days, std::optional<DateTime> lastLoad)
    {
        // Judges what is stored in the database, not what the tracker may hold in memory, so a
        // tick or reset that failed to write would show.
        const StaleSyncState state = stored();
        return StalePolicy(days).evaluate(state.highWater, lastLoad, state.ticks, m_clock.now());
    }

    // The tracker uses the store and the clock, so it is declared after them and destroyed before
    // them.
    test::TempStore m_store;
    ManualClock m_clock{kNow.microsSinceEpoch()};
    std::shared_ptr<ManualTicker::State> m_ticks;
    std::unique_ptr<StaleSyncTracker> m_tracker;
};

TEST_F(StaleSyncTrackerTest, UnreadableValuesCountAsNothing)
{
    EXPECT_EQ(stored(), StaleSyncState{});
    db().setValue(StaleSyncState::ticksKey(), "twelve");
    db().setValue(StaleSyncState::highWaterKey(), "");
    EXPECT_EQ(stored(), StaleSyncState{});
    db().setValue(StaleSyncState::ticksKey(), "12");
    db().setValue(StaleSyncState::highWaterKey(), "yesterday");
    // The two values are read independently: an unreadable mark does not cost the twelve counted
    // minutes.
    EXPECT_EQ(stored(), (StaleSyncState{12min, std::nullopt}));
    db().setValue(StaleSyncState::highWaterKey(), "2026-03-10T15:00:00.000 +03:00");
    EXPECT_EQ(stored().highWater, at(0us));
    EXPECT_TRUE(stored().highWater->isUtc());
}

TEST_F(StaleSyncTrackerTest, TicksCountMinutesAndMoveTheHighWaterForwardOnly)
{
    m_tracker->start();
    EXPECT_EQ(m_ticks->interval, 60s);
    ASSERT_TRUE(ManualTicker::fire(*m_ticks));
    EXPECT_EQ(stored(), (StaleSyncState{1min, kNow}));
    EXPECT_EQ(db().getValue(StaleSyncState::highWaterKey()), QStringLiteral("2026-03-10T12:00:00.000Z"));

    // The clock moves 90 seconds but the count rises by one, because it counts ticks and not clock
    // time. The odd 250 microseconds must survive storage, so the text grows to six decimals.
    m_clock.advance(90s + 250us);
    ManualTicker::fire(*m_ticks);
    EXPECT_EQ(stored(), (StaleSyncState{2min, at(90s + 250us)}));
    EXPECT_EQ(db().getValue(StaleSyncState::highWaterKey()), QStringLiteral("2026-03-10T12:01:30.000250Z"));

    // The clock is put back: the mark stays where it was, the minute still counts.
    m_clock.set(at(-1h));
    ManualTicker::fire(*m_ticks);
    EXPECT_EQ(stored(), (StaleSyncState{3min, at(90s + 250us)}));
    EXPECT_EQ(db().getValue(StaleSyncState::ticksKey()), QStringLiteral("3"));
}

TEST_F(StaleSyncTrackerTest, StartReplacesTheScheduleAndDisposeStopsIt)
{
    m_tracker->start();
    m_tracker->start();
    // Two starts but one schedule: otherwise each minute would be counted twice.
    EXPECT_EQ(m_ticks->starts, 2);
    EXPECT_TRUE(m_ticks->active);
    m_tracker->dispose();
    EXPECT_FALSE(ManualTicker::fire(*m_ticks));
    EXPECT_EQ(stored(), StaleSyncState{});
}

TEST_F(StaleSyncTrackerTest, ResetZeroesTheCountAndATickAfterItCountsFromZero)
{
    db().setValue(StaleSyncState::ticksKey(), "5000");
    db().setValue(StaleSyncState::highWaterKey(), "2026-04-01T00:00:00.000Z");
    m_tracker->start();
    m_tracker->reset();
    // The mark goes back from April to kNow. A reset may lower it, which a tick may not; without
    // that, a mark from a wrongly set clock would report a rewind after each load.
    EXPECT_EQ(stored(), (StaleSyncState{0min, kNow}));
    ManualTicker::fire(*m_ticks);
    EXPECT_EQ(stored(), (StaleSyncState{1min, kNow}));
}

TEST_F(StaleSyncTrackerTest, ClockJumpsAcrossADay)
{
    const DateTime loaded = kNow;
    m_tracker->reset();
    m_tracker->start();
    EXPECT_EQ(evaluate(1, loaded), StaleCause::ok);

    // Forward past the limit: the clock alone says the data is too old.
    m_clock.advance(25h);
    // The tick is what stores the mark at 25 hours, which the next step relies on.
    ManualTicker::fire(*m_ticks);
    EXPECT_EQ(evaluate(1, loaded), StaleCause::wallClock);

    // Put back to an hour after the load: the high water remembers the jump.
    m_clock.set(at(1h));
    ManualTicker::fire(*m_ticks);
    EXPECT_EQ(evaluate(1, loaded), StaleCause::rewind);

    // Back before the load itself.
    m_clock.set(at(-11min));
    EXPECT_EQ(evaluate(1, loaded), StaleCause::rewind);

    // A completed load clears it at once.
    m_tracker->reset();
    EXPECT_EQ(evaluate(1, m_clock.now()), StaleCause::ok);
}

TEST_F(StaleSyncTrackerTest, RunningTimeCatchesAClockHeldStill)
{
    const DateTime loaded = kNow;
    m_tracker->reset();
    m_tracker->start();
    // The clock never moves (a till whose clock is reset at every start), but the minutes add up.
    db().setValue(StaleSyncState::ticksKey(), QString::number(24 * 60 - 2));
    ManualTicker::fire(*m_ticks);
    EXPECT_EQ(evaluate(1, loaded), StaleCause::ok);
    ManualTicker::fire(*m_ticks);
    EXPECT_EQ(evaluate(1, loaded), StaleCause::monotonic);
}

} // namespace
} // namespace zarvo
