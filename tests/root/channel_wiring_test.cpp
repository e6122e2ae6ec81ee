/*
 * Runs the scope's own channel and sync workers against a fake back office and checks what goes
 * over the wire. The constructor stores the server address and the token, after which a poll sends
 * the device report and takes commands from the answer. What the commands did is sent with the
 * following poll, so a test of acknowledgements has to poll twice. The fake office records each
 * request, and the tests read the bodies back from there.
 */
#include "root_fixture.h"
#include "support/fake_back_office.h"
#include "support/run_task.h"

#include "sync/auth_service.h"
#include "sync/odoo_api.h"
#include "sync/sync_worker.h"

#include <QCoroFuture>
#include <gtest/gtest.h>

#include <regex>

namespace zarvo {
namespace {

using test::runTask;
using test::waitUntil;

// Turns the worker's future into a task, the form runTask accepts. The future is taken by value,
// so the coroutine holds its own copy while it is suspended.
QCoro::Task<SyncReport> awaited(QFuture<SyncReport> future)
{
    co_return co_await future;
}

// Every text of a JSON value that reads as a date and time, with where it sits ("info.blocks.0.since").
void collectTimes(const Json &value, const std::string &where, std::vector<std::pair<std::string, std::string>> &times)
{
    // Deliberately loose: a space or a T, and anything after the minutes, so that a time in the
    // wrong form is collected too and then fails the strict check. It is anchored at the start, so
    // "Open since 2026-03-01T10:00" is not taken for a time.
    static const std::regex dateTime(R"(^\d{4}-\d{2}-\d{2}[T ]\d{2}:\d{2}.*)");
    if (value.is_object() || value.is_array()) {
        // For an array the keys are the positions, which is where the "0" in "info.blocks.0.since"
        // comes from.
        for (const auto &member : value.items())
            collectTimes(member.value(), where + "." + member.key(), times);
    } else if (value.is_string() && std::regex_match(value.get<std::string>(), dateTime)) {
        times.emplace_back(where, value.get<std::string>());
    }
}

Json command(const std::string &uuid, const std::string &kind, Json args = nullptr)
{
    Json object = {{"uuid", uuid}, {"kind", kind}};
    // Without arguments the key is left out altogether instead of being sent as null.
    if (!args.is_null())
        object["args"] = std::move(args);
    return object;
}

// The scope's own control channel against a fake back office, signed in as a completed sign-in leaves the till.
class ChannelWiring : public test::RootFixture {
protected:
    ChannelWiring()
    {
        ServerProfilesCompanion server;
        server.baseUrl = m_office.address();
        updateProfile(server);
        // The token is tied to the server it was issued by, so the address is stored in its
        // normalised form beside the raw one in the profile.
        db().setValue(AuthService::tokenServerKey(), OdooApi::normalizeBaseUrl(m_office.address()));
        // The result is dropped: the call is here for its effect, before m_credentials is used on
        // the next line.
        scope().credentialStore();
        m_credentials->token = m_office.credentials().deviceToken;
    }

    std::vector<Json> polls() const
    {
        std::vector<Json> bodies;
        for (const test::RecordedRequest &request : m_office.requestsTo(QStringLiteral("/channel")))
            bodies.push_back(request.json());
        return bodies;
    }
    // The result is dereferenced unchecked, so this suits only a poll that is answered.
    Json poll() { return *runTask(scope().channelWorker().runOnce(0)); }

