#include "sync/odoo_api.h"

#include "l10n/app_localizations.h"
#include "look/error_text.h"
#include "net/http_client.h"
#include "support/fake_back_office.h"
#include "support/run_task.h"
#include "support/test_certificate.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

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
    EXPECT_EQ(errorText(AppLocalizationsEn(), e), u"The server's TLS certificate is not trusted."_qs);
    EXPECT_TRUE(fake.requests().empty());
}

// A plain-HTTP server reached over https (an address typed without "http://" gets "https://") answers the TLS hello
// in plain text: the handshake fails before any certificate is shown, so the till cannot reach a back office there,
// and does not blame a certificate.
TEST(OdooApiTransport, APlainHttpServerReachedOverHttpsIsUnreachable)
{
    FakeBackOffice fake;
    const QString hostAndPort = QUrl(fake.address()).authority();
    for (const QString &address : QStringList{hostAndPort, QStringLiteral("https://") + hostAndPort}) {
        SCOPED_TRACE(address.toStdString());
        const ApiException e = apiFailure(OdooApi(address, QStringLiteral("device-token-1")).ping());
        EXPECT_EQ(e.code(), QStringLiteral("unreachable"));
        EXPECT_TRUE(e.message().contains(QStringLiteral("handshake"), Qt::CaseInsensitive))
            << e.message().toStdString();
        EXPECT_TRUE(e.isNetwork());
        EXPECT_EQ(errorText(AppLocalizationsEn(), e), u"Can't reach the server. Check the URL and your network."_qs);
        EXPECT_EQ(errorText(AppLocalizationsAr(), e), u"تعذّر الوصول إلى الخادم. تحقق من العنوان والشبكة."_qs);
    }
    EXPECT_TRUE(fake.requests().empty());
}

TEST(OdooApiTransport, TrustedCertificateIsAccepted)
{
    const test::TrustTestCertificate trust;
    FakeBackOffice fake(FakeBackOffice::Scheme::Https);
    const LoginResult result = runTask(OdooApi(fake.address()).login("Till", "uid", "admin", "secret"));
    EXPECT_EQ(result.token, QStringLiteral("device-token-1"));
    // A master-data answer of megabytes arrives whole through the bounded read buffer.
#if defined(__SANITIZE_ADDRESS__)
    constexpr int products = 8000; // still past one buffer's worth
#else
    constexpr int products = 20000;
#endif
    fake.setLoadProducts(products);
    const LoadResult load = runTask(OdooApi(fake.address(), result.token).load(1), 120s);
    EXPECT_EQ(load.data.recordCount("product.product"), static_cast<std::size_t>(products));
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

// A server that speaks raw bytes: `onRequest` sees each complete request (its number counts every request on every
// connection) and decides what to write and whether to close.
class RawServer {
public:
    using Responder = std::function<void(QTcpSocket *socket, int number, const QByteArray &request)>;

    explicit RawServer(Responder onRequest) : m_onRequest(std::move(onRequest))
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    takeRequests(socket, *buffer);
                });
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    int requests() const { return m_requests; }

private:
    void takeRequests(QTcpSocket *socket, QByteArray &buffer)
    {
        for (;;) {
            const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
            if (headEnd < 0)
                return;
            qsizetype length = 0;
            for (const QByteArray &line : buffer.left(headEnd).split('\n')) {
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            }
            if (buffer.size() < headEnd + 4 + length)
                return;
            const QByteArray request = buffer.left(headEnd + 4 + length);
            buffer.remove(0, request.size());
            m_onRequest(socket, ++m_requests, request);
            if (socket->state() != QAbstractSocket::ConnectedState)
                return;
        }
    }

    QTcpServer m_server;
    Responder m_onRequest;
    int m_requests = 0;
};

const QByteArray okAnswer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\n"
                            "Connection: keep-alive\r\n\r\n{\"ok\":true}";

struct HangUpCase {
    const char *method;
    // The server answers a first request on the connection and keeps it open for the next one.
    bool afterAnAnswer;
    // The server resets the connection rather than closing it.
    bool reset;
};

class OdooApiSendsOnce : public ::testing::TestWithParam<HangUpCase> {};

