#include "waiter_fixture.h"

#include "data/master_tables.h"
#include "waiter/waiter_service.h"
#include "waiter/waiter_settings.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QProcess>
#include <QTcpServer>
#include <gtest/gtest.h>

#include <memory>

namespace zarvo::test {
namespace {

// Stands between the browser and the till on loopback, passing every connection through, but the answer to the
// first order it carries never reaches the browser: the till has the order, the phone's Wi-Fi dropped just after.
// With `everyOrderOfThatSignIn`, the answers to all orders sent with the first order's token are lost.
// Keeps the body of every order that passed, and the token it came with.
class LosingProxy : public QObject {
public:
    explicit LosingProxy(quint16 till, bool everyOrderOfThatSignIn = false)
        : m_till(till), m_everyOrderOfThatSignIn(everyOrderOfThatSignIn)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *client = m_server.nextPendingConnection())
                pass(client);
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    // The orders the browser sent, in the order they came, and their "authorization" headers.
    std::vector<Json> orders;
    std::vector<QByteArray> authorizations;

private:
    void pass(QTcpSocket *client)
    {
        client->setParent(this);
        auto *till = new QTcpSocket(client);
        auto request = std::make_shared<QByteArray>();
        auto losing = std::make_shared<bool>(false);
        connect(client, &QTcpSocket::readyRead, till, [this, client, till, request, losing] {
            const QByteArray bytes = client->readAll();
            if (request->isEmpty() && bytes.startsWith("POST /api/order ")) {
                const QByteArray authorization = authorizationOf(bytes);
                if (!m_lost) {
                    m_lost = true;
                    m_losingAuthorization = authorization;
                    *losing = true;
                } else if (m_everyOrderOfThatSignIn && authorization == m_losingAuthorization) {
                    *losing = true;
                }
            }
            request->append(bytes);
            till->write(bytes);
        });
        connect(till, &QTcpSocket::readyRead, client, [client, till, losing] {
            const QByteArray answer = till->readAll();
            if (!*losing)
                client->write(answer);
        });
        connect(till, &QTcpSocket::disconnected, client, [this, client, request, losing] {
            if (request->startsWith("POST /api/order ")) {
                if (const std::optional<Json> body =
                        parseJson(QByteArrayView(request->mid(request->indexOf("\r\n\r\n") + 4)))) {
                    orders.push_back(*body);
                    authorizations.push_back(authorizationOf(*request));
                }
            }
            if (*losing)
                client->abort();
            else
                client->disconnectFromHost();
        });
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        till->connectToHost(QHostAddress::LocalHost, m_till);
        // What the browser sent before the till's side was open is written once it is.
        if (client->bytesAvailable() > 0)
            QMetaObject::invokeMethod(client, &QTcpSocket::readyRead, Qt::QueuedConnection);
    }

    static QByteArray authorizationOf(const QByteArray &request)
    {
        for (const QByteArray &line : request.left(request.indexOf("\r\n\r\n")).split('\n')) {
            if (line.toLower().startsWith("authorization:"))
                return line.mid(14).trimmed();
        }
        return {};
    }

    QTcpServer m_server;
    quint16 m_till;
    bool m_everyOrderOfThatSignIn;
    bool m_lost = false;
    QByteArray m_losingAuthorization;
};

// The phone page in a real browser: Debian's Chromium, headless, driven through its WebDriver by Debian's own
// Python, against the service as the till runs it. Screenshots of every step are kept under
// <build>/test-artefacts/waiter/.
class PhonePageTest : public WaiterFixture {
protected:
    static constexpr const char *kPython = "/usr/bin/python3";
    static constexpr const char *kChromium = "/usr/bin/chromium";
    static constexpr const char *kDriver = "/usr/bin/chromedriver";

    static bool browserMissing()
    {
        for (const char *tool : {kPython, kChromium, kDriver}) {
            if (!QFileInfo(QString::fromLatin1(tool)).isExecutable())
                return true;
        }
        return false;
    }

