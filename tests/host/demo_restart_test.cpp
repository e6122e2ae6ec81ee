#include "data/app_database.h"
#include "data/query.h"
#include "data/sales_tables.h"
#include "host/host_program.h"

#include "host_till.h"
#include "support/demo_restaurant.h"
#include "support/fake_back_office.h"

#include <QDir>
#include <gtest/gtest.h>

#include <set>

namespace zarvo {
namespace {

using test::waitUntil;

// The names the back office gave the till's sessions, as the till keeps them.
std::multiset<QString> sessionNames(const test::TempPlatform &platform)
{
    AppDatabase store(QDir(platform.documentsDir()).filePath(QStringLiteral("vantrel.sqlite")));
    std::multiset<QString> names;
    for (const LocalSession &session : store.select<LocalSession>(Query()))
        names.insert(session.serverName.value_or(QString()));
    return names;
}

// The demonstration server stops and starts again while the till keeps its store, as between two runs of
// scripts/demo.sh: started from the state it kept, it goes on with its names, so the till's next session is not
// named like the first.
TEST(DemoRestartInPrivateBus, TheTillsNextSessionAfterARestartHasANameOfItsOwn)
{
    if (!test::insidePrivateBus())
        GTEST_SKIP() << "runs inside the private session bus that DemoRestart.* starts";
    test::DemoHost host;
    const test::DemoRestaurant::Employee sara = test::DemoRestaurant::employees().at(0);
    ASSERT_TRUE(host.start());
    test::Till till(*host.window(), QStringLiteral("demo_restart"));
    till.openDemoSession(host.office.address(), sara.pin);
    ASSERT_TRUE(till.reachable(QStringLiteral("table.4")));
    // The session closed with its Z report, and the close uploaded.
    till.click(QStringLiteral("sell.close"));
    till.type(QStringLiteral("close.counted"), QStringLiteral("0"));
    till.click(QStringLiteral("close.submit"));
    ASSERT_TRUE(till.reachable(QStringLiteral("open.submit")));
    ASSERT_TRUE(waitUntil([&] { return host.office.held(QStringLiteral("/session/close")).size() == 1; }));
    ASSERT_EQ(sessionNames(*host.platform), std::multiset<QString>{QStringLiteral("POS/00001")});

    // The server stops; another one starts on its port from the state it kept.
    const Json kept = host.office.savedState();
    const quint16 port = host.office.port();
    host.office.server().close();
    test::FakeBackOffice restarted;
    restarted.credentials().login = test::DemoHost::kLogin;
    restarted.credentials().password = test::DemoHost::kPassword;
    test::DemoRestaurant::serveFrom(restarted);
    restarted.restoreState(kept);
    restarted.server().close();
    restarted.server().listen(QHostAddress::LocalHost, port);

    till.type(QStringLiteral("open.pin"), sara.pin);
    till.click(QStringLiteral("open.submit"));
    ASSERT_TRUE(till.reachable(QStringLiteral("table.4")));
    ASSERT_TRUE(waitUntil([&] { return restarted.held(QStringLiteral("/session/open")).size() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return sessionNames(*host.platform).count(QString()) == 0; }));
    EXPECT_EQ(sessionNames(*host.platform),
              (std::multiset<QString>{QStringLiteral("POS/00001"), QStringLiteral("POS/00002")}));
    EXPECT_EQ(host.close(), HostProgram::kClosed);
}

TEST(DemoRestart, TheTillsNextSessionAfterARestartHasANameOfItsOwn)
{
    test::runInPrivateBus(QStringLiteral("DemoRestartInPrivateBus"),
                          "TheTillsNextSessionAfterARestartHasANameOfItsOwn");
}

} // namespace
} // namespace zarvo
