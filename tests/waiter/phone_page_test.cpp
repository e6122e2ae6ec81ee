#include "waiter_fixture.h"

#include "data/master_tables.h"
#include "waiter/waiter_service.h"
#include "waiter/waiter_settings.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QProcess>
#include <QTcpServer>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace zarvo::test {
namespace {

// Stands between the browser and the till on loopback, passing every connection through. What becomes of the orders it
// carries: with Loses::FirstAnswer the answer to the first never reaches the browser (the till has the order, the
// phone's Wi-Fi dropped just after); with Loses::EveryAnswerOfFirstSignIn the answers to all orders sent with the first
// order's token are lost; and as the test switches them while the browser runs, orders (or all requests) are cut
// before they reach the till, their answers lost, or the next order kept here until released. Keeps the body of every
// order that reached the till, and the token it came with. A till that cannot be reached closes the browser's
// connection.
class LosingProxy : public QObject {
public:
    enum class Loses { Nothing, FirstAnswer, EveryAnswerOfFirstSignIn };

    explicit LosingProxy(quint16 till, Loses loses = Loses::FirstAnswer) : m_till(till), m_loses(loses)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *client = m_server.nextPendingConnection())
                pass(client);
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    // The orders that reached the till, in the order they came, and their "authorization" headers.
    std::vector<Json> orders;
    std::vector<QByteArray> authorizations;
    // Order requests are cut before they reach the till (the phone's Wi-Fi drops as each leaves).
    bool cutOrders = false;
    // Every request is cut before it reaches the till (the phone is in a Wi-Fi dead spot).
    bool cutEverything = false;
    // Answers to orders are lost once the till has them.
    bool loseAnswers = false;
    // Answers to orders are replaced by a 502 page of the proxy's own once the till has them.
    bool badGateway = false;
    // Every read (a GET) reaches the till 1 to 2.5 s late, as on a slow Wi-Fi; the delays follow one another in a fixed
    // pattern, so that a run is repeatable.
    bool delayReads = false;
    // The page served at "/previous.html" instead of asking the till: the page of the version before this one, on the
    // same address as the till's (so its tabs share the phone's storage with the till's page).
    QByteArray previousPage;
    // The page of "/previous.html" is served at "/" too, in place of the till's (whose answers name another version).
    bool previousAtRoot = false;
    // Whether the answer to the request held last has been passed on to the browser since it was released.
    bool heldAnswered() const { return m_heldAnswered; }
    // The next request that begins with these bytes (an order: "POST /api/order ") stays here, unsent, until
    // release().
    void holdNext(QByteArray requestStart) { m_holdNext = std::move(requestStart); }
    bool holding() const { return bool(m_release); }
    // Whether the browser still waits on the request held here: it has not given it up.
    bool heldOpen() const
    {
        return holding() && m_heldClient && m_heldClient->state() == QAbstractSocket::ConnectedState;
    }
    void release()
    {
        m_heldAnswered = false;
        const std::function<void()> send = std::exchange(m_release, {});
        if (send)
            send();
    }

private:
    void pass(QTcpSocket *client)
    {
        client->setParent(this);
        auto *till = new QTcpSocket(client);
        auto request = std::make_shared<QByteArray>();
        auto losing = std::make_shared<bool>(false);
        auto kept = std::make_shared<bool>(false);
        auto wasKept = std::make_shared<bool>(false);
        auto gateway = std::make_shared<bool>(false);
        connect(client, &QTcpSocket::readyRead, till, [this, client, till, request, losing, kept, wasKept, gateway] {
            const QByteArray bytes = client->readAll();
            const bool atRoot = previousAtRoot && (bytes.startsWith("GET / ") || bytes.startsWith("GET /index.html "));
            if (request->isEmpty() && !previousPage.isEmpty() && (bytes.startsWith("GET /previous.html ") || atRoot)) {
                client->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
                              "Content-Length: " +
                              QByteArray::number(previousPage.size()) + "\r\nConnection: close\r\n\r\n" + previousPage);
                client->disconnectFromHost();
                till->abort();
                return;
            }
            if (request->isEmpty() && cutEverything) {
                client->abort();
                return;
            }
            if (request->isEmpty() && delayReads && bytes.startsWith("GET ")) {
                // 1000, 1300, ... 2500 ms, round and round.
                const int late = 1000 + 300 * (m_delayed++ % 6);
                request->append(bytes);
                QTimer::singleShot(late, till, [till, request] { till->write(*request); });
                return;
            }
            if (request->isEmpty() && bytes.startsWith("POST /api/order ")) {
                if (cutOrders) {
                    client->abort();
                    return;
                }
                const QByteArray authorization = authorizationOf(bytes);
                if (m_loses != Loses::Nothing && !m_lost) {
                    m_lost = true;
                    m_losingAuthorization = authorization;
                    *losing = true;
                } else if (m_loses == Loses::EveryAnswerOfFirstSignIn && authorization == m_losingAuthorization) {
                    *losing = true;
                }
                if (loseAnswers)
                    *losing = true;
                *gateway = badGateway;
            }
            if (request->isEmpty() && !m_holdNext.isEmpty() && bytes.startsWith(m_holdNext)) {
                m_holdNext.clear();
                *kept = true;
                *wasKept = true;
                m_heldClient = client;
                m_release = [till = QPointer<QTcpSocket>(till), request, kept] {
                    *kept = false;
                    if (till)
                        till->write(*request);
                };
            }
            request->append(bytes);
            if (!*kept)
                till->write(bytes);
        });
        connect(till, &QTcpSocket::readyRead, client, [this, client, till, losing, wasKept, gateway] {
            const QByteArray answer = till->readAll();
            if (!*losing && !*gateway)
                client->write(answer);
            if (*wasKept)
                m_heldAnswered = true;
        });
        connect(till, &QTcpSocket::errorOccurred, client, [client](QAbstractSocket::SocketError error) {
            if (error != QAbstractSocket::RemoteHostClosedError)
                client->abort();
        });
        connect(till, &QTcpSocket::disconnected, client, [this, client, request, losing, gateway] {
            if (request->startsWith("POST /api/order ")) {
                if (const std::optional<Json> body =
                        parseJson(QByteArrayView(request->mid(request->indexOf("\r\n\r\n") + 4)))) {
                    orders.push_back(*body);
                    authorizations.push_back(authorizationOf(*request));
                }
            }
            if (*gateway && !*losing) {
                const QByteArray page = "<html><body><h1>502 Bad Gateway</h1></body></html>";
                client->write("HTTP/1.1 502 Bad Gateway\r\nContent-Type: text/html\r\nContent-Length: " +
                              QByteArray::number(page.size()) + "\r\nConnection: close\r\n\r\n" + page);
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
    Loses m_loses;
    bool m_lost = false;
    QByteArray m_losingAuthorization;
    QByteArray m_holdNext;
    int m_delayed = 0;
    std::function<void()> m_release;
    QPointer<QTcpSocket> m_heldClient;
    bool m_heldAnswered = false;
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

    void SetUp() override
    {
        if (browserMissing())
            GTEST_SKIP() << "Chromium, its driver or Python is missing: scripts/install-deps.sh installs them";
    }

    // The proxy closes before the service it passes requests to.
    void TearDown() override
    {
        m_proxy = nullptr;
        m_ownedProxy.reset();
    }

    // A proxy between the phone and the service at `port`, losing what `loses` says; the script's commands drive it.
    LosingProxy &proxyTo(quint16 port, LosingProxy::Loses loses)
    {
        m_ownedProxy = std::make_unique<LosingProxy>(port, loses);
        m_proxy = m_ownedProxy.get();
        return *m_proxy;
    }

    // The kitchen's printer, taking text.
    FakeNetworkPrinter &kitchenPrinter()
    {
        m_kitchen =
            &addPrinter(QStringLiteral("Pass"), {.role = QStringLiteral("kitchen"), .mode = QStringLiteral("text")});
        return *m_kitchen;
    }

    // Runs the phone script's `scenario` on the page at `port`, the till taking its commands; its screenshots go to
    // <build>/test-artefacts/waiter-<scenario>/.
    std::optional<Json> runScenario(quint16 port, const char *scenario)
    {
        const QByteArray folder = QByteArrayLiteral("waiter-") + scenario;
        return runBrowser(port, artefacts(folder.constData()), QString::fromLatin1(scenario), till());
    }

    // Runs the phone script on the page at `port`, in `scenario`, with its screenshots in `folder`; gives what it
    // printed last, as JSON. What the script asks of the till as it runs (a line "@" + command) goes to `till`, and
    // the script hears "ok" once it has been done.
    std::optional<Json> runBrowser(quint16 port, const QString &folder, const QString &scenario = {},
                                   const std::function<bool(const QString &)> &till = {})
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
        QByteArray output;
        QObject::connect(&browser, &QProcess::readyReadStandardOutput, &browser, [&] {
            while (browser.canReadLine()) {
                const QByteArray line = browser.readLine();
                if (!line.startsWith('@')) {
                    output += line;
                    continue;
                }
                const QString command = QString::fromUtf8(line.mid(1).trimmed());
                const bool done = till && till(command);
                EXPECT_TRUE(done) << command.toStdString();
                browser.write(done ? "ok\n" : "failed\n");
            }
        });
        browser.start(QString::fromLatin1(kPython), arguments);
        // The service answers on this thread, so the event loop runs while the browser works.
        EXPECT_TRUE(waitUntil([&] { return browser.state() == QProcess::NotRunning; }, std::chrono::seconds(480)));
        output += browser.readAllStandardOutput();
        EXPECT_EQ(browser.exitCode(), 0) << browser.readAllStandardError().toStdString();
        const std::optional<Json> seen = parseJson(QByteArrayView(output.trimmed().split('\n').last()));
        EXPECT_TRUE(seen) << output.toStdString();
        return seen;
    }

    // Starts the service as the till runs it, on loopback, with the phones' orders left for the cashier to send to
    // the kitchen unless `autoKitchen`; gives its port, or 0 (with a failure) when it could not take one. The till's
    // clock is the one its sessions open and its orders are made by: it stands still but for the test's moves
    // ("advance") and the second each reading of the sales engine's adds, so the ages the page shows are the test's.
    quint16 startService(bool autoKitchen = false)
    {
        m_settings = std::make_unique<WaiterSettingsNotifier>(db());
        m_settings->update(true, 0, autoKitchen);
        WaiterService::Options options;
        options.assetDir = kAssetDir;
        options.address = QHostAddress::LocalHost;
        options.wallClock = [this] { return QDateTime::fromMSecsSinceEpoch(m_nowMicros / 1000, Qt::UTC); };
        options.frozen = [this] { return m_paused; };
        m_service = std::make_unique<WaiterService>(db(), sell(), print(), *m_settings, options);
        QObject::connect(m_service.get(), &WaiterService::orderReceived,
                         [this](const WaiterOrderEvent &event) { m_announced.push_back(event); });
        m_service->setLoadCompleted(true);
        if (!m_service->status().port) {
            ADD_FAILURE() << m_service->status().error.value_or(QString()).toStdString();
            return 0;
        }
        m_port = *m_service->status().port;
        return quint16(m_port);
    }

    // What the phone script asks of the till started by startService: "stop" it, "start" it again on its port (a
    // restart: every sign-in is forgotten), "advance <hours>" its clock (back for a negative figure), have the cashier
    // close the session and open the next ("new-session"), only close it ("close-session") or open one
    // ("open-session"), have the office "pause" the till and "resume" it; of the proxy (m_proxy) between the phone and
    // the till: "cut-orders" and "pass-orders", "cut-all" and "pass-all" (every request), "lose-answers" and
    // "answers-through" (which also ends "bad-gateway", where orders' answers are replaced by a 502 page), "hold-order"
    // and "hold-table-read" (the next), "await-held" (until it holds one), "held-open" (whether the browser still waits
    // on what it holds), "release" what it holds, "await-answered" (until the answer to what it released reached the
    // browser), and "new-session-while-held", which waits until the proxy holds an order, has the cashier change the
    // session meanwhile and then lets the order through.
    bool tillDoes(const QString &command)
    {
        if (command == QLatin1String("stop")) {
            m_settings->update(false);
            return !m_service->status().port;
        }
        if (command == QLatin1String("start")) {
            m_settings->update(true, m_port);
            return m_service->status().port == m_port;
        }
        if (command.startsWith(QLatin1String("advance "))) {
            bool ok = false;
            const qint64 hours = command.mid(8).toLongLong(&ok);
            m_nowMicros += hours * 3600 * 1000 * 1000;
            return ok;
        }
        if (command == QLatin1String("pause") || command == QLatin1String("resume")) {
            m_paused = command == QLatin1String("pause");
            return true;
        }
        if (command == QLatin1String("close-session")) {
            closeSession();
            return true;
        }
        if (command == QLatin1String("pay-table")) {
            // Table 12's guests pay their bill at the till and leave.
            for (const LocalOrder &bill : sell().tableBills(m_session.uuid, kTableId)) {
                m_nowMicros += 60'000'000;
                pay(bill.uuid);
            }
            return true;
        }
        if (command == QLatin1String("new-guests")) {
            // New guests sit at table 12, and the cashier opens their bill with a platter.
            m_nowMicros += 60'000'000;
            const LocalOrder bill = sell().draftFor(cashier(), m_session.uuid, {.guests = 2, .tableId = kTableId});
            sell().addProduct(bill.uuid, product(kPlatterId));
            m_newGuests = bill.uuid;
            return true;
        }
        if (command == QLatin1String("move-bill")) {
            // The cashier moves table 12's bill to the garden's table 3.
            const std::vector<LocalOrder> bills = sell().tableBills(m_session.uuid, kTableId);
            if (bills.empty())
                return false;
            sell().moveOrderToTable(bills.front().uuid, kGardenTableId);
            return true;
        }
        if (command == QLatin1String("note")) {
            // What the till holds at this moment, for the test to read afterwards.
            m_noted = onTable(m_session.uuid);
            m_notedOrders = m_proxy ? m_proxy->orders.size() : 0;
            m_notedTickets = m_kitchen ? m_kitchen->jobs().size() : 0;
            return true;
        }
        if (command == QLatin1String("open-session") || command == QLatin1String("new-session")) {
            if (command == QLatin1String("new-session"))
                closeSession();
            m_session = openTill();
            return true;
        }
        if (!m_proxy)
            return false;
        if (command == QLatin1String("cut-orders") || command == QLatin1String("pass-orders")) {
            m_proxy->cutOrders = command == QLatin1String("cut-orders");
            return true;
        }
        if (command == QLatin1String("delay-reads")) {
            m_proxy->delayReads = true;
            return true;
        }
        if (command == QLatin1String("cut-all") || command == QLatin1String("pass-all")) {
            m_proxy->cutEverything = command == QLatin1String("cut-all");
            return true;
        }
        if (command == QLatin1String("held-open"))
            return m_proxy->heldOpen();
        if (command == QLatin1String("await-order"))
            return waitUntil([this] { return !m_proxy->orders.empty(); });
        if (command == QLatin1String("stale-page")) {
            m_proxy->previousAtRoot = true;
            return true;
        }
        if (command == QLatin1String("lose-answers") || command == QLatin1String("answers-through")) {
            m_proxy->loseAnswers = command == QLatin1String("lose-answers");
            m_proxy->badGateway = false;
            return true;
        }
        if (command == QLatin1String("bad-gateway")) {
            m_proxy->badGateway = true;
            return true;
        }
        if (command == QLatin1String("await-answered"))
            return waitUntil([this] { return m_proxy->heldAnswered(); });
        if (command == QLatin1String("hold-order") || command == QLatin1String("hold-table-read")) {
            m_proxy->holdNext(command == QLatin1String("hold-order") ? QByteArrayLiteral("POST /api/order ")
                                                                     : QByteArrayLiteral("GET /api/table/"));
            return true;
        }
        if (command == QLatin1String("await-held") || command == QLatin1String("release")) {
            if (!waitUntil([this] { return m_proxy->holding(); }))
                return false;
            if (command == QLatin1String("release"))
                m_proxy->release();
            return true;
        }
        if (command == QLatin1String("new-session-while-held")) {
            if (!waitUntil([this] { return m_proxy->holding(); }))
                return false;
            m_closedTable = onTable(m_session.uuid);
            closeSession();
            m_session = openTill();
            m_proxy->release();
            return true;
        }
        return false;
    }
    // The cashier closes the session, its open bills discarded first.
    void closeSession()
    {
        for (const LocalOrder &draft :
             db().select<LocalOrder>(Query()
                                         .eq(QStringLiteral("session_uuid"), m_session.uuid)
                                         .eq(QStringLiteral("state"), QStringLiteral("draft"))))
            sell().discardDraft(draft.uuid);
        sell().closeSession(m_session.uuid, std::nullopt, 100.0);
    }
    std::function<bool(const QString &)> till()
    {
        return [this](const QString &command) { return tillDoes(command); };
    }

    // The quantity of each product on the table's bills of the session.
    std::map<std::int64_t, double> onTable(const QString &sessionUuid, std::int64_t tableId = kTableId)
    {
        std::map<std::int64_t, double> qty;
        for (const LocalOrder &bill : sell().tableBills(sessionUuid, tableId)) {
            for (const LocalOrderLine &line : sell().linesOf(bill.uuid))
                qty[line.productId] += line.qty;
        }
        return qty;
    }
    static QString text(const Json &value) { return QString::fromStdString(value.get<std::string>()); }

    static constexpr const char *kClosed = "Table 12: keyed in a service that has closed; enter it again if the guests "
                                           "still want it. It can only be discarded.";
    static constexpr const char *kMissed = "Table 12: keyed before a service that has closed since; enter it again if "
                                           "the guests still want it. It can only be discarded.";
    static constexpr const char *kTooOld = "This order was taken too long ago to be sent now: check the table and "
                                           "enter it again. It can only be discarded.";
    static constexpr const char *kSignInAgain =
        "The till asks for your sign-in again (it may have restarted): tap your name and enter your PIN.";

    static QString artefacts(const char *name)
    {
        return QDir(QStringLiteral(ZARVO_TEST_ARTEFACT_DIR)).absoluteFilePath(QString::fromLatin1(name));
    }

    // The proxy between the phone and the till, when the test has one.
    LosingProxy *m_proxy = nullptr;
    std::unique_ptr<LosingProxy> m_ownedProxy;
    // The orders the service announced.
    std::vector<WaiterOrderEvent> m_announced;
    // What the table held when "new-session-while-held" closed its session.
    std::map<std::int64_t, double> m_closedTable;
    // The bill "new-guests" opened; what the table held, how many orders had reached the till and how many kitchen
    // tickets were printed at the script's "note".
    QString m_newGuests;
    std::map<std::int64_t, double> m_noted;
    std::size_t m_notedOrders = 0;
    std::size_t m_notedTickets = 0;
    FakeNetworkPrinter *m_kitchen = nullptr;

    // The page of the version before this one, kept as the tests' copy: the proxy serves it at "/previous.html". It is
    // also the page of 08d9507, from before the page versions and the bills.
    static QByteArray previousPage() { return testPage("previous_page.html"); }
    // The page of 5bdc383, from before the page versions: it stamps an order's service as it sends it.
    static QByteArray pageStampingAtTheSend() { return testPage("page_5bdc383.html"); }
    // Has the proxy serve today's page as if it were of another version than the till's answers say.
    static bool serveAnotherVersion(LosingProxy &proxy)
    {
        QFile page(QStringLiteral(ZARVO_TEST_DATA_DIR "/assets/waiter/index.html"));
        if (!page.open(QIODevice::ReadOnly))
            return false;
        proxy.previousPage = page.readAll().replace("name=\"zarvo-page-version\" content=\"4\"",
                                                    "name=\"zarvo-page-version\" content=\"other\"");
        return proxy.previousPage.contains("content=\"other\"");
    }
    static QByteArray testPage(const char *name)
    {
        QFile file(QStringLiteral(ZARVO_TEST_SOURCE_DIR "/waiter/") + QString::fromLatin1(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        return file.readAll();
    }

private:
    std::unique_ptr<WaiterSettingsNotifier> m_settings;
    std::unique_ptr<WaiterService> m_service;
    int m_port = 0;
    bool m_paused = false;
};

TEST_F(PhonePageTest, AWaiterSignsInOrdersTwoProductsWithANoteAndTheTillHasThemOnTheTableBill)
{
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
    // Each line of the order sheet showed what the till bills for it, tax added on top included.
    ASSERT_EQ((*seen)["sheet_lines"].size(), 2u);
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ((*seen)["sheet_lines"][i],
                  QStringLiteral("SR %1").arg(lines[i].subtotalIncl, 0, 'f', 2).toStdString())
            << i;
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

// The answer to an order is lost on its way to the phone, after the till stored it. The page sends the order again a
// few seconds later, as it was and under its uuid, and once the till answers it no longer says that the till cannot
// be reached. The dish the waiter adds then goes alone, as an order of its own. The bill holds each dish once.
TEST_F(PhonePageTest, AnOrderWhoseAnswerWasLostIsSentAgainAsItWasBeforeTheNext)
{
    const quint16 port = startService();
    ASSERT_NE(port, 0);
    LosingProxy &proxy = proxyTo(port, LosingProxy::Loses::FirstAnswer);

    const std::optional<Json> seen = runScenario(proxy.port(), "lost-answer");
    ASSERT_TRUE(seen);
    EXPECT_TRUE(QString::fromStdString((*seen)["unsent"].get<std::string>()).contains(QStringLiteral("Coffee")))
        << "the page shows the order that waits for the till's answer";
    EXPECT_TRUE(QString::fromStdString((*seen)["message"].get<std::string>())
                    .startsWith(QStringLiteral("Table 12: The till cannot")));
    EXPECT_EQ((*seen)["settled_message"], "The earlier order of table 12 is on the bill.");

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
// has. An order left waiting for hours is held too, and so is one whose sign-in the till had ended before it left the
// phone: that one says it never reached the till. A discarded order stays discarded.
TEST_F(PhonePageTest, AWaitingOrderIsHeldForSendOrDiscardOnceAnotherWaiterSignsInOrHoursPass)
{
    const quint16 port = startService();
    ASSERT_NE(port, 0);
    LosingProxy &proxy = proxyTo(port, LosingProxy::Loses::EveryAnswerOfFirstSignIn);

    const std::optional<Json> seen = runScenario(proxy.port(), "held");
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
    EXPECT_TRUE(QString::fromStdString((*seen)["aged"].get<std::string>()).contains(QStringLiteral("taken 4 h ago")))
        << (*seen)["aged"].dump();
    EXPECT_EQ((*seen)["aged_sends"], 1) << "held after hours of its service, it may still be sent";
    EXPECT_EQ((*seen)["stored_after_discard"], Json::array());
    EXPECT_EQ((*seen)["written_back"], Json::parse(R"({"cards": 0, "stored": []})"))
        << "a discarded order written back by a page of the earlier version stays discarded";
    const QString refused = QString::fromStdString((*seen)["refused"].get<std::string>());
    EXPECT_TRUE(refused.contains(QStringLiteral("Ordered by Omar"))) << refused.toStdString();
    EXPECT_TRUE(refused.contains(QStringLiteral("Sandwich"))) << refused.toStdString();
    EXPECT_TRUE(refused.contains(QStringLiteral("It never reached the till."))) << refused.toStdString();

    // The bill holds the two coffees once, in Sara's name, and nothing of the discarded order.
    const std::vector<LocalOrder> bills = sell().tableBills(m_session.uuid, kTableId);
    ASSERT_EQ(bills.size(), 1u);
    EXPECT_EQ((*seen)["order"], bills.front().name.toStdString());
    EXPECT_EQ(bills.front().employeeName, "Sara");
    const std::vector<LocalOrderLine> lines = sell().linesOf(bills.front().uuid);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines.front().productId, kCoffeeId);
    EXPECT_EQ(lines.front().qty, 2.0);

    // Sara's order went out under its one uuid, and Omar's sign-in sent it once, when he pressed Send. Nothing else
    // left the phone: the sandwich did not, the page finding his sign-in ended as it read the table first.
    ASSERT_GE(proxy.orders.size(), 2u);
    const QByteArray saraSignIn = proxy.authorizations.front();
    int omarSends = 0;
    for (std::size_t i = 0; i < proxy.orders.size(); ++i) {
        EXPECT_EQ(proxy.orders[i], proxy.orders.front()) << i;
        if (proxy.authorizations[i] != saraSignIn)
            ++omarSends;
    }
    EXPECT_EQ(omarSends, 1);
}

// A held order is sent only within the service and the hours in which it was taken, by the till's time. The
// coffee reached the till but its answers never reached the phone; eight days later, the till restarted (its store
// has forgotten the order by then) and the phone's clock two days slow, the order is held, its age read off the till's
// time; put to the till once, as the page does before it says to enter an order again, it is refused, and it is
// refused when it comes all the same: the bill holds it once.
TEST_F(PhonePageTest, WithThePhonesClockTwoDaysSlowAnOrderHeldEightDaysIsNeverAddedAgain)
{
    const quint16 port = startService();
    ASSERT_NE(port, 0);
    LosingProxy &proxy = proxyTo(port, LosingProxy::Loses::EveryAnswerOfFirstSignIn);

    const std::optional<Json> seen = runScenario(proxy.port(), "clock-slow");
    ASSERT_TRUE(seen);
    EXPECT_EQ((*seen)["held"]["sends"], 0);
    EXPECT_EQ((*seen)["held"]["by"], "Ordered by Sara, taken 8 days ago");
    EXPECT_EQ((*seen)["held"]["hint"], kTooOld);
    EXPECT_EQ((*seen)["held_ar"]["sends"], 0);
    EXPECT_TRUE(text((*seen)["held_ar"]["by"]).endsWith(QStringLiteral("قبل 8 أيام"))) << (*seen)["held_ar"].dump();
    EXPECT_EQ((*seen)["sent_anyway"]["status"], 409);
    EXPECT_EQ((*seen)["sent_anyway"]["body"]["error"]["code"], "earlier_service");

    EXPECT_EQ(onTable(m_session.uuid), (std::map<std::int64_t, double>{{kCoffeeId, 1.0}}));
    // One order under one uuid and one stamp of its time; put to the till once, as taken in no service, before the page
    // said to enter it again.
    ASSERT_FALSE(proxy.orders.empty());
    int asked = 0;
    for (const Json &order : proxy.orders) {
        EXPECT_EQ(order["uuid"], proxy.orders.front()["uuid"]);
        EXPECT_TRUE(order["taken_at"].is_number_integer());
        EXPECT_EQ(order["taken_at"], proxy.orders.front()["taken_at"]);
        if (order["service"].is_null())
            ++asked;
        else
            EXPECT_EQ(order["service"], m_session.uuid.toStdString());
    }
    EXPECT_EQ(asked, 1);
}

// The phone's clock two days fast when the order was made, set right since: the sandwich never reached the till (the
// Wi-Fi dropped as it was sent, and the till stopped and restarted). The page then closes the order sheet and shows the
// sign-in list alone, saying the till asks for the waiter's sign-in. Thirteen hours later by the till, the order is
// held without Send, and the till refuses it; so it does once the till's clock is set back and the order's stamp lies
// ahead of it.
TEST_F(PhonePageTest, AfterATillRestartTheSignInListSaysWhyAndAnOrderStampedAheadIsNeverAdded)
{
    const quint16 port = startService();
    ASSERT_NE(port, 0);
    LosingProxy &proxy = proxyTo(port, LosingProxy::Loses::Nothing);

    const std::optional<Json> seen = runScenario(proxy.port(), "clock-future");
    ASSERT_TRUE(seen);
    for (const char *language : {"signed_out", "signed_out_ar"}) {
        EXPECT_EQ((*seen)[language]["sheet_open"], false) << language;
        EXPECT_EQ((*seen)[language]["sheet_shade"], false) << language;
        EXPECT_EQ((*seen)[language]["pin_pad"], 0) << language;
    }
    EXPECT_EQ((*seen)["signed_out"]["message"], kSignInAgain);
    EXPECT_TRUE(text((*seen)["signed_out_ar"]["message"]).startsWith(QStringLiteral("يطلب الكاشير تسجيل دخولك")))
        << (*seen)["signed_out_ar"].dump();

    EXPECT_EQ((*seen)["held"]["sends"], 0);
    EXPECT_EQ((*seen)["held"]["by"], "Ordered by Sara, taken 13 h ago");
    EXPECT_EQ((*seen)["held"]["hint"], kTooOld);
    EXPECT_EQ((*seen)["sent_anyway"]["body"]["error"]["code"], "earlier_service");
    EXPECT_EQ((*seen)["ahead"]["sends"], 0);
    EXPECT_EQ((*seen)["ahead"]["by"], "Ordered by Sara, taken at a time the till cannot tell");
    EXPECT_EQ((*seen)["ahead_sent_anyway"]["status"], 409);
    EXPECT_EQ((*seen)["ahead_sent_anyway"]["body"]["error"]["code"], "earlier_service");
    EXPECT_TRUE(onTable(m_session.uuid).empty()) << "the till never had the sandwich, and never adds it";
}

// The water never reached the till; the cashier closed the session and opened the next, and the phone's clock runs two
// days fast. The water is held as keyed in a service that has closed, only to be discarded, and the till refuses it.
// Two coffees of this service, kept after the till signed the phone out before they left it, are sent: a hurried double
// tap on the first one's Discard removes it alone and moves nothing under the finger, and Undo brings it back.
TEST_F(PhonePageTest, WithThePhonesClockTwoDaysFastAnOrderOfAnEarlierServiceIsNeverAddedAndDiscardIsDeliberate)
{
    const quint16 port = startService();
    ASSERT_NE(port, 0);
    LosingProxy &proxy = proxyTo(port, LosingProxy::Loses::Nothing);
    const LocalSession first = m_session;

    const std::optional<Json> seen = runScenario(proxy.port(), "clock-fast");
    ASSERT_TRUE(seen);
    EXPECT_EQ((*seen)["signed_out"]["message"], kSignInAgain);
    EXPECT_EQ((*seen)["earlier"]["sends"], 0);
    EXPECT_EQ((*seen)["earlier"]["hint"], kClosed);
    EXPECT_EQ((*seen)["young"]["sends"], 1);
    EXPECT_TRUE(text((*seen)["young"]["by"]).startsWith(QStringLiteral("Ordered by Sara, taken ")))
        << (*seen)["young"].dump();

    const Json &tap = (*seen)["double_tap"];
    EXPECT_EQ(tap["cards"], 2) << "one order gone, the other two still there";
    EXPECT_EQ(tap["undo_places"], 1);
    EXPECT_EQ(tap["stored"], 2);
    EXPECT_NEAR(tap["next_moved"].get<double>(), 0.0, 0.5) << "the next card's Discard stays where it was";
    EXPECT_EQ(tap["gone"],
              "Removed from this phone only. The till may already have it on the bill and in the kitchen.");
    EXPECT_TRUE(text((*seen)["gone_ar"]).startsWith(QStringLiteral("حُذف الطلب من هذا الهاتف فقط")));
    EXPECT_EQ((*seen)["undo_ar"], "تراجع");
    EXPECT_EQ((*seen)["undone"], Json::parse(R"({"cards":3,"stored":3})"));

    ASSERT_EQ((*seen)["orders"].size(), 2u);
    EXPECT_EQ((*seen)["sent_anyway"]["status"], 409);
    EXPECT_EQ((*seen)["sent_anyway"]["body"]["error"]["code"], "earlier_service");
    EXPECT_EQ((*seen)["left"], 1);

    EXPECT_NE(m_session.uuid, first.uuid);
    EXPECT_EQ(onTable(m_session.uuid), (std::map<std::int64_t, double>{{kCoffeeId, 2.0}}))
        << "each coffee once, in the new service";
    EXPECT_TRUE(onTable(first.uuid).empty());
    EXPECT_TRUE(db().select<LocalOrderLine>(Query().eq(QStringLiteral("product_id"), kWaterId)).empty())
        << "the water reached no bill";
}

// The cashier closes the session and opens the next while table 12 is open on the phone: the coffee keyed there next
// lands once on the new session's bill, and the kitchen gets it once. The sandwich keyed after it leaves the phone just
// as the cashier changes the session again: the till refuses it as of the session it was keyed in, and it stays a card
// of its table that offers only Discard, saying so; it never goes into the next session.
TEST_F(PhonePageTest, AnOrderKeyedOnATableOpenedBeforeASessionChangeLandsOnceOnTheNewSessionsBill)
{
    FakeNetworkPrinter &kitchen = kitchenPrinter();
    const quint16 port = startService(true);
    ASSERT_NE(port, 0);
    LosingProxy &proxy = proxyTo(port, LosingProxy::Loses::Nothing);
    const LocalSession opened = m_session;

    const std::optional<Json> seen = runScenario(proxy.port(), "session-change");
    ASSERT_TRUE(seen);
    EXPECT_EQ((*seen)["first"]["kitchen"], "Sent to the kitchen");
    EXPECT_EQ((*seen)["second"]["message"], kClosed);
    EXPECT_EQ((*seen)["second"]["hint"], kClosed);
    EXPECT_EQ((*seen)["second"]["sends"], 0);
    EXPECT_TRUE(text((*seen)["second"]["cart"]).contains(QStringLiteral("0 ·"))) << "nothing back in the order";
    EXPECT_TRUE(text((*seen)["second_ar"]).startsWith(QStringLiteral("الطاولة 12: أُدخل في وردية أُغلقت")))
        << (*seen)["second_ar"].dump();
    EXPECT_EQ((*seen)["kept"], Json::parse(R"({"held": 1, "waiting": 0, "sends": 0})"));

    EXPECT_TRUE(onTable(opened.uuid).empty());
    EXPECT_EQ(m_closedTable, (std::map<std::int64_t, double>{{kCoffeeId, 1.0}}))
        << "the session after the first change";
    EXPECT_TRUE(onTable(m_session.uuid).empty()) << "the sandwich never went into the next session";
    EXPECT_EQ(kitchen.jobs().size(), 1u);
    EXPECT_EQ(m_announced.size(), 1u);
    ASSERT_EQ(proxy.orders.size(), 2u) << "the sandwich went once, and was not sent again";
}

// Before the cashier opens the session, the phone sends an order as any other: the till has no open session, nothing
// is added, the page says so, and the order stays a card of its table with Send (nothing goes back into the order being
// keyed). Once the session is open the sentence goes, and Send on the card, from the same screen, opened before it,
// puts the order on the bill once: keyed with no session open, it goes into the first that opens.
TEST_F(PhonePageTest, BeforeTheSessionOpensNothingIsAddedAndTheOrderSentOnceItOpensLandsOnce)
{
    const quint16 port = startService();
    ASSERT_NE(port, 0);
    const LocalSession closed = m_session;

    const std::optional<Json> seen = runScenario(port, "morning");
    ASSERT_TRUE(seen);
    EXPECT_TRUE(text((*seen)["no_session"]).contains(QStringLiteral("The till has no open session")));
    EXPECT_EQ((*seen)["refused"]["message"], "Table 12: The till has no open session. Ask the cashier to open one.");
    EXPECT_EQ((*seen)["refused"]["lines"], 0) << "nothing back in the order";
    EXPECT_EQ((*seen)["refused"]["kept"], 1) << "a card of its table";
    EXPECT_TRUE(
        text((*seen)["refused"]["card"]).startsWith(QStringLiteral("The till did not take it: The till has no")))
        << (*seen)["refused"].dump();
    EXPECT_EQ((*seen)["refused_ar"], "طاولة 12: لا توجد وردية مفتوحة. اطلب من الكاشير فتح وردية.");

    EXPECT_NE(m_session.uuid, closed.uuid);
    EXPECT_TRUE(onTable(closed.uuid).empty());
    const std::vector<LocalOrder> bills = sell().tableBills(m_session.uuid, kTableId);
    ASSERT_EQ(bills.size(), 1u);
    EXPECT_EQ((*seen)["order"], bills.front().name.toStdString());
    EXPECT_EQ(onTable(m_session.uuid), (std::map<std::int64_t, double>{{kCoffeeId, 1.0}}));
    EXPECT_EQ(m_announced.size(), 1u);
}

// The coffee reached the till and the kitchen, but its answers are lost; the cashier closes the session and opens the
// next before the phone hears back. Back on the tables the coffee is of an earlier service, and before saying to enter
// it again the page puts it to the till once: the till answers it from its store, the page says it is on the bill, and
// nothing is added again. An order kept by an earlier version of the page, without stamps, says so; put to the till
// once, as taken in no service (so that the till cannot take it), it is refused, and only then does the page say to
// enter it again.
TEST_F(PhonePageTest, AnOrderTheTillTookIsNeverAddedAgainNorToBeEnteredAgainAfterTheSessionChanged)
{
    FakeNetworkPrinter &kitchen = kitchenPrinter();
    const quint16 port = startService(true);
    ASSERT_NE(port, 0);
    LosingProxy &proxy = proxyTo(port, LosingProxy::Loses::Nothing);

    const std::optional<Json> seen = runScenario(proxy.port(), "lost-session");
    ASSERT_TRUE(seen);
    EXPECT_TRUE(text((*seen)["lost"]).startsWith(QStringLiteral("Table 12: The till cannot be reached")));
    EXPECT_EQ((*seen)["asking"], "Asking the till whether it already has this order…");
    EXPECT_EQ((*seen)["asking_ar"], "جارٍ سؤال الكاشير إن كان هذا الطلب لديه…");
    EXPECT_EQ((*seen)["answered"]["message"], "The earlier order of table 12 is on the bill.");
    EXPECT_EQ((*seen)["answered"]["stored"], Json::array());
    EXPECT_EQ((*seen)["answered_ar"], "الطلب السابق للطاولة 12 مسجّل في الفاتورة.");
    EXPECT_EQ(onTable(m_session.uuid), (std::map<std::int64_t, double>{})) << "never added to the new session's bill";
    EXPECT_EQ(m_announced.size(), 1u);
    EXPECT_EQ(kitchen.jobs().size(), 1u) << "the kitchen had it once";

    EXPECT_EQ((*seen)["legacy"]["by"], "Ordered by Sara, kept by an earlier version of this page");
    EXPECT_EQ((*seen)["legacy"]["hint"], "It was kept without its service and time, and the till does not have it: "
                                         "check the table and enter it again. It can only be discarded.");
    EXPECT_EQ((*seen)["legacy"]["sends"], 0);
    EXPECT_TRUE(text((*seen)["legacy_ar"]["by"]).endsWith(QStringLiteral("حفظته نسخة سابقة من هذه الصفحة")))
        << (*seen)["legacy_ar"].dump();
    EXPECT_TRUE(text((*seen)["legacy_ar"]["hint"]).startsWith(QStringLiteral("حُفظ دون ورديته ووقته")))
        << (*seen).dump();
    const auto legacy = std::find_if(proxy.orders.begin(), proxy.orders.end(),
                                     [](const Json &order) { return order["uuid"] == "kept-by-an-earlier-page"; });
    ASSERT_NE(legacy, proxy.orders.end()) << "put to the till once";
    EXPECT_TRUE(legacy->contains("service") && (*legacy)["service"].is_null()) << legacy->dump();
    EXPECT_EQ(std::count_if(proxy.orders.begin(), proxy.orders.end(),
                            [](const Json &order) { return order["uuid"] == "kept-by-an-earlier-page"; }),
              1);
    EXPECT_TRUE(db().select<LocalOrderLine>(Query().eq(QStringLiteral("product_id"), kSandwichId)).empty());
}

// Two tabs of the page on one phone each send an order as the Wi-Fi drops: each order waits under its own uuid, and
// neither overwrites the other. The first tab is closed; once the till can be reached, the second sends both, and
// each reaches the till once.
TEST_F(PhonePageTest, TwoTabsEachWithAWaitingOrderOneClosedBothOrdersReachTheTillOnce)
{
    const quint16 port = startService();
    ASSERT_NE(port, 0);
    LosingProxy &proxy = proxyTo(port, LosingProxy::Loses::Nothing);

    const std::optional<Json> seen = runScenario(proxy.port(), "two-tabs");
    ASSERT_TRUE(seen);
    EXPECT_EQ((*seen)["waiting"], Json::parse(R"({"cards": 2, "stored": 2})"));
    EXPECT_EQ(onTable(m_session.uuid), (std::map<std::int64_t, double>{{kCoffeeId, 1.0}, {kSandwichId, 1.0}}));
    EXPECT_EQ(m_announced.size(), 2u);
}

// Send is tapped on table 12 and the till is slow to answer the table's reading (weak Wi-Fi): the waiter goes back
// meanwhile, opens the garden's table 3 and keys a sandwich there. The coffee lands on table 12, as it was sent; the
// sandwich stays in table 3's order, and the sentence on table 3's screen names table 12. Sent then, the sandwich
// lands on table 3.
TEST_F(PhonePageTest, ASlowTableReadLeavesTheOrderOnItsTableAndWhatIsKeyedMeanwhileForTheNext)
{
    const quint16 port = startService();
    ASSERT_NE(port, 0);
    LosingProxy &proxy = proxyTo(port, LosingProxy::Loses::Nothing);

    const std::optional<Json> seen = runScenario(proxy.port(), "slow-read");
    ASSERT_TRUE(seen);
    EXPECT_TRUE(text((*seen)["sending"]).contains(QStringLiteral("Table 12"))) << (*seen)["sending"].dump();
    const std::vector<LocalOrder> bills = sell().tableBills(m_session.uuid, kTableId);
    ASSERT_EQ(bills.size(), 1u);
    EXPECT_EQ((*seen)["message"],
              QStringLiteral("The order of table 12 is on the bill (%1).").arg(bills.front().name).toStdString());
    EXPECT_TRUE(text((*seen)["heading"]).startsWith(QStringLiteral("Table 3"))) << (*seen)["heading"].dump();
    EXPECT_TRUE(text((*seen)["review"]).contains(QStringLiteral("1 ·"))) << "the sandwich is still in table 3's order";
    EXPECT_TRUE(text((*seen)["message_ar"]).contains(QStringLiteral("طلب الطاولة 12"))) << (*seen)["message_ar"].dump();
    EXPECT_TRUE(text((*seen)["second"]["heading"]).startsWith(QStringLiteral("Table 3")));

    EXPECT_EQ(onTable(m_session.uuid), (std::map<std::int64_t, double>{{kCoffeeId, 1.0}}));
    EXPECT_EQ(onTable(m_session.uuid, kGardenTableId), (std::map<std::int64_t, double>{{kSandwichId, 1.0}}));
    ASSERT_EQ(m_announced.size(), 2u);
    EXPECT_EQ(m_announced[0].tableNumber, 12);
    EXPECT_EQ(m_announced[1].tableNumber, 3);
}

// Two tabs of a phone without Web Locks. A waiting order of table 12, sent again in the background while the waiter is
// on table 3, is refused (the office paused the till): it stays a card of table 12 with the till's reason, kept in
// storage (a reload and the other tab show it), and nothing goes into table 3's order.
// Once the office resumes, the card no longer says that the till is paused. Sent from the first tab, it shows as
// waiting in the second, which is asked to send it again while the first's send is under way: it is added once,
// under its one uuid.
TEST_F(PhonePageTest, ARefusedWaitingOrderStaysACardOfItsTableAndSendInTwoTabsAddsItOnce)
{
    FakeNetworkPrinter &kitchen = kitchenPrinter();
    const quint16 port = startService(true);
    ASSERT_NE(port, 0);
    LosingProxy &proxy = proxyTo(port, LosingProxy::Loses::Nothing);

    const std::optional<Json> seen = runScenario(proxy.port(), "refused-tabs");
    ASSERT_TRUE(seen);
    EXPECT_EQ((*seen)["locks"], "undefined");
    const Json &declined = (*seen)["declined"];
    for (const Json *shown : {&declined["card"], &(*seen)["reloaded"], &(*seen)["other_tab"]}) {
        const QString card = text(*shown);
        EXPECT_TRUE(card.contains(QStringLiteral("Table 12"))) << card.toStdString();
        EXPECT_TRUE(card.contains(QStringLiteral("Coffee"))) << card.toStdString();
        EXPECT_TRUE(card.contains(QStringLiteral("The till did not take it: The till is paused by the office.")))
            << card.toStdString();
    }
    EXPECT_TRUE(text(declined["heading"]).startsWith(QStringLiteral("Table 3")));
    EXPECT_TRUE(text(declined["cart"]).contains(QStringLiteral("0 ·"))) << "nothing poured into table 3's order";
    EXPECT_EQ(declined["stored"], 1);
    EXPECT_TRUE(text((*seen)["declined_ar"]).startsWith(QStringLiteral("لم يقبله الكاشير"))) << (*seen).dump();
    EXPECT_EQ((*seen)["resumed"], "The till did not take it while the office paused the till. It is no longer paused: "
                                  "send it again, or discard it.");
    EXPECT_TRUE(text((*seen)["second_tab"]).startsWith(QStringLiteral("Waiting for the till"))) << (*seen).dump();
    EXPECT_TRUE(text((*seen)["second_tab"]).contains(QStringLiteral("Coffee"))) << (*seen).dump();
    EXPECT_EQ((*seen)["left"], Json::array());

    const std::vector<LocalOrder> bills = sell().tableBills(m_session.uuid, kTableId);
    ASSERT_EQ(bills.size(), 1u);
    EXPECT_EQ((*seen)["order"], bills.front().name.toStdString());
    EXPECT_EQ(onTable(m_session.uuid), (std::map<std::int64_t, double>{{kCoffeeId, 1.0}}));
    EXPECT_TRUE(onTable(m_session.uuid, kGardenTableId).empty());
    EXPECT_EQ(m_announced.size(), 1u);
    EXPECT_EQ(kitchen.jobs().size(), 1u);
    ASSERT_FALSE(proxy.orders.empty());
    for (const Json &order : proxy.orders)
        EXPECT_EQ(order["uuid"], proxy.orders.front()["uuid"]) << "one order, one uuid, from both tabs";
}

// A tab left idle since before the session opened, beside the tab that sends a fresh order whose send is slow and
// whose answer is lost. Asked to send what waits while that send is under way, the idle tab first hears the till anew
// and leaves the order to the tab that acts on it: it never asks about it as of an earlier service, no tab says to
// enter it again, and the order lands once.
TEST_F(PhonePageTest, AStaleTabNeverCallsAFreshOrderEarlierAndItLandsOnce)
{
    FakeNetworkPrinter &kitchen = kitchenPrinter();
    const quint16 port = startService(true);
    ASSERT_NE(port, 0);
    LosingProxy &proxy = proxyTo(port, LosingProxy::Loses::Nothing);

    const std::optional<Json> seen = runScenario(proxy.port(), "stale-tab");
    ASSERT_TRUE(seen);
    for (const char *tab : {"idle_tab", "idle_tab_after", "first_tab_after"}) {
        EXPECT_FALSE(text((*seen)[tab]).contains(QStringLiteral("earlier service"))) << tab << (*seen)[tab].dump();
        EXPECT_FALSE(text((*seen)[tab]).contains(QStringLiteral("enter it again"))) << tab;
    }
    EXPECT_EQ(onTable(m_session.uuid), (std::map<std::int64_t, double>{{kCoffeeId, 1.0}}));
    EXPECT_EQ(m_announced.size(), 1u);
    EXPECT_EQ(kitchen.jobs().size(), 1u);
    for (const Json &order : proxy.orders) {
        EXPECT_EQ(order["uuid"], proxy.orders.front()["uuid"]);
        EXPECT_EQ(order["service"], m_session.uuid.toStdString()) << "never put to the till as of no service";
    }
}

// An order that never reached the till (its sign-in ended as Send was tapped) offers Send while it is young; thirteen
// hours later by the till it shows its age and offers only Discard.
TEST_F(PhonePageTest, ANeverSentOrderThirteenHoursOldShowsItsAgeAndOffersOnlyDiscard)
{
    const quint16 port = startService();
    ASSERT_NE(port, 0);

    const std::optional<Json> seen = runScenario(port, "never-sent-old");
    ASSERT_TRUE(seen);
    EXPECT_EQ((*seen)["young"]["sends"], 1);
    EXPECT_EQ((*seen)["young"]["hint"],
              "It never reached the till. It is not sent by itself: send it now, or discard it.");
    EXPECT_EQ((*seen)["old"]["sends"], 0);
    EXPECT_EQ((*seen)["old"]["by"], "Ordered by Sara, taken 13 h ago");
    EXPECT_EQ((*seen)["old"]["hint"], "It never reached the till, and was keyed too long ago to be sent now: check the "
                                      "table and enter it again. It can only be discarded.");
    EXPECT_EQ((*seen)["old_ar"]["sends"], 0);
    EXPECT_TRUE(text((*seen)["old_ar"]["hint"]).startsWith(QStringLiteral("لم يصل هذا الطلب"))) << (*seen).dump();
    EXPECT_TRUE(onTable(m_session.uuid).empty());
}

// Storage the page cannot use: blocked by the browser, full to the last byte, or holding damaged orders. Each time the
// page says what is wrong and what to do, signs in, draws the tables and sends orders; a kept order it cannot read is
// shown as such (with its table where it can be made out) beside one it can, and goes when discarded.
TEST_F(PhonePageTest, BlockedFullOrDamagedStorageIsSaidAndThePageKeepsWorking)
{
    const quint16 port = startService();
    ASSERT_NE(port, 0);

    const std::optional<Json> seen = runScenario(port, "storage");
    ASSERT_TRUE(seen);
    EXPECT_EQ((*seen)["blocked"]["sentence"],
              "This browser does not let the page keep anything: orders waiting for the till stay in this tab only, "
              "and you sign in again after a reload. Allow site data for this address in the browser settings.");
    EXPECT_GT((*seen)["blocked"]["tables"].get<int>(), 0);
    EXPECT_TRUE(text((*seen)["blocked_ar"]).startsWith(QStringLiteral("لا يسمح هذا المتصفح")));
    EXPECT_EQ((*seen)["full"]["sentence"],
              "This phone's browser storage is full: orders waiting for the till are kept in this tab only, until it "
              "is closed. Free space by clearing other sites' data in the browser settings.");
    EXPECT_EQ((*seen)["full"]["token_stored"], false);
    const Json &damaged = (*seen)["damaged"];
    EXPECT_EQ(damaged["first"], "An order kept on this phone is damaged and cannot be read or sent. Check table 12 "
                                "with the till, enter what is missing, then discard this.");
    EXPECT_EQ(damaged["second"], "An order kept on this phone is damaged and cannot be read or sent. Check the tables "
                                 "with the till, enter what is missing, then discard this.");
    EXPECT_TRUE(text(damaged["readable"]).contains(QStringLiteral("Water"))) << damaged.dump();
    EXPECT_GT(damaged["tables"].get<int>(), 0);
    EXPECT_TRUE(text((*seen)["damaged_ar"]).contains(QStringLiteral("الطاولة 12")));
    EXPECT_EQ((*seen)["after_discard"],
              Json::parse(R"(["zarvo.waiter.order.readable", "zarvo.waiter.order.wrong-shape"])"));

    const std::vector<LocalOrder> bills = sell().tableBills(m_session.uuid, kTableId);
    ASSERT_EQ(bills.size(), 1u);
    EXPECT_EQ((*seen)["blocked_order"], bills.front().name.toStdString());
    EXPECT_EQ((*seen)["full_order"], bills.front().name.toStdString());
    EXPECT_EQ(onTable(m_session.uuid), (std::map<std::int64_t, double>{{kCoffeeId, 1.0}, {kSandwichId, 1.0}}));
}

// Coffee for table 12 leaves the phone as the cashier closes the session: the till refuses it (no open session) and it
// stays a card of its table. An hour later the next session opens: on the tables and on the table, the card offers
// only Discard and says that it was keyed in a service that has closed. No bill of either session holds it.
TEST_F(PhonePageTest, AnOrderRefusedAsItsSessionClosedIsNeverSentIntoTheNext)
{
    const quint16 port = startService();
    ASSERT_NE(port, 0);
    LosingProxy &proxy = proxyTo(port, LosingProxy::Loses::Nothing);
    const LocalSession first = m_session;

    const std::optional<Json> seen = runScenario(proxy.port(), "closed-service");
    ASSERT_TRUE(seen);
    EXPECT_EQ((*seen)["refused"]["message"], "Table 12: The till has no open session. Ask the cashier to open one.");
    EXPECT_TRUE(text((*seen)["refused"]["cart"]).contains(QStringLiteral("0 ·"))) << "nothing back in the order";
    for (const char *where : {"tables", "table"}) {
        EXPECT_EQ((*seen)[where]["hint"], kClosed) << where;
        EXPECT_EQ((*seen)[where]["sends"], 0) << where;
    }
    EXPECT_TRUE(text((*seen)["table_ar"]).startsWith(QStringLiteral("الطاولة 12"))) << (*seen)["table_ar"].dump();

    EXPECT_NE(m_session.uuid, first.uuid);
    EXPECT_TRUE(onTable(first.uuid).empty());
    EXPECT_TRUE(onTable(m_session.uuid).empty());
    EXPECT_TRUE(m_announced.empty());
    EXPECT_EQ(proxy.orders.size(), 1u) << "sent once, never again";
}

// In a Wi-Fi dead spot the phone reaches nothing: table 12 was read while session 1 was open, and Send on a coffee
// finds no answer. The cashier closes session 1 and, two hours later, opens session 2; then the Wi-Fi comes back with
// the tab open. The coffee belongs to session 1: nothing leaves the phone for session 2, by itself or by any tap. It is
// a card that offers only Discard, saying that it was keyed in a service that has closed, on the table, on the tables
// and after a reload.
TEST_F(PhonePageTest, AnOrderSentInADeadSpotNeverGoesIntoTheNextSession)
{
    const quint16 port = startService();
    ASSERT_NE(port, 0);
    LosingProxy &proxy = proxyTo(port, LosingProxy::Loses::Nothing);
    const LocalSession first = m_session;

    const std::optional<Json> seen = runScenario(proxy.port(), "dead-spot");
    ASSERT_TRUE(seen);
    EXPECT_TRUE(text((*seen)["cut"]).startsWith(QStringLiteral("Table 12: The till cannot be reached")))
        << (*seen)["cut"].dump();
    for (const char *where : {"held", "tables", "table", "reloaded"}) {
        ASSERT_EQ((*seen)[where].size(), 1u) << where;
        EXPECT_EQ((*seen)[where][0]["hint"], kClosed) << where;
        EXPECT_EQ((*seen)[where][0]["sends"], 0) << where;
        EXPECT_EQ((*seen)[where][0]["discards"], 1) << where;
    }
    EXPECT_NE(m_session.uuid, first.uuid);
    EXPECT_TRUE(onTable(first.uuid).empty());
    EXPECT_TRUE(onTable(m_session.uuid).empty()) << "nothing went into session 2";
    EXPECT_TRUE(proxy.orders.empty()) << "nothing of it reached the till";
    EXPECT_TRUE(m_announced.empty());
}

// The morning: no session is open. A coffee for table 12 is refused for that and stays a card with Send; a sandwich
// keyed in a dead spot never leaves the phone. The page is closed while the cashier opens a session and closes it; the
// next session opens, and the page is opened again with the Wi-Fi back. Both orders belonged to the session that opened
// first after them, which has closed: each card offers only Discard and says so, nothing lands in either session, and
// the till refuses the coffee sent all the same.
TEST_F(PhonePageTest, AMorningOrderWhoseSessionOpenedAndClosedWhileThePageWasClosedOffersOnlyDiscard)
{
    const quint16 port = startService();
    ASSERT_NE(port, 0);
    LosingProxy &proxy = proxyTo(port, LosingProxy::Loses::Nothing);
    const std::vector<LocalSession> before = db().select<LocalSession>();

    const std::optional<Json> seen = runScenario(proxy.port(), "morning-away");
    ASSERT_TRUE(seen);
    ASSERT_EQ((*seen)["cards"].size(), 2u) << (*seen).dump();
    for (const Json &card : (*seen)["cards"]) {
        EXPECT_EQ(card["hint"], kMissed);
        EXPECT_EQ(card["sends"], 0);
        EXPECT_EQ(card["discards"], 1);
    }
    for (const Json &card : (*seen)["cards_ar"])
        EXPECT_TRUE(text(card["hint"]).startsWith(QStringLiteral("الطاولة 12: أُدخل قبل وردية أُغلقت"))) << card.dump();
    EXPECT_EQ((*seen)["sent_anyway"]["status"], 409);
    EXPECT_EQ((*seen)["sent_anyway"]["body"]["error"]["code"], "missed_service");

    const std::vector<LocalSession> sessions = db().select<LocalSession>();
    ASSERT_EQ(sessions.size(), before.size() + 2) << "a session opened and closed, and the next opened";
    for (const LocalSession &session : sessions)
        EXPECT_TRUE(onTable(session.uuid).empty()) << session.uuid.toStdString();
    EXPECT_TRUE(m_announced.empty());
    ASSERT_EQ(proxy.orders.size(), 2u) << "the coffee once before the session opened, and once sent all the same";
    EXPECT_TRUE(proxy.orders.front()["service"].is_null());
    EXPECT_EQ(proxy.orders.front()["joins_next_service"], true);
}

// The morning: the coffee is keyed before the session opens, and its send reaches the till just after the cashier
// opened it. It lands there once and is confirmed; no sentence calls it old or of a closed service, and the phone keeps
// nothing of it.
TEST_F(PhonePageTest, AMorningOrderReachingTheTillJustAfterTheOpeningLandsOnce)
{
    const quint16 port = startService();
    ASSERT_NE(port, 0);
    LosingProxy &proxy = proxyTo(port, LosingProxy::Loses::Nothing);
    const LocalSession closed = m_session;

    const std::optional<Json> seen = runScenario(proxy.port(), "morning-late");
    ASSERT_TRUE(seen);
    EXPECT_NE(m_session.uuid, closed.uuid);
    const std::vector<LocalOrder> bills = sell().tableBills(m_session.uuid, kTableId);
    ASSERT_EQ(bills.size(), 1u);
    EXPECT_EQ((*seen)["order"], bills.front().name.toStdString());
    EXPECT_EQ(onTable(m_session.uuid), (std::map<std::int64_t, double>{{kCoffeeId, 1.0}}));
    EXPECT_EQ(m_announced.size(), 1u);
    for (const char *where : {"view", "tables"}) {
        for (const char *untrue : {"closed", "too long ago", "earlier service", "enter it again"})
            EXPECT_FALSE(text((*seen)[where]).contains(QString::fromLatin1(untrue))) << where << ": " << untrue;
    }
    EXPECT_EQ((*seen)["stored"], Json::array());
    ASSERT_EQ(proxy.orders.size(), 1u);
    EXPECT_TRUE(proxy.orders.front()["service"].is_null()) << "keyed while no session was open";
}

// Table 12's order hangs: the till never answers its request. The waiter sends a sandwich from the garden's table 3
// meanwhile, and it lands while that request still hangs. The page gives the hanging request up at its time-out and
// sends the coffee again under its uuid: each lands once.
TEST_F(PhonePageTest, AHangingRequestNeverKeepsTheWaiterFromSendingAnotherTablesOrder)
{
    const quint16 port = startService();
    ASSERT_NE(port, 0);
    LosingProxy &proxy = proxyTo(port, LosingProxy::Loses::Nothing);

    const std::optional<Json> seen = runScenario(proxy.port(), "hanging");
    ASSERT_TRUE(seen);
    const std::vector<LocalOrder> garden = sell().tableBills(m_session.uuid, kGardenTableId);
    ASSERT_EQ(garden.size(), 1u);
    EXPECT_EQ((*seen)["sandwich"], garden.front().name.toStdString());
    EXPECT_EQ(onTable(m_session.uuid, kGardenTableId), (std::map<std::int64_t, double>{{kSandwichId, 1.0}}));
    EXPECT_EQ(onTable(m_session.uuid), (std::map<std::int64_t, double>{{kCoffeeId, 1.0}}));
    ASSERT_EQ(m_announced.size(), 2u);
    EXPECT_EQ(m_announced[0].tableNumber, 3) << "the sandwich did not wait for the coffee";
    EXPECT_EQ(m_announced[1].tableNumber, 12);
    ASSERT_EQ(proxy.orders.size(), 2u) << "the held request never reached the till";
    EXPECT_EQ(proxy.orders[1]["table_id"], kTableId);
}

// Two tabs without Web Locks. The first sends a coffee as the Wi-Fi drops and says the till cannot be reached; frozen,
// it leaves the coffee to the second tab, which puts it on the bill. Thawed, and the tab the waiter is on, the first
// says that it is on the bill. A sandwich refused while the office paused the till is then a card in both: the second
// tab sends it, and the first, asked to send it meanwhile, says that another tab is sending it, and then that it is on
// the bill.
TEST_F(PhonePageTest, ASentenceAboutAnOrderGivesWayOnceAnotherTabPutsItOnTheBill)
{
    const quint16 port = startService();
    ASSERT_NE(port, 0);
    LosingProxy &proxy = proxyTo(port, LosingProxy::Loses::Nothing);

    const std::optional<Json> seen = runScenario(proxy.port(), "other-tab");
    ASSERT_TRUE(seen);
    EXPECT_TRUE(text((*seen)["cut"]).startsWith(QStringLiteral("Table 12: The till cannot be reached")))
        << (*seen)["cut"].dump();
    EXPECT_EQ((*seen)["first"], "The earlier order of table 12 is on the bill.");
    EXPECT_EQ((*seen)["waits"], "Another tab of this page is sending the order of table 12: look again in a moment.");
    EXPECT_EQ((*seen)["after"],
              Json::parse(R"({"message": "The earlier order of table 12 is on the bill.", "cards": 0})"));
    EXPECT_EQ(onTable(m_session.uuid), (std::map<std::int64_t, double>{{kCoffeeId, 1.0}, {kSandwichId, 1.0}}));
    EXPECT_EQ(m_announced.size(), 2u);
}

// Two tabs without Web Locks. The first says that the till cannot be reached as its coffee waits; the till answers it
// before the phone freezes it, so that sentence goes with the coffee still waiting. The second tab puts the coffee on
// the bill: thawed, and the tab the waiter is on, the first says that it is on the bill.
TEST_F(PhonePageTest, ATabWhoseSentenceWentWhileItsOrderWaitedSaysItIsOnTheBill)
{
    const quint16 port = startService();
    ASSERT_NE(port, 0);
    LosingProxy &proxy = proxyTo(port, LosingProxy::Loses::Nothing);

    const std::optional<Json> seen = runScenario(proxy.port(), "answered-tab");
    ASSERT_TRUE(seen);
    EXPECT_EQ((*seen)["waiting"], 1);
    EXPECT_EQ((*seen)["first"], "The earlier order of table 12 is on the bill.");
    EXPECT_EQ(onTable(m_session.uuid), (std::map<std::int64_t, double>{{kCoffeeId, 1.0}}));
    EXPECT_EQ(m_announced.size(), 1u);
}

// Without Web Locks, a card's Send tapped while another tab checks the order (its claim stands a moment) waits for that
// check and then sends the order, once; it is never told that another tab is sending it.
TEST_F(PhonePageTest, ACardsSendWaitsOutAnotherTabsCheck)
{
    const quint16 port = startService();
    ASSERT_NE(port, 0);
    LosingProxy &proxy = proxyTo(port, LosingProxy::Loses::Nothing);

    const std::optional<Json> seen = runScenario(proxy.port(), "checked-card");
    ASSERT_TRUE(seen);
    EXPECT_EQ((*seen)["said"], Json::array()) << (*seen).dump();
    EXPECT_EQ((*seen)["stored"], Json::array());
    EXPECT_EQ(onTable(m_session.uuid), (std::map<std::int64_t, double>{{kSandwichId, 1.0}}));
    EXPECT_EQ(m_announced.size(), 1u);
}

// Two tabs without Web Locks. The first tab's send is under way when the phone freezes that tab; the office pauses the
// till, which refuses the send, and resumes. The open tab sends the order the frozen one left, and the till has it.
// Thawed, the first tab hears the refusal but no longer holds the order: it leaves it as it is, puts nothing back into
// an order and keeps no card. The bill and the kitchen have the coffee once.
TEST_F(PhonePageTest, AFrozenTabThawingAfterTheOtherSentItsRefusedOrderAddsNothing)
{
    FakeNetworkPrinter &kitchen = kitchenPrinter();
    const quint16 port = startService(true);
    ASSERT_NE(port, 0);
    LosingProxy &proxy = proxyTo(port, LosingProxy::Loses::Nothing);

    const std::optional<Json> seen = runScenario(proxy.port(), "frozen-tab");
    ASSERT_TRUE(seen);
    EXPECT_EQ((*seen)["second"], "The earlier order of table 12 is on the bill.");
    const Json &first = (*seen)["first"];
    EXPECT_TRUE(text(first["cart"]).contains(QStringLiteral("0 ·"))) << first.dump();
    EXPECT_EQ(first["cards"], 0);
    EXPECT_EQ(first["stored"], Json::array());
    EXPECT_FALSE(text(first["view"]).contains(QStringLiteral("paused"))) << first.dump();

    EXPECT_EQ(onTable(m_session.uuid), (std::map<std::int64_t, double>{{kCoffeeId, 1.0}}));
    EXPECT_EQ(m_announced.size(), 1u);
    EXPECT_EQ(kitchen.jobs().size(), 1u);
    ASSERT_EQ(proxy.orders.size(), 2u);
    EXPECT_EQ(proxy.orders[0], proxy.orders[1]) << "the open tab sent it as it was";
}

// Without Web Locks, the phone's clock jumps 30 s ahead right after a new order's claim is written: the tab still holds
// its claim, and the order lands once, confirmed with its order number.
TEST_F(PhonePageTest, AClockJumpRightAfterAClaimNeitherLosesNorDoublesTheOrder)
{
    const quint16 port = startService();
    ASSERT_NE(port, 0);

    const std::optional<Json> seen = runScenario(port, "clock-jump");
    ASSERT_TRUE(seen);
    const std::vector<LocalOrder> bills = sell().tableBills(m_session.uuid, kTableId);
    ASSERT_EQ(bills.size(), 1u);
    if (!(*seen)["confirmed"].is_null()) {
        EXPECT_EQ((*seen)["confirmed"], bills.front().name.toStdString())
            << "shown as sent only with the till's answer";
    }
    EXPECT_EQ(onTable(m_session.uuid), (std::map<std::int64_t, double>{{kCoffeeId, 1.0}}));
    EXPECT_EQ(m_announced.size(), 1u);
}

// Table 12 (a bill of four guests) is opened and its reading is slow; the waiter goes back, opens the garden's table 3,
// keys a sandwich and opens the order sheet. Table 12's reading arrives then: table 3's screen shows no bill of table
// 12's, its guests stay its own and the sheet stays open. The sandwich goes to table 3 with the guests keyed there.
TEST_F(PhonePageTest, ALateReadingOfOneTableFillsNoOtherTablesScreen)
{
    const LocalOrder taken = sell().draftFor(cashier(), m_session.uuid, {.guests = 4, .tableId = kTableId});
    sell().addProduct(taken.uuid, product(kPlatterId));
    const quint16 port = startService();
    ASSERT_NE(port, 0);
    LosingProxy &proxy = proxyTo(port, LosingProxy::Loses::Nothing);

    const std::optional<Json> seen = runScenario(proxy.port(), "late-reading");
    ASSERT_TRUE(seen);
    EXPECT_EQ((*seen)["before"], Json::parse(R"({"guests": "1", "bill": 0})"));
    const Json &after = (*seen)["after"];
    EXPECT_EQ(after["guests"], "1");
    EXPECT_EQ(after["bill"], 0);
    EXPECT_EQ(after["sheet_open"], true);
    EXPECT_TRUE(text(after["heading"]).startsWith(QStringLiteral("Table 3"))) << after.dump();
    EXPECT_FALSE(text(after["view"]).contains(QStringLiteral("Already on the bill"))) << after.dump();

    const std::vector<LocalOrder> garden = sell().tableBills(m_session.uuid, kGardenTableId);
    ASSERT_EQ(garden.size(), 1u);
    EXPECT_EQ((*seen)["order"], garden.front().name.toStdString());
    EXPECT_EQ(garden.front().customerCount, 2);
    const std::vector<LocalOrder> twelve = sell().tableBills(m_session.uuid, kTableId);
    ASSERT_EQ(twelve.size(), 1u);
    EXPECT_EQ(twelve.front().customerCount, 4);
    EXPECT_EQ(onTable(m_session.uuid), (std::map<std::int64_t, double>{{kPlatterId, 1.0}}));
}

// A tab is closed while its order's send is under way: the other tab of the page sends the order within seconds, on
// its own, and the till has it once.
TEST_F(PhonePageTest, AnOrderLeftByATabClosedMidSendIsSentByTheOtherTab)
{
    const quint16 port = startService();
    ASSERT_NE(port, 0);
    LosingProxy &proxy = proxyTo(port, LosingProxy::Loses::Nothing);

    const std::optional<Json> seen = runScenario(proxy.port(), "closed-tab");
    ASSERT_TRUE(seen);
    EXPECT_EQ((*seen)["message"], "The earlier order of table 12 is on the bill.");
    EXPECT_EQ(onTable(m_session.uuid), (std::map<std::int64_t, double>{{kCoffeeId, 1.0}}));
    EXPECT_EQ(m_announced.size(), 1u);
}

// The count of readings the page keeps on the phone is damaged: the page says so and counts anew, and an order whose
// answer was lost is sent again on its own and lands once.
TEST_F(PhonePageTest, ADamagedReadingCountIsSaidAndJudgesNoOrder)
{
    const quint16 port = startService();
    ASSERT_NE(port, 0);
    LosingProxy &proxy = proxyTo(port, LosingProxy::Loses::Nothing);

    const std::optional<Json> seen = runScenario(proxy.port(), "damaged-count");
    ASSERT_TRUE(seen);
    EXPECT_EQ((*seen)["sentence"], "A count this page keeps on the phone was damaged: it has been counted anew from "
                                   "the orders kept here.");
    EXPECT_EQ((*seen)["message"], "The earlier order of table 12 is on the bill.");
    EXPECT_EQ(onTable(m_session.uuid), (std::map<std::int64_t, double>{{kCoffeeId, 1.0}}));
    EXPECT_EQ(m_announced.size(), 1u);
}

// Something between the phone and the till answers the order with a 502 page after the till stored it: the page takes
// it for no answer, keeps the order waiting (nothing back into the order being keyed) and sends it again; the till
// answers it from its store, and the bill has it once.
TEST_F(PhonePageTest, A502AfterTheTillStoredTheOrderLandsItOnce)
{
    const quint16 port = startService();
    ASSERT_NE(port, 0);
    LosingProxy &proxy = proxyTo(port, LosingProxy::Loses::Nothing);

    const std::optional<Json> seen = runScenario(proxy.port(), "bad-gateway");
    ASSERT_TRUE(seen);
    EXPECT_TRUE(text((*seen)["waiting"]["message"]).startsWith(QStringLiteral("Table 12: The till cannot be reached")))
        << (*seen).dump();
    EXPECT_TRUE(text((*seen)["waiting"]["cart"]).contains(QStringLiteral("0 ·"))) << (*seen).dump();
    EXPECT_EQ(onTable(m_session.uuid), (std::map<std::int64_t, double>{{kCoffeeId, 1.0}}));
    EXPECT_EQ(m_announced.size(), 1u);
    ASSERT_GE(proxy.orders.size(), 2u);
    for (const Json &order : proxy.orders)
        EXPECT_EQ(order, proxy.orders.front()) << "sent again as it was";
}

// An evening of four phones, each on a table of its own: the answers to two orders of each round are lost, and the till
// restarts in between (forgetting every sign-in). Every order lands once, and no phone keeps anything at the end.
TEST_F(PhonePageTest, AnEveningOfFourPhonesWithLostAnswersAndARestartLandsEveryOrderOnce)
{
    for (std::int64_t number = 13; number <= 16; ++number)
        db().insert(RestaurantTablesCompanion::insert(1, number, 30 + number, 4));
    const quint16 port = startService();
    ASSERT_NE(port, 0);
    LosingProxy &proxy = proxyTo(port, LosingProxy::Loses::Nothing);

    const std::optional<Json> seen = runScenario(proxy.port(), "evening");
    ASSERT_TRUE(seen);
    EXPECT_EQ((*seen)["confirmed"], 4);
    EXPECT_EQ((*seen)["kept"], Json::parse("[[], [], [], []]"));
    for (std::int64_t number = 13; number <= 16; ++number) {
        EXPECT_EQ(onTable(m_session.uuid, 30 + number),
                  (std::map<std::int64_t, double>{{kCoffeeId, 1.0}, {kSandwichId, 1.0}}))
            << "table " << number;
    }
    EXPECT_EQ(m_announced.size(), 8u);
}

// A phone that opens the till by its router's name for it reads, in the browser, the address to use instead, and
// following it reaches the phone page.
TEST_F(PhonePageTest, APhoneThatOpensTheTillByAnotherNameIsShownItsAddress)
{
    const quint16 port = startService();
    ASSERT_NE(port, 0);

    const std::optional<Json> seen = runScenario(port, "misdirected");
    ASSERT_TRUE(seen);
    const std::string address = QStringLiteral("http://127.0.0.1:%1/").arg(port).toStdString();
    EXPECT_EQ((*seen)["address"], address);
    EXPECT_EQ((*seen)["href"], address);
    EXPECT_TRUE(QString::fromStdString((*seen)["arabic"].get<std::string>()).contains(QStringLiteral("افتح الكاشير")));
    EXPECT_LE((*seen)["width"].get<int>(), 360) << "nothing wider than the phone";
    EXPECT_EQ((*seen)["followed"], address);
}

// Table 12's guests have a bill; the waiter keys a coffee for them in a Wi-Fi dead spot, and the card that waits says
// which bill it is for. The guests pay and leave, new guests sit and the cashier opens their bill; the Wi-Fi comes
// back. The coffee reaches neither the new guests' bill nor a new bill of the table, and the kitchen prints nothing:
// the card gives the till's reason, with Discard and "Send as a new order". Confirmed by the waiter, it goes to the
// guests there now, once, with its ticket.
TEST_F(PhonePageTest, ADeadSpotOrderForGuestsWhoHavePaidGoesOnNoOtherBill)
{
    const LocalOrder first = sell().draftFor(cashier(), m_session.uuid, {.guests = 2, .tableId = kTableId});
    sell().addProduct(first.uuid, product(kSandwichId));
    FakeNetworkPrinter &kitchen = kitchenPrinter();
    const quint16 port = startService(true);
    ASSERT_NE(port, 0);
    LosingProxy &proxy = proxyTo(port, LosingProxy::Loses::Nothing);

    const std::optional<Json> seen = runScenario(proxy.port(), "paid-bill");
    ASSERT_TRUE(seen);
    EXPECT_EQ((*seen)["waiting"], QStringLiteral("Table 12 · bill %1").arg(first.name).toStdString());
    EXPECT_TRUE(text((*seen)["waiting_ar"]).contains(first.name)) << (*seen)["waiting_ar"].dump();
    const Json &refused = (*seen)["refused"];
    EXPECT_EQ(refused["hint"], "The till did not take it: The bill this order was keyed for is no longer open: check "
                               "the table, then send it as a new order or discard it.");
    EXPECT_EQ(refused["sends"], 0);
    EXPECT_EQ(refused["renews"], 1);
    EXPECT_EQ(refused["discards"], 1);
    EXPECT_FALSE(text(refused["message"]).contains(QStringLiteral("send again"))) << refused.dump();
    EXPECT_EQ((*seen)["asked"], "Send these items to table 12 as a new order, for the guests there now?");
    // Under the card, the table's screen shows the new guests' bill, not the paid one.
    EXPECT_TRUE(text((*seen)["bill"]).contains(sell().order(m_newGuests).name)) << (*seen)["bill"].dump();
    EXPECT_FALSE(text((*seen)["bill"]).contains(first.name)) << (*seen)["bill"].dump();

    // Before the waiter confirmed: on neither bill, and no ticket.
    EXPECT_EQ(m_noted, (std::map<std::int64_t, double>{{kPlatterId, 1.0}}));
    EXPECT_EQ(m_notedTickets, 0u);
    EXPECT_EQ(m_notedOrders, 1u) << "sent once on its own, and refused";
    ASSERT_FALSE(proxy.orders.empty());
    EXPECT_EQ(proxy.orders.front()["bill"], first.uuid.toStdString());
    // Confirmed: on the new guests' bill, once.
    const std::vector<LocalOrder> bills = sell().tableBills(m_session.uuid, kTableId);
    ASSERT_EQ(bills.size(), 1u);
    EXPECT_EQ(bills.front().uuid, m_newGuests);
    EXPECT_EQ((*seen)["order"], bills.front().name.toStdString());
    EXPECT_EQ(onTable(m_session.uuid), (std::map<std::int64_t, double>{{kPlatterId, 1.0}, {kCoffeeId, 1.0}}));
    EXPECT_EQ(kitchen.jobs().size(), 1u);
    EXPECT_EQ(sell().linesOf(first.uuid).size(), 1u) << "the first guests' paid bill holds their sandwich alone";
}

// The page's monotonic clock stands still (a phone asleep in a pocket) while the cashier closes the session: the coffee
// keyed on the table opened before is dated by the reading made for its send, after the close. It gets the true card of
// no open session, with Send; once a session opens, Send puts it on its bill.
TEST_F(PhonePageTest, AnOrderKeyedAfterASleepThroughACloseGetsTheTrueNoSessionCard)
{
    const quint16 port = startService();
    ASSERT_NE(port, 0);
    const LocalSession first = m_session;

    const std::optional<Json> seen = runScenario(port, "slept-close");
    ASSERT_TRUE(seen);
    EXPECT_EQ((*seen)["refused"]["message"], "Table 12: The till has no open session. Ask the cashier to open one.");
    EXPECT_TRUE(
        text((*seen)["refused"]["hint"]).startsWith(QStringLiteral("The till did not take it: The till has no")))
        << (*seen)["refused"].dump();
    EXPECT_FALSE(text((*seen)["refused"]["view"]).contains(QStringLiteral("closed since")))
        << (*seen)["refused"].dump();
    EXPECT_EQ((*seen)["refused"]["sends"], 1);
    EXPECT_NE(m_session.uuid, first.uuid);
    EXPECT_TRUE(onTable(first.uuid).empty());
    const std::vector<LocalOrder> bills = sell().tableBills(m_session.uuid, kTableId);
    ASSERT_EQ(bills.size(), 1u);
    EXPECT_EQ((*seen)["order"], bills.front().name.toStdString());
    EXPECT_EQ(onTable(m_session.uuid), (std::map<std::int64_t, double>{{kCoffeeId, 1.0}}));
}

// The previous version of the page in one tab, this one in another, on one phone. A morning coffee keyed on this page
// in a dead spot, its tab closed; a session opens and closes, the next opens, the Wi-Fi comes back: the previous page's
// tab takes it for another page's and never sends it; it offers only Discard, and the till refuses it as missed when it
// comes all the same. A sandwich keyed on this page in the open session, its tab closed, waits in the previous page's
// tab as a card whose Send is the waiter's: nothing of it leaves the phone by itself.
TEST_F(PhonePageTest, ThePreviousPageNeverSendsThisPagesOrdersOnItsOwn)
{
    const quint16 port = startService();
    ASSERT_NE(port, 0);
    LosingProxy &proxy = proxyTo(port, LosingProxy::Loses::Nothing);
    proxy.previousPage = previousPage();

    const std::optional<Json> seen = runScenario(proxy.port(), "previous-page");
    ASSERT_TRUE(seen);
    ASSERT_EQ((*seen)["morning"].size(), 1u) << (*seen).dump();
    EXPECT_EQ((*seen)["morning"][0]["sends"], 0);
    EXPECT_EQ((*seen)["morning"][0]["discards"], 1);
    EXPECT_EQ((*seen)["morning_sent"]["body"]["error"]["code"], "missed_service");
    ASSERT_EQ((*seen)["sandwich"].size(), 1u) << (*seen).dump();
    EXPECT_EQ((*seen)["sandwich"][0]["sends"], 1) << "the waiter's to send";
    EXPECT_TRUE(text((*seen)["sandwich"][0]["hint"]).contains(QStringLiteral("check table 12 first")))
        << (*seen)["sandwich"].dump();
    ASSERT_EQ(proxy.orders.size(), 1u) << "only the morning coffee, sent all the same";
    EXPECT_EQ(proxy.orders.front()["joins_next_service"], true);
    for (const LocalSession &session : db().select<LocalSession>())
        EXPECT_TRUE(onTable(session.uuid).empty()) << session.uuid.toStdString();
    EXPECT_TRUE(m_announced.empty());
}

// A coffee keyed on the previous version of the page in a dead spot, that tab closed; this page is opened with the
// Wi-Fi back. It never sends the coffee on its own: its card asks the waiter to check the table, and once the session
// changes it offers only Discard.
TEST_F(PhonePageTest, ThisPageNeverSendsThePreviousPagesOrderOnItsOwn)
{
    const quint16 port = startService();
    ASSERT_NE(port, 0);
    LosingProxy &proxy = proxyTo(port, LosingProxy::Loses::Nothing);
    proxy.previousPage = previousPage();
    const LocalSession first = m_session;

    const std::optional<Json> seen = runScenario(proxy.port(), "previous-order");
    ASSERT_TRUE(seen);
    EXPECT_EQ((*seen)["open"]["sends"], 1);
    EXPECT_TRUE(text((*seen)["open"]["hint"]).startsWith(QStringLiteral("Another version of this page kept it")))
        << (*seen)["open"].dump();
    EXPECT_EQ((*seen)["closed"]["sends"], 0);
    EXPECT_EQ((*seen)["closed"]["discards"], 1);
    EXPECT_TRUE(proxy.orders.empty()) << "nothing of it reached the till";
    EXPECT_TRUE(onTable(first.uuid).empty());
    EXPECT_TRUE(onTable(m_session.uuid).empty());
}

// Table 12's screen shows its guests' bill. They pay, the cashier closes the session and opens the next while the phone
// sleeps; it wakes on the table's screen: the paid bill of the closed session is no longer shown.
TEST_F(PhonePageTest, ATablesScreenShowsNoBillOfAClosedSession)
{
    const LocalOrder first = sell().draftFor(cashier(), m_session.uuid, {.guests = 2, .tableId = kTableId});
    sell().addProduct(first.uuid, product(kSandwichId));
    const quint16 port = startService();
    ASSERT_NE(port, 0);

    const std::optional<Json> seen = runScenario(port, "table-session");
    ASSERT_TRUE(seen);
    EXPECT_TRUE(text((*seen)["before"]).contains(first.name)) << (*seen).dump();
    EXPECT_EQ((*seen)["after"]["bills"], 0);
    EXPECT_FALSE(text((*seen)["after"]["view"]).contains(first.name)) << (*seen)["after"].dump();
}

// A waiting coffee is sent again in the background just as the cashier closes the session and opens the next: the till
// refuses it as of an earlier service. What the page says at once is true: the till's reason, Discard alone, nothing of
// sending it again nor of its being taken too long ago; once the page has read the till, that its service has closed.
TEST_F(PhonePageTest, TheSentencesAfterAnEarlierServiceRefusalAreTrue)
{
    const quint16 port = startService();
    ASSERT_NE(port, 0);
    LosingProxy &proxy = proxyTo(port, LosingProxy::Loses::Nothing);

    const std::optional<Json> seen = runScenario(proxy.port(), "earlier-refusal");
    ASSERT_TRUE(seen);
    const Json &first = (*seen)["first"];
    for (const char *untrue : {"send again", "send it again", "too long ago"}) {
        EXPECT_FALSE(text(first["message"]).contains(QString::fromLatin1(untrue))) << first.dump();
        EXPECT_FALSE(text(first["hint"]).contains(QString::fromLatin1(untrue))) << first.dump();
    }
    EXPECT_EQ(first["message"], "The till did not take the order of table 12: This order is from an earlier service: "
                                "check the table and enter it again.");
    EXPECT_EQ(first["sends"], 0);
    EXPECT_EQ((*seen)["later"]["hint"], kClosed);
    EXPECT_TRUE(onTable(m_session.uuid).empty());
    EXPECT_TRUE(m_announced.empty());
}

// A fresh phone on a slow Wi-Fi (every read reaches the till 1 to 2.5 s late) opens a table of a catalogue with sixty
// pictures and sends at once: the order leaves before the pictures, the page never says that the till cannot be
// reached, and the order lands once.
TEST_F(PhonePageTest, AFirstSendOnASlowWiFiNeverWaitsBehindThePictures)
{
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(0x5B, 0x8C, 0x5A));
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
    }
    for (std::int64_t id = 100; id < 160; ++id) {
        db().insert(ProductsCompanion::insert(id, QStringLiteral("Dish %1").arg(id), 5.0, id, {}, {},
                                              QStringLiteral("[]"), QStringLiteral("[]"), false, true));
        db().insert(ImagesCompanion::insert(QStringLiteral("product.product"), id, png));
    }
    const quint16 port = startService();
    ASSERT_NE(port, 0);
    LosingProxy &proxy = proxyTo(port, LosingProxy::Loses::Nothing);
    proxy.delayReads = true;

    const std::optional<Json> seen = runScenario(proxy.port(), "slow-pictures");
    ASSERT_TRUE(seen);
    EXPECT_EQ((*seen)["unreachable"], false) << (*seen).dump();
    const std::vector<LocalOrder> bills = sell().tableBills(m_session.uuid, kTableId);
    ASSERT_EQ(bills.size(), 1u);
    EXPECT_EQ((*seen)["order"], bills.front().name.toStdString());
    EXPECT_EQ(onTable(m_session.uuid), (std::map<std::int64_t, double>{{kCoffeeId, 1.0}}));
    EXPECT_EQ(proxy.orders.size(), 1u);
}

// A tab of another version of the page than the till serves hears the till's version in its first answer and loads the
// till's page before it sends anything; an order that other version kept waits there as a card, never sent on its own.
TEST_F(PhonePageTest, ATabOfAnotherVersionLoadsTheTillsPageBeforeItSendsAnything)
{
    const quint16 port = startService();
    ASSERT_NE(port, 0);
    LosingProxy &proxy = proxyTo(port, LosingProxy::Loses::Nothing);
    ASSERT_TRUE(serveAnotherVersion(proxy));

    const std::optional<Json> seen = runScenario(proxy.port(), "other-version");
    ASSERT_TRUE(seen);
    EXPECT_EQ((*seen)["version"], "4");
    ASSERT_EQ((*seen)["card"].size(), 1u) << (*seen).dump();
    EXPECT_EQ((*seen)["card"][0]["sends"], 1) << "the waiter's to send";
    EXPECT_TRUE(proxy.orders.empty());
    EXPECT_TRUE(onTable(m_session.uuid).empty());
}

// The page of 08d9507, from before the page versions and the bills, alone in the phone's tab (signed in through the
// storage it shares with today's page): a coffee for table 12's guests waits in a Wi-Fi dead spot; they pay, new guests
// sit and the cashier opens their bill; the Wi-Fi comes back. The page sends the coffee again by itself, as the API's
// rules would take it (the table's oldest open bill): the till refuses it, saying to reload, and it reaches no bill and
// no kitchen. Today's page, opened in the tab, shows it as a card of another version with Send and Discard.
TEST_F(PhonePageTest, ADeadSpotOrderOfThePageBeforeBillsGoesOnNoBillOfTheNextGuests)
{
    const LocalOrder first = sell().draftFor(cashier(), m_session.uuid, {.guests = 2, .tableId = kTableId});
    sell().addProduct(first.uuid, product(kSandwichId));
    FakeNetworkPrinter &kitchen = kitchenPrinter();
    const quint16 port = startService(true);
    ASSERT_NE(port, 0);
    LosingProxy &proxy = proxyTo(port, LosingProxy::Loses::Nothing);
    proxy.previousPage = previousPage();

    const std::optional<Json> seen = runScenario(proxy.port(), "old-page-bill");
    ASSERT_TRUE(seen);
    ASSERT_FALSE(proxy.orders.empty());
    for (const Json &body : proxy.orders) {
        EXPECT_FALSE(body.contains("page_version")) << body.dump();
        EXPECT_FALSE(body.contains("bill")) << body.dump();
        EXPECT_TRUE(body.contains("taken_at")) << body.dump();
    }
    EXPECT_TRUE(text((*seen)["earlier"])
                    .contains(QStringLiteral(
                        "This page is older than the till's. Reload it, then check the table before sending again.")))
        << (*seen)["earlier"].dump();
    // On no bill, and no ticket, when the test looked and after.
    const std::map<std::int64_t, double> newGuests{{kPlatterId, 1.0}};
    EXPECT_EQ(m_noted, newGuests);
    EXPECT_EQ(m_notedTickets, 0u);
    EXPECT_EQ(onTable(m_session.uuid), newGuests);
    EXPECT_EQ(sell().linesOf(first.uuid).size(), 1u) << "the first guests' paid bill holds their sandwich alone";
    EXPECT_TRUE(kitchen.jobs().empty());
    EXPECT_TRUE(m_announced.empty());
    ASSERT_EQ((*seen)["today"].size(), 1u) << (*seen).dump();
    EXPECT_EQ((*seen)["today"][0]["sends"], 1);
    EXPECT_EQ((*seen)["today"][0]["discards"], 1);
}

// The page of 5bdc383, from before the page versions, alone in the phone's tab: a coffee keyed in session 1 waits in a
// Wi-Fi dead spot; session 1 closes and session 2 opens; the Wi-Fi comes back. The page stamps it anew as it sends it
// again: the till refuses it, saying to reload, and it is in no session and no kitchen. Today's page, opened in the
// tab, shows it as a card of another version with Send and Discard.
TEST_F(PhonePageTest, ADeadSpotOrderOfThePageStampingAtTheSendGoesIntoNoLaterSession)
{
    FakeNetworkPrinter &kitchen = kitchenPrinter();
    const quint16 port = startService(true);
    ASSERT_NE(port, 0);
    LosingProxy &proxy = proxyTo(port, LosingProxy::Loses::Nothing);
    proxy.previousPage = pageStampingAtTheSend();
    const LocalSession first = m_session;

    const std::optional<Json> seen = runScenario(proxy.port(), "old-page-session");
    ASSERT_TRUE(seen);
    EXPECT_NE(m_session.uuid, first.uuid);
    ASSERT_FALSE(proxy.orders.empty());
    for (const Json &body : proxy.orders) {
        EXPECT_FALSE(body.contains("page_version")) << body.dump();
        EXPECT_TRUE(body.contains("service")) << body.dump();
    }
    EXPECT_TRUE(text((*seen)["earlier"])
                    .contains(QStringLiteral(
                        "This page is older than the till's. Reload it, then check the table before sending again.")))
        << (*seen)["earlier"].dump();
    EXPECT_TRUE(m_noted.empty());
    EXPECT_EQ(m_notedTickets, 0u);
    EXPECT_TRUE(onTable(first.uuid).empty());
    EXPECT_TRUE(onTable(m_session.uuid).empty());
    EXPECT_TRUE(kitchen.jobs().empty());
    EXPECT_TRUE(m_announced.empty());
    ASSERT_EQ((*seen)["today"].size(), 1u) << (*seen).dump();
    EXPECT_EQ((*seen)["today"][0]["discards"], 1);
}

// Table 12's screen stands open on its guests' bill, a search being typed, while the cashier closes the session and
// opens the next. With no tap the screen reads the table again within a few seconds: nothing of the closed session's
// bill is shown, and the search stays as it is typed.
TEST_F(PhonePageTest, ATablesScreenLeftOpenShowsNoBillOfAClosedSession)
{
    const LocalOrder first = sell().draftFor(cashier(), m_session.uuid, {.guests = 2, .tableId = kTableId});
    sell().addProduct(first.uuid, product(kSandwichId));
    const quint16 port = startService();
    ASSERT_NE(port, 0);

    const std::optional<Json> seen = runScenario(port, "standing-table");
    ASSERT_TRUE(seen);
    EXPECT_TRUE(text((*seen)["before"]).contains(first.name)) << (*seen).dump();
    const Json &after = (*seen)["after"];
    EXPECT_EQ(after["bills"], 0);
    EXPECT_FALSE(text(after["view"]).contains(first.name)) << after.dump();
    EXPECT_EQ(after["search"], "Co");
    EXPECT_EQ(after["typing"], "search");
    EXPECT_EQ(after["typed"], "Coffee");
}

// The cashier moves table 12's bill to the garden's table 3 while the waiter's coffee for it is on its way: the coffee
// goes onto that bill, and the phone's answer and the till's notice name table 3.
TEST_F(PhonePageTest, AnOrderForABillMovedSinceTheTapNamesTheTableItStandsAt)
{
    const LocalOrder bill = sell().draftFor(cashier(), m_session.uuid, {.guests = 2, .tableId = kTableId});
    sell().addProduct(bill.uuid, product(kSandwichId));
    const quint16 port = startService();
    ASSERT_NE(port, 0);
    LosingProxy &proxy = proxyTo(port, LosingProxy::Loses::Nothing);

    const std::optional<Json> seen = runScenario(proxy.port(), "moved-bill");
    ASSERT_TRUE(seen);
    EXPECT_EQ((*seen)["order"], bill.name.toStdString());
    EXPECT_TRUE(text((*seen)["confirmation"]).contains(QStringLiteral("Table 3"))) << (*seen).dump();
    EXPECT_FALSE(text((*seen)["confirmation"]).contains(QStringLiteral("Table 12"))) << (*seen).dump();
    EXPECT_TRUE(text((*seen)["heading"]).startsWith(QStringLiteral("Table 3"))) << (*seen).dump();
    EXPECT_EQ(sell().order(bill.uuid).tableId, kGardenTableId);
    EXPECT_EQ(onTable(m_session.uuid, kGardenTableId),
              (std::map<std::int64_t, double>{{kSandwichId, 1.0}, {kCoffeeId, 1.0}}));
    ASSERT_EQ(m_announced.size(), 1u);
    EXPECT_EQ(m_announced.front().tableNumber, 3);
}

// The till serves a page that names another version than its answers do: the tab loads the till's page once, and then
// says that it could not be updated by itself, with no spinner and nothing shown as being sent; nothing is sent.
TEST_F(PhonePageTest, AReloadThatDidNotHelpSaysSo)
{
    const quint16 port = startService();
    ASSERT_NE(port, 0);
    LosingProxy &proxy = proxyTo(port, LosingProxy::Loses::Nothing);
    ASSERT_TRUE(serveAnotherVersion(proxy));

    const std::optional<Json> seen = runScenario(proxy.port(), "stuck-version");
    ASSERT_TRUE(seen);
    EXPECT_EQ((*seen)["version"], "other");
    EXPECT_FALSE((*seen)["reloaded"].is_null()) << "reloaded once";
    EXPECT_EQ((*seen)["said"], "This page could not be updated by itself: reload it before sending anything.");
    EXPECT_FALSE(text((*seen)["said_ar"]).isEmpty());
    EXPECT_EQ((*seen)["spinners"], 0);
    for (const char *untrue : {"Sending", "reloads itself"})
        EXPECT_FALSE(text((*seen)["view"]).contains(QString::fromLatin1(untrue))) << (*seen)["view"].dump();
    EXPECT_TRUE(text((*seen)["card"]).contains(QStringLiteral("Coffee"))) << (*seen)["card"].dump();
    EXPECT_TRUE(proxy.orders.empty());
}

} // namespace
} // namespace zarvo::test
