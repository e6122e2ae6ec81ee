/*
 * Sends remote commands to a till through a fake back office, then checks what they did to the
 * store and which acknowledgements go back. Most tests queue one channel answer with a list of
 * commands, poll so that they run, and poll once more, because an acknowledgement travels in the
 * body of a later poll than the one that delivered its command. An acknowledgement holds the
 * command's uuid and, after a failure, an error, which is either a short code or the full text of
 * the failure. The last test calls the executor directly, without a poll.
 */
#include "channel_fixture.h"

#include "data/catalog_tables.h"
#include "data/sales_tables.h"
#include "sync/command_executor.h"

#include <gtest/gtest.h>

namespace zarvo {
namespace {

using test::runTask;

// Null arguments leave "args" out of the command altogether. That differs from passing
// Json::object(), which sends an empty "args", as command u3 does below.
Json command(const std::string &uuid, const std::string &kind, Json args = nullptr)
{
    Json object = {{"uuid", uuid}, {"kind", kind}};
    if (!args.is_null())
        object["args"] = std::move(args);
    return object;
}

class ChannelCommandsTest : public test::ChannelFixture {
protected:
    // Runs the commands through one answer and gives the acknowledgements that the next poll carries.
    Json acknowledged(Json commands)
    {
        // Version 0 is what a fresh store already holds, so this control delivers the commands
        // without moving the stored version.
        pollFor({{"control", {{"version", 0}, {"commands", std::move(commands)}}}});
        // The first poll's body had gone out before its commands ran, so a second poll is needed
        // to carry what they reported.
        poll();
        return lastAcks();
    }
    std::optional<LocalOrder> orderOrNone(const QString &uuid)
    {
        // A cancelled or discarded draft is deleted, not marked, so the tests take an empty result
        // as proof that it is gone.
        return db().selectOptional<LocalOrder>(Query().eq("uuid", uuid));
    }
};

TEST_F(ChannelCommandsTest, CancelOrder)
{
    const LocalSession session = openTill();
    const LocalOrder byUuid = draftWith(session.uuid, {kCoffeeId});
    const LocalOrder byName = draftWith(session.uuid, {kWaterId});
    const LocalOrder paid = draftWith(session.uuid, {kSandwichId});
    markPaid(paid.uuid);

    // Covers the two ways to name an order. In c2 the empty uuid counts as not given, so the name
    // is used, and the spaces around it are trimmed before the lookup. The paid order is named
    // both ways, in c3 and c4, to show that neither cancels it.
    const Json acks = acknowledged(Json::array({
        command("c1", "cancel_order", {{"order_uuid", byUuid.uuid}}),
        command("c2", "cancel_order", {{"order_uuid", ""}, {"order_name", "  " + byName.name.toStdString() + " "}}),
        command("c3", "cancel_order", {{"order_name", paid.name}}),
        command("c4", "cancel_order", {{"order_uuid", paid.uuid}}),
        command("c5", "cancel_order"),
        command("c6", "cancel_order", {{"order_uuid", "no-such-order"}}),
        command("c7", "cancel_order", {{"order_uuid", 12}}),
    }));
    ASSERT_EQ(acks.size(), 7u);
    EXPECT_EQ(acks[0], Json({{"uuid", "c1"}}));
    EXPECT_EQ(acks[1], Json({{"uuid", "c2"}}));
    // The same paid order gets two answers: a lookup by name does not find it, while a lookup by
    // uuid finds it and refuses because it is no longer a draft.
    EXPECT_EQ(acks[2], Json({{"uuid", "c3"}, {"error", "not_found"}}));
    EXPECT_EQ(acks[3], Json({{"uuid", "c4"}, {"error", "not_draft"}}));
    EXPECT_EQ(acks[4], Json({{"uuid", "c5"}, {"error", "not_found"}}));
    // An unknown uuid and an argument of the wrong type come back as the text of the failure, not
    // as a short code.
    EXPECT_EQ(acks[5]["error"], "Expected exactly one row in local_orders, found 0");
    EXPECT_EQ(acks[6]["error"], "Argument \"order_uuid\" is not text");
    EXPECT_FALSE(orderOrNone(byUuid.uuid));
    EXPECT_FALSE(orderOrNone(byName.uuid));
    EXPECT_TRUE(orderOrNone(paid.uuid));
}

TEST_F(ChannelCommandsTest, ForceCloseDiscardsEveryOpenBillThenCloses)
{
    EXPECT_EQ(acknowledged(Json::array({command("c1", "force_close_session")})),
              Json::parse(R"([{"uuid": "c1", "error": "session_not_open"}])"));

    const LocalSession session = openTill();
    const LocalOrder first = draftWith(session.uuid, {kCoffeeId});
    const LocalOrder second = draftWith(session.uuid, {kWaterId, kWaterId});
    // Without arguments the session closes with a counted cash of 0 and empty notes, and both
    // drafts are deleted.
    EXPECT_EQ(acknowledged(Json::array({command("c2", "force_close_session")})), Json::parse(R"([{"uuid": "c2"}])"));
    const LocalSession closed = db().selectSingle<LocalSession>(Query().eq("uuid", session.uuid));
    EXPECT_EQ(closed.state, "closed");
    EXPECT_EQ(closed.countedCash, 0.0);
    EXPECT_EQ(closed.closingNotes, "");
    EXPECT_FALSE(orderOrNone(first.uuid));
    EXPECT_FALSE(orderOrNone(second.uuid));

    const LocalSession next = openTill();
    EXPECT_EQ(acknowledged(Json::array(
                  {command("c3", "force_close_session", {{"counted_cash", 212.345}, {"notes", "Closed remotely"}})})),
              Json::parse(R"([{"uuid": "c3"}])"));
    const LocalSession counted = db().selectSingle<LocalSession>(Query().eq("uuid", next.uuid));
    // Counted cash is kept to two decimals: 212.345 is stored as 212.35.
    EXPECT_EQ(counted.countedCash, 212.35);
    EXPECT_EQ(counted.closingNotes, "Closed remotely");

    // Command c3 has closed the session, so neither a profile nor an open session is left. The
    // answer is no_profile, which shows that the profile is checked before the session.
    db().clearProfile();
    EXPECT_EQ(acknowledged(Json::array({command("c4", "force_close_session")})),
              Json::parse(R"([{"uuid": "c4", "error": "no_profile"}])"));
}

TEST_F(ChannelCommandsTest, CallbacksReportWhatTheyDid)
{
    // Command u1 sends a fractional id, which is cut to a whole number: 7.9 becomes 7, an employee
    // the fixture knows. Employee 99 is a valid number that its callback does not recognise.
    const Json acks = acknowledged(Json::array({
        command("r1", "reprint_last", {{"kind", "x"}}),
        command("r2", "reprint_last"),
        command("u1", "unlock_as", {{"employee_id", 7.9}}),
        command("u2", "unlock_as", {{"employee_id", 99}}),
        command("u3", "unlock_as", Json::object()),
        command("u4", "unlock_as", {{"employee_id", "7"}}),
        command("n1", "set_notice", {{"anything", true}}),
    }));
    EXPECT_EQ(acks, Json::parse(R"([{"uuid": "r1"}, {"uuid": "r2"}, {"uuid": "u1"},
        {"uuid": "u2", "error": "not_found"}, {"uuid": "u3", "error": "bad_args"},
        {"uuid": "u4", "error": "Argument \"employee_id\" is not a number"}, {"uuid": "n1"}])"));
    // A given kind reaches the callback unchanged, and a command without one asks for "receipt".
    EXPECT_EQ(m_reprints, (std::vector<QString>{"x", "receipt"}));
    // Commands u3 and u4 fail while their arguments are read, so the unlock callback is asked
    // about 7 and 99 alone.
    EXPECT_EQ(m_unlocks, (std::vector<std::int64_t>{7, 99}));

    // A reprint that found nothing to print is not reported as done.
    m_reprintPrints = false;
    EXPECT_EQ(acknowledged(Json::array({command("r3", "reprint_last", {{"kind", "z"}})})),
              Json::parse(R"([{"uuid": "r3", "error": "nothing_printed"}])"));
}

TEST_F(ChannelCommandsTest, ReloadMasterLoadsThenRebuildsTheCatalogue)
{
    m_fake.setLoadProducts(30);
    EXPECT_EQ(acknowledged(Json::array({command("m1", "reload_master")})), Json::parse(R"([{"uuid": "m1"}])"));
    EXPECT_EQ(db().select<Product>().size(), 30u);
    EXPECT_EQ(m_reloads, 1);
    ASSERT_EQ(m_fake.requestsTo("/load").size(), 1u);
    EXPECT_EQ(m_fake.requestsTo("/load").front().json(), Json({{"config_id", kConfigId}}));

    // A failed load is acknowledged with the back office's failure.
    m_fake.failRequests("/load", 1, "access_denied", "No access", 403);
    EXPECT_EQ(acknowledged(Json::array({command("m2", "reload_master")})),
              Json::parse(R"([{"uuid": "m2", "error": "ApiException(access_denied, 403): No access"}])"));
    // The count stays at the one reload from m1: the callback does not run after a load that
    // failed.
    EXPECT_EQ(m_reloads, 1);
}

TEST_F(ChannelCommandsTest, CommandsOfTheWrongShapeAreAnsweredAndTheOthersStillRun)
{
    const Json acks = acknowledged(Json::array({
        {{"kind", "set_notice"}},
        {{"uuid", 5}, {"kind", "set_notice"}},
        {{"uuid", "b3"}, {"kind", 12}},
        {{"uuid", "b4"}, {"kind", "set_notice"}, {"args", "x"}},
        {{"uuid", "b5"}},
        "not a command",
        command("k1", "dance"),
        command("ok", "set_notice"),
    }));
    // Eight entries give seven acknowledgements. The bare string gets none, while an object whose
    // uuid is absent or not text is answered under an empty uuid.
    EXPECT_EQ(acks, Json::parse(R"([{"uuid": "", "error": "bad_command"}, {"uuid": "", "error": "bad_command"},
        {"uuid": "b3", "error": "bad_command"}, {"uuid": "b4", "error": "bad_command"},
        {"uuid": "b5", "error": "bad_command"}, {"uuid": "k1", "error": "unknown_kind:dance"}, {"uuid": "ok"}])"));
}

TEST_F(ChannelCommandsTest, AcknowledgementsStayUntilAPollDeliversThem)
{
    pollFor({{"control", {{"version", 0}, {"commands", Json::array({command("c1", "set_notice")})}}}});
    // The fake records a request even when it fails it, so lastAcks can still read the body of the
    // poll that threw.
    m_fake.failRequests("/channel", 1, "server_error", "Busy", 503);
    EXPECT_THROW(poll(), ApiException);
    EXPECT_EQ(lastAcks(), Json::parse(R"([{"uuid": "c1"}])"));
    // A failed poll settles nothing, so c1 stays pending and the next poll carries it again.
    EXPECT_EQ(worker().pendingAcknowledgements().size(), 1u);
    poll();
    EXPECT_EQ(lastAcks(), Json::parse(R"([{"uuid": "c1"}])"));
    EXPECT_TRUE(worker().pendingAcknowledgements().empty());
    poll();
    // An empty array here also stands for a body without "ack", since lastAcks gives the same
    // result for both.
    EXPECT_EQ(lastAcks(), Json::array());
}

// The executor alone, for what a poll cannot show: a reload while signed out.
TEST_F(ChannelCommandsTest, ReloadWhileSignedOutIsOffline)
{
    // The client source yields no client, which is how a signed-out till looks to the executor.
    // The last three arguments stay empty.
    CommandExecutor executor(db(), sell(), []() -> QCoro::Task<std::optional<OdooApi>> { co_return std::nullopt; }, {},
                             {}, {});
    EXPECT_EQ(runTask(executor.run(command("m1", "reload_master"))),
              Json::parse(R"({"uuid": "m1", "error": "offline"})"));
    // Even with nothing supplied to print with, the command ends in an ordinary error and does not
    // throw.
    EXPECT_EQ(runTask(executor.run(command("r1", "reprint_last"))),
              Json::parse(R"({"uuid": "r1", "error": "nothing_printed"})"));
}

} // namespace
} // namespace zarvo
