#include "net/http_server.h"

#include "support/gate.h"
#include "support/run_task.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QCoroTimer>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace zarvo {
namespace {

// What a raw client received before the server closed the connection.
struct Exchange {
    QByteArray received;
    bool closedByServer = false;

    int status() const { return received.mid(9, 3).toInt(); }
    QByteArray body() const { return received.mid(received.indexOf("\r\n\r\n") + 4); }
};

// Sends raw bytes (in pieces, with a pause between them) and waits for the server to close the connection.
// The deadline only stops a test that would otherwise hang.
Exchange exchange(quint16 port, const std::vector<QByteArray> &pieces, std::chrono::milliseconds deadline = 60s)
{
    QTcpSocket socket;
    Exchange result;
    QEventLoop loop;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { result.received += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, [&] {
        result.closedByServer = true;
        loop.quit();
    });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, [&] { loop.quit(); });
    socket.connectToHost(QHostAddress::LocalHost, port);
    std::size_t next = 0;
    QTimer feeder;
    QObject::connect(&feeder, &QTimer::timeout, &socket, [&] {
        if (next < pieces.size() && socket.state() == QAbstractSocket::ConnectedState)
            socket.write(pieces[next++]);
    });
    feeder.start(10);
    QTimer::singleShot(deadline, &loop, &QEventLoop::quit);
    loop.exec();
    result.received += socket.readAll();
    return result;
}

class HttpServerTest : public ::testing::Test {
protected:
    HttpServerTest()
        : server([this](HttpRequest request) -> QCoro::Task<HttpResponse> {
              requests.push_back(request);
              mostAtOnce = std::max(mostAtOnce, ++running);
              if (whenHandling)
                  whenHandling();
              auto passed = gate.passed();
              co_await passed;
              --running;
              co_return HttpResponse::json(201, Json{{"path", request.path}, {"size", request.body.size()}});
          })
    {
        server.setMaxBodySize(1000);
        server.listen(QHostAddress::LocalHost, 0);
        gate.open();
    }

    // Handlers wait until the test opens the gate (open unless a test closes it): a slow handler whose end
    // the test chooses.
    void closeGate() { gate.close(); }
    void openGate() { gate.open(); }

    std::vector<HttpRequest> requests;
    test::Gate gate;
    // Called as each handler starts.
    std::function<void()> whenHandling;
    int running = 0;
    int mostAtOnce = 0;
    HttpServer server;
};

TEST_F(HttpServerTest, AnswersOneRequestAndClosesTheConnection)
{
    const Exchange result = exchange(server.port(), {"POST /api/%C3%A9t%C3%A9?x=1&y=2 HTTP/1.1\r\nHost: a\r\n"
                                                     "X-Token: Bearer abc\r\nContent-Length: 5\r\n\r\nhello"});
    ASSERT_EQ(requests.size(), 1u);
    const HttpRequest &request = requests.front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, QStringLiteral("/api/été"));
    EXPECT_EQ(request.query, "x=1&y=2");
    EXPECT_EQ(request.header("x-token"), "Bearer abc");
    EXPECT_EQ(request.body, "hello");
    EXPECT_FALSE(request.bodyTooLarge);
    EXPECT_EQ(request.peerAddress, QHostAddress(QHostAddress::LocalHost));

    EXPECT_TRUE(result.closedByServer);
    EXPECT_EQ(result.status(), 201);
    EXPECT_TRUE(result.received.contains("Connection: close\r\n"));
    EXPECT_TRUE(result.received.contains("Content-Type: application/json; charset=utf-8\r\n"));
    EXPECT_EQ(result.body(), R"({"path":"/api/été","size":5})");
    const QByteArray length = "Content-Length: " + QByteArray::number(result.body().size());
    EXPECT_TRUE(result.received.contains(length));
}

TEST_F(HttpServerTest, ReadsHeadersAndBodiesSplitAcrossPacketsAndChunkedBodies)
{
    exchange(server.port(), {"POST /a HTTP/1.1\r\nTransfer-Enc", "oding: chunked\r\n\r\n5\r\nhel", "lo\r\n0\r\n\r\n"});
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().header("TRANSFER-ENCODING"), "chunked");
    EXPECT_EQ(requests.front().body, "hello");
}