TEST_P(OdooApiSendsOnce, AConnectionClosedWithoutAnAnswerFailsAndIsNotSentAgain)
{
    const HangUpCase &c = GetParam();
    RawServer server([&c](QTcpSocket *socket, int number, const QByteArray &) {
        if (c.afterAnAnswer && number == 1) {
            socket->write(okAnswer);
            return;
        }
        // The request is taken (and, for all the client knows, applied); no answer comes.
        if (c.reset)
            socket->abort();
        else
            socket->disconnectFromHost();
    });
    const OdooApi api(server.address(), QStringLiteral("device-token-1"));
    if (c.afterAnAnswer) {
        EXPECT_EQ(runTask(api.ping())["ok"], true);
    }

    const QByteArray method = c.method;
    std::optional<Json> body;
    if (method != "GET" && method != "DELETE")
        body = Json{{"orders", Json::array({Json{{"uuid", "a"}}})}};
    const ApiException e = apiFailure(api.request(method, QStringLiteral("/orders"), body));
    EXPECT_EQ(e.code(), QStringLiteral("unreachable"));
    EXPECT_EQ(e.status(), std::nullopt);
    EXPECT_FALSE(e.message().isEmpty());
    EXPECT_EQ(server.requests(), c.afterAnAnswer ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(EveryMethod, OdooApiSendsOnce,
                         ::testing::Values(HangUpCase{"GET", false, false}, HangUpCase{"POST", false, false},
                                           HangUpCase{"PUT", false, false}, HangUpCase{"PATCH", false, false},
                                           HangUpCase{"DELETE", false, false}, HangUpCase{"GET", true, false},
                                           HangUpCase{"POST", true, false}, HangUpCase{"PUT", true, false},
                                           HangUpCase{"PATCH", true, false}, HangUpCase{"DELETE", true, false},
                                           HangUpCase{"POST", false, true}, HangUpCase{"POST", true, true}),
                         [](const auto &info) {
                             return std::string(info.param.method) +
                                    (info.param.afterAnAnswer ? "AfterAnAnswer" : "Fresh") +
                                    (info.param.reset ? "Reset" : "Closed");
                         });

TEST(OdooApiTransport, AnAnswerCutShortIsUnreachableAndNotSentAgain)
{
    RawServer server([](QTcpSocket *socket, int, const QByteArray &) {
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"results\":");
        socket->disconnectFromHost();
    });
    const ApiException e = apiFailure(OdooApi(server.address(), QStringLiteral("t")).pushOrders(Json::array()));
    EXPECT_EQ(e.code(), QStringLiteral("unreachable"));
    EXPECT_EQ(server.requests(), 1);
}

TEST(OdooApiTransport, AnAnswerThatEndsWithTheConnectionIsRead)
{
    RawServer server([](QTcpSocket *socket, int, const QByteArray &) {
        socket->write(
            "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"a\":1}");
        socket->disconnectFromHost();
    });
    EXPECT_EQ(runTask(OdooApi(server.address()).ping()), Json({{"a", 1}}));
}

QByteArray gzip(const QByteArray &data)
{
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(data.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return out;
}

TEST(OdooApiTransport, GzipAnswersAreInflated)
{
    FakeBackOffice fake;
    const Json small = Json{{"ok", true}, {"server_version", "17.0"}};
    const Json large = FakeBackOffice::loadAnswer(1, 3000);
    const QByteArray largeText = toJsonBytes(large);
    ASSERT_TRUE(OdooApi::decodesInBackground(largeText));
    const auto gzipped = [](const QByteArray &text) {
        return [body = gzip(text)](const test::RecordedRequest &) {
            return HttpResponse{200, {{"Content-Type", "application/json"}, {"Content-Encoding", "gzip"}}, body};
        };
    };
    fake.on("/ping", gzipped(toJsonBytes(small)));
    fake.on("/load", gzipped(largeText));
    const OdooApi api(fake.address(), fake.credentials().deviceToken);

    EXPECT_EQ(runTask(api.ping()), small);
    EXPECT_EQ(fake.lastRequest().header("accept-encoding"), "gzip");
    qint64 lastReceived = 0;
    const LoadResult result = runTask(api.load(1, [&](qint64 received, qint64) { lastReceived = received; }));
    EXPECT_EQ(result.data.toJson(), large["data"]);
    EXPECT_LT(lastReceived, largeText.size()); // progress counts the bytes on the wire

    // A damaged body is an answer that cannot be read, not a lost connection.
    QByteArray damaged = gzip(toJsonBytes(small));
    damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x5A);
    damaged[12] = static_cast<char>(damaged[12] ^ 0x5A);
    fake.on("/ping", [damaged](const test::RecordedRequest &) {
        return HttpResponse{200, {{"Content-Type", "application/json"}, {"Content-Encoding", "gzip"}}, damaged};
    });
    const ApiException e = apiFailure(api.ping());
    EXPECT_EQ(e.code(), QStringLiteral("server_error"));
    EXPECT_EQ(e.status(), 200);
}

// `head`, `spaces` spaces and then `tail`, compressed a megabyte at a time: a small body that stands for a large one.
QByteArray gzipOfSpaces(const QByteArray &head, qint64 spaces, const QByteArray &tail)
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    QByteArray out;
    QByteArray buffer(1 << 16, '\0');
    const auto feed = [&](const QByteArray &in, int flush) {
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
        stream.avail_in = static_cast<uInt>(in.size());
        do {
            stream.next_out = reinterpret_cast<Bytef *>(buffer.data());
            stream.avail_out = static_cast<uInt>(buffer.size());
            deflate(&stream, flush);
            out.append(buffer.constData(), buffer.size() - static_cast<qsizetype>(stream.avail_out));
        } while (stream.avail_out == 0);
    };
    feed(head, Z_NO_FLUSH);
    const QByteArray megabyte(1 << 20, ' ');
    for (qint64 done = 0; done < spaces; done += megabyte.size())
        feed(megabyte.left(static_cast<qsizetype>(std::min<qint64>(megabyte.size(), spaces - done))), Z_NO_FLUSH);
    feed(tail, Z_FINISH);
    deflateEnd(&stream);
    return out;
}