    // Constructed after the base fixture but before the constructor's body, so its address is
    // ready to be stored there.
    test::FakeBackOffice m_office;
};

TEST_F(ChannelWiring, EveryPollCarriesTheDeviceReport)
{
    openTill();
    poll();
    const std::vector<Json> bodies = polls();
    ASSERT_EQ(bodies.size(), 1u);
    const Json &info = bodies.front()["info"];
    EXPECT_EQ(info["hostname"], "till-front");
    EXPECT_EQ(info["session"], "Open since 2026-03-01T10:00");
    // Nobody has unlocked the till here, so the report names the open session's cashier in
    // brackets.
    EXPECT_EQ(info["cashier"], "Locked (Mona)");
}

// The machine's clock has microseconds; the back office reads milliseconds and "Z" in every time it is sent, on the
// channel's device report as on every upload.
TEST_F(ChannelWiring, EveryTimeSentCarriesExactlyMillisecondsAndZ)
{
    // Both of the fixture's clocks move by the same 912351 microseconds, which is no whole number
    // of milliseconds. A time sent with its full precision would therefore show six digits and
    // fail.
    m_nowMicros += 912351;
    m_now = DateTime::local(m_now.microsSinceEpoch() + 912351);
    const LocalSession session = openTill();
    // This order is paid in full and validated for upload, while the one made below stays open for
    // the device report. Together with the cash move, the approval and the block they bring out
    // every kind of time named at the end.
    const LocalOrder sale = draftWith(session.uuid, {kCoffeeId});
    sell().addPayment(sale.uuid, paymentMethod(kCashMethodId), sale.amountTotal);
    sell().validate(sale.uuid);
    const LocalOrder open = draftWith(session.uuid, {kSandwichId});
    sell().addCashMove(20.0, cashier(), QStringLiteral("Float"), session.uuid, QStringLiteral("in"));
    sell().logApproval(QStringLiteral("no_sale"), QStringLiteral("Mona"), std::int64_t(7), QString(),
                       QStringLiteral("Mona"), session.uuid);
    scope().uiSnapshot().set(QStringLiteral("order"), open.uuid);
    scope().blocks().raise(LiveBlock::openOrders(open.name, m_now));
    ServerProfilesCompanion loaded;
    loaded.lastLoadAt = std::optional(DateTime::fromStoredText(QStringLiteral("2026-03-01T09:30:00.000250Z")));
    updateProfile(loaded);

    // The poll comes while the order and the block are still there to be reported; the sync run
    // after it uploads the sale, the cash move and the approval.
    poll();
    runTask(awaited(scope().syncWorker().run()));
    // A draft without lines is no open order, so the session is closed after this. The closing
    // time did not exist during the first run, hence the second.
    sell().clearLines(open.uuid);
    sell().closeSession(session.uuid, std::nullopt, 100.0);
    runTask(awaited(scope().syncWorker().run()));

    // The strict form: a T, exactly three decimals and a Z, with nothing after it.
    static const std::regex wire(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$)");
    std::vector<std::pair<std::string, std::string>> times;
    std::set<std::string> paths;
    for (const test::RecordedRequest &request : m_office.requests()) {
        paths.insert(request.path.toStdString());
        collectTimes(request.json(), request.path.toStdString(), times);
    }
    for (const auto &[where, text] : times)
        EXPECT_TRUE(std::regex_match(text, wire)) << where << ": " << text;
    // Keeps the last part of each place, so "/channel.info.blocks.0.since" becomes "since".
    std::set<std::string> named;
    for (const auto &[where, text] : times)
        named.insert(where.substr(where.rfind('.') + 1));
    // Guards the check above, which would also pass if a time had never been sent.
    for (const char *name : {"started_at", "updated_at", "since", "time", "opened_at", "last_load_at", "date_order",
                             "payment_date", "moved_at", "closed_at", "approved_at"})
        EXPECT_TRUE(named.contains(name)) << name << " was never sent";
    EXPECT_EQ(m_office.requestsTo(QStringLiteral("/channel")).front().json()["info"]["last_load_at"],
              "2026-03-01T09:30:00.000Z");
    // The store keeps its own form, microseconds and all.
    EXPECT_EQ(db().selectSingle<LocalSession>(Query().eq("uuid", session.uuid)).openedAt.microsSinceEpoch() % 1000000,
              912351);
}

TEST_F(ChannelWiring, CommandsReachTheTillAndSayWhatTheyDid)
{
    addReceiptPrinter();
    openTill();
    // Employee 7 exists for the first unlock command; 99 is never inserted, so the second has to
    // fail.
    db().insert(EmployeesCompanion::insert(QStringLiteral("Mona"), 7));

    // One successful and one failing command of each kind, so that a failure is seen not to hold
    // up the commands after it.
    m_office.queueChannelAnswer({{"control",
                                  {{"version", 0},
                                   {"commands", Json::array({command("r1", "reprint_last", {{"kind", "x"}}),
                                                             command("r2", "reprint_last", {{"kind", "z"}}),
                                                             command("u1", "unlock_as", {{"employee_id", 7}}),
                                                             command("u2", "unlock_as", {{"employee_id", 99}})})}}}});
    // The first poll fetches and runs the commands; the second carries their four
    // acknowledgements, in the order the commands came.
    poll();
    poll();
    const Json acks = polls().back()["info"]["ack"];
    ASSERT_EQ(acks.size(), 4u) << acks.dump();
    EXPECT_EQ(acks[0], Json({{"uuid", "r1"}})) << "the open session's X report printed";
    EXPECT_TRUE(acks[1].contains("error")) << "no session closed yet: no Z report, and the back office hears so";
    EXPECT_EQ(acks[2], Json({{"uuid", "u1"}}));
    EXPECT_EQ(acks[3]["error"], "not_found");
    ASSERT_TRUE(scope().cashier().state());
    EXPECT_EQ(scope().cashier().state()->name, u"Mona"_qs);
    // Only the X report reached the printer; the refused Z report sent no job.
    EXPECT_EQ(m_jobs->sent.size(), 1u);
}

TEST_F(ChannelWiring, TheBackgroundStartRunsTheChannelLoopUntilTheScopeGoes)
{
    scope().startBackgroundServices();
    // The loop runs on its own here, so the test waits for a recorded request instead of polling
    // itself.
    ASSERT_TRUE(waitUntil([&] { return !polls().empty(); }));
    EXPECT_TRUE(scope().channelWorker().isRunning());
    // Between polls the loop waits on its ticker; the scope's end stops it.
    ASSERT_TRUE(
        waitUntil([&] { return hasTicker(ScopeTimer::controlChannel) && ticker(ScopeTimer::controlChannel).active; }));
    // Copied before the scope is destroyed, so that the ticker's state can be read afterwards.
    auto wait = m_tickers.at(ScopeTimer::controlChannel);
    m_scope.reset();
    EXPECT_FALSE(wait->active);
}

} // namespace
} // namespace zarvo
