/*
 * Puts the channel worker through overlapping polls, malformed answers, bad commands and orders,
 * random input and two simultaneous loads, and checks that good work around them still gets done.
 * Tests of a single round use pollFor or runOnce. Tests of the loop queue a series of answers
 * first, start it, and then end its waits by hand, so no real time passes. Two tests hold requests
 * open in the fake so that two operations are certain to overlap. A loop that was started is
 * stopped and its task run to the end before the test returns.
 */
#include "channel_fixture.h"

#include "data/catalog_tables.h"
#include "data/device_tables.h"
#include "sync/device_control.h"
#include "sync/master_data_loader.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <random>
#include <set>

using namespace std::chrono_literals;

namespace zarvo {
namespace {

using test::runTask;
using test::waitUntil;

Json setNotice(const std::string &uuid)
{
    return Json{{"uuid", uuid}, {"kind", "set_notice"}};
}

// Table 5 and product 10 are ones the till can import, so this order is accepted when a session is
// open and the till is not paused.
Json goodOrder(const std::string &uuid)
{
    return Json{{"uuid", uuid}, {"table_id", 5}, {"lines", Json::array({{{"product_id", 10}, {"qty", 1}}})}};
}

class ChannelResilienceTest : public test::ChannelFixture {
protected:
    std::optional<RemoteInboxData> inbox(const QString &uuid)
    {
        return db().selectOptional<RemoteInboxData>(Query().eq("remote_uuid", uuid));
    }
};

// A short poll (the paused-till screen's) runs beside the held long poll. The long poll's answer settles only the
// acknowledgements it carried, not the one the short poll's commands added meanwhile.
TEST_F(ChannelResilienceTest, AnOverlappingPollKeepsTheAcknowledgementsItDidNotCarry)
{
    // Runs a1 without a further poll, so its acknowledgement is still pending when the long poll
    // starts.
    pollFor({{"control", {{"version", 0}, {"commands", Json::array({setNotice("a1")})}}}});
    m_fake.setHoldChannel(true);
    auto longPoll = worker().runOnce(25);
    // Waits until the fake holds the request, which fixes the long poll's body, with a1 in it,
    // before the short poll begins.
    ASSERT_TRUE(waitUntil([this] { return m_fake.heldPolls() == 1; }));

    // Answers the short poll at once although the long one is being held, and delivers b1 while
    // that one is still open.
    m_fake.on("/channel", [](const test::RecordedRequest &) {
        return HttpResponse::json(200,
                                  Json{{"control", {{"version", 0}, {"commands", Json::array({setNotice("b1")})}}}});
    });
    poll(0);
    // The long poll has had no answer yet, so a1 still counts as undelivered and the short poll
    // carries it as well.
    EXPECT_EQ(lastAcks(), Json::parse(R"([{"uuid": "a1"}])"));
    m_fake.clearOverrides();

    // Queueing an answer releases the held poll.
    m_fake.queueChannelAnswer({{"control", {{"version", 0}}}});
    runTask(std::move(longPoll));
    // Index 1 is the long poll, between the first pollFor and the short poll. It carried a1 alone,
    // so its answer may settle a1 but not b1. If the worker emptied the whole list on an answer,
    // b1 would be lost and the next check would see an empty array.
    EXPECT_EQ(polls()[1]["info"]["ack"], Json::parse(R"([{"uuid": "a1"}])"));
    poll(0);
    EXPECT_EQ(lastAcks(), Json::parse(R"([{"uuid": "b1"}])"));
}

TEST_F(ChannelResilienceTest, AMalformedAnswerIsLoggedAndTheLoopGoesOn)
{
    // Four answers are valid JSON with a wrong member: a misnamed control, a control that is text,
    // a version that is text, and a "poll_after" that is text. The fifth is not JSON at all, and
    // the sixth is good.
    m_fake.queueChannelAnswer({{"controls", {{"version", 3}}}});
    m_fake.queueChannelAnswer({{"control", "paused"}});
    m_fake.queueChannelAnswer({{"control", {{"version", "three"}}}});
    m_fake.queueChannelAnswer({{"control", {{"version", 3}}}, {"poll_after", "soon"}});
    m_fake.queueChannelResponse(HttpResponse::text(200, "<html>maintenance</html>", "text/html"));
    m_fake.queueChannelAnswer({{"control", {{"version", 4}}}});
    // The good answer has no "poll_after", so another poll follows at once and gets the standing
    // state. That state must also say version 4, or it would replace the version checked below.
    m_fake.channelState()["control"]["version"] = 4;
    auto loop = worker().start();
    std::vector<std::chrono::milliseconds> waits;
    for (int i = 0; i < 5; ++i) {
        waits.push_back(nextWait());
        endWait();
    }
    // JSON of the wrong shape waits a flat 15 seconds however often it repeats. The HTML page
    // counts as a failed request instead and starts the back-off at 5 seconds.
    EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{15s, 15s, 15s, 15s, 5s}));
    EXPECT_EQ(nextWait(), 5s);
    EXPECT_EQ(DeviceControl::load(db()).version, 4);
    // Five bad answers, the good one and the standing state make seven polls.
    EXPECT_EQ(polls().size(), 7u);
    worker().stop();
    runTask(std::move(loop));
}

