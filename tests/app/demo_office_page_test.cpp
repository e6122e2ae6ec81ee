#include "data/app_database.h"
#include "net/http_client.h"
#include "printing/printer_repository.h"
#include "support/demo_office.h"
#include "support/demo_printers.h"
#include "support/fake_back_office.h"
#include "support/run_task.h"

#include <QDir>
#include <QImage>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zarvo {
namespace {

// The demonstration printers go into the demo till's printer list from the start: added once, and on a later start
// pointed at that run's ports and switched on again, with what a manager changed otherwise kept.
TEST(DemoPrinters, AreSetUpInTheTillsStoreAndFollowTheirPortsOnLaterStarts)
{
    QTemporaryDir folder;
    const QString store = folder.filePath(QStringLiteral("vantrel.sqlite"));
    {
        test::DemoPrinters printers(folder.filePath(QStringLiteral("tickets")));
        printers.setUpIn(store);
    }
    {
        AppDatabase database(store);
        PrinterRepository list(database);
        std::vector<LocalPrinter> printers = list.all();
        ASSERT_EQ(printers.size(), 2u);
        LocalPrinter kitchen = printers.at(0).role == u"kitchen" ? printers.at(0) : printers.at(1);
        EXPECT_EQ(kitchen.name, test::DemoPrinters::kitchenName);
        EXPECT_EQ(kitchen.categoryIds, test::DemoPrinters::kitchenCategories);
        EXPECT_EQ(kitchen.host, std::optional<QString>(QStringLiteral("127.0.0.1")));
        // The manager switches the kitchen printer off and gives it every category.
        LocalPrintersCompanion change;
        change.id = kitchen.id;
        change.active = false;
        change.categoryIds = QStringLiteral("[]");
        list.save(change);
    }
    test::DemoPrinters again(folder.filePath(QStringLiteral("tickets")));
    again.setUpIn(store);
    AppDatabase database(store);
    const std::vector<LocalPrinter> printers = PrinterRepository(database).all();
    ASSERT_EQ(printers.size(), 2u);
    for (const LocalPrinter &printer : printers) {
        const bool kitchen = printer.role == u"kitchen";
        EXPECT_EQ(printer.port, kitchen ? again.kitchenPort() : again.receiptPort()) << printer.name.toStdString();
        EXPECT_TRUE(printer.active) << printer.name.toStdString();
        EXPECT_EQ(printer.categoryIds, QStringLiteral("[]")) << printer.name.toStdString();
        EXPECT_EQ(printer.cashDrawer, !kitchen) << printer.name.toStdString();
    }
}

// The office page acts on the till, so it answers only its own address: a form posted by another site's page, or a
// request for another host name that points at loopback, changes nothing; a ticket is served by its plain name only.
TEST(DemoOfficePage, RefusesOtherOriginsAndHostsAndServesTicketsByPlainName)
{
    test::FakeBackOffice office;
    QTemporaryDir folder;
    test::DemoPrinters printers(folder.filePath(QStringLiteral("tickets")));
    test::DemoOffice page(office, &printers);
    page.listen(0);
    QImage(8, 8, QImage::Format_RGB32).save(QDir(printers.folder()).filePath(u"20260101-120000-0001-kitchen.png"_qs));
    // A picture beside the folder, which no ticket's name reaches.
    QImage(8, 8, QImage::Format_RGB32).save(folder.filePath(QStringLiteral("secret.png")));
    const QString self = page.address().chopped(1);
    // Sent as written: the client names the host itself.
    const auto send = [&](const QByteArray &head) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, QUrl(self).port());
        QByteArray answer;
        QObject::connect(&socket, &QTcpSocket::readyRead, [&] { answer += socket.readAll(); });
        QObject::connect(&socket, &QTcpSocket::connected, [&] { socket.write(head + "Content-Length: 3\r\n\r\ngo="); });
        test::waitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; });
        answer += socket.readAll();
        return answer.mid(9, 3).toInt();
    };
    const QByteArray host = "Host: " + self.mid(7).toUtf8() + "\r\n";

    struct Case {
        const char *what;
        QByteArray head;
        int status;
    };
    const std::vector<Case> cases = {
        {"a form from another site", "POST /pause HTTP/1.1\r\n" + host + "Origin: http://shop.example\r\n", 403},
        {"a host name that points at loopback", "POST /pause HTTP/1.1\r\nHost: rebound.example\r\n", 403},
        {"the page's own form", "POST /web-order HTTP/1.1\r\n" + host + "Origin: " + self.toUtf8() + "\r\n", 303},
        {"a ticket", "GET /tickets/20260101-120000-0001-kitchen.png HTTP/1.1\r\n" + host, 200},
        {"a path out of the folder", "GET /tickets/..%2Fsecret.png HTTP/1.1\r\n" + host, 404},
        {"a missing ticket", "GET /tickets/20260101-120000-0002-kitchen.png HTTP/1.1\r\n" + host, 404},
    };
    for (const Case &c : cases)
        EXPECT_EQ(send(c.head), c.status) << c.what;
    EXPECT_FALSE(page.tillPaused());
    EXPECT_EQ(office.channelState()["control"]["version"], 0) << "no pause was sent";
}