// A line of /proc/self/status, in kB.
long statusKb(const std::string &field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    }
    return -1;
}

// Starts the process's peak resident memory again from its present size, where the kernel allows.
bool resetPeakMemory()
{
    std::ofstream clearRefs("/proc/self/clear_refs");
    clearRefs << "5" << std::flush;
    return clearRefs.good();
}

HttpResponse gzipAnswer(const QByteArray &body)
{
    return HttpResponse{200, {{"Content-Type", "application/json"}, {"Content-Encoding", "gzip"}}, body};
}

// A few hundred kilobytes that expand to 256 MB as a poll's answer: refused once past the cap, with the sentence the
// till shows, and the process's memory grows by far less than the answer would take. (The cap is a quarter of the
// till's: the buffer grows as the body is inflated, and under the sanitizers every buffer it grew out of is still
// held in their quarantine.)
TEST(OdooApiTransport, AnAnswerThatExpandsPastTheCapIsRefused)
{
    FakeBackOffice fake;
    const QByteArray bomb = gzipOfSpaces({}, 256LL << 20, "{}");
    ASSERT_LT(bomb.size(), 2 << 20);
    fake.on("/channel", [&bomb](const test::RecordedRequest &) { return gzipAnswer(bomb); });
    const OdooApi api =
        OdooApi(fake.address(), fake.credentials().deviceToken).withAnswerBound(OdooApi::maxAnswerBytes / 4);

    // The peak is measured from here (a kernel that cannot reset it leaves the earlier peak, a stricter base).
    const bool peakReset = resetPeakMemory();
    const long before = statusKb(peakReset ? "VmRSS" : "VmHWM");
    const ApiException e = apiFailure(api.channel(true, 0, 25, std::nullopt, ""));
    const long grownKb = statusKb("VmHWM") - before;
    EXPECT_EQ(e.code(), OdooApi::tooLargeCode());
    EXPECT_FALSE(e.isNetwork());
    EXPECT_EQ(errorText(AppLocalizationsEn(), e),
              u"The server sent more data than the till can take (over 64 MB). Ask your administrator to check the "
              u"server."_qs);
    EXPECT_EQ(errorText(AppLocalizationsAr(), e),
              u"أرسل الخادم بيانات أكثر مما تستطيع نقطة البيع استقباله (أكثر من 64 ميغابايت). اطلب من المسؤول "
              u"فحص الخادم."_qs);
    ASSERT_GE(before, 0);
    EXPECT_LT(grownKb, 100 * 1024) << grownKb << " kB";
}