    // Runs the phone script on the page at `port`, in `scenario`, with its screenshots in `folder`; gives what it
    // printed last, as JSON.
    std::optional<Json> runBrowser(quint16 port, const QString &folder, const QString &scenario = {})
    {
        QDir(folder).removeRecursively();
        QProcess browser;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("PYTHONPATH"));
        environment.remove(QStringLiteral("PYTHONHOME"));
        browser.setProcessEnvironment(environment);
        QStringList arguments{QStringLiteral(ZARVO_TEST_SOURCE_DIR "/waiter/phone_page.py"),
                              QStringLiteral("http://127.0.0.1:%1/").arg(port), folder};
        if (!scenario.isEmpty())
            arguments << scenario;
        browser.start(QString::fromLatin1(kPython), arguments);
        // The service answers on this thread, so the event loop runs while the browser works.
        EXPECT_TRUE(waitUntil([&] { return browser.state() == QProcess::NotRunning; }, std::chrono::seconds(180)));
        const QByteArray output = browser.readAllStandardOutput();
        EXPECT_EQ(browser.exitCode(), 0) << browser.readAllStandardError().toStdString();
        const std::optional<Json> seen = parseJson(QByteArrayView(output.trimmed().split('\n').last()));
        EXPECT_TRUE(seen) << output.toStdString();
        return seen;
    }

    // Starts the service as the till runs it, on loopback, with the phones' orders left for the cashier to send to
    // the kitchen; gives its port, or 0 (with a failure) when it could not take one.
    quint16 startService()
    {
        m_settings = std::make_unique<WaiterSettingsNotifier>(db());
        m_settings->update(true, 0, false);
        WaiterService::Options options;
        options.assetDir = kAssetDir;
        options.address = QHostAddress::LocalHost;
        m_service = std::make_unique<WaiterService>(db(), sell(), print(), *m_settings, options);
        m_service->setLoadCompleted(true);
        if (!m_service->status().port) {
            ADD_FAILURE() << m_service->status().error.value_or(QString()).toStdString();
            return 0;
        }
        return quint16(*m_service->status().port);
    }

    static QString artefacts(const char *name)
    {
        return QDir(QStringLiteral(ZARVO_TEST_ARTEFACT_DIR)).absoluteFilePath(QString::fromLatin1(name));
    }

private:
    std::unique_ptr<WaiterSettingsNotifier> m_settings;
    std::unique_ptr<WaiterService> m_service;
};