TEST_F(HttpServerTest, BodyCapAcceptsTheLimitAndStopsReadingPastIt)
{
    const QByteArray atCap(1000, 'a');
    exchange(server.port(), {"POST /a HTTP/1.1\r\nContent-Length: 1000\r\n\r\n" + atCap});
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests.back().bodyTooLarge);
    EXPECT_EQ(requests.back().body.size(), 1000);

    // The client announces megabytes but sends only a little past the cap: the handler runs at once.
    const Exchange result =
        exchange(server.port(), {"POST /a HTTP/1.1\r\nContent-Length: 10000000\r\n\r\n" + atCap + "b"});
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests.back().bodyTooLarge);
    EXPECT_EQ(requests.back().body.size(), 1000);
    EXPECT_EQ(result.status(), 201);
    EXPECT_TRUE(result.closedByServer);
}

// A field name is a token right up to its colon: whitespace before the colon (a name that a proxy and this server
// could read as two different fields) or inside the name is refused as HTTP/1.1 asks.
TEST_F(HttpServerTest, MalformedRequestsAreRefusedWithoutReachingTheHandler)
{
    for (const QByteArray &request :
         {QByteArray("NOT A REQUEST\r\n\r\n"), QByteArray("GET / HTTP/1.1\r\nHost : a\r\n\r\n"),
          QByteArray("GET / HTTP/1.1\r\nHost\t: a\r\n\r\n"), QByteArray("GET / HTTP/1.1\r\nX-Two Words: 1\r\n\r\n"),
          QByteArray("POST / HTTP/1.1\r\nContent-Length : 2\r\n\r\nab")}) {
        const Exchange result = exchange(server.port(), {request});
        EXPECT_EQ(result.status(), 400) << request.toStdString();
        EXPECT_TRUE(result.closedByServer) << request.toStdString();
    }
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(exchange(server.port(), {"GET / HTTP/1.1\r\nHost: a\r\n\r\n"}).status(), 201);
}

TEST_F(HttpServerTest, OnlyTheFirstOfPipelinedRequestsIsServed)
{
    const Exchange result = exchange(server.port(), {"GET /one HTTP/1.1\r\n\r\nGET /two HTTP/1.1\r\n\r\n"});
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().path, QStringLiteral("/one"));
    EXPECT_EQ(result.received.count("HTTP/1.1 "), 1);
}

TEST_F(HttpServerTest, SilentConnectionsAreDropped)
{
    server.setIdleTimeout(100ms);
    const Exchange result = exchange(server.port(), {"GET /slow HTTP/1.1\r\n"});
    EXPECT_TRUE(result.closedByServer);
    EXPECT_TRUE(result.received.isEmpty());
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(server.openConnections(), 0);
}

TEST_F(HttpServerTest, AHandlerSlowerThanTheIdleLimitStillAnswers)
{
    // The handler ends a second past the idle limit, counted from when the whole request was read: an idle
    // limit still running then would be due first and cut it. (The limit is long enough that no busy machine
    // takes it to read the short request.)
    server.setIdleTimeout(3s);
    closeGate();
    QTimer end;
    end.setSingleShot(true);
    QObject::connect(&end, &QTimer::timeout, &gate, [this] { openGate(); });
    whenHandling = [&end] { end.start(4s); };
    EXPECT_EQ(exchange(server.port(), {"GET /slow HTTP/1.1\r\n\r\n"}).status(), 201);
}

