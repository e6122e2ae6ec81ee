#include "waiter_fixture.h"

#include "support/fake_network_printer.h"

#include "printing/sends_in_flight.h"
#include "sell/pos_mode.h"
#include "waiter/owed_kitchen_sends.h"
#include "waiter/waiter_service.h"
#include "waiter/waiter_settings.h"

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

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
    // The printer's failure as the till words it, without a program's words before it.
    EXPECT_TRUE(QString::fromStdString(failed.value("kitchen_error", "")).startsWith(QStringLiteral("Grill: ")))
        << failed.dump();
    const std::optional<QString> stored = db().getValue(WaiterServer::orderKeyPrefix() + u"b"_qs);
    ASSERT_TRUE(stored);
    const std::optional<Json> record = parseJson(*stored);
    ASSERT_TRUE(record);
    EXPECT_EQ((*record)["answer"]["kitchen_error"], failed["kitchen_error"]) << stored->toStdString();
    ASSERT_EQ(orders.count(), 2);
    const WaiterOrderEvent notice = orders.back().front().value<WaiterOrderEvent>();
    EXPECT_EQ(notice.kitchenError, QString::fromStdString(failed.value("kitchen_error", "")));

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

// What a kitchen printer did not take of a phone order goes by itself at the first look that finds the printer
// answering, once, and only while phone orders go to the kitchen by themselves.
TEST_F(WaiterServiceTest, OwedDishesGoOnceTheirPrinterAnswersWhileTheSwitchIsOn)
{
    makeService(options());
    switchOn();
    m_settings.update(std::nullopt, std::nullopt, true);
    const std::int64_t printer = addPrinterAt(u"Grill"_qs, closedPort(), {.role = u"kitchen"_qs, .mode = u"text"_qs});
    const QString token = signIn();
    const Json failed =
        post("/api/order", orderBody("owed", kTableId, Json::parse(R"([{"product_id":11,"qty":2}])")), token).json();
    EXPECT_EQ(failed["kitchen"], "failed");
    const QString bill = sell().tableBills(m_session.uuid, kTableId).front().uuid;
    OwedKitchenSends &owed = m_service->owedKitchenSends();
    EXPECT_EQ(owed.followed(), std::set<QString>{bill});

    // The printer is still off.
    runTask(owed.pass());
    EXPECT_EQ(owed.followed(), std::set<QString>{bill});

    // It answers again (at the address the till has for it).
    FakeNetworkPrinter grill;
    LocalPrintersCompanion back;
    back.port = std::int64_t(grill.port());
    db().update(back, Query().eq(u"id"_qs, printer));
    m_settings.update(std::nullopt, std::nullopt, false);
    runTask(owed.pass());
    EXPECT_EQ(grill.connections(), 0) << "nothing is looked at or sent while the switch is off";

    m_settings.update(std::nullopt, std::nullopt, true);
    runTask(owed.pass());
    EXPECT_TRUE(owed.followed().empty());
    const auto tickets = [&grill] {
        return std::count_if(grill.jobs().begin(), grill.jobs().end(),
                             [](const QByteArray &job) { return job.contains("Sandwich"); });
    };
    ASSERT_TRUE(waitUntil([&] { return tickets() == 1; }));
    runTask(owed.pass());
    EXPECT_TRUE(runTask(print().sendToKitchen(bill, u"en"_qs)).nothingToPrint());
    EXPECT_EQ(tickets(), 1);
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

// A raw-port printer whose every step (connecting, handing over, the acknowledgement) is given `timeout`: a
// shorter stand-in for the 5 s of each step of a real one.
class QuickNetworkTransport : public PrinterTransport {
public:
    QuickNetworkTransport(QString host, quint16 port, std::chrono::milliseconds timeout)
        : m_printer(std::move(host), port, timeout)
    {
    }
    QCoro::Task<> send(QByteArray bytes) override
    {
        QCoro::Task<> sending = m_printer.send(std::move(bytes));
        co_await std::move(sending);
    }

private:
    NetworkPrinter m_printer;
};

// Kitchen printers that never answer, or take the connection and never read: the phone's order is answered
// before the kitchen send ends, within the wait the service is given, and the send goes on. The figures stand for
// the real ones: the service waits less than one printer step lasts, as 8 s against 5 s a step for two or more
// printers.
class KitchenLateTest : public WaiterServiceTest {
protected:
    static constexpr std::chrono::milliseconds kStep{700};
    static constexpr std::chrono::milliseconds kWait{300};

    KitchenLateTest()
    {
        WaiterService::Options o = options();
        o.kitchenWait = kWait;
        m_service = std::make_unique<WaiterService>(db(), sell(), m_kitchenPrint, m_settings, std::move(o));
        QObject::connect(m_service.get(), &WaiterService::orderReceived, m_service.get(),
                         [this](const WaiterOrderEvent &event) { m_events.push_back(event); });
        m_settings.update(true, 0, true);
        m_service->setLoadCompleted(true);
        m_port = quint16(m_service->status().port.value_or(0));
    }
    ~KitchenLateTest() override
    {
        // A send still under way would outlive the print service.
        EXPECT_TRUE(waitUntil([] { return printerSendsInFlight() == 0; }));
    }
    QString billOf(std::int64_t tableId) { return sell().tableBills(m_session.uuid, tableId).front().uuid; }
    bool kitchenBusy() const
    {
        return std::any_of(m_bills.begin(), m_bills.end(),
                           [this](const QString &bill) { return m_kitchenPrint.kitchenBusy(bill); });
    }
    // Posts the order and checks it was answered while its kitchen send goes on, saying so.
    Json postLate(const std::string &uuid, std::int64_t tableId, const Json &lines, const QString &token)
    {
        const WireAnswer answer = post("/api/order", orderBody(uuid, tableId, lines), token);
        EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
        m_bills.insert(billOf(tableId));
        EXPECT_TRUE(m_kitchenPrint.kitchenBusy(billOf(tableId))) << "answered only once the kitchen send ended";
        const Json reply = answer.json();
        EXPECT_EQ(reply.value("ok", false), true);
        EXPECT_EQ(reply.value("kitchen", ""), "failed");
        EXPECT_EQ(reply.value("kitchen_error", ""),
                  "A kitchen printer has not answered within 0.3 s. The order is on the bill; the till goes on "
                  "sending its ticket, and what does not print goes with the bill's next kitchen send.");
        return reply;
    }

    PrintService m_kitchenPrint{db(), templates(), kAssetDir,
                                [](const LocalPrinter &printer) -> std::unique_ptr<PrinterTransport> {
                                    return std::make_unique<QuickNetworkTransport>(printer.host.value_or(QString()),
                                                                                   quint16(printer.port), kStep);
                                },
                                [this] { return now(); }};
    std::set<QString> m_bills;
};

TEST_F(KitchenLateTest, TheServiceWaitsForTheKitchenWellWithinThePagesWait)
{
    QFile page(kAssetDir + u"/waiter/index.html"_qs);
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QRegularExpressionMatch found =
        QRegularExpression(u"REQUEST_TIMEOUT_MS = (\\d+)"_qs).match(QString::fromUtf8(page.readAll()));
    ASSERT_TRUE(found.hasMatch());
    const std::chrono::milliseconds pageWait(found.captured(1).toLongLong());
    // The Wi-Fi and the order's own steps have the rest of the phone's wait.
    EXPECT_LE(WaiterServer::kitchenAnswerWithin + 5s, pageWait);
    // A single printer that is off is answered with its own failure; only a longer kitchen step is cut short.
    EXPECT_LT(NetworkPrinter::defaultTimeout, WaiterServer::kitchenAnswerWithin);
}

TEST_F(KitchenLateTest, PrintersThatNeverAnswerGetTheOrderAnsweredAndTheTicketOnTheNextSend)
{
    for (const int printers : {1, 2, 3}) {
        SCOPED_TRACE(printers);
        db().remove<LocalPrinter>();
        m_events.clear();
        std::vector<std::unique_ptr<SilentHost>> silent;
        std::vector<std::int64_t> ids;
        for (int i = 0; i < printers; ++i) {
            silent.push_back(std::make_unique<SilentHost>());
            ids.push_back(addPrinterAt(u"Kitchen %1"_qs.arg(i + 1), silent.back()->port(),
                                       {.role = u"kitchen"_qs, .mode = u"text"_qs}));
        }
        // Each round on tables of its own.
        const std::int64_t table = 100 + printers;
        const std::int64_t other = 200 + printers;
        db().insert(RestaurantTablesCompanion::insert(1, table, table, 4));
        db().insert(RestaurantTablesCompanion::insert(2, other, other, 4));
        const QString token = signIn();
        const std::string first = "late-" + std::to_string(printers);
        postLate(first, table, Json::parse(R"([{"product_id":11,"qty":2,"note":"no onions"}])"), token);
        // A hanging kitchen holds up no other order: another table's, nor one for the same bill, queued behind it.
        postLate(first + "-other", other, Json::parse(R"([{"product_id":12,"qty":1}])"), token);
        postLate(first + "-more", table, Json::parse(R"([{"product_id":10,"qty":1}])"), token);

        ASSERT_TRUE(waitUntil([this] { return !kitchenBusy(); }));
        // Once the sends have ended, the till hears each order with the printers' own failures, and a repeat of the
        // first order is answered with them too.
        ASSERT_EQ(m_events.size(), 3u);
        for (const WaiterOrderEvent &event : m_events) {
            ASSERT_TRUE(event.kitchenError);
            EXPECT_TRUE(event.kitchenError->startsWith(u"Kitchen 1: "_qs)) << event.kitchenError->toStdString();
            for (int i = 0; i < printers; ++i)
                EXPECT_TRUE(event.kitchenError->contains(
                    u"Kitchen %1: The printer at 127.0.0.1:%2 did not accept a connection within 0.7 s."_qs.arg(i + 1)
                        .arg(silent[size_t(i)]->port())))
                    << event.kitchenError->toStdString();
        }
        const Json repeat =
            post("/api/order", orderBody(first, table, Json::parse(R"([{"product_id":11,"qty":2}])")), token).json();
        EXPECT_EQ(repeat.value("kitchen", ""), "failed");
        EXPECT_EQ(QString::fromStdString(repeat.value("kitchen_error", "")), *m_events.front().kitchenError);
        EXPECT_EQ(sell().linesOf(billOf(table)).size(), 2u) << "the repeat added nothing";

        // The printers answer again: the bill's next send prints what they did not take, on each of them.
        std::vector<std::unique_ptr<FakeNetworkPrinter>> repaired;
        for (int i = 0; i < printers; ++i) {
            repaired.push_back(std::make_unique<FakeNetworkPrinter>());
            LocalPrintersCompanion change;
            change.port = std::int64_t(repaired.back()->port());
            db().update(change, Query().eq(u"id"_qs, ids[size_t(i)]));
        }
        const PrintReport report = runTask(m_kitchenPrint.sendToKitchen(billOf(table), u"en"_qs));
        EXPECT_TRUE(report.failed.isEmpty()) << report.failed.join(u"; "_qs).toStdString();
        for (const auto &printer : repaired) {
            ASSERT_TRUE(printer->waitForJobs(1));
            const QString ticket = QString::fromLatin1(printer->jobs().front());
            for (const QString &word : {u"Sandwich"_qs, u"no onions"_qs, u"Coffee"_qs})
                EXPECT_TRUE(ticket.contains(word)) << word.toStdString() << "\n" << ticket.toStdString();
        }
        EXPECT_TRUE(runTask(m_kitchenPrint.sendToKitchen(billOf(table), u"en"_qs)).nothingToPrint());
    }
}

// A printer that takes the connection and never reads holds the send for its steps; the order is answered before,
// and the send's outcome, once it ends, is what the order's repeat and the till hear.
TEST_F(KitchenLateTest, APrinterThatNeverReadsGetsTheOrderAnsweredFirst)
{
    FakeNetworkPrinter stalled(FakeNetworkPrinter::Mode::Stall);
    addPrinterAt(u"Pass"_qs, stalled.port(), {.role = u"kitchen"_qs});
    const QString token = signIn();
    postLate("stall", kTableId, Json::parse(R"([{"product_id":11,"qty":1,"note":"well done"}])"), token);
    ASSERT_TRUE(waitUntil([this] { return !kitchenBusy(); }));
    EXPECT_EQ(stalled.connections(), 1);
    ASSERT_EQ(m_events.size(), 1u);
    const Json repeat =
        post("/api/order", orderBody("stall", kTableId, Json::parse(R"([{"product_id":11,"qty":1}])")), token).json();
    const std::optional<QString> &error = m_events.front().kitchenError;
    EXPECT_EQ(repeat.value("kitchen", ""), error ? "failed" : "sent");
    EXPECT_EQ(repeat.value("kitchen_error", ""), error.value_or(QString()).toStdString());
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
