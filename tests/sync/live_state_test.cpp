/*
 * Drives the two live-state holders, the screen snapshot and the block list, with a hand-set clock
 * and compares the JSON they give for the server with literal text. Both tests also count the
 * changed signals, so a setter that stops notifying fails just like one that stores a wrong value.
 */
#include "sync/live_state.h"

#include "support/manual_clock.h"

#include <gtest/gtest.h>

namespace zarvo {
namespace {

// Microseconds in every time, as the machine's clock gives them: the wire carries milliseconds only.
constexpr std::int64_t kStart = 1772359200912351; // 2026-03-01T10:00:00.912351Z

TEST(LiveStateTest, SnapshotStartsAsAppAndFollowsTheScreens)
{
    test::ManualClock clock(kStart);
    // The lambda holds a copy of the clock, yet the advance below shows through it: copies of
    // ManualClock share one time.
    UiSnapshotNotifier snapshot([clock] { return clock.now().toLocal(); });
    EXPECT_EQ(snapshot.state().toServerJson(),
              Json::parse(R"({"screen":"app","updated_at":"2026-03-01T10:00:00.912Z"})"));

    int changes = 0;
    QObject::connect(&snapshot, &LiveBase::changed, [&changes] { ++changes; });
    clock.advance(std::chrono::minutes(2));
    snapshot.set("order", QStringLiteral("uuid-7"));
    EXPECT_EQ(changes, 1);
    // The time is stored as the clock function gave it, in local time; toServerJson converts it to
    // UTC.
    EXPECT_FALSE(snapshot.state().updatedAt.isUtc());
    EXPECT_EQ(snapshot.state().toServerJson(),
              Json::parse(R"({"screen":"order","order_uuid":"uuid-7","updated_at":"2026-03-01T10:02:00.912Z"})"));
    // Without an order the earlier uuid must go, not linger from the previous screen.
    snapshot.set("lock");
    EXPECT_FALSE(snapshot.state().toServerJson().contains("order_uuid"));
}

TEST(LiveStateTest, BlocksAreKeptOncePerConditionInTheOrderRaised)
{
    test::ManualClock clock(kStart);
    BlocksNotifier blocks;
    int changes = 0;
    QObject::connect(&blocks, &LiveBase::changed, [&changes] { ++changes; });

    blocks.raise(LiveBlock::openOrders("Order 0001", clock.now()));
    blocks.raise(LiveBlock::openOrders("Order 0002", clock.now()));
    clock.advance(std::chrono::minutes(5));
    blocks.raise(LiveBlock::openOrders("Order 0001", clock.now()));
    ASSERT_EQ(blocks.state().size(), 2u);
    EXPECT_EQ(blocks.state()[0].detail, "Order 0001");
    EXPECT_EQ(blocks.state()[0].since, clock.now()) << "the later raise replaces the first where it stands";
    EXPECT_EQ(blocks.state()[1].detail, "Order 0002");
    // Two additions and one replacement: the replacement notifies too.
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(blocks.state()[0].toServerJson(), Json::parse(R"({"code":"open_orders","detail":"Order 0001",
        "action":"close_session","resolutions":["cancel_order","force_close_session"],
        "since":"2026-03-01T10:05:00.912Z"})"));

    // An empty detail is left out, not sent as an empty text.
    EXPECT_FALSE(LiveBlock::openOrders("", clock.now()).toServerJson().contains("detail"));

    blocks.clear();
    EXPECT_TRUE(blocks.state().empty());
    EXPECT_EQ(changes, 4);
}

} // namespace
} // namespace zarvo