// An answer to "/load" of 80 MiB once inflated, past the bound of every other answer, is read whole and handed to
// the decoder. (Decoding 80 MiB takes long under the sanitizers, so this answer's first byte already tells it is no
// JSON; master data past a bound that loads whole is shown with a smaller bound below.)
TEST(OdooApiTransport, ALoadAnswerPastTheBoundOfOtherAnswersIsReadWhole)
{
    FakeBackOffice fake;
    constexpr qint64 inflated = 80LL << 20;
    static_assert(inflated > OdooApi::maxAnswerBytes);
    const QByteArray body = gzipOfSpaces("x", inflated - 2, "x");
    fake.on("/load", [&body](const test::RecordedRequest &) { return gzipAnswer(body); });
    const OdooApi api(fake.address(), fake.credentials().deviceToken);

    qint64 received = 0;
    const ApiException e = apiFailure(api.load(1, [&received](qint64 bytes, qint64) { received = bytes; }));
    EXPECT_EQ(e.code(), QStringLiteral("server_error"));
    EXPECT_EQ(e.message(), QStringLiteral("Unexpected response (HTTP 200)"));
    EXPECT_EQ(received, body.size());
}

// With a bound of 256 KiB, the master data loads at twice that while every other call refuses an answer one byte
// past it and takes one of the bound, compressed or not.
TEST(OdooApiTransport, EveryCallButTheLoadKeepsItsBound)
{
    constexpr qint64 bound = 256 * 1024;
    FakeBackOffice fake;
    const OdooApi api = OdooApi(fake.address(), fake.credentials().deviceToken).withAnswerBound(bound);
    const QByteArray loadText = toJsonBytes(FakeBackOffice::loadAnswer(1, 10));
    const QByteArray pollText = R"({"poll_after":5})";
    const QByteArray resultsText = R"({"results":{}})";
    // `text` after as many spaces as make `size` bytes in all.
    const auto padded = [](const QByteArray &text, qint64 size) -> QByteArray {
        return QByteArray(static_cast<qsizetype>(size) - text.size(), ' ') + text;
    };
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "gzip" : "plain");
        const auto serve = [&](const char *path, const QByteArray &text) {
            fake.on(QString::fromLatin1(path), [compressed, text](const test::RecordedRequest &) {
                return compressed ? gzipAnswer(gzip(text)) : HttpResponse::text(200, text);
            });
        };
        serve("/load", padded(loadText, 2 * bound));
        EXPECT_EQ(runTask(api.load(1)).data.recordCount("product.product"), 10u);

        for (const qint64 size : {bound, bound + 1}) {
            SCOPED_TRACE(size);
            serve("/channel", padded(pollText, size));
            serve("/orders", padded(resultsText, size));
            serve("/ping", padded(pollText, size));
            if (size <= bound) {
                EXPECT_EQ(runTask(api.channel(true, 0, 25, std::nullopt, ""))["poll_after"], 5);
                EXPECT_EQ(runTask(api.pushOrders(Json::array())), Json::object());
                EXPECT_EQ(runTask(api.ping())["poll_after"], 5);
            } else {
                EXPECT_EQ(apiFailure(api.channel(true, 0, 25, std::nullopt, "")).code(), OdooApi::tooLargeCode());
                EXPECT_EQ(apiFailure(api.pushOrders(Json::array())).code(), OdooApi::tooLargeCode());
                EXPECT_EQ(apiFailure(api.ping()).code(), OdooApi::tooLargeCode());
            }
        }
    }
}

// What the allocator has handed out and not taken back, room reserved but never written included.
long long heapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
#endif
}