TEST_F(ChannelResilienceTest, APoisonCommandAndAPoisonOrderHoldBackNothingAfterThem)
{
    // Orders are taken only with a session open, so without this good-1 would not be imported.
    openTill();
    Json answer = {{"control",
                    {{"version", 0},
                     {"commands", Json::array({{{"uuid", 5}, {"kind", "set_notice"}},
                                               {{"uuid", "c2"}, {"kind", "set_notice"}, {"args", "x"}},
                                               setNotice("c3")})}}},
                   {"orders", Json::array({
                                  {{"uuid", "bad-shape"}, {"table_id", "five"}, {"lines", Json::array()}},
                                  {{"lines", Json::array()}},
                                  {{"uuid", 17}},
                                  goodOrder("good-1"),
                              })}};
    pollFor(answer);
    poll();
    EXPECT_EQ(lastAcks(), Json::parse(R"([{"uuid": "", "error": "bad_command"}, {"uuid": "c2", "error": "bad_command"},
        {"uuid": "c3"}])"));

    // This order has a readable uuid, so it can be recorded as rejected and acknowledged. The two
    // orders without a text uuid leave no record and no acknowledgement.
    const auto rejected = inbox("bad-shape");
    ASSERT_TRUE(rejected);
    EXPECT_EQ(rejected->state, "rejected");
    EXPECT_EQ(rejected->message, "The remote order's \"table_id\" is not an integer");
    EXPECT_TRUE(rejected->acked);
    EXPECT_EQ(inbox("good-1")->state, "received");
    ASSERT_EQ(m_events.size(), 1u);
    const Json sent = m_fake.requestsTo("/remote_orders/ack").front().json()["results"];
    std::set<std::string> uuids;
    for (const Json &ack : sent)
        uuids.insert(ack["uuid"].get<std::string>());
    EXPECT_EQ(uuids, (std::set<std::string>{"bad-shape", "good-1"}));
    EXPECT_EQ(sent[0]["state"], "rejected");

    // Delivered again: recognised, neither imported nor announced.
    pollFor(answer);
    EXPECT_EQ(m_events.size(), 1u);
    // Still the two records of the first delivery, one rejected and one received.
    EXPECT_EQ(db().select<RemoteInboxData>().size(), 2u);
}

