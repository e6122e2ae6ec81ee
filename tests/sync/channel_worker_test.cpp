/*
 * Follows channel answers from the back office into the till's store and checks what the next poll
 * reports back. Single rounds cover the control state, dropped records, notices, mode, settings
 * and remote orders; the later tests run the loop and look at its waits, its back-off and how it
 * ends. Within one answer the control and its commands take effect before the orders, so an answer
 * can pause the till or close the session and thereby keep its own orders out. A poll's body is
 * built before its answer arrives, so a stored change shows only in a later body.
 */
#include "channel_fixture.h"

#include "data/device_tables.h"
#include "data/sales_tables.h"
#include "sell/pos_mode.h"
#include "sell/pos_settings.h"
#include "sync/device_control.h"
#include "sync/notices.h"

#include <QTimer>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace zarvo {
namespace {

using test::runTask;
using test::waitUntil;

// The "command" member appears only when one is named. So control(8) is a plain resume: version 8,
// not frozen, with an empty message.
Json control(std::int64_t version, bool frozen = false, const std::string &message = "",
             const std::string &command = "")
{
    Json object = {{"version", version}, {"frozen", frozen}, {"message", message}};
    if (!command.empty())
        object["command"] = command;
    return object;
}

// The line's null note belongs to the shape the till must accept; the order still imports.
Json remoteOrder(const std::string &uuid, std::int64_t productId = 10, double qty = 2)
{
    return Json{{"uuid", uuid},
                {"table_id", 5},
                {"lines", Json::array({Json{{"product_id", productId}, {"qty", qty}, {"note", nullptr}}})},
                {"note", "Birthday"},
                {"table_name", "T12"}};
}

class ChannelWorkerTest : public test::ChannelFixture {
protected:
    std::optional<RemoteInboxData> inbox(const QString &uuid)
    {
        return db().selectOptional<RemoteInboxData>(Query().eq("remote_uuid", uuid));
    }
};

TEST_F(ChannelWorkerTest, StoredControlReadsLeniently)
{
    EXPECT_EQ(DeviceControl::load(db()), (DeviceControl{0, false, ""}));
    // Text that is not a number reads as version 0, and "true" does not count as frozen, because
    // the stored form of that flag is "1".
    db().setValue(DeviceControl::versionKey(), "seven");
    db().setValue(DeviceControl::frozenKey(), "true");
    EXPECT_EQ(DeviceControl::load(db()), (DeviceControl{0, false, ""}));
    DeviceControl{12, true, "Back at noon"}.store(db());
    EXPECT_EQ(db().getValue(DeviceControl::versionKey()), "12");
    EXPECT_EQ(db().getValue(DeviceControl::frozenKey()), "1");
    EXPECT_EQ(DeviceControl::load(db()), (DeviceControl{12, true, "Back at noon"}));
}

TEST_F(ChannelWorkerTest, PollReportsTheTillAndItsControlState)
{
    const LocalSession session = openTill();
    db().setValue(Notices::hashKey(), "n1");
    DeviceControl{4, false, ""}.store(db());
    // The standing state repeats the version and hash already stored, so the polls below change
    // neither and their bodies can be compared whole.
    m_fake.channelState() = Json{{"control", control(4)}, {"notices_hash", "n1"}};
    poll(0);
    // With no acknowledgements pending, "info" has no "ack" member at all.
    EXPECT_EQ(polls().back(), Json::parse(R"({"control_version": 4, "accept_orders": true, "hold": 0,
        "notices_hash": "n1", "info": {"app_version": "0.10.0", "pending": 0}})"));

    // A device report that cannot be built is left out; the poll still goes.
    m_deviceInfoFails = true;
    poll(25);
    EXPECT_EQ(polls().back(), Json::parse(R"({"control_version": 4, "accept_orders": true, "hold": 25,
        "notices_hash": "n1"})"));

    // Paused, or without an open session, the till takes no orders.
    DeviceControl{4, true, "Inventory"}.store(db());
    poll();
    EXPECT_EQ(polls().back()["accept_orders"], false);
    // The pause is lifted before the session closes, so the second refusal can come only from the
    // closed session.
    DeviceControl{4, false, ""}.store(db());
    sell().closeSession(session.uuid, std::nullopt, 0);
    poll();
    EXPECT_EQ(polls().back()["accept_orders"], false);

    m_signedIn = false;
    // Calls runOnce directly because poll throws when there is no client. The total of four polls
    // shows that this round sent nothing.
    EXPECT_FALSE(runTask(worker().runOnce(0)).has_value());
    EXPECT_EQ(polls().size(), 4u);
}

TEST_F(ChannelWorkerTest, PauseResumeAndLockOncePerVersion)
{
    const auto watched = DeviceControl::watch(db());
    int changes = 0;
    QObject::connect(watched.get(), &LiveBase::changed, [&changes] { ++changes; });
    DeviceControl{6, false, ""}.store(db());
    // Discards the change made by storing the starting state, so that the count covers the answers
    // alone.
    changes = 0;

    pollFor({{"control", control(7, true, "Closed for inventory", "freeze")}});
    EXPECT_EQ(watched->value(), (DeviceControl{7, true, "Closed for inventory"}));
    EXPECT_EQ(db().getValue("control.frozen"), "1");
    EXPECT_EQ(m_locks, 1);
    // Version, pause and message all differ from before, yet the watcher is told once, so it does
    // not see a half-updated state.
    EXPECT_EQ(changes, 1);

    // The same answer again writes nothing and locks no more.
    pollFor({{"control", control(7, true, "Closed for inventory", "freeze")}});
    EXPECT_EQ(m_locks, 1);
    EXPECT_EQ(changes, 1);
    // This body already carries 7, stored by the poll before it.
    EXPECT_EQ(polls().back()["control_version"], 7);

    pollFor({{"control", control(8)}});
    EXPECT_EQ(watched->value(), (DeviceControl{8, false, ""}));
    EXPECT_EQ(m_locks, 1);

    // A lower version is stored but never locks; a higher one with "lock" does.
    pollFor({{"control", control(5, false, "", "lock")}});
    EXPECT_EQ(watched->value().version, 5);
    EXPECT_EQ(m_locks, 1);
    // The comparison is with the stored version, not the highest ever seen. Version 8 came
    // earlier, but 5 replaced it, so 6 counts as higher and locks.
    pollFor({{"control", control(6, false, "", "lock")}});
    EXPECT_EQ(m_locks, 2);
}

TEST_F(ChannelWorkerTest, DropsOnlyTheNamedWaitingRecords)
{
    const LocalSession session = openTill();
    const LocalOrder paid = draftWith(session.uuid, {kCoffeeId});
    markPaid(paid.uuid);
    const LocalOrder other = draftWith(session.uuid, {kWaterId});
    markPaid(other.uuid);
    // Remembers whatever state the second order has before the answer, so the test can show that
    // it did not change.
    const QString otherState = sell().order(other.uuid).syncState;

    Json answer = {{"control", control(0)}};
    // Only the paid order's uuid names a record. The empty text, the number and the null are
    // passed over and do not stop the uuid that comes after two of them.
    answer["control"]["drops"] = Json::array({"", 42, paid.uuid, nullptr});
    pollFor(answer);
    EXPECT_EQ(sell().order(paid.uuid).syncState, "dropped");
    EXPECT_EQ(sell().order(other.uuid).syncState, otherState);
    // The session's own record is also waiting to be sent, and it stays so because the list did
    // not name it.
    EXPECT_EQ(db().selectSingle<LocalSession>(Query().eq("uuid", session.uuid)).syncState, "pending_open");
}

TEST_F(ChannelWorkerTest, NoticesModeAndSettingsAreStoredAsTheyChange)
{
    pollFor({{"notices", Json::array({{{"id", 12}, {"version", "3"}, {"message", "Inventory tonight"}}})},
             {"notices_hash", "h1"},
             {"mode", "retail"},
             {"settings", {{"max_offline_days", 3}}}});
    EXPECT_EQ(Notices::current(db()).size(), 1u);
    EXPECT_EQ(db().getValue(PosMode::key()), "retail");
    EXPECT_EQ(PosSettings::load(db()).maxOfflineDays, 3);

    // The hash goes back with the next poll; the same hash leaves the list alone.
    pollFor({{"notices", Json::array()}, {"notices_hash", "h1"}});
    // This body went out before the second answer arrived, so its h1 comes from the first one.
    EXPECT_EQ(polls().back()["notices_hash"], "h1");
    // The second answer has an empty list under the same hash. The notice survives, which shows
    // that the hash decides whether the list is read.
    EXPECT_EQ(Notices::current(db()).size(), 1u);

    Notices::dismiss(db(), Notices::current(db()).front());
    EXPECT_TRUE(Notices::current(db()).empty());
    pollFor({{"notices", Json::array({{{"id", 12}, {"version", "4"}, {"message", "Inventory moved"}}})},
             {"notices_hash", "h2"}});
    ASSERT_EQ(Notices::current(db()).size(), 1u);
    // A dismissal applies to an id and version together. Dismissing 12@3 does not hide 12@4, so
    // the changed notice shows again.
    EXPECT_EQ(Notices::current(db()).front().dismissKey(), "12@4");

    // Settings the till cannot take are logged and skipped; the rest of the answer still applies.
    pollFor({{"control", control(3)}, {"settings", {{"max_offline_days", "many"}}}, {"mode", "restaurant"}});
    // The limit of 3 days from the first answer stays in force, since "many" is not a number.
    EXPECT_EQ(PosSettings::load(db()).maxOfflineDays, 3);
    EXPECT_EQ(db().getValue(PosMode::key()), "restaurant");
    EXPECT_EQ(DeviceControl::load(db()).version, 3);
}

TEST_F(ChannelWorkerTest, RemoteOrdersAreImportedOnceAndAcknowledgedAtOnce)
{
    const LocalSession session = openTill();
    const Json order = remoteOrder("remote-1");
    pollFor({{"orders", Json::array({order})}});

    ASSERT_EQ(m_events.size(), 1u);
    EXPECT_EQ(m_events[0].note, "Birthday");
    EXPECT_EQ(m_events[0].tableName, "T12");
    ASSERT_TRUE(m_events[0].result.order);
    EXPECT_EQ(m_events[0].result.order->tableId.value_or(0), kTableId);
    // The remote order names no employee; the imported one is assigned employee 7.
    EXPECT_EQ(m_events[0].result.order->employeeId.value_or(0), 7);
    EXPECT_EQ(sell().linesOf(m_events[0].result.order->uuid).size(), 1u);
    // Unlike a command's acknowledgement, an order's goes to its own address within the same round
    // and does not wait for the next poll.
    ASSERT_EQ(m_fake.requestsTo("/remote_orders/ack").size(), 1u);
    EXPECT_EQ(m_fake.requestsTo("/remote_orders/ack").front().json()["results"][0]["uuid"], "remote-1");
    EXPECT_TRUE(inbox("remote-1")->acked);

    // Delivered again (the back office missed the acknowledgement): nothing new, no event.
    pollFor({{"orders", Json::array({order})}});
    EXPECT_EQ(m_events.size(), 1u);
    // The quantity is still 2 and there is still one draft, so the repeat neither added to the
    // order nor made another.
    EXPECT_EQ(sell().linesOf(inbox("remote-1")->orderUuid.value()).front().qty, 2.0);
    EXPECT_EQ(sell().openDrafts(session.uuid).size(), 1u);

    // Paused by this very answer: nothing is imported.
    Json paused = {{"control", control(1, true)}, {"orders", Json::array({remoteOrder("remote-2")})}};
    pollFor(paused);
    EXPECT_FALSE(inbox("remote-2"));
}

TEST_F(ChannelWorkerTest, WithoutAnOpenSessionOrdersAreNeitherImportedNorAcknowledged)
{
    // The fake sends an order although the poll said that none are accepted. The till leaves it
    // alone and does not acknowledge it, so the back office does not count it as delivered.
    pollFor({{"orders", Json::array({remoteOrder("remote-1")})}});
    EXPECT_EQ(polls().back()["accept_orders"], false);
    EXPECT_FALSE(inbox("remote-1"));
    EXPECT_TRUE(m_fake.requestsTo("/remote_orders/ack").empty());
    EXPECT_TRUE(m_events.empty());
}

TEST_F(ChannelWorkerTest, OrdersAfterACommandThatClosedTheSessionWaitForTheNextDelivery)
{
    openTill();
    // Both parts arrive in one answer. The command closes the session first, so by the time the
    // order is considered there is nothing to import it into.
    pollFor(
        {{"control", {{"version", 0}, {"commands", Json::array({{{"uuid", "c1"}, {"kind", "force_close_session"}}})}}},
         {"orders", Json::array({remoteOrder("remote-1")})}});
    EXPECT_FALSE(inbox("remote-1"));
    poll();
    EXPECT_EQ(lastAcks(), Json::parse(R"([{"uuid": "c1"}])"));
}

// Waits as a shared clock would see them.
TEST_F(ChannelWorkerTest, LoopWaitsAsTheServerAsksAndBacksOffOnFailures)
{
    m_fake.queueChannelAnswer({{"control", control(1)}, {"poll_after", 0}});
    m_fake.queueChannelAnswer({{"control", control(1)}, {"poll_after", 2.9}});
    m_fake.queueChannelAnswer({{"control", control(1)}});
    auto loop = worker().start();
    // "poll_after" 0 polls again at once; 2.9 waits 2 seconds.
    EXPECT_EQ(nextWait(), 2s);
    EXPECT_EQ(polls().size(), 2u);
    EXPECT_EQ(polls().back()["hold"], 25);
    endWait();
    // Without "poll_after" the next poll starts at once: the standing state then asks for 5 seconds.
    EXPECT_EQ(nextWait(), 5s);
    // Two polls came before the first wait. Ending that wait brings the answer without
    // "poll_after", and then the standing state, which makes four.
    EXPECT_EQ(polls().size(), 4u);

    m_fake.failRequests("/channel", 4, "server_error", "Odoo is restarting", 502);
    std::vector<std::chrono::milliseconds> waits;
    for (int i = 0; i < 5; ++i) {
        endWait();
        waits.push_back(nextWait());
    }
    // Four failures double the wait from 5 to 40 seconds. The final 5 seconds come from the
    // standing state after a good round, not from the back-off.
    EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{5s, 10s, 20s, 40s, 5s}));

    // Back-off is reset by a good round and capped at 60 seconds.
    m_fake.failRequests("/channel", 6, "unreachable", "down");
    waits.clear();
    for (int i = 0; i < 6; ++i) {
        endWait();
        waits.push_back(nextWait());
    }
    // The sixth failure would follow on from 60 and the fifth from 40 doubled to 80; both are held
    // at 60. The first is 5 again because a good round came between the two series.
    EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{5s, 10s, 20s, 40s, 60s, 60s}));

    // Signed out: no request, 15 seconds.
    m_signedIn = false;
    const size_t before = polls().size();
    endWait();
    EXPECT_EQ(nextWait(), 15s);
    EXPECT_EQ(polls().size(), before);

    // A second start while the loop runs returns at once.
    runTask(worker().start());
    EXPECT_TRUE(worker().isRunning());
    // Stop asks the loop to end, and running its task lets the coroutine finish before the fixture
    // is taken down.
    worker().stop();
    runTask(std::move(loop));
    EXPECT_FALSE(worker().isRunning());
}