TEST_F(HttpServerTest, SlowRequestsRunSideBySide)
{
    // No handler ends before all ten have started: one after the other, the first would wait for ever.
    closeGate();
    whenHandling = [this] {
        if (running == 10)
            QTimer::singleShot(0, &gate, [this] { openGate(); });
    };
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    int answered = 0;
    QEventLoop loop;
    for (int i = 0; i < 10; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        QObject::connect(socket.get(), &QTcpSocket::connected, socket.get(),
                         [s = socket.get(), i] { s->write("GET /c" + QByteArray::number(i) + " HTTP/1.1\r\n\r\n"); });
        QObject::connect(socket.get(), &QTcpSocket::disconnected, &loop, [&] {
            if (++answered == 10)
                loop.quit();
        });
        socket->connectToHost(QHostAddress::LocalHost, server.port());
        clients.push_back(std::move(socket));
    }
    QTimer::singleShot(60s, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(answered, 10);
    EXPECT_EQ(requests.size(), 10u);
    EXPECT_EQ(mostAtOnce, 10);
    for (const auto &client : clients)
        EXPECT_TRUE(client->readAll().startsWith("HTTP/1.1 201 Created\r\n"));
}

TEST_F(HttpServerTest, CloseCutsOpenConnectionsAndIgnoresLateAnswers)
{
    // The server closes while the handler runs; the handler ends after its connection is gone.
    closeGate();
    whenHandling = [this] {
        QTimer::singleShot(0, &server, [this] {
            EXPECT_EQ(server.openConnections(), 1);
            server.close();
        });
    };
    const Exchange result = exchange(server.port(), {"GET /a HTTP/1.1\r\n\r\n"});
    EXPECT_TRUE(result.closedByServer);
    EXPECT_TRUE(result.received.isEmpty());
    EXPECT_FALSE(server.isListening());
    EXPECT_EQ(server.openConnections(), 0);
    openGate();
    test::waitUntil([this] { return running == 0; });
    EXPECT_EQ(running, 0);
    EXPECT_EQ(requests.size(), 1u);
}

TEST_F(HttpServerTest, HandlerFailuresAnswer500)
{
    HttpServer failing([](HttpRequest) -> QCoro::Task<HttpResponse> {
        throw std::runtime_error("boom");
        co_return HttpResponse{};
    });
    failing.listen(QHostAddress::LocalHost, 0);
    EXPECT_EQ(exchange(failing.port(), {"GET / HTTP/1.1\r\n\r\n"}).status(), 500);
}

TEST_F(HttpServerTest, ARequestTrickledInsideTheIdleLimitStillMeetsItsDeadline)
{
    server.setIdleTimeout(5s);
    server.setRequestDeadline(300ms);
    // One byte every 10 ms: never idle, and far from done when the deadline passes.
    std::vector<QByteArray> pieces;
    const QByteArray request = "GET /slow HTTP/1.1\r\nX-Padding: " + QByteArray(500, 'a') + "\r\n\r\n";
    for (const char c : request)
        pieces.emplace_back(1, c);
    const Exchange result = exchange(server.port(), pieces, 20s);
    EXPECT_EQ(result.status(), 408);
    EXPECT_TRUE(result.closedByServer);
    EXPECT_TRUE(requests.empty());
}

TEST_F(HttpServerTest, ConnectionsPastTheCapWaitForRoomAndAreServed)
{
    server.setMaxConnections(3);
    server.setRequestDeadline(500ms);
    // Three clients that connect and say nothing, three that trickle a header byte at a time.
    std::vector<std::unique_ptr<QTcpSocket>> hostile;
    std::vector<std::unique_ptr<QTimer>> tricklers;
    for (int i = 0; i < 6; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, server.port());
        if (i % 2 == 1) {
            QObject::connect(socket.get(), &QTcpSocket::connected, socket.get(),
                             [s = socket.get()] { s->write("GET /held HTTP/1.1\r\nX-Padding: "); });
            auto timer = std::make_unique<QTimer>();
            QObject::connect(timer.get(), &QTimer::timeout, socket.get(), [s = socket.get()] {
                if (s->state() == QAbstractSocket::ConnectedState)
                    s->write("a");
            });
            timer->start(20);
            tricklers.push_back(std::move(timer));
        }
        hostile.push_back(std::move(socket));
    }
    int mostOpen = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { mostOpen = std::max(mostOpen, server.openConnections()); });
    sampler.start(5);

    // A phone's request in the middle of it is served once a held connection meets its deadline.
    const Exchange result = exchange(server.port(), {"GET /normal HTTP/1.1\r\n\r\n"}, 20s);
    EXPECT_EQ(result.status(), 201);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().path, QStringLiteral("/normal"));
    EXPECT_LE(mostOpen, 3);
    EXPECT_GE(mostOpen, 1);
}

TEST_F(HttpServerTest, AtTheCapANewClientTakesThePlaceOfTheLongestIdleConnection)
{
    // No connection times out while the test runs: a request gets in only if the server makes room for it.
    server.setIdleTimeout(1h);
    server.setRequestDeadline(1h);
    constexpr int kIdle = 200;
    // Half the idle clients send part of a request; the other half say nothing and, once closed, connect again
    // at once, as a client bent on keeping the phones out would.
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    std::vector<bool> everConnected(kIdle, false);
    int connected = 0;
    bool reconnecting = true;
    int mostOpen = 0;
    for (int i = 0; i < kIdle; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        QTcpSocket *s = socket.get();
        QObject::connect(s, &QTcpSocket::connected, s, [&, s, i] {
            if (!everConnected[size_t(i)]) {
                everConnected[size_t(i)] = true;
                ++connected;
            }
            mostOpen = std::max(mostOpen, server.openConnections());
            if (i % 2 == 1)
                s->write("GET /idle HTTP/1.1\r\nHost: a\r\n");
        });
        if (i % 2 == 0) {
            QObject::connect(s, &QTcpSocket::disconnected, s, [&, s] {
                QTimer::singleShot(0, s, [&, s] {
                    if (reconnecting && s->state() == QAbstractSocket::UnconnectedState)
                        s->connectToHost(QHostAddress::LocalHost, server.port());
                });
            });
        }
        s->connectToHost(QHostAddress::LocalHost, server.port());
        idle.push_back(std::move(socket));
    }
    ASSERT_TRUE(test::waitUntil([&] { return connected == kIdle; })) << connected << " idle clients connected";

    const Exchange result = exchange(server.port(), {"GET /phone HTTP/1.1\r\n\r\n"});
    reconnecting = false;
    EXPECT_EQ(result.status(), 201);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().path, QStringLiteral("/phone"));
    // Clients past the cap were taken in, each in place of an idle one.
    EXPECT_GT(server.evictedConnections(), 0);
    EXPECT_LE(mostOpen, server.maxConnections());
    EXPECT_LE(server.openConnections(), server.maxConnections());
}

