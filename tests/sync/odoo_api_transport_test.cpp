#include "sync/odoo_api.h"

#include "support/fake_back_office.h"
#include "support/run_task.h"
#include "support/test_certificate.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace zarvo {
namespace {

using test::FakeBackOffice;
using test::runTask;

template <typename T> ApiException apiFailure(QCoro::Task<T> task)
{
    return test::failureOf<ApiException>(std::move(task));
}

// Accepts connections and never says a word.
class SilentServer {
public:
    SilentServer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                m_accepted.push_back(socket);
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    quint16 port() const { return m_server.serverPort(); }
    std::size_t accepted() const { return m_accepted.size(); }

private:
    QTcpServer m_server;
    std::vector<QTcpSocket *> m_accepted;
};

TEST(OdooApiTransport, ConnectionRefusedIsUnreachable)
{
    quint16 port = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
    }
    const ApiException e = apiFailure(OdooApi(QStringLiteral("http://127.0.0.1:%1").arg(port)).ping());
    EXPECT_EQ(e.code(), QStringLiteral("unreachable"));
    EXPECT_FALSE(e.message().isEmpty());
    EXPECT_EQ(e.status(), std::nullopt);
    EXPECT_TRUE(e.isNetwork());
}

TEST(OdooApiTransport, AServerThatNeverAnswersTimesOut)
{
    SilentServer silent;
    const OdooApi api(QStringLiteral("http://127.0.0.1:%1").arg(silent.port()), std::nullopt, {1h, 200ms});
    const ApiException e = apiFailure(api.channel(true, 0, 25, std::nullopt, ""));
    EXPECT_EQ(e.code(), QStringLiteral("timeout"));
    EXPECT_EQ(e.message(), QStringLiteral("Receiving the answer timed out")); // not the connect limit
    EXPECT_EQ(e.status(), std::nullopt);
    EXPECT_TRUE(e.isNetwork());
    EXPECT_EQ(silent.accepted(), 1u);
}

TEST(OdooApiTransport, ConnectingCoversTheTlsHandshake)
{
    // Takes the connection but never completes a handshake. Were the handshake outside the connect limit,
    // only the hour-long silence limit would end the call, and the task would miss its deadline.
    SilentServer silent;
    const OdooApi api(QStringLiteral("https://127.0.0.1:%1").arg(silent.port()), std::nullopt, {200ms, 1h});
    const ApiException e = apiFailure(api.ping());
    EXPECT_EQ(e.code(), QStringLiteral("timeout"));
}

TEST(OdooApiTransport, ALongPollSlowerThanTheConnectLimitIsStillReceived)
{
    // The answer is held until a second past the connect limit, counted from when the request has arrived (and
    // so the connection is up): a connect limit still running then would be due first and cut the poll. (The
    // limit is long enough that no busy machine takes it to connect on loopback.)
    FakeBackOffice fake;
    fake.holdAnswers();
    QTimer release;
    release.setSingleShot(true);
    QObject::connect(&release, &QTimer::timeout, &fake, [&fake] { fake.releaseAnswers(); });
    fake.whenRequested([&release](const test::RecordedRequest &) { release.start(4s); });
    const OdooApi api(fake.address(), fake.credentials().deviceToken, {3s, 1h});
    EXPECT_EQ(runTask(api.channel(true, 0, 25, std::nullopt, ""))["poll_after"], 5);
}

TEST(OdooApiTransport, SelfSignedCertificateIsRejected)
{
    FakeBackOffice fake(FakeBackOffice::Scheme::Https);
    const ApiException e = apiFailure(OdooApi(fake.address(), QStringLiteral("device-token-1")).ping());
    EXPECT_EQ(e.code(), QStringLiteral("bad_certificate"));
    EXPECT_FALSE(e.isNetwork());
    EXPECT_TRUE(fake.requests().empty());
}

TEST(OdooApiTransport, TrustedCertificateIsAccepted)
{
    const test::TrustTestCertificate trust;
    FakeBackOffice fake(FakeBackOffice::Scheme::Https);
    const LoginResult result = runTask(OdooApi(fake.address()).login("Till", "uid", "admin", "secret"));
    EXPECT_EQ(result.token, QStringLiteral("device-token-1"));
}

TEST(OdooApiTransport, RedirectsAreNotFollowed)
{
    FakeBackOffice elsewhere;
    FakeBackOffice fake;
    const QByteArray target = (elsewhere.address() + QStringLiteral("/vantrel/v1/ping")).toUtf8();
    fake.on("/ping", [target](const test::RecordedRequest &) {
        return HttpResponse{302, {{"Location", target}}, R"({"ok": true})"};
    });
    const ApiException e = apiFailure(OdooApi(fake.address(), QStringLiteral("device-token-1")).ping());
    EXPECT_EQ(e.code(), QStringLiteral("server_error"));
    EXPECT_EQ(e.message(), QStringLiteral("Unexpected response (HTTP 302)"));
    EXPECT_EQ(e.status(), 302);
    EXPECT_TRUE(elsewhere.requests().empty());
}

TEST(OdooApiTransport, TheEventLoopKeepsServingWhileALargeLoadIsDecoded)
{
#if defined(__SANITIZE_ADDRESS__)
    // Timings mean nothing under the sanitizer; a smaller answer still walks the same path.
    constexpr int products = 20000;
    constexpr qsizetype minimumSize = 3'000'000;
#else
    constexpr int products = 170000;
    constexpr qsizetype minimumSize = 30'000'000;
#endif
    FakeBackOffice fake;
    const QByteArray body = toJsonBytes(FakeBackOffice::loadAnswer(1, products));
    ASSERT_GT(body.size(), minimumSize);
    fake.answerRaw("/load", 200, body, "application/json");
    const OdooApi api(fake.address(), fake.credentials().deviceToken);

    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longestGap = 0;
    int ticks = 0;
    // Counts turns of the event loop, not time.
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longestGap = std::max(longestGap, now - last);
        last = now;
        ++ticks;
    });
    int progressCalls = 0;
    clock.start();
    ticker.start(0);
    LoadResult result = runTask(api.load(1, [&](qint64, qint64) { ++progressCalls; }), 120s);
    ticker.stop();
    longestGap = std::max(longestGap, clock.elapsed() - last);

    EXPECT_EQ(result.data["product.product"]["data"].size(), static_cast<std::size_t>(products));
    EXPECT_GE(progressCalls, 1); // on loopback the whole answer may land within one progress interval
    EXPECT_GT(ticks, 1);
    // How long the loop went unserved depends on the machine; the figure is for people, and the decode's speed
    // is measured by the api_decode benchmark.
    std::cout << "load of " << body.size() / 1'000'000 << " MB: " << clock.elapsed() << " ms, longest gap "
              << longestGap << " ms" << std::endl;
}

} // namespace
} // namespace zarvo
