// A busy evening on the waiters' phones: 20 phones, each signed in, send 50 two-line orders one after the other
// (each on its own connection, as the phone page does) to the till's waiter service over loopback. Each phone has
// a loopback address of its own (127.0.1.x), as phones on the Wi-Fi have. The phones run in a child process, so
// that their work is not counted against the till's event loop; they report every answer time. Reports orders per
// second and the median and 99th-percentile answer times.
//
// The same evening while another program holds 200 idle connections open to the waiter service, opening a new one
// whenever the till closes one, all from one address (127.0.0.2) or spread over 20 (127.0.0.2 to .21), next to
// the same run without them: the figure is the ratio of the two. And while 100 connections from one address each
// trickle a request body a byte every 100 ms (reconnecting when closed), where the figure is the slowest answer.
// The crowds run in a child process of their own too.
#include "base/json.h"
#include "base/sha1.h"
#include "bench_size.h"
#include "data/app_database.h"
#include "data/catalog_tables.h"
#include "sell/sell_service.h"
#include "waiter/waiter_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHostAddress>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

using zarvo::Json;

constexpr const char *kPhonesFlag = "--phones";
constexpr const char *kIdleFlag = "--idle";
constexpr const char *kTrickleFlag = "--trickle";
const int kPhones = zarvo::benchsize::sized(20, 2);
const int kOrdersPerPhone = zarvo::benchsize::sized(50, 2);
// Among the tricklers, where an answer may take as long as the till lets a trickled request hold its place.
const int kOrdersPerPhoneAmongTricklers = zarvo::benchsize::sized(5, 2);
constexpr std::int64_t kWaiterId = 7;

// ---- The phones and the idle connections (child processes)
// ------------------------------------------------------------------------------

// The loopback address of a phone or of one of a crowd's addresses.
QHostAddress phoneAddress(int phone)
{
    return QHostAddress(QStringLiteral("127.0.1.%1").arg(1 + phone % 250));
}
QHostAddress crowdAddress(int index, int addresses)
{
    return QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + index % std::max(addresses, 1)));
}

// Connects from `from` (bound first, so the till sees that peer address).
void connectFrom(QTcpSocket *socket, const QHostAddress &from, quint16 port)
{
    socket->bind(from, 0);
    socket->connectToHost(QHostAddress::LocalHost, port);
}

// Sends one request on its own connection and calls back with the status and body once the till closes it.
void send(quint16 port, const QHostAddress &from, const QByteArray &request, std::function<void(int, QByteArray)> done)
{
    auto *socket = new QTcpSocket;
    auto received = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::connected, socket, [socket, request] { socket->write(request); });
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, received] { *received += socket->readAll(); });
    auto finish = [socket, received, done] {
        *received += socket->readAll();
        socket->disconnect();
        socket->deleteLater();
        const qsizetype headEnd = received->indexOf("\r\n\r\n");
        const QList<QByteArray> statusLine = received->left(received->indexOf("\r\n")).split(' ');
        done(statusLine.size() > 1 ? statusLine[1].toInt() : 0,
             headEnd < 0 ? QByteArray() : received->mid(headEnd + 4));
    };
    QObject::connect(socket, &QTcpSocket::disconnected, socket, finish);
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket, [socket, finish](QAbstractSocket::SocketError e) {
        if (e != QAbstractSocket::RemoteHostClosedError || socket->state() == QAbstractSocket::UnconnectedState)
            finish();
    });
    connectFrom(socket, from, port);
}