// A clock the test moves: what the server reads as now, for the rules that close a connection for a newcomer.
struct MovedClock {
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    std::function<std::chrono::steady_clock::time_point()> reader()
    {
        return [this] { return now; };
    }
};

// Opens `count` connections to the server and waits until each is connected; `onConnected` runs on each. The
// clients come from the loopback address `from` (127.0.0.1 unless given).
std::vector<std::unique_ptr<QTcpSocket>> connectClients(quint16 port, int count,
                                                        const std::function<void(QTcpSocket &)> &onConnected = {},
                                                        const QHostAddress &from = QHostAddress::LocalHost)
{
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    int connected = 0;
    for (int i = 0; i < count; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->bind(from, 0);
        QObject::connect(socket.get(), &QTcpSocket::connected, socket.get(),
                         [&connected, &onConnected, s = socket.get()] {
                             ++connected;
                             if (onConnected)
                                 onConnected(*s);
                         });
        socket->connectToHost(QHostAddress::LocalHost, port);
        clients.push_back(std::move(socket));
    }
    EXPECT_TRUE(test::waitUntil([&] { return connected == count; })) << connected << " of " << count << " connected";
    return clients;
}

// Clients that keep sending a byte of their request now and then are never silent: two seconds after its accept, a
// request still incomplete, its head or its body, may be closed for a phone all the same.
TEST_F(HttpServerTest, AtTheCapARequestTrickledPastItsTimeMakesRoom)
{
    MovedClock clock;
    server.setClock(clock.reader());
    server.setIdleTimeout(1h);
    server.setRequestDeadline(1h);
    const struct {
        const char *name;
        QByteArray start;
    } cases[] = {
        {"head", "GET /held HTTP/1.1\r\nX-Padding: "},
        {"body", "POST /held HTTP/1.1\r\nContent-Length: 900\r\n\r\n{"},
    };
    int evicted = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        requests.clear();
        auto tricklers = connectClients(server.port(), server.maxConnections(), [&c](QTcpSocket &s) {
            s.write(c.start);
            s.flush();
        });
        ASSERT_TRUE(test::waitUntil([&] { return server.openConnections() == server.maxConnections(); }));
        clock.now += 2100ms;
        // Each sends a byte as the phone comes: none of them is silent, and the bytes reach the server first.
        for (const auto &trickler : tricklers) {
            trickler->write("a");
            trickler->flush();
        }
        const Exchange result = exchange(server.port(), {"GET /phone HTTP/1.1\r\n\r\n"}, 20s);
        EXPECT_EQ(result.status(), 201);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests.front().path, QStringLiteral("/phone"));
        EXPECT_EQ(server.evictedConnections(), ++evicted);
        tricklers.clear();
        ASSERT_TRUE(test::waitUntil([&] { return server.openConnections() == 0; }));
    }
}