TEST_F(PhonePageTest, AWaiterSignsInOrdersTwoProductsWithANoteAndTheTillHasThemOnTheTableBill)
{
    if (browserMissing())
        GTEST_SKIP() << "Chromium, its driver or Python is missing: scripts/install-deps.sh installs them";
    // Pictures for two products, so the catalogue shows real images.
    QImage picture(120, 90, QImage::Format_RGB32);
    picture.fill(QColor(0xC0, 0x84, 0x57));
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
    }
    db().insert(ImagesCompanion::insert(QStringLiteral("product.product"), kCoffeeId, png));
    ProductsCompanion withImage;
    withImage.hasImage = true;
    db().update(withImage, Query().eq(QStringLiteral("id"), kCoffeeId));

    // A floor as a restaurant has it: more tables, one of them already taken by a bill from the till.
    for (std::int64_t number = 13; number <= 20; ++number)
        db().insert(RestaurantTablesCompanion::insert(1, number, 30 + number, number % 3 == 0 ? 6 : 4));
    const LocalOrder taken = sell().draftFor(cashier(), m_session.uuid, {.guests = 3, .tableId = std::int64_t(44)});
    sell().addProduct(taken.uuid, product(kPlatterId), std::nullopt, 2);
    const std::int64_t single = 51;
    db().insert(RestaurantTablesCompanion::insert(1, 21, single, 2));
    const LocalOrder alone = sell().draftFor(cashier(), m_session.uuid, {.guests = 1, .tableId = single});
    sell().addProduct(alone.uuid, product(kCoffeeId));

    WaiterSettingsNotifier settings(db());
    settings.update(true, 0, true);
    WaiterService::Options options;
    options.assetDir = kAssetDir;
    options.address = QHostAddress::LocalHost;
    WaiterService service(db(), sell(), print(), settings, options);
    std::vector<WaiterOrderEvent> announced;
    QObject::connect(&service, &WaiterService::orderReceived,
                     [&](const WaiterOrderEvent &event) { announced.push_back(event); });
    service.setLoadCompleted(true);
    ASSERT_TRUE(service.status().port) << service.status().error.value_or(QString()).toStdString();

    const QString folder = artefacts("waiter");
    const std::optional<Json> seen = runBrowser(quint16(*service.status().port), folder);
    ASSERT_TRUE(seen);
    const std::vector<LocalOrder> bills = sell().tableBills(m_session.uuid, kTableId);
    ASSERT_EQ(bills.size(), 1u);
    EXPECT_EQ((*seen)["order"], bills.front().name.toStdString());
    EXPECT_EQ((*seen)["total"], "SR 13.85");
    EXPECT_EQ((*seen)["sheet_total"], "SR 13.85") << "the sheet adds the sandwich's VAT as the till does";
    // Guests counted in each language's plural forms.
    const auto shows = [&seen](const char *list, const QString &text) {
        for (const Json &table : (*seen)[list])
            if (QString::fromStdString(table.get<std::string>()).contains(text))
                return true;
        return false;
    };
    EXPECT_TRUE(shows("tables", QStringLiteral("1 guest")));
    EXPECT_FALSE(shows("tables", QStringLiteral("1 guests")));
    EXPECT_TRUE(shows("tables", QStringLiteral("3 guests")));
    EXPECT_TRUE(shows("tables_ar", QStringLiteral("ضيف واحد")));
    EXPECT_TRUE(shows("tables_ar", QStringLiteral("3 ضيوف")));
    EXPECT_EQ((*seen)["kitchen"], "Sent to the kitchen");
    EXPECT_EQ((*seen)["dir"], "rtl");
    EXPECT_LE((*seen)["width"].get<int>(), 360) << "nothing wider than the phone";
    EXPECT_EQ(bills.front().employeeName, "Sara");

    const std::vector<LocalOrderLine> lines = sell().linesOf(bills.front().uuid);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].productId, kCoffeeId);
    EXPECT_EQ(lines[0].note, QStringLiteral("No sugar, extra hot"));
    EXPECT_EQ(lines[1].productId, kSandwichId);
    EXPECT_EQ(lines[1].note, std::nullopt);
    EXPECT_TRUE(QString::fromStdString((*seen)["bill_ar"].get<std::string>()).contains(QStringLiteral("No sugar")));
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0].tableNumber, 12);
    for (const char *step : {"01-waiters", "02-pin", "03-tables", "04-catalogue", "05-two-products", "06-note",
                             "07-confirmation", "08-confirmation-ar", "09-tables-ar", "10-bill-ar", "11-order-ar"})
        EXPECT_TRUE(QFileInfo::exists(folder + QLatin1Char('/') + QLatin1String(step) + QStringLiteral(".png")))
            << step;
}