// A poll's compressed answer takes room as it is inflated, never its bound ahead of it (on Windows room reserved is
// memory committed): while the answer is read, the allocator holds little more than before the call.
TEST(OdooApiTransport, ACompressedPollAnswerTakesNoRoomAhead)
{
    FakeBackOffice fake;
    const Json poll = {{"poll_after", 5}, {"control_version", 3}};
    fake.on("/channel", [body = gzip(toJsonBytes(poll))](const test::RecordedRequest &) { return gzipAnswer(body); });
    const OdooApi api(fake.address(), fake.credentials().deviceToken);

    const long long before = heapInUse();
    long long most = -1;
    const Json answer = runTask(api.request("POST", QStringLiteral("/channel"), Json::object(),
                                            [&most](qint64, qint64) { most = std::max(most, heapInUse()); }));
    EXPECT_EQ(answer, poll);
    ASSERT_GE(most, 0) << "the answer was read without its progress";
    EXPECT_LT(most - before, OdooApi::maxAnswerBytes / 8) << most - before << " bytes";
}

// The cap holds for what the body holds once inflated, to the byte: an answer of exactly the cap is read whole, one
// byte more is refused, compressed or not.
TEST(OdooApiTransport, TheCapHoldsToTheByte)
{
    FakeBackOffice fake;
    constexpr qint64 cap = 1000;
    for (const bool compressed : {false, true}) {
        for (const qint64 size : {cap, cap + 1}) {
            SCOPED_TRACE((compressed ? "gzip, " : "plain, ") + std::to_string(size));
            const QByteArray body(static_cast<qsizetype>(size), 'a');
            fake.on("/ping", [&](const test::RecordedRequest &) {
                return compressed ? gzipAnswer(gzip(body)) : HttpResponse::text(200, body);
            });
            HttpClientRequest request;
            request.url = QUrl(fake.address() + QStringLiteral("/vantrel/v1/ping"));
            request.maxBodySize = cap;
            if (size <= cap) {
                EXPECT_EQ(runTask(sendHttpRequest(request)).body, body);
            } else {
                const auto e = test::failureOf<HttpClientError>(sendHttpRequest(request));
                EXPECT_EQ(e.kind(), HttpClientError::Kind::TooLarge);
            }
        }
    }
}