// A crowd from a few addresses fills every place. While nobody in it has been silent past its grace, none of its
// connections is closed for another, and a newcomer below its share waits for a place; once they have, newcomers of
// the crowd take the places of their own address's or are turned away, and a phone from another address gets in.
TEST_F(HttpServerTest, AtTheCapEachAddressHasAFairShare)
{
    MovedClock clock;
    server.setClock(clock.reader());
    server.setIdleTimeout(1h);
    server.setRequestDeadline(1h);
    server.setMaxConnections(8);
    std::vector<std::unique_ptr<QTcpSocket>> crowd;
    for (int address = 2; address <= 5; ++address) {
        for (auto &client :
             connectClients(server.port(), 6, {}, QHostAddress(QStringLiteral("127.0.0.%1").arg(address))))
            crowd.push_back(std::move(client));
    }
    ASSERT_TRUE(test::waitUntil([&] { return server.newcomerWaiting(); }));
    EXPECT_EQ(server.openConnections(), 8);
    EXPECT_EQ(server.evictedConnections(), 0);
    EXPECT_EQ(server.turnedAwayConnections(), 0);

    clock.now += 100ms;
    // Every one of the crowd was taken off the queue: in a place of its own address, or turned away.
    ASSERT_TRUE(test::waitUntil([&] {
        return server.evictedConnections() + server.turnedAwayConnections() == 16 && !server.newcomerWaiting();
    })) << server.evictedConnections()
        << " closed, " << server.turnedAwayConnections() << " turned away";
    EXPECT_EQ(server.openConnections(), 8);
    const int turnedAway = server.turnedAwayConnections();

    QTcpSocket phone;
    bool answered = false;
    phone.bind(QHostAddress(QStringLiteral("127.0.0.9")), 0);
    QObject::connect(&phone, &QTcpSocket::connected, &phone, [&phone] { phone.write("GET /phone HTTP/1.1\r\n\r\n"); });
    QObject::connect(&phone, &QTcpSocket::disconnected, &phone, [&answered] { answered = true; });
    phone.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(test::waitUntil([&] { return server.newcomerWaiting() || answered; }));
    clock.now += 100ms;
    ASSERT_TRUE(test::waitUntil([&] { return answered; }, 20s));
    EXPECT_TRUE(phone.readAll().startsWith("HTTP/1.1 201 Created\r\n"));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().path, QStringLiteral("/phone"));
    EXPECT_EQ(requests.front().peerAddress, QHostAddress(QStringLiteral("127.0.0.9")));
    EXPECT_EQ(server.turnedAwayConnections(), turnedAway);
}

// Phones behind one address (a guest Wi-Fi) fill every place, their requests on their way. A newcomer below its
// share cuts none of them, however many its address holds, and is not turned away either: it waits, and is served
// once a place is free. The clock never moves: nobody is silent long enough to be closed.
TEST_F(HttpServerTest, AtTheCapARequestOnItsWayIsNeverCutForANewcomer)
{
    MovedClock clock;
    server.setClock(clock.reader());
    server.setIdleTimeout(1h);
    server.setRequestDeadline(1h);
    server.setMaxConnections(4);
    const auto startRequest = [](QTcpSocket &s) {
        s.write("GET /phone HTTP/1.1\r\n");
        s.flush();
    };
    auto phones = connectClients(server.port(), 3, startRequest, QHostAddress(QStringLiteral("127.0.0.2")));
    auto other = connectClients(server.port(), 1, startRequest, QHostAddress(QStringLiteral("127.0.0.3")));
    ASSERT_TRUE(test::waitUntil([&] { return server.openConnections() == 4; }));

    QTcpSocket newcomer;
    bool newcomerAnswered = false;
    newcomer.bind(QHostAddress(QStringLiteral("127.0.0.9")), 0);
    QObject::connect(&newcomer, &QTcpSocket::connected, &newcomer,
                     [&newcomer] { newcomer.write("GET /newcomer HTTP/1.1\r\n\r\n"); });
    QObject::connect(&newcomer, &QTcpSocket::disconnected, &newcomer, [&newcomerAnswered] { newcomerAnswered = true; });
    newcomer.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(test::waitUntil([&] { return server.newcomerWaiting() || server.evictedConnections() > 0; }));
    EXPECT_EQ(server.evictedConnections(), 0);
    EXPECT_EQ(server.turnedAwayConnections(), 0);

    int answered = 0;
    for (auto &phone : phones)
        other.push_back(std::move(phone));
    for (const auto &client : other) {
        QObject::connect(client.get(), &QTcpSocket::disconnected, client.get(), [&answered] { ++answered; });
        client->write("\r\n");
    }
    ASSERT_TRUE(test::waitUntil([&] { return answered == 4 && newcomerAnswered; }, 20s)) << answered;
    for (const auto &client : other)
        EXPECT_TRUE(client->readAll().startsWith("HTTP/1.1 201 Created\r\n"));
    EXPECT_TRUE(newcomer.readAll().startsWith("HTTP/1.1 201 Created\r\n"));
    EXPECT_EQ(requests.size(), 5u);
    EXPECT_EQ(server.evictedConnections(), 0);
    EXPECT_EQ(server.turnedAwayConnections(), 0);
}

