#include "core/http_server.h"

#include "support/gate.h"
#include "support/run_task.h"

#include <QCoroTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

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

TEST_F(HttpServerTest, MalformedRequestsAreRefusedWithoutReachingTheHandler)
{
    const Exchange result = exchange(server.port(), {"NOT A REQUEST\r\n\r\n"});
    EXPECT_EQ(result.status(), 400);
    EXPECT_TRUE(result.closedByServer);
    EXPECT_TRUE(requests.empty());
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