// The answer to an order is lost on its way to the phone, after the till stored it. The waiter adds a dish and
// sends: the page first sends the lost order again, as it was and under its uuid, then the added dish alone as an
// order of its own. The bill holds each dish once.
TEST_F(PhonePageTest, AnOrderWhoseAnswerWasLostIsSentAgainAsItWasBeforeTheNext)
{
    if (browserMissing())
        GTEST_SKIP() << "Chromium, its driver or Python is missing: scripts/install-deps.sh installs them";
    const quint16 port = startService();
    ASSERT_NE(port, 0);
    LosingProxy proxy(port);

    const std::optional<Json> seen =
        runBrowser(proxy.port(), artefacts("waiter-lost-answer"), QStringLiteral("lost-answer"));
    ASSERT_TRUE(seen);
    EXPECT_TRUE(QString::fromStdString((*seen)["unsent"].get<std::string>()).contains(QStringLiteral("Coffee")))
        << "the page shows the order that waits for the till's answer";
    EXPECT_TRUE(
        QString::fromStdString((*seen)["message"].get<std::string>()).startsWith(QStringLiteral("The till cannot")));

    const std::vector<LocalOrder> bills = sell().tableBills(m_session.uuid, kTableId);
    ASSERT_EQ(bills.size(), 1u);
    EXPECT_EQ((*seen)["order"], bills.front().name.toStdString());
    std::map<std::int64_t, double> onBill;
    for (const LocalOrderLine &line : sell().linesOf(bills.front().uuid))
        onBill[line.productId] += line.qty;
    EXPECT_EQ(onBill, (std::map<std::int64_t, double>{{kCoffeeId, 2.0}, {kSandwichId, 1.0}}));

    // The first order went twice, unchanged; the dish added after it went alone, under a uuid of its own.
    ASSERT_GE(proxy.orders.size(), 3u);
    const Json first = proxy.orders.front();
    const Json last = proxy.orders.back();
    for (std::size_t i = 0; i + 1 < proxy.orders.size(); ++i)
        EXPECT_EQ(proxy.orders[i], first) << i;
    EXPECT_NE(last["uuid"], first["uuid"]);
    EXPECT_EQ(last["lines"], Json::parse(R"([{"product_id":11,"qty":1,"note":null}])"));
}

// A waiting order belongs to its waiter: Sara's order, whose answers never reach her phone, is held when Omar signs
// in on it. Omar's looking around never sends it; he sends it himself and the till answers it as the order it already
// has. An order left waiting for hours is held too, and so is one the till refused because its sign-in had ended.
TEST_F(PhonePageTest, AWaitingOrderIsHeldForSendOrDiscardOnceAnotherWaiterSignsInOrHoursPass)
{
    if (browserMissing())
        GTEST_SKIP() << "Chromium, its driver or Python is missing: scripts/install-deps.sh installs them";
    const quint16 port = startService();
    ASSERT_NE(port, 0);
    LosingProxy proxy(port, true);

    const std::optional<Json> seen = runBrowser(proxy.port(), artefacts("waiter-held"), QStringLiteral("held"));
    ASSERT_TRUE(seen);
    const QString heldText = QString::fromStdString((*seen)["held"].get<std::string>());
    EXPECT_TRUE(heldText.contains(QStringLiteral("Ordered by Sara"))) << heldText.toStdString();
    EXPECT_TRUE(heldText.contains(QStringLiteral("Coffee"))) << heldText.toStdString();
    EXPECT_EQ((*seen)["send"], "Send");
    EXPECT_EQ((*seen)["discard"], "Discard");
    EXPECT_EQ((*seen)["unsent_shown"], 0);
    EXPECT_EQ((*seen)["still_held"], 1);
    EXPECT_TRUE(QString::fromStdString((*seen)["held_ar"].get<std::string>()).contains(QStringLiteral("لم يُرسل")));
    EXPECT_TRUE(QString::fromStdString((*seen)["aged"].get<std::string>()).contains(QStringLiteral("Sandwich")));
    EXPECT_EQ((*seen)["stored_after_discard"], Json::parse("[null, null]"));
    const QString refused = QString::fromStdString((*seen)["refused"].get<std::string>());
    EXPECT_TRUE(refused.contains(QStringLiteral("Ordered by Omar"))) << refused.toStdString();
    EXPECT_TRUE(refused.contains(QStringLiteral("Sandwich"))) << refused.toStdString();

    // The bill holds the two coffees once, in Sara's name, and nothing of the discarded order.
    const std::vector<LocalOrder> bills = sell().tableBills(m_session.uuid, kTableId);
    ASSERT_EQ(bills.size(), 1u);
    EXPECT_EQ((*seen)["order"], bills.front().name.toStdString());
    EXPECT_EQ(bills.front().employeeName, "Sara");
    const std::vector<LocalOrderLine> lines = sell().linesOf(bills.front().uuid);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines.front().productId, kCoffeeId);
    EXPECT_EQ(lines.front().qty, 2.0);

    // Sara's order went out under its one uuid, and Omar's sign-in sent it once, when he pressed Send; the last order
    // out is the one refused, never sent again.
    ASSERT_GE(proxy.orders.size(), 3u);
    const QByteArray saraSignIn = proxy.authorizations.front();
    int omarSends = 0;
    for (std::size_t i = 0; i + 1 < proxy.orders.size(); ++i) {
        EXPECT_EQ(proxy.orders[i], proxy.orders.front()) << i;
        if (proxy.authorizations[i] != saraSignIn)
            ++omarSends;
    }
    EXPECT_EQ(omarSends, 1);
    EXPECT_EQ(proxy.orders.back()["lines"], Json::parse(R"([{"product_id":11,"qty":1,"note":null}])"));
}