TEST_F(ChannelWorkerTest, StopEndsAWaitAtOnce)
{
    auto loop = worker().start();
    EXPECT_EQ(nextWait(), 5s);
    // The wait is not ended by hand here. Stop alone must end it and leave the ticker inactive, or
    // running the task below would never finish.
    worker().stop();
    runTask(std::move(loop));
    EXPECT_FALSE(worker().isWaiting());
    EXPECT_FALSE(m_ticks->active);
}

TEST_F(ChannelWorkerTest, StoppedDuringAPollItsAnswerStillAppliesWithoutEventsOrWait)
{
    openTill();
    m_fake.setHoldChannel(true);
    auto loop = worker().start();
    ASSERT_TRUE(waitUntil([this] { return m_fake.heldPolls() == 1; }));
    // The loop is stopped while its request is open, so the answer queued next reaches a worker
    // that is no longer running.
    worker().stop();
    m_fake.queueChannelAnswer({{"control", control(9)}, {"orders", Json::array({remoteOrder("remote-1")})}});
    runTask(std::move(loop));
    EXPECT_EQ(DeviceControl::load(db()).version, 9);
    EXPECT_TRUE(inbox("remote-1"));
    // The order is in the inbox, but it was not announced, because the loop had been stopped.
    EXPECT_TRUE(m_events.empty());
    // No wait was ever started: the first poll was held, and the loop ended right after its
    // answer.
    EXPECT_EQ(m_ticks->starts, 0);
}

TEST_F(ChannelWorkerTest, AWorkerDestroyedMidPollLeavesNothingBehind)
{
    m_fake.setHoldChannel(true);
    auto loop = worker().start();
    ASSERT_TRUE(waitUntil([this] { return m_fake.heldPolls() == 1; }));
    // Destroys the worker while its coroutine is suspended in the request. The task in loop
    // outlives it and still has to run to its end.
    m_worker.reset();
    // The answer reaches a coroutine whose worker is gone: it ends without touching it.
    m_fake.queueChannelAnswer({{"control", control(9)}});
    runTask(std::move(loop));
    // Version 9 is not stored. A stopped worker still applies a late answer, as the test before
    // this one shows, but a destroyed one does not.
    EXPECT_EQ(DeviceControl::load(db()).version, 0);
}

} // namespace
} // namespace zarvo