// What the page sends waits for a till that is not connected, and the page says so rather than "sent to the till";
// the till's next poll takes it. Once a poll of the till is held, a command is sent at once.
TEST(DemoOfficePage, SaysWhatWaitsForATillThatIsNotConnected)
{
    test::FakeBackOffice office;
    test::DemoOffice page(office, nullptr);
    const auto contains = [](const QString &line, const char *text) { return line.contains(QLatin1String(text)); };

    page.placeWebOrder();
    page.reloadMasterData();
    ASSERT_EQ(page.log().size(), 2u);
    EXPECT_TRUE(contains(page.log().at(0), "Reload master data: the till is not connected; the command waits"))
        << page.log().at(0).toStdString();
    EXPECT_TRUE(contains(page.log().at(1), "the till is not connected; the order waits"))
        << page.log().at(1).toStdString();
    for (const QString &line : page.log())
        EXPECT_FALSE(contains(line, "sent to the till")) << line.toStdString();
    EXPECT_FALSE(page.tillConnected());

    // The till's polls, as its control channel sends them; each answer is kept as it comes.
    std::vector<QCoro::Task<>> polls;
    std::vector<Json> answers;
    const auto poll = [&] {
        polls.push_back([](QString address, std::vector<Json> *answers) -> QCoro::Task<> {
            HttpClientRequest request{.method = "POST", .url = QUrl(address + u"/vantrel/v1/channel"_qs)};
            request.headers = {{"Authorization", "Bearer device-token-1"}, {"Content-Type", "application/json"}};
            request.body = R"({"hold": 30, "accept_orders": false})";
            const HttpClientAnswer answer = co_await sendHttpRequest(request);
            answers->push_back(parseJson(QString::fromUtf8(answer.body)).value_or(Json()));
        }(office.address(), &answers));
    };
    // What waited goes with the first polls, each answered at once.
    const auto commandsIn = [](const Json &answer) {
        std::vector<std::string> kinds;
        if (answer.contains("control") && answer["control"].contains("commands"))
            for (const Json &command : answer["control"]["commands"])
                kinds.push_back(command.value("kind", ""));
        return kinds;
    };
    bool reloadTaken = false;
    bool orderTaken = false;
    for (std::size_t i = 0; i < 2; ++i) {
        poll();
        ASSERT_TRUE(test::waitUntil([&] { return answers.size() == i + 1; }));
        reloadTaken = reloadTaken || commandsIn(answers.back()) == std::vector<std::string>{"reload_master"};
        orderTaken = orderTaken || (answers.back().contains("orders") && answers.back()["orders"].size() == 1);
    }
    EXPECT_TRUE(reloadTaken);
    EXPECT_TRUE(orderTaken);

    // With nothing waiting, the next poll is held: the till is connected, and a command goes with that poll.
    poll();
    ASSERT_TRUE(test::waitUntil([&] { return office.heldPolls() == 1; }));
    EXPECT_TRUE(page.tillConnected());
    page.reprintLastReceipt();
    EXPECT_EQ(page.log().at(0), QStringLiteral("Reprint the last receipt: sent to the till."));
    ASSERT_TRUE(test::waitUntil([&] { return answers.size() == 3; }));
    EXPECT_EQ(commandsIn(answers.back()), std::vector<std::string>{"reprint_last"});
}

} // namespace
} // namespace zarvo