// The till keeps an order's answer only so long: sent after that, an order it once took would be added again. A held
// order made a little longer ago than the till says it keeps answers offers only Discard and says why, in both
// languages, while one a little younger can still be sent; Discard says the till may have the order all the same.
TEST_F(PhonePageTest, AHeldOrderOlderThanTheTillKeepsAnswersCanOnlyBeDiscarded)
{
    if (browserMissing())
        GTEST_SKIP() << "Chromium, its driver or Python is missing: scripts/install-deps.sh installs them";
    const quint16 port = startService();
    ASSERT_NE(port, 0);

    const std::optional<Json> seen = runBrowser(port, artefacts("waiter-too-old"), QStringLiteral("too-old"));
    ASSERT_TRUE(seen);
    EXPECT_EQ((*seen)["kept_days"], WaiterServer::orderRecordDays);
    const auto text = [&seen](const char *key) { return QString::fromStdString((*seen)[key].get<std::string>()); };
    EXPECT_EQ(text("old_hint"),
              QStringLiteral("It is older than the 7 days the till remembers orders for: sent now, it "
                             "could be added twice, so it can only be discarded. Check the table's "
                             "bill on the till."));
    EXPECT_EQ((*seen)["old_sends"], 0);
    EXPECT_EQ((*seen)["old_discard"], "Discard");
    EXPECT_EQ((*seen)["young_send"], "Send");
    EXPECT_FALSE(text("young_hint").contains(QStringLiteral("older than"))) << text("young_hint").toStdString();
    EXPECT_TRUE(text("old_hint_ar").startsWith(QStringLiteral("مضى عليه أكثر من 7 أيام")))
        << text("old_hint_ar").toStdString();
    EXPECT_EQ((*seen)["old_sends_ar"], 0);
    EXPECT_EQ(
        text("discarded"),
        QStringLiteral("Removed from this phone only. The till may already have it on the bill and in the kitchen."));
    EXPECT_TRUE(text("discarded_ar").startsWith(QStringLiteral("حُذف الطلب من هذا الهاتف فقط")))
        << text("discarded_ar").toStdString();
    EXPECT_TRUE((*seen)["stored_after_discard"].is_null());
    // Nothing of either order reached the till.
    EXPECT_TRUE(sell().tableBills(m_session.uuid, kTableId).empty());
}

// A phone that opens the till by its router's name for it reads, in the browser, the address to use instead, and
// following it reaches the phone page.
TEST_F(PhonePageTest, APhoneThatOpensTheTillByAnotherNameIsShownItsAddress)
{
    if (browserMissing())
        GTEST_SKIP() << "Chromium, its driver or Python is missing: scripts/install-deps.sh installs them";
    const quint16 port = startService();
    ASSERT_NE(port, 0);

    const std::optional<Json> seen = runBrowser(port, artefacts("waiter-misdirected"), QStringLiteral("misdirected"));
    ASSERT_TRUE(seen);
    const std::string address = QStringLiteral("http://127.0.0.1:%1/").arg(port).toStdString();
    EXPECT_EQ((*seen)["address"], address);
    EXPECT_EQ((*seen)["href"], address);
    EXPECT_TRUE(QString::fromStdString((*seen)["arabic"].get<std::string>()).contains(QStringLiteral("افتح الكاشير")));
    EXPECT_LE((*seen)["width"].get<int>(), 360) << "nothing wider than the phone";
    EXPECT_EQ((*seen)["followed"], address);
}

} // namespace
} // namespace zarvo::test