// An answer is refused by the size it announces before its body is read, and one without a size as soon as it passes
// the cap: the server's next bytes would come only after an hour, and nothing waits for them.
TEST(OdooApiTransport, AnAnswerPastTheCapIsRefusedWithoutReadingOn)
{
    const QByteArray past = QByteArray::number(OdooApi::maxAnswerBytes + 1);
    const struct {
        const char *name;
        QByteArray head;
        qint64 bodyBytes;
    } cases[] = {
        {"announced", "HTTP/1.1 200 OK\r\nContent-Length: " + past + "\r\n\r\n", 10},
        {"unannounced", "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n", OdooApi::maxAnswerBytes + 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RawServer server([&c](QTcpSocket *socket, int, const QByteArray &) {
            socket->write(c.head);
            const QByteArray megabyte(1 << 20, ' ');
            for (qint64 sent = 0; sent < c.bodyBytes; sent += megabyte.size())
                socket->write(
                    megabyte.left(static_cast<qsizetype>(std::min<qint64>(megabyte.size(), c.bodyBytes - sent))));
        });
        const OdooApi api(server.address(), std::nullopt, {10s, 1h});
        const ApiException e = apiFailure(api.ping());
        EXPECT_EQ(e.code(), OdooApi::tooLargeCode());
        EXPECT_EQ(e.status(), std::nullopt);
    }
}

// A proxy that tunnels CONNECT requests, the way the system's HTTP proxy does.
class TunnelProxy {
public:
    TunnelProxy()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *client = m_server.nextPendingConnection())
                serve(client);
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    QByteArray url() const { return "http://127.0.0.1:" + QByteArray::number(m_server.serverPort()); }
    const std::vector<QByteArray> &tunnels() const { return m_tunnels; }

private:
    void serve(QTcpSocket *client)
    {
        auto head = std::make_shared<QByteArray>();
        QObject::connect(client, &QTcpSocket::readyRead, client, [this, client, head] {
            if (client->property("upstream").isValid())
                return;
            *head += client->readAll();
            const qsizetype end = head->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray line = head->left(head->indexOf("\r\n"));
            m_tunnels.push_back(line);
            const QList<QByteArray> parts = line.split(' ');
            const QByteArray target = parts.value(1);
            const qsizetype colon = target.lastIndexOf(':');
            auto *upstream = new QTcpSocket(client);
            client->setProperty("upstream", true);
            QObject::connect(upstream, &QTcpSocket::connected, client, [client, upstream, rest = head->mid(end + 4)] {
                client->write("HTTP/1.1 200 Connection established\r\n\r\n");
                upstream->write(rest);
                QObject::connect(client, &QTcpSocket::readyRead, upstream,
                                 [client, upstream] { upstream->write(client->readAll()); });
                QObject::connect(upstream, &QTcpSocket::readyRead, client,
                                 [client, upstream] { client->write(upstream->readAll()); });
                QObject::connect(upstream, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
                QObject::connect(client, &QTcpSocket::disconnected, upstream, &QTcpSocket::disconnectFromHost);
            });
            upstream->connectToHost(QString::fromLatin1(target.left(colon)), target.mid(colon + 1).toUShort());
        });
    }

    QTcpServer m_server;
    std::vector<QByteArray> m_tunnels;
};

// Sets an environment variable for the life of the object.
class ScopedVariable {
public:
    ScopedVariable(const char *name, const QByteArray &value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedVariable()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

TEST(OdooApiTransport, RequestsGoThroughTheSystemProxy)
{
    FakeBackOffice fake;
    TunnelProxy proxy;
    const ScopedVariable httpProxy("http_proxy", proxy.url());
    const ScopedVariable noProxy("no_proxy", "");
    const OdooApi api(fake.address(), fake.credentials().deviceToken);
    EXPECT_EQ(runTask(api.channel(true, 0, 25, std::nullopt, ""))["poll_after"], 5);
    ASSERT_EQ(proxy.tunnels().size(), 1u);
    EXPECT_EQ(proxy.tunnels().front(), "CONNECT 127.0.0.1:" + QByteArray::number(fake.port()) + " HTTP/1.1");
    EXPECT_EQ(fake.requestsTo("/channel").size(), 1u);
}

// A value nested `depth` arrays deep.
QByteArray nested(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

struct DeepCase {
    const char *path;
    std::function<QCoro::Task<>(const OdooApi &)> call;
};

TEST(OdooApiTransport, DeeplyNestedAnswersAreFormatFailures)
{
    const std::vector<DeepCase> cases = {
        {"/ping",
         [](const OdooApi &api) -> QCoro::Task<> {
             auto task = api.ping();
             co_await std::move(task);
         }},
        {"/load",
         [](const OdooApi &api) -> QCoro::Task<> {
             auto task = api.load(1);
             co_await std::move(task);
         }},
        {"/images",
         [](const OdooApi &api) -> QCoro::Task<> {
             std::vector<std::int64_t> ids = {1};
             auto task = api.images(std::move(ids));
             co_await std::move(task);
         }},
        {"/channel",
         [](const OdooApi &api) -> QCoro::Task<> {
             auto task = api.channel(true, 0, 25, std::nullopt, "");
             co_await std::move(task);
         }},
        {"/orders",
         [](const OdooApi &api) -> QCoro::Task<> {
             auto task = api.pushOrders(Json::array());
             co_await std::move(task);
         }},
    };
    FakeBackOffice fake;
    const OdooApi api(fake.address(), fake.credentials().deviceToken);
    // Decoded inline, and on the worker (200,000 levels: what crashed a decoder without a limit).
    for (const int depth : {300, 200000}) {
        for (const DeepCase &c : cases) {
            SCOPED_TRACE(std::string(c.path) + " at depth " + std::to_string(depth));
            const QByteArray body =
                R"({"config_id":1,"session_id":1,"results":{},"images":{},"data":{"x":)" + nested(depth) + "}}";
            fake.answerRaw(c.path, 200, body, "application/json");
            const auto e = test::failureOf<FormatException>(c.call(api));
            EXPECT_TRUE(e.message().contains(QStringLiteral("nested deeper than 256 levels"))) << e.what();
        }
    }
    // A failure answer nested too deep is no different.
    fake.answerRaw("/ping", 500, nested(100000), "application/json");
    EXPECT_THROW(runTask(api.ping()), FormatException);
}

} // namespace
} // namespace zarvo
