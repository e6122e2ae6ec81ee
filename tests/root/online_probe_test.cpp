#include "root/online_probe.h"

#include "support/fake_back_office.h"
#include "support/manual_ticker.h"
#include "support/run_task.h"
#include "support/temp_platform.h"
#include "support/temp_store.h"

#include "data/app_database.h"
#include "root/app_scope.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace zarvo {
namespace {

using test::FakeBackOffice;
using test::ManualTicker;
using test::waitUntil;

// The scope's probe over a fresh store, with the pause between probes in the test's hands.
class OnlineProbeTest : public ::testing::Test {
protected:
    OnlineProbeTest()
    {
        AppScope::Overrides overrides;
        overrides.tickers = [this](ScopeTimer role) {
            auto ticker = std::make_unique<ManualTicker>();
            if (role == ScopeTimer::onlineProbe)
                m_waits = ticker->state();
            return ticker;
        };
        m_scope = std::make_unique<AppScope>(std::make_shared<test::TempPlatform>(), m_store.db(), overrides);
    }

    void storeProfile(const QString &address, std::optional<DateTime> lastLoad = std::nullopt)
    {
        m_store.db().saveProfile(ServerProfilesCompanion::insert(
            address, QStringLiteral("till"), 2, QStringLiteral("Till"), {}, {}, std::optional(1LL), {}, {}, lastLoad));
    }

    int pings() const { return int(m_office.requestsTo(QStringLiteral("/ping")).size()); }
    // Waits until a probe has ended: each end starts the pause afresh.
    bool probeEnds(int starts)
    {
        return waitUntil([&] { return m_waits->starts == starts; });
    }
    void down() { m_office.answerRaw(QStringLiteral("/ping"), 503, "Service Unavailable"); }
    void up() { m_office.clearOverrides(); }