// A phone's connection whose request is slow to come, idle longest of all, stays when a newcomer below its share
// needs a place: an idle connection of the address above its share makes way instead.
TEST_F(HttpServerTest, AtTheCapANewcomerTakesThePlaceOfACrowdsConnectionBeforeAPhones)
{
    MovedClock clock;
    server.setClock(clock.reader());
    server.setIdleTimeout(1h);
    server.setRequestDeadline(1h);
    server.setMaxConnections(4);
    auto phone = connectClients(server.port(), 1, {}, QHostAddress(QStringLiteral("127.0.0.3")));
    ASSERT_TRUE(test::waitUntil([&] { return server.openConnections() == 1; }));
    clock.now += 10ms;
    auto crowd = connectClients(server.port(), 3, {}, QHostAddress(QStringLiteral("127.0.0.2")));
    ASSERT_TRUE(test::waitUntil([&] { return server.openConnections() == 4; }));
    clock.now += 300ms;
    auto newcomer = connectClients(server.port(), 1, {}, QHostAddress(QStringLiteral("127.0.0.4")));
    ASSERT_TRUE(test::waitUntil([&] { return server.evictedConnections() == 1; }));

    bool answered = false;
    QObject::connect(phone.front().get(), &QTcpSocket::disconnected, [&answered] { answered = true; });
    phone.front()->write("GET /phone HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(test::waitUntil([&] { return answered; }, 20s));
    EXPECT_TRUE(phone.front()->readAll().startsWith("HTTP/1.1 201 Created\r\n"));
    EXPECT_TRUE(test::waitUntil([&] {
        return std::count_if(crowd.begin(), crowd.end(), [](const auto &socket) {
                   return socket->state() == QAbstractSocket::UnconnectedState;
               }) == 1;
    })) << "one of the crowd made way";
}

// With a cap per address, a newcomer of an address that holds it takes the place of its own connection that still
// waits for its request once that has been silent past its grace, and is closed at once while there is none; when
// all of them are busy with a request, it is closed at once too. Other addresses are served meanwhile.
TEST_F(HttpServerTest, ACapPerAddressKeepsACrowdToItsOwnPlaces)
{
    MovedClock clock;
    server.setClock(clock.reader());
    server.setIdleTimeout(1h);
    server.setRequestDeadline(1h);
    server.setMaxConnectionsPerAddress(4);
    const QHostAddress crowdAddress(QStringLiteral("127.0.0.2"));
    auto first = connectClients(server.port(), 4, {}, crowdAddress);
    ASSERT_TRUE(test::waitUntil([&] { return server.openConnections() == 4; }));
    auto recent = connectClients(server.port(), 16, {}, crowdAddress);
    ASSERT_TRUE(test::waitUntil([&] { return server.turnedAwayConnections() == 16; }))
        << server.turnedAwayConnections();
    EXPECT_EQ(server.evictedConnections(), 0);
    EXPECT_EQ(server.openConnections(), 4);
    clock.now += 100ms;
    auto later = connectClients(server.port(), 8, {}, crowdAddress);
    ASSERT_TRUE(test::waitUntil([&] { return server.turnedAwayConnections() == 20; }))
        << server.turnedAwayConnections();
    EXPECT_EQ(server.evictedConnections(), 4);
    EXPECT_EQ(server.openConnections(), 4);
    EXPECT_TRUE(test::waitUntil([&] {
        return std::all_of(first.begin(), first.end(),
                           [](const auto &s) { return s->state() == QAbstractSocket::UnconnectedState; });
    })) << "the silent ones made way";
    first.clear();
    recent.clear();
    later.clear();
    ASSERT_TRUE(test::waitUntil([&] { return server.openConnections() == 0; }));

    closeGate();
    auto busy = connectClients(
        server.port(), 4, [](QTcpSocket &s) { s.write("GET /busy HTTP/1.1\r\n\r\n"); }, crowdAddress);
    ASSERT_TRUE(test::waitUntil([&] { return running == 4; }));
    auto late = connectClients(server.port(), 1, {}, crowdAddress);
    ASSERT_TRUE(test::waitUntil([&] { return server.turnedAwayConnections() == 21; }));
    EXPECT_TRUE(test::waitUntil([&] { return late.front()->state() == QAbstractSocket::UnconnectedState; }));
    openGate();
    const Exchange other = exchange(server.port(), {"GET /other HTTP/1.1\r\n\r\n"});
    EXPECT_EQ(other.status(), 201);
}

// Five hundred clients connect and say nothing, and a phone comes after them: each round of the cap's worth of them
// is closed for the next once it has sent nothing for a tenth of a second, so the phone is served within seven
// rounds, before the server's clock has moved by one second.
TEST_F(HttpServerTest, AtTheCapClientsThatSayNothingGiveWayWithinASecond)
{
    MovedClock clock;
    server.setClock(clock.reader());
    server.setIdleTimeout(1h);
    server.setRequestDeadline(1h);
    constexpr int kIdle = 500;
    const int cap = server.maxConnections();
    auto idle = connectClients(server.port(), kIdle);
    ASSERT_TRUE(test::waitUntil([&] { return server.openConnections() == cap; }));
    QTcpSocket phone;
    bool answered = false;
    QObject::connect(&phone, &QTcpSocket::connected, &phone, [&phone] { phone.write("GET /phone HTTP/1.1\r\n\r\n"); });
    QObject::connect(&phone, &QTcpSocket::disconnected, &phone, [&answered] { answered = true; });
    phone.connectToHost(QHostAddress::LocalHost, server.port());
    const auto start = clock.now;
    // Everyone before the phone, and the phone, take a place in turn.
    const int newcomers = kIdle - cap + 1;
    for (int round = 1; !answered && round <= 7; ++round) {
        clock.now += 100ms;
        ASSERT_TRUE(test::waitUntil([&] {
            return answered || server.evictedConnections() >= std::min(round * cap, newcomers);
        })) << "round "
            << round << ": " << server.evictedConnections() << " closed for newcomers";
    }
    ASSERT_TRUE(test::waitUntil([&] { return answered; }));
    EXPECT_LT(clock.now - start, 1s);
    EXPECT_TRUE(phone.readAll().startsWith("HTTP/1.1 201 Created\r\n"));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().path, QStringLiteral("/phone"));
}