// Random shapes where the answer's members go, a bounded number of them: the loop survives every one and keeps
// polling, and a good answer after them still applies.
TEST_F(ChannelResilienceTest, FuzzedAnswersNeverStopTheLoop)
{
    openTill();
    // The seed is fixed, so every run produces the same answers and a failure can be repeated.
    std::mt19937 random(20261214);
    // Gives a number from 0 to n - 1; n must be above zero, since it is the divisor.
    const auto pick = [&random](int n) { return int(random() % unsigned(n)); };
    const std::vector<std::string> keys = {"version",    "frozen",      "message",  "command",      "drops",
                                           "commands",   "uuid",        "kind",     "args",         "order_uuid",
                                           "order_name", "employee_id", "kind",     "counted_cash", "lines",
                                           "product_id", "qty",         "table_id", "note",         "id"};
    const std::vector<std::string> kinds = {"cancel_order", "force_close_session", "reprint_last",
                                            "unlock_as",    "set_notice",          "dance"};
    std::function<Json(int)> value = [&](int depth) -> Json {
        // Cases 8 and 9 build lists and objects. From depth 3 the draw stops at 7, which leaves
        // scalars and the empty list, so the recursion always ends.
        switch (pick(depth > 2 ? 8 : 10)) {
        case 0:
            return nullptr;
        case 1:
            return pick(2) == 0;
        case 2:
            return std::int64_t(pick(2000)) - 1000;
        case 3:
            return double(pick(100000)) / 7.0 - 5000.0;
        case 4:
            return kinds[size_t(pick(int(kinds.size())))];
        case 5:
            return std::string(size_t(pick(5)), 'x');
        case 6:
            // Gives numbers near the top of the double range, far beyond what a 64-bit integer can
            // hold, to test conversions to whole numbers.
            return std::numeric_limits<double>::max() / double(1 + pick(3));
        case 7:
            return Json::array();
        case 8: {
            Json list = Json::array();
            for (int i = pick(4); i > 0; --i)
                list.push_back(value(depth + 1));
            return list;
        }
        default: {
            Json object = Json::object();
            for (int i = pick(5); i > 0; --i)
                object[keys[size_t(pick(int(keys.size())))]] = value(depth + 1);
            return object;
        }
        }
    };
    constexpr int kAnswers = 150;
    for (int i = 0; i < kAnswers; ++i) {
        // About a quarter of the answers start as a random value, which may not even be an object.
        // The others start empty and usually get a control and some known members, so that they
        // pass the first checks and reach the code behind them.
        Json answer = pick(4) == 0 ? value(0) : Json::object();
        if (answer.is_object() && pick(5) != 0) {
            Json control = pick(3) == 0 ? value(1) : Json{{"version", pick(3)}};
            if (control.is_object() && pick(2) == 0) {
                Json commands = Json::array();
                for (int n = pick(3); n > 0; --n) {
                    Json one = value(1);
                    // Gives about half of the object commands a real kind, so that random
                    // arguments reach the commands themselves.
                    if (one.is_object() && pick(2) == 0)
                        one["kind"] = kinds[size_t(pick(int(kinds.size())))];
                    commands.push_back(one);
                }
                control["commands"] = commands;
            }
            answer["control"] = control;
            for (const char *key : {"notices", "notices_hash", "mode", "settings", "orders", "poll_after"}) {
                if (pick(3) == 0)
                    answer[key] = value(1);
            }
            // Replaces any random "orders" from the loop above with one random value beside a good
            // order. The index keeps each uuid distinct, so a good order is not taken for a
            // repeat.
            if (pick(3) == 0)
                answer["orders"] = Json::array({value(1), goodOrder("fuzz-" + std::to_string(i))});
        }
        if (answer.is_object())
            m_fake.queueChannelAnswer(answer);
        else
            m_fake.queueChannelResponse(HttpResponse::text(200, QByteArray::fromStdString(answer.dump())));
    }
    // Marks the end of the series: a version and a wait that can be recognised. Asking for 30
    // seconds also keeps the loop from polling again before the checks.
    m_fake.queueChannelAnswer({{"control", {{"version", 4242}}}, {"poll_after", 30}});

    auto loop = worker().start();
    // Every wait is ended at once, until the last answer has been polled for.
    while (true) {
        nextWait();
        // One wait can follow several polls, because an answer may lead straight to the next one.
        // The loop therefore counts polls, not waits, and leaves the last wait running so that its
        // interval can be read.
        if (polls().size() >= size_t(kAnswers + 1))
            break;
        endWait();
    }
    EXPECT_EQ(polls().size(), size_t(kAnswers + 1));
    EXPECT_EQ(m_ticks->interval, 30s);
    EXPECT_EQ(DeviceControl::load(db()).version, 4242);
    EXPECT_TRUE(worker().isRunning());
    worker().stop();
    runTask(std::move(loop));
}

// The loader screen runs a load when the back office asks for a reload: both loads end, and the store holds the
// whole of one snapshot, not a mixture of the two.
TEST_F(ChannelResilienceTest, AReloadCommandDuringALoadFromTheScreens)
{
    int loads = 0;
    m_fake.on("/load", [&loads](const test::RecordedRequest &) {
        ++loads;
        // The first request gets 40 products and the second 25, so the number stored tells which
        // snapshot it came from.
        return HttpResponse::json(200, test::FakeBackOffice::loadAnswer(1, loads == 1 ? 40 : 25));
    });
    m_fake.holdAnswersTo("/load");
    const MasterDataLoader loader(OdooApi(m_fake.address(), QStringLiteral("device-token-1")), db());
    const std::unique_ptr<LoadRun> screenLoad = loader.run(kConfigId);
    ASSERT_TRUE(waitUntil([this] { return m_fake.heldAnswersTo("/load") == 1; }));

    m_fake.queueChannelAnswer(
        {{"control", {{"version", 0}, {"commands", Json::array({{{"uuid", "m1"}, {"kind", "reload_master"}}})}}}});
    auto commandPoll = worker().runOnce(0);
    // Both requests are now open at once. Releasing them together makes the two loads compete to
    // write the store.
    ASSERT_TRUE(waitUntil([this] { return m_fake.heldAnswersTo("/load") == 2; }));
    m_fake.releaseAnswersTo("/load");

    runTask(screenLoad->ended());
    runTask(std::move(commandPoll));
    EXPECT_EQ(screenLoad->outcome(), ProgressRun::Outcome::done);
    // The reload succeeded, and its acknowledgement is still pending because no poll has followed.
    EXPECT_EQ(worker().pendingAcknowledgements(), (std::vector<Json>{Json{{"uuid", "m1"}}}));
    // The load started from the screen does not go through the worker, so the one reload counted
    // is the command's.
    EXPECT_EQ(m_reloads, 1);

    // One snapshot: the products of one answer, no more and no fewer.
    const size_t products = db().select<Product>().size();
    // Either load may write last, so both totals are accepted. A mixture would give some other
    // number.
    EXPECT_TRUE(products == 40u || products == 25u) << products;
    EXPECT_EQ(db().select<PosCategory>().size(), 5u);
}

} // namespace
} // namespace zarvo
