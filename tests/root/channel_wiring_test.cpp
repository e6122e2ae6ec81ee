#include "root_fixture.h"
#include "support/fake_back_office.h"
#include "support/run_task.h"

#include "sync/auth_service.h"
#include "sync/odoo_api.h"

#include <gtest/gtest.h>

namespace zarvo {
namespace {

using test::runTask;
using test::waitUntil;

Json command(const std::string &uuid, const std::string &kind, Json args = nullptr)
{
    Json object = {{"uuid", uuid}, {"kind", kind}};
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
        db().setValue(AuthService::tokenServerKey(), OdooApi::normalizeBaseUrl(m_office.address()));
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
    Json poll() { return *runTask(scope().channelWorker().runOnce(0)); }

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
    EXPECT_EQ(info["cashier"], "Locked (Mona)");
}

TEST_F(ChannelWiring, CommandsReachTheTillAndSayWhatTheyDid)
{
    addReceiptPrinter();
    openTill();
    db().insert(EmployeesCompanion::insert(QStringLiteral("Mona"), 7));

    m_office.queueChannelAnswer({{"control",
                                  {{"version", 0},
                                   {"commands", Json::array({command("r1", "reprint_last", {{"kind", "x"}}),
                                                             command("r2", "reprint_last", {{"kind", "z"}}),
                                                             command("u1", "unlock_as", {{"employee_id", 7}}),
                                                             command("u2", "unlock_as", {{"employee_id", 99}})})}}}});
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
    EXPECT_EQ(m_jobs->sent.size(), 1u);
}

TEST_F(ChannelWiring, TheBackgroundStartRunsTheChannelLoopUntilTheScopeGoes)
{
    scope().startBackgroundServices();
    ASSERT_TRUE(waitUntil([&] { return !polls().empty(); }));
    EXPECT_TRUE(scope().channelWorker().isRunning());
    // Between polls the loop waits on its ticker; the scope's end stops it.
    ASSERT_TRUE(
        waitUntil([&] { return hasTicker(ScopeTimer::controlChannel) && ticker(ScopeTimer::controlChannel).active; }));
    auto wait = m_tickers.at(ScopeTimer::controlChannel);
    m_scope.reset();
    EXPECT_FALSE(wait->active);
}

} // namespace
} // namespace zarvo