TEST_F(HttpServerTest, WhileEveryConnectionIsBusyNewClientsWaitTheirTurn)
{
    // Connections busy with a request are never cut to make room: the third client is served after them.
    server.setMaxConnections(2);
    closeGate();
    whenHandling = [this] {
        if (running == 2)
            QTimer::singleShot(0, &gate, [this] { openGate(); });
    };
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    int answered = 0;
    for (int i = 0; i < 3; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        QObject::connect(socket.get(), &QTcpSocket::connected, socket.get(),
                         [s = socket.get(), i] { s->write("GET /c" + QByteArray::number(i) + " HTTP/1.1\r\n\r\n"); });
        QObject::connect(socket.get(), &QTcpSocket::disconnected, socket.get(), [&answered] { ++answered; });
        socket->connectToHost(QHostAddress::LocalHost, server.port());
        clients.push_back(std::move(socket));
    }
    ASSERT_TRUE(test::waitUntil([&] { return answered == 3; })) << answered;
    EXPECT_EQ(requests.size(), 3u);
    EXPECT_EQ(mostAtOnce, 2);
    EXPECT_EQ(server.evictedConnections(), 0);
    for (const auto &client : clients)
        EXPECT_TRUE(client->readAll().startsWith("HTTP/1.1 201 Created\r\n"));
}

TEST_F(HttpServerTest, AnAnswerSentBeforeTheBodyEndsReachesTheClient)
{
    // The handler answers as soon as the cap is passed while the client is still sending: the server reads on
    // after its answer, so that closing does not reset the connection under the answer.
    std::vector<QByteArray> pieces = {"POST /big HTTP/1.1\r\nContent-Length: 400000\r\n\r\n"};
    for (int i = 0; i < 10; ++i)
        pieces.emplace_back(40000, 'x');
    const Exchange result = exchange(server.port(), pieces, 10s);
    EXPECT_EQ(result.status(), 201);
    EXPECT_EQ(result.body(), R"({"path":"/big","size":1000})");
    EXPECT_TRUE(result.closedByServer);
}

constexpr const char *kExhaustedChild = "ZARVO_HTTP_EXHAUSTED_CHILD";

// Runs the event loop until `done` holds, checked whenever `poke` is called, or until the safety limit; true when
// `done` holds. (No polling: the test that uses it counts the loop's wake-ups.)
class Waiter {
public:
    bool until(std::function<bool()> done, std::chrono::milliseconds safety = 30s)
    {
        if (done())
            return true;
        m_done = std::move(done);
        QEventLoop loop;
        m_loop = &loop;
        QTimer::singleShot(safety, &loop, &QEventLoop::quit);
        loop.exec();
        m_loop = nullptr;
        return m_done();
    }
    void poke()
    {
        if (m_loop && m_done())
            m_loop->quit();
    }

private:
    std::function<bool()> m_done;
    QEventLoop *m_loop = nullptr;
};

// The highest descriptor this process has open.
int highestDescriptor()
{
    int highest = 2;
    for (const QString &name : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System))
        highest = std::max(highest, name.toInt());
    return highest;
}

