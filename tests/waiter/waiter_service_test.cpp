#include "waiter_fixture.h"

#include "support/fake_network_printer.h"

#include "sell/pos_mode.h"
#include "waiter/waiter_service.h"
#include "waiter/waiter_settings.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

namespace zarvo::test {
namespace {

using namespace std::chrono_literals;

class WaiterServiceTest : public WaiterFixture {
protected:
    WaiterService::Options options()
    {
        WaiterService::Options o;
        o.assetDir = kAssetDir;
        o.address = QHostAddress::LocalHost;
        o.clock = [this] { return m_monotonic; };
        return o;
    }
    void makeService(WaiterService::Options o)
    {
        m_service = std::make_unique<WaiterService>(db(), sell(), print(), m_settings, std::move(o));
        m_port = m_service->status().port.value_or(0);
    }
    void switchOn(int port = 0)
    {
        m_settings.update(true, port);
        m_service->setLoadCompleted(true);
        ASSERT_TRUE(m_service->status().port) << m_service->status().error.value_or(QString()).toStdString();
        m_port = quint16(*m_service->status().port);
    }
    static quint16 freePort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

    WaiterSettingsNotifier m_settings{db()};
    std::unique_ptr<WaiterService> m_service;
};

TEST_F(WaiterServiceTest, SettingsReadTheirDefaultsAndStoreAllThreeKeys)
{
    WaiterSettingsNotifier unread(db(), false);
    EXPECT_EQ(unread.state(), (WaiterSettings{false, false, 8780, false}));
    unread.load();
    EXPECT_EQ(unread.state(), (WaiterSettings{true, false, 8780, false}));

    const struct {
        const char *enabled;
        const char *port;
        const char *kitchen;
        WaiterSettings expected;
    } cases[] = {
        {"1", "9000", "1", {true, true, 9000, true}},
        {"yes", "nine", "true", {true, false, 8780, false}},
        {"0", " 9000", "0", {true, false, 8780, false}},
        {"1", "99999", "", {true, true, 99999, false}},
    };
    for (const auto &c : cases) {
        db().setValue(WaiterSettingsNotifier::enabledKey(), QString::fromUtf8(c.enabled));
        db().setValue(WaiterSettingsNotifier::portKey(), QString::fromUtf8(c.port));
        db().setValue(WaiterSettingsNotifier::autoKitchenKey(), QString::fromUtf8(c.kitchen));
        EXPECT_EQ(WaiterSettingsNotifier(db()).state(), c.expected) << c.port;
    }

    WaiterSettingsNotifier settings(db());
    QSignalSpy changes(&settings, &LiveBase::changed);
    settings.update(std::nullopt, 8781);
    EXPECT_EQ(settings.state(), (WaiterSettings{true, true, 8781, false}));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(db().getValue(QStringLiteral("waiter.enabled")), QStringLiteral("1"));
    EXPECT_EQ(db().getValue(QStringLiteral("waiter.port")), QStringLiteral("8781"));
    EXPECT_EQ(db().getValue(QStringLiteral("waiter.auto_kitchen")), QStringLiteral("0"));

    // A change that overtakes the first read keeps its own values and the stored ones of the rest.
    WaiterSettingsNotifier early(db(), false);
    early.update(std::nullopt, std::nullopt, true);
    early.load();
    EXPECT_EQ(early.state(), (WaiterSettings{true, true, 8781, true}));
}

TEST_F(WaiterServiceTest, RunsOnlyWhileLoadedSwitchedOnAndInRestaurantMode)
{
    makeService(options());
    QSignalSpy statuses(m_service.get(), &WaiterService::statusChanged);
    EXPECT_EQ(m_service->status(), WaiterStatus{});
    m_settings.update(true, 0);
    EXPECT_EQ(m_service->status(), WaiterStatus{}) << "no completed load yet";
    m_service->setLoadCompleted(true);
    ASSERT_TRUE(m_service->status().port);
    m_port = quint16(*m_service->status().port);
    EXPECT_EQ(m_service->watchStatus()->value(), m_service->status());
    EXPECT_EQ(call("GET", "/api/waiters").status, 200);

    // The till's mode follows the store: floors make it a restaurant unless the back office says retail.
    m_service->followRetailMode(PosMode::watchRetail(db()));
    EXPECT_TRUE(m_service->status().port);
    db().setValue(PosMode::key(), QStringLiteral("retail"));
    EXPECT_EQ(m_service->status(), WaiterStatus{});
    EXPECT_EQ(m_service->server(), nullptr);
    db().setValue(PosMode::key(), QStringLiteral("restaurant"));
    ASSERT_TRUE(m_service->status().port);
    m_settings.update(false);
    EXPECT_EQ(m_service->status(), WaiterStatus{});
    EXPECT_EQ(statuses.count(), 4);
}

TEST_F(WaiterServiceTest, AutoKitchenAloneKeepsTheServerAndItsSignIns)
{
    makeService(options());
    switchOn();
    const std::shared_ptr<WaiterServer> server = m_service->server();
    const QString token = signIn();
    m_settings.update(std::nullopt, std::nullopt, true);
    EXPECT_EQ(m_service->server(), server);
    EXPECT_EQ(get("/api/floors", token).status, 200);

    // The switch is read from the store at every order: with no kitchen printer at all the order counts as sent.
    QSignalSpy orders(m_service.get(), &WaiterService::orderReceived);
    const Json sent =
        post("/api/order", orderBody("a", kTableId, Json::parse(R"([{"product_id":10,"qty":1}])")), token).json();
    EXPECT_EQ(sent["kitchen"], "sent");
    EXPECT_TRUE(sell().hasSentItems(sell().tableBills(m_session.uuid, kTableId).front().uuid));
    ASSERT_EQ(orders.count(), 1);
    EXPECT_EQ(orders.front().front().value<WaiterOrderEvent>().tableNumber, 12);

    // A kitchen printer that cannot be reached: the order stands, the waiter hears why.
    addPrinterAt(QStringLiteral("Grill"), closedPort(),
                 {.role = QStringLiteral("kitchen"), .mode = QStringLiteral("text")});
    const Json failed =
        post("/api/order", orderBody("b", kTableId, Json::parse(R"([{"product_id":11,"qty":1}])")), token).json();
    EXPECT_EQ(failed["kitchen"], "failed");
    EXPECT_TRUE(
        QString::fromStdString(failed.value("kitchen_error", "")).startsWith(QStringLiteral("Exception: Grill: ")))
        << failed.dump();

    // Another program takes the store's lock as soon as the order is stored: the kitchen's record is refused, so
    // nothing prints; the order stands and the waiter hears why.
    db().remove<LocalPrinter>();
    FakeNetworkPrinter &pass = addPrinter(QStringLiteral("Pass"), {.role = QStringLiteral("kitchen")});
    db().setBusyTimeout(0);
    SQLite::Database other(db().path().toStdString(), SQLite::OPEN_READWRITE);
    bool locked = false;
    QObject guard;
    QObject::connect(&db(), &AppDatabase::tablesChanged, &guard, [&] {
        if (!std::exchange(locked, true))
            other.exec("BEGIN IMMEDIATE;");
    });
    const Json refused =
        post("/api/order", orderBody("c", kTableId, Json::parse(R"([{"product_id":12,"qty":1}])")), token).json();
    ASSERT_TRUE(locked);
    other.exec("ROLLBACK;");
    EXPECT_EQ(refused["ok"], true);
    EXPECT_EQ(refused["kitchen"], "failed");
    EXPECT_EQ(refused.value("kitchen_error", ""),
              "Nothing was sent to the kitchen: Another program is using the till's "
              "data. Wait a moment and try again.");
    EXPECT_EQ(pass.connections(), 0);
}

TEST_F(WaiterServiceTest, RestartsForgetSignInsAndTakeTheSamePortAgain)
{
    makeService(options());
    const quint16 port = freePort();
    switchOn(port);
    const QString token = signIn();

    // Off and on again on the same port: the old server lets go before the new one binds.
    m_service->setLoadCompleted(false);
    m_service->setLoadCompleted(true);
    ASSERT_EQ(m_service->status().port, int(port));
    EXPECT_EQ(get("/api/floors", token).code(), "not_signed_in");

    const QString second = signIn();
    const quint16 other = freePort();
    m_settings.update(std::nullopt, other);
    ASSERT_EQ(m_service->status().port, int(other));
    m_port = other;
    EXPECT_EQ(get("/api/floors", second).code(), "not_signed_in");
}

TEST_F(WaiterServiceTest, APortInUseLeavesTheServiceOffWithTheSystemsMessage)
{
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, 0));
    makeService(options());
    m_settings.update(true, squatter.serverPort());
    m_service->setLoadCompleted(true);
    EXPECT_EQ(m_service->status().port, std::nullopt);
    EXPECT_EQ(m_service->status().error, QStringLiteral("The bound address is already in use"));

    m_settings.update(std::nullopt, 70000);
    EXPECT_EQ(m_service->status().error, QStringLiteral("Port out of range: 70000"));
}

TEST_F(WaiterServiceTest, LocalAddressesLeaveOutLoopbackLinkLocalAndIPv6)
{
    const QList<QHostAddress> addresses{
        QHostAddress(QStringLiteral("127.0.0.1")), QHostAddress(QStringLiteral("192.168.1.20")),
        QHostAddress(QStringLiteral("169.254.3.4")), QHostAddress(QStringLiteral("fe80::1")),
        QHostAddress(QStringLiteral("10.0.0.7"))};
    EXPECT_EQ(localIPv4Addresses(addresses), (QStringList{QStringLiteral("192.168.1.20"), QStringLiteral("10.0.0.7")}));
    for (const QString &address : localIPv4Addresses())
        EXPECT_FALSE(QHostAddress(address).isLoopback());
}

} // namespace
} // namespace zarvo::test