QByteArray post(const QByteArray &path, const QByteArray &body, const QByteArray &token)
{
    QByteArray out = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
    if (!token.isEmpty())
        out += "Authorization: Bearer " + token + "\r\n";
    return out + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

struct Phone {
    int index = 0;
    QByteArray token;
    int sent = 0;
    QElapsedTimer clock;
};

// Prints one line: the answer times in microseconds, the failures and the wall time of the whole run.
int runPhones(quint16 port, const QString &run, int ordersPerPhone)
{
    std::vector<double> answers;
    int failures = 0;
    int finished = 0;
    QElapsedTimer wall;
    std::vector<std::unique_ptr<Phone>> phones;
    std::function<void(Phone &)> next = [&](Phone &phone) {
        if (phone.sent == ordersPerPhone) {
            if (++finished == kPhones)
                QCoreApplication::quit();
            return;
        }
        const Json body{
            {"uuid", run.toStdString() + "-" + std::to_string(phone.index) + "-" + std::to_string(phone.sent)},
            {"table_id", 100 + phone.index},
            {"lines", Json::array({Json{{"product_id", 1 + phone.sent % 30}, {"qty", 1}},
                                   Json{{"product_id", 31 + phone.index}, {"qty", 2}, {"note", "no ice"}}})}};
        ++phone.sent;
        phone.clock.start();
        send(port, phoneAddress(phone.index), post("/api/order", zarvo::toJsonBytes(body), phone.token),
             [&, p = &phone](int status, QByteArray) {
                 answers.push_back(double(p->clock.nsecsElapsed()) / 1000.0);
                 if (status != 200)
                     ++failures;
                 next(*p);
             });
    };
    for (int i = 0; i < kPhones; ++i) {
        phones.push_back(std::make_unique<Phone>());
        phones.back()->index = i;
    }
    int signedIn = 0;
    for (auto &phone : phones) {
        const Json login{{"employee_id", kWaiterId}, {"pin", "2468"}};
        send(port, phoneAddress(phone->index), post("/api/login", zarvo::toJsonBytes(login), {}),
             [&, p = phone.get()](int, QByteArray body) {
                 const std::optional<Json> answer = zarvo::parseJson(QByteArrayView(body));
                 p->token = QByteArray::fromStdString(answer && answer->is_object() ? answer->value("token", "") : "");
                 if (++signedIn == kPhones) {
                     wall.start();
                     for (auto &each : phones)
                         next(*each);
                 }
             });
    }
    QCoreApplication::exec();
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    std::cout << seconds << ' ' << failures;
    for (const double micros : answers)
        std::cout << ' ' << micros;
    std::cout << std::endl;
    return 0;
}

// Keeps `count` connections open from `addresses` loopback addresses that never send anything (or, with `trickle`,
// that send a request head and then its body a byte every 100 ms), opening a new one whenever the till closes one.
// Prints "ready" once all have been connected, then runs until it is ended.
int runCrowd(quint16 port, int count, int addresses, bool trickle)
{
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    int connected = 0;
    bool announced = false;
    for (int i = 0; i < count; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        QTcpSocket *s = socket.get();
        QObject::connect(s, &QTcpSocket::connected, s, [&, s] {
            if (trickle)
                s->write("POST /api/order HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                         "Content-Length: 1000\r\n\r\n");
            if (++connected >= count && !announced) {
                announced = true;
                std::cout << "ready" << std::endl;
            }
        });
        const QHostAddress from = crowdAddress(i, addresses);
        // Closed by the till, or refused: open again on the next turn (once, whichever signal comes).
        const auto reopen = [s, port, from] {
            QTimer::singleShot(0, s, [s, port, from] {
                if (s->state() == QAbstractSocket::UnconnectedState)
                    connectFrom(s, from, port);
            });
        };
        QObject::connect(s, &QTcpSocket::disconnected, s, reopen);
        QObject::connect(s, &QTcpSocket::errorOccurred, s, reopen);
        connectFrom(s, from, port);
        sockets.push_back(std::move(socket));
    }
    QTimer trickler;
    QObject::connect(&trickler, &QTimer::timeout, [&] {
        for (const auto &socket : sockets) {
            if (socket->state() == QAbstractSocket::ConnectedState)
                socket->write("{");
        }
    });
    if (trickle)
        trickler.start(100);
    return QCoreApplication::exec();
}

// ---- The till ------------------------------------------------------------------------------------------------

class Till {
public:
    explicit Till(const QString &folder)
        : m_dir(folder + QStringLiteral("/waiter-bench-XXXXXX")),
          m_store(QDir(m_dir.path()).filePath(zarvo::AppDatabase::fileName())), m_sell(m_store)
    {
        using namespace zarvo;
        m_store.transaction([this] {
            m_store.saveProfile(ServerProfilesCompanion::insert(
                QStringLiteral("https://office.example"), QStringLiteral("till"), 2, QStringLiteral("Till"), {}, {},
                std::optional(std::int64_t(1)), std::optional(QStringLiteral("Main")), {}, {}, {}));
            m_store.insert(TaxesCompanion::insert(QStringLiteral("VAT"), 15, QStringLiteral("percent"), 1, false));
            for (std::int64_t id = 1; id <= 60; ++id) {
                m_store.insert(ProductsCompanion::insert(id, QStringLiteral("Dish %1").arg(id), 4.5 + id % 9, id, {},
                                                         {}, QStringLiteral("[]"),
                                                         id % 2 ? QStringLiteral("[1]") : QStringLiteral("[]")));
            }
            m_store.insert(RestaurantFloorsCompanion::insert(QStringLiteral("Hall"), 1));
            for (std::int64_t table = 0; table < kPhones; ++table)
                m_store.insert(RestaurantTablesCompanion::insert(1, table + 1, 100 + table, 4));
            m_store.insert(EmployeesCompanion::insert(QStringLiteral("Bench waiter"), kWaiterId, std::nullopt,
                                                      std::optional(sha1Hex(QStringLiteral("2468"))), std::nullopt,
                                                      QStringLiteral("waiter")));
        });
        m_sell.startSession({std::int64_t(1), QStringLiteral("Bench")}, 1, std::nullopt, 100);
        m_server = WaiterServer::create(m_store, m_sell, {});
        m_server->start(0, QHostAddress::LocalHost);
    }
    ~Till() { m_server->stop(); }

    quint16 port() const { return quint16(*m_server->port()); }

private:
    QTemporaryDir m_dir;
    zarvo::AppDatabase m_store;
    zarvo::SellService m_sell;
    std::shared_ptr<zarvo::WaiterServer> m_server;
};

// Runs the phones against the till `iterations` times and reports the answer times of all runs.
void measureOrders(benchmark::State &state, const Till &till, int ordersPerPhone = kOrdersPerPhone)
{
    std::vector<double> answers;
    double ordersPerSecond = 0;
    int run = 0;
    for (auto _ : state) {
        QProcess phones;
        phones.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QEventLoop loop;
        QObject::connect(&phones, &QProcess::finished, &loop, &QEventLoop::quit);
        phones.start(QCoreApplication::applicationFilePath(),
                     {kPhonesFlag, QString::number(till.port()), QStringLiteral("run%1").arg(++run),
                      QString::number(ordersPerPhone)});
        loop.exec();
        const QList<QByteArray> fields = phones.readAllStandardOutput().trimmed().split(' ');
        if (fields.size() < 2 || fields[1].toInt() != 0) {
            state.SkipWithError(("orders refused: " + fields.value(1).toStdString()).c_str());
            break;
        }
        const double seconds = fields[0].toDouble();
        for (qsizetype i = 2; i < fields.size(); ++i)
            answers.push_back(fields[i].toDouble());
        ordersPerSecond = double(kPhones * ordersPerPhone) / seconds;
        state.SetIterationTime(seconds);
    }
    if (answers.empty())
        return;
    std::sort(answers.begin(), answers.end());
    const auto at = [&](double q) {
        return answers[std::min(answers.size() - 1, std::size_t(q * double(answers.size())))];
    };
    state.counters["orders_per_s"] = ordersPerSecond;
    state.counters["p50_ms"] = at(0.50) / 1000.0;
    state.counters["p99_ms"] = at(0.99) / 1000.0;
    state.counters["max_ms"] = answers.back() / 1000.0;
}

// Argument 0: the store in the temporary folder, on disk, as the till keeps it (every order is one commit that
// waits for the disk). Argument 1: the store in memory-backed /dev/shm, which leaves the service's own cost.
void BM_WaiterOrders(benchmark::State &state)
{
    const bool inMemory = state.range(0) == 1;
    if (inMemory && !QDir(QStringLiteral("/dev/shm")).exists()) {
        state.SkipWithError("no /dev/shm here");
        return;
    }
    Till till(inMemory ? QStringLiteral("/dev/shm") : QDir::tempPath());
    measureOrders(state, till);
}
BENCHMARK(BM_WaiterOrders)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(zarvo::benchsize::iterations(3))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Runs the phones while a crowd of `count` connections from `addresses` addresses is held open by a child
// process: silent ones, or with `trickle` ones that send their request body a byte every 100 ms. The store is in
// memory-backed /dev/shm where there is one, so that the figures are the service's own rather than the disk's.
void measureAmongCrowd(benchmark::State &state, int count, int addresses, bool trickle)
{
    const bool inMemory = QDir(QStringLiteral("/dev/shm")).exists();
    Till till(inMemory ? QStringLiteral("/dev/shm") : QDir::tempPath());
    QProcess crowd;
    if (count > 0) {
        crowd.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        crowd.start(QCoreApplication::applicationFilePath(),
                    {trickle ? kTrickleFlag : kIdleFlag, QString::number(till.port()), QString::number(count),
                     QString::number(addresses)});
        QEventLoop loop;
        QObject::connect(&crowd, &QProcess::readyReadStandardOutput, &loop, [&] {
            if (crowd.readAllStandardOutput().contains("ready"))
                loop.quit();
        });
        QObject::connect(&crowd, &QProcess::finished, &loop, &QEventLoop::quit);
        loop.exec();
        if (crowd.state() != QProcess::Running) {
            state.SkipWithError("the crowd's connections could not be opened");
            return;
        }
    }
    measureOrders(state, till, trickle ? kOrdersPerPhoneAmongTricklers : kOrdersPerPhone);
    if (crowd.state() != QProcess::NotRunning) {
        crowd.kill();
        crowd.waitForFinished();
    }
}

// Arguments: the number of idle connections held open meanwhile, and the number of addresses they come from.
void BM_WaiterOrdersAmongIdleSockets(benchmark::State &state)
{
    measureAmongCrowd(state, int(state.range(0)), int(state.range(1)), false);
}
BENCHMARK(BM_WaiterOrdersAmongIdleSockets)
    ->Args({0, 0})
    ->Args({zarvo::benchsize::sized(200), 1})
    ->Args({zarvo::benchsize::sized(200), 20})
    ->Iterations(zarvo::benchsize::iterations(3))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The argument is the number of connections from one address that trickle a request body meanwhile.
void BM_WaiterOrdersAmongBodyTricklers(benchmark::State &state)
{
    measureAmongCrowd(state, int(state.range(0)), 1, true);
}
BENCHMARK(BM_WaiterOrdersAmongBodyTricklers)
    ->Arg(zarvo::benchsize::sized(100))
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && std::string(argv[1]) == kPhonesFlag) {
        QCoreApplication app(argc, argv);
        return runPhones(quint16(QByteArray(argv[2]).toUInt()), QString::fromLatin1(argv[3]),
                         QByteArray(argv[4]).toInt());
    }
    if (argc == 5 && (std::string(argv[1]) == kIdleFlag || std::string(argv[1]) == kTrickleFlag)) {
        QCoreApplication app(argc, argv);
        return runCrowd(quint16(QByteArray(argv[2]).toUInt()), QByteArray(argv[3]).toInt(), QByteArray(argv[4]).toInt(),
                        std::string(argv[1]) == kTrickleFlag);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