// Sends one request and waits for the answer to end: a server with traffic behind it.
void serveOne(HttpServer &server)
{
    QTcpSocket client;
    QEventLoop loop;
    QObject::connect(&client, &QTcpSocket::connected, [&] { client.write("GET /before HTTP/1.1\r\n\r\n"); });
    QObject::connect(&client, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    QObject::connect(&client, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(30s, &loop, &QEventLoop::quit);
    client.connectToHost(QHostAddress::LocalHost, server.port());
    loop.exec();
    EXPECT_TRUE(client.readAll().startsWith("HTTP/1.1 201 Created\r\n"));
}

// Only ever run by the tests below, in a child process of its own: it lowers the child's descriptor limit and uses
// up every descriptor, so that the server's accept fails while a client waits. With "served" in the variable, the
// server has answered requests first (an accept that came back empty must not hide the later failures).
TEST(HttpServerExhausted, DISABLED_ChildKeepsAcceptingOnceDescriptorsReturn)
{
    if (qEnvironmentVariableIsEmpty(kExhaustedChild))
        GTEST_SKIP() << "runs only as the child of KeepsAcceptingOnceDescriptorsReturn";
    HttpServer server([](HttpRequest) -> QCoro::Task<HttpResponse> { co_return HttpResponse::json(201, Json{}); });
    server.listen(QHostAddress::LocalHost, 0);
    if (qgetenv(kExhaustedChild) == "served") {
        for (int i = 0; i < 3; ++i)
            serveOne(server);
        // The served connections' descriptors are given back before the rest are used up.
        ASSERT_TRUE(test::waitUntil([&] { return server.openConnections() == 0; }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    Waiter waiter;
    int failures = 0;
    QObject::connect(&server, &HttpServer::failed, [&] {
        ++failures;
        waiter.poke();
    });
    long wakeUps = 0;
    bool counting = false;
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, [&] {
        if (counting)
            ++wakeUps;
    });

    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    limit.rlim_cur = static_cast<rlim_t>(highestDescriptor() + 32);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    std::vector<int> fillers;
    for (int fd = ::dup(0); fd >= 0; fd = ::dup(0))
        fillers.push_back(fd);
    ASSERT_FALSE(fillers.empty());
    ::close(fillers.back()); // room for the client's socket, none for the server's accept
    fillers.pop_back();

    QTcpSocket client;
    QByteArray answer;
    bool closed = false;
    QObject::connect(&client, &QTcpSocket::connected, [&] { client.write("GET /after HTTP/1.1\r\n\r\n"); });
    QObject::connect(&client, &QTcpSocket::readyRead, [&] { answer += client.readAll(); });
    QObject::connect(&client, &QTcpSocket::disconnected, [&] {
        closed = true;
        waiter.poke();
    });
    client.connectToHost(QHostAddress::LocalHost, server.port());

    ASSERT_TRUE(waiter.until([&] { return failures >= 1; })) << "the accept never failed";
    // While descriptors stay short the server retries now and then; a spinning server wakes up thousands of times.
    counting = true;
    ASSERT_TRUE(waiter.until([&] { return failures >= 4; })) << "the server stopped retrying";
    counting = false;
    std::printf("wake-ups over three failed retries: %ld\n", wakeUps);
    EXPECT_LT(wakeUps, 3 * 20);

    for (const int fd : fillers)
        ::close(fd);
    ASSERT_TRUE(waiter.until([&] { return closed; })) << "the waiting client was never answered";
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 201 Created\r\n")) << answer.toStdString();
}

// Runs the child test above with the variable set to `mode`.
void runExhaustedChild(const QString &mode)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kExhaustedChild), mode);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=HttpServerExhausted.DISABLED_ChildKeepsAcceptingOnceDescriptorsReturn"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

TEST(HttpServerExhausted, KeepsAcceptingOnceDescriptorsReturn)
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' own checks open descriptors (a pipe to probe memory) and report false faults without them.
    GTEST_SKIP() << "not under the sanitizers";
#endif
    runExhaustedChild(QStringLiteral("fresh"));
}

TEST(HttpServerExhausted, AServerThatAnsweredRequestsBacksOffAlike)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "not under the sanitizers";
#endif
    runExhaustedChild(QStringLiteral("served"));
}

TEST(HttpServerListen, FailuresToBindReachTheCaller)
{
    const auto handler = [](HttpRequest) -> QCoro::Task<HttpResponse> { co_return HttpResponse{}; };
    HttpServer first(handler);
    first.listen(QHostAddress::LocalHost, 0);
    HttpServer second(handler);
    EXPECT_THROW(second.listen(QHostAddress::LocalHost, first.port()), HttpServerException);
    EXPECT_FALSE(second.isListening());
    EXPECT_THROW(second.listen(QHostAddress::LocalHost, 70000), HttpServerException);
    EXPECT_THROW(second.listen(QHostAddress::LocalHost, -1), HttpServerException);
}

} // namespace
} // namespace zarvo