    FakeBackOffice m_office;
    test::TempStore m_store;
    std::shared_ptr<ManualTicker::State> m_waits;
    std::unique_ptr<AppScope> m_scope;
};

TEST_F(OnlineProbeTest, UpDownAndBackUp)
{
    storeProfile(m_office.address());
    OnlineProbe &online = m_scope->online();
    EXPECT_EQ(online.state(), std::nullopt) << "no value before the first probe ends";
    ASSERT_TRUE(probeEnds(1));
    EXPECT_EQ(online.state(), std::optional(true));
    EXPECT_EQ(m_waits->interval, OnlineProbe::afterSuccess);
    EXPECT_EQ(pings(), 1);

    down();
    ASSERT_TRUE(ManualTicker::fire(*m_waits));
    ASSERT_TRUE(probeEnds(2));
    EXPECT_EQ(online.state(), std::optional(false));
    EXPECT_EQ(m_waits->interval, OnlineProbe::afterFailure);

    // Still down: the next probe follows 15 s later again.
    ASSERT_TRUE(ManualTicker::fire(*m_waits));
    ASSERT_TRUE(probeEnds(3));
    EXPECT_EQ(online.state(), std::optional(false));
    EXPECT_EQ(m_waits->interval, OnlineProbe::afterFailure);

    up();
    ASSERT_TRUE(ManualTicker::fire(*m_waits));
    ASSERT_TRUE(probeEnds(4));
    EXPECT_EQ(online.state(), std::optional(true));
    EXPECT_EQ(m_waits->interval, OnlineProbe::afterSuccess);
    EXPECT_EQ(pings(), 4);
    EXPECT_FALSE(online.hasError());
}

TEST_F(OnlineProbeTest, NoProfileSendsNothingUntilOneIsStored)
{
    OnlineProbe &online = m_scope->online();
    QCoreApplication::processEvents();
    EXPECT_EQ(online.state(), std::nullopt);
    EXPECT_EQ(online.probesSent(), 0);
    EXPECT_FALSE(m_waits->active);

    storeProfile(m_office.address());
    ASSERT_TRUE(probeEnds(1));
    EXPECT_EQ(online.state(), std::optional(true));
    EXPECT_EQ(pings(), 1);
}

TEST_F(OnlineProbeTest, ANewProfileProbesAtOnceWithoutWaitingForThePause)
{
    storeProfile(m_office.address());
    OnlineProbe &online = m_scope->online();
    ASSERT_TRUE(probeEnds(1));

    // A completed load rewrites the profile: the probe starts again at once, not 60 s later.
    down();
    storeProfile(m_office.address(), DateTime::nowUtc());
    ASSERT_TRUE(probeEnds(2));
    EXPECT_EQ(online.state(), std::optional(false));
    EXPECT_EQ(pings(), 2);

    // Another server: probed there; a server that does not answer at all counts as unreachable.
    FakeBackOffice other;
    storeProfile(other.address());
    ASSERT_TRUE(probeEnds(3));
    EXPECT_EQ(online.state(), std::optional(true));
    EXPECT_EQ(other.requestsTo(QStringLiteral("/ping")).size(), 1u);

    // Signing out clears the profile: no value and no more probes.
    m_store.db().clearProfile();
    EXPECT_EQ(online.state(), std::nullopt);
    EXPECT_FALSE(m_waits->active);
}

TEST_F(OnlineProbeTest, AnAnswerForAnEarlierProfileIsDropped)
{
    storeProfile(m_office.address());
    m_office.holdAnswers();
    OnlineProbe &online = m_scope->online();
    ASSERT_TRUE(waitUntil([&] { return pings() == 1; }));

    // The profile moves to a server that is down while the first answer is still held.
    FakeBackOffice other;
    other.answerRaw(QStringLiteral("/ping"), 503, "Service Unavailable");
    storeProfile(other.address());
    ASSERT_TRUE(probeEnds(1));
    EXPECT_EQ(online.state(), std::optional(false));

    m_office.releaseAnswers();
    ASSERT_TRUE(waitUntil([&] { return online.probesEnded() == 2; }));
    EXPECT_EQ(online.state(), std::optional(false)) << "the late answer of the old server counts for nothing";
    EXPECT_EQ(m_waits->starts, 1);
}

// Between probes, what the till's other requests find sets the value at once and starts the pause that follows
// such a probe result; no probe is sent for it. Requests to another server tell nothing.
TEST_F(OnlineProbeTest, OtherRequestsTellTheStateBetweenProbes)
{
    storeProfile(m_office.address());
    OnlineProbe &online = m_scope->online();
    ASSERT_TRUE(probeEnds(1));
    ASSERT_EQ(online.state(), std::optional(true));
    const ApiFactory &clients = m_scope->apiFactory();
    const auto send = [&](const QString &address) {
        try {
            test::runTask(clients(address, QStringLiteral("token"))
                              .request("POST", QStringLiteral("/orders"), Json{{"orders", Json::array()}}));
        } catch (const ApiException &) {
        }
    };

    // The server goes away: an upload finds it gone.
    const QString address = m_office.address();
    const quint16 port = m_office.port();
    m_office.server().close();
    send(address);
    EXPECT_EQ(online.state(), std::optional(false));
    EXPECT_EQ(m_waits->interval, OnlineProbe::afterFailure);
    EXPECT_EQ(m_waits->starts, 2);

    // Another server answering says nothing about this one.
    FakeBackOffice other;
    send(other.address());
    EXPECT_EQ(online.state(), std::optional(false));

    // Back: the next upload's answer, a refusal of its token included, shows the server is there.
    m_office.server().listen(QHostAddress::LocalHost, port);
    send(address);
    EXPECT_EQ(online.state(), std::optional(true));
    EXPECT_EQ(m_waits->interval, OnlineProbe::afterSuccess);
    // A second answer changes nothing, and does not put the next probe off.
    send(address);
    EXPECT_EQ(m_waits->starts, 3);
    // A gateway in front of a stopped server.
    m_office.answerRaw(QStringLiteral("/orders"), 502, "Bad Gateway");
    send(address);
    EXPECT_EQ(online.state(), std::optional(false));
    EXPECT_EQ(pings(), 1) << "no probe was sent for any of it";
    EXPECT_EQ(other.requestsTo(QStringLiteral("/ping")).size(), 0u);
}

} // namespace
} // namespace zarvo
