#include "net/http_client.h"

#include <QCoroFuture>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <http_parser.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace zarvo {

namespace {

// What the client reads per wake-up of the event loop at most; the socket leaves the rest with the system until the
// next one, so a large answer never holds the loop for long.
constexpr qint64 readChunk = 1024 * 1024;
// An announced size is a hint for the buffer, never a promise to allocate more than this up front.
constexpr qint64 largestReservation = 64 * 1024 * 1024;
// A compressed body is inflated into slices of the buffer that grow with what it holds, from the first to the
// largest: a small answer takes little room, a large one few rounds of inflating.
constexpr qsizetype firstInflateSlice = 16 * 1024;
constexpr qsizetype inflateSlice = 256 * 1024;

bool sameName(QByteArrayView a, QByteArrayView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The system's proxy for the address (the first one a socket can use), or a direct connection.
QNetworkProxy systemProxyFor(const QUrl &url)
{
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url));
    for (const QNetworkProxy &proxy : proxies) {
        switch (proxy.type()) {
        case QNetworkProxy::NoProxy:
        case QNetworkProxy::HttpProxy:
        case QNetworkProxy::Socks5Proxy:
            return proxy;
        default:
            break;
        }
    }
    return QNetworkProxy(QNetworkProxy::NoProxy);
}

// The proxy lookup can read configuration scripts or ask the desktop: it runs on a worker.
QFuture<QNetworkProxy> lookUpProxy(QUrl url)
{
    return QtConcurrent::run([url = std::move(url)] { return systemProxyFor(url); });
}

// One request and its answer on one connection of its own.
class Exchange : public QObject {
public:
    explicit Exchange(HttpClientRequest request) : m_request(std::move(request))
    {
        http_parser_init(&m_parser, HTTP_RESPONSE);
        m_parser.data = this;
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            fail(HttpClientError::Kind::Timeout, m_connected ? QStringLiteral("Receiving the answer timed out")
                                                             : QStringLiteral("Connecting to the server timed out"));
        });
    }

    ~Exchange() override
    {
        if (m_socket) {
            m_socket->disconnect(this);
            m_socket->abort();
        }
        if (m_inflating)
            inflateEnd(&m_stream);
    }

    Exchange(const Exchange &) = delete;
    Exchange &operator=(const Exchange &) = delete;

    void start(const QNetworkProxy &proxy)
    {
        const QUrl &url = m_request.url;
        const QString scheme = url.scheme().toLower();
        const bool tls = scheme == QLatin1String("https");
        if (!url.isValid() || url.host().isEmpty() || (!tls && scheme != QLatin1String("http"))) {
            fail(HttpClientError::Kind::Unreachable,
                 QStringLiteral("Not a valid server address: ") + url.toString(QUrl::RemoveUserInfo));
            return;
        }
        const quint16 port = static_cast<quint16>(url.port(tls ? 443 : 80));
        m_timer.start(m_request.connectTimeout);
        if (tls) {
            if (!QSslSocket::supportsSsl()) {
                fail(HttpClientError::Kind::Unreachable, QStringLiteral("TLS is not available on this computer"));
                return;
            }
            auto *socket = new QSslSocket(this);
            m_socket = socket;
            prepare(proxy);
            // Only the end of the handshake counts as connected; certificate errors are never ignored.
            connect(socket, &QSslSocket::encrypted, this, &Exchange::onConnected);
            socket->connectToHostEncrypted(url.host(), port);
        } else {
            m_socket = new QTcpSocket(this);
            prepare(proxy);
            connect(m_socket, &QTcpSocket::connected, this, &Exchange::onConnected);
            m_socket->connectToHost(url.host(), port);
        }
    }

    bool finished() const { return m_finished; }
    std::optional<HttpClientError> &error() { return m_error; }
    HttpClientAnswer &answer() { return m_answer; }

    // Resumes `waiter` once the exchange has ended (after the socket's signal has returned).
    void notify(std::coroutine_handle<> waiter) { m_waiter = waiter; }

private:
    void prepare(const QNetworkProxy &proxy)
    {
        m_socket->setProxy(proxy);
        m_socket->setReadBufferSize(readChunk);
        connect(m_socket, &QTcpSocket::readyRead, this, &Exchange::onReadyRead);
        connect(m_socket, &QTcpSocket::bytesWritten, this, &Exchange::onActivity);
        connect(m_socket, &QTcpSocket::disconnected, this, &Exchange::onClosed);
        connect(m_socket, &QTcpSocket::errorOccurred, this, &Exchange::onError);
    }

    void onConnected()
    {
        if (m_finished)
            return;
        m_connected = true;
        m_timer.start(m_request.receiveTimeout);
        m_socket->write(head() + m_request.body);
    }

    void onActivity()
    {
        if (m_connected && !m_finished)
            m_timer.start(m_request.receiveTimeout);
    }

    QByteArray head() const
    {
        const QUrl &url = m_request.url;
        QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
        if (target.isEmpty())
            target = "/";
        if (url.hasQuery())
            target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
        QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
        if (host.contains(':'))
            host = '[' + host + ']';
        if (url.port() >= 0)
            host += ':' + QByteArray::number(url.port());

        QByteArray out = m_request.method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
        for (const auto &[name, value] : m_request.headers) {
            if (sameName(name, "host") || sameName(name, "content-length") || sameName(name, "connection") ||
                sameName(name, "accept-encoding"))
                continue;
            out += name + ": " + value + "\r\n";
        }
        if (!m_request.body.isEmpty() || m_request.method == "POST" || m_request.method == "PUT" ||
            m_request.method == "PATCH")
            out += "Content-Length: " + QByteArray::number(m_request.body.size()) + "\r\n";
        out += "Accept-Encoding: gzip\r\nConnection: close\r\n\r\n";
        return out;
    }

    void onReadyRead()
    {
        if (m_finished)
            return;
        onActivity();
        const qint64 before = m_received;
        // One buffer's worth per wake-up; what is left is announced again by the socket.
        const QByteArray data = m_socket->read(readChunk);
        parse(data.constData(), static_cast<std::size_t>(data.size()));
        if (m_finished)
            return;
        if (m_received != before && m_request.onProgress)
            m_request.onProgress(m_received, m_total);
        if (m_complete)
            succeed();
        else if (m_socket->bytesAvailable() > 0)
            QTimer::singleShot(0, this, &Exchange::onReadyRead);
    }

    void onError(QAbstractSocket::SocketError error)
    {
        if (m_finished)
            return;
        if (error == QAbstractSocket::RemoteHostClosedError) {
            // A TLS socket still holds data it has not decrypted yet; `disconnected` follows once it has.
            QTimer::singleShot(0, this, [this] {
                if (m_socket->state() == QAbstractSocket::UnconnectedState)
                    onClosed();
            });
            return;
        }
        const QString message = m_socket->errorString();
        if (error == QAbstractSocket::SslHandshakeFailedError && certificateRejected())
            fail(HttpClientError::Kind::Certificate, message);
        else if (error == QAbstractSocket::SocketTimeoutError)
            fail(HttpClientError::Kind::Timeout, message);
        else
            fail(HttpClientError::Kind::Unreachable, message);
    }

    // Whether the handshake failed on the server's certificate. A handshake can fail before any certificate is seen
    // (a server that answers in plain HTTP, or that speaks no TLS version the till does): that is no certificate to
    // trust or not.
    bool certificateRejected() const
    {
        const auto *socket = qobject_cast<const QSslSocket *>(m_socket);
        return socket && !socket->sslHandshakeErrors().isEmpty();
    }

    // The server closed its end: what it sent before is the answer if it is complete.
    void onClosed()
    {
        if (m_finished)
            return;
        while (!m_complete && !m_finished && m_socket->bytesAvailable() > 0) {
            const QByteArray data = m_socket->read(readChunk);
            parse(data.constData(), static_cast<std::size_t>(data.size()));
        }
        if (m_finished)
            return;
        if (!m_complete && m_answer.status != 0)
            http_parser_execute(&m_parser, &settings(), nullptr, 0); // an answer that ends with the connection
        if (m_complete) {
            if (m_request.onProgress)
                m_request.onProgress(m_received, m_total);
            succeed();
            return;
        }
        fail(HttpClientError::Kind::Unreachable,
             m_answer.status == 0 ? QStringLiteral("The server closed the connection without answering")
                                  : QStringLiteral("The server closed the connection before the answer was complete"));
    }

    void parse(const char *data, std::size_t size)
    {
        if (m_complete || size == 0)
            return;
        http_parser_execute(&m_parser, &settings(), data, size);
        if (m_complete || m_finished)
            return;
        const http_errno error = HTTP_PARSER_ERRNO(&m_parser);
        if (error != HPE_OK)
            fail(HttpClientError::Kind::Unreachable,
                 QStringLiteral("The server's answer is not HTTP: ") + QLatin1String(http_errno_description(error)));
    }

    void succeed()
    {
        if (m_inflating && !m_inflateDone)
            m_answer.body.clear(); // a compressed body cut short is no body
        finish();
    }

    void failTooLarge()
    {
        fail(HttpClientError::Kind::TooLarge,
             QStringLiteral("The server's answer is larger than %1 bytes").arg(m_request.maxBodySize));
    }

    void fail(HttpClientError::Kind kind, const QString &message)
    {
        if (m_finished)
            return;
        m_error.emplace(kind, message);
        m_answer = {};
        finish();
    }

    void finish()
    {
        m_finished = true;
        m_timer.stop();
        if (m_socket) {
            m_socket->disconnect(this);
            m_socket->abort();
        }
        if (m_waiter) {
            // Resumed from the event loop, not from inside the socket's signal.
            QTimer::singleShot(0, this, [waiter = std::exchange(m_waiter, {})] { waiter.resume(); });
        }
    }

    void beginBody()
    {
        m_total = m_parser.content_length != ULLONG_MAX ? static_cast<qint64>(m_parser.content_length) : -1;
        const QByteArray encoding = m_answer.header("content-encoding").trimmed().toLower();
        const qint64 cap = m_request.maxBodySize;
        if (encoding == "gzip" || encoding == "x-gzip" || encoding == "deflate") {
            m_stream = {};
            // 15 + 32: a gzip or a zlib header, whichever the body starts with. Its size is only known once it is
            // inflated: the buffer grows as it does.
            m_inflating = inflateInit2(&m_stream, 15 + 32) == Z_OK;
        } else if (cap > 0 && m_total > cap) {
            failTooLarge();
        } else if (m_total > 0) {
            m_answer.body.reserve(std::min(m_total, largestReservation));
        }
    }

    void appendBody(const char *data, std::size_t size)
    {
        m_received += static_cast<qint64>(size);
        const qint64 cap = m_request.maxBodySize;
        if (!m_inflating) {
            if (cap > 0 && m_answer.body.size() + static_cast<qint64>(size) > cap) {
                failTooLarge();
                return;
            }
            makeRoom(m_answer.body.size() + static_cast<qsizetype>(size));
            m_answer.body.append(data, static_cast<qsizetype>(size));
            return;
        }
        if (m_inflateDone || m_inflateFailed)
            return;
        m_stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
        m_stream.avail_in = static_cast<uInt>(size);
        while (m_stream.avail_in > 0 && !m_inflateDone) {
            const qsizetype used = m_answer.body.size();
            // Never inflated past one byte more than allowed, however much the compressed bytes stand for.
            qsizetype slice = std::clamp(used, firstInflateSlice, inflateSlice);
            if (cap > 0)
                slice = static_cast<qsizetype>(std::min<qint64>(slice, cap + 1 - used));
            makeRoom(used + slice);
            m_answer.body.resize(used + slice);
            m_stream.next_out = reinterpret_cast<Bytef *>(m_answer.body.data() + used);
            m_stream.avail_out = static_cast<uInt>(slice);
            const int result = inflate(&m_stream, Z_NO_FLUSH);
            m_answer.body.resize(used + slice - static_cast<qsizetype>(m_stream.avail_out));
            if (cap > 0 && m_answer.body.size() > cap) {
                failTooLarge();
                return;
            }
            if (result == Z_STREAM_END) {
                m_inflateDone = true;
            } else if (result != Z_OK && result != Z_BUF_ERROR) {
                // A damaged body: the answer stands, with nothing readable in it.
                m_inflateFailed = true;
                m_answer.body.clear();
                return;
            }
        }
    }

    // Room in the body's buffer for `needed` bytes, taken as the data arrives and never ahead of it: the buffer
    // grows by half again at least, so that a large body is moved a few times only, but never past what the
    // answer may hold and the one byte more that tells a body past it.
    void makeRoom(qsizetype needed)
    {
        QByteArray &body = m_answer.body;
        const qsizetype capacity = body.capacity();
        if (needed <= capacity)
            return;
        qint64 room = std::max<qint64>(needed, capacity + capacity / 2);
        if (m_request.maxBodySize > 0)
            room = std::max<qint64>(needed, std::min(room, m_request.maxBodySize + 1));
        body.reserve(static_cast<qsizetype>(room));
    }

    static Exchange *of(http_parser *parser) { return static_cast<Exchange *>(parser->data); }

    static const http_parser_settings &settings()
    {
        static const http_parser_settings s = [] {
            http_parser_settings s{};
            s.on_message_begin = [](http_parser *p) {
                auto *self = of(p);
                self->m_answer = {};
                self->m_headers.reset();
                return 0;
            };
            s.on_header_field = [](http_parser *p, const char *at, size_t length) {
                auto *self = of(p);
                self->m_headers.name(at, length, self->m_answer.headers);
                return 0;
            };
            s.on_header_value = [](http_parser *p, const char *at, size_t length) {
                of(p)->m_headers.value(at, length);
                return 0;
            };
            s.on_headers_complete = [](http_parser *p) {
                auto *self = of(p);
                self->m_headers.end(self->m_answer.headers);
                self->m_answer.status = static_cast<int>(p->status_code);
                if (p->status_code >= 200)
                    self->beginBody();
                if (self->m_finished)
                    return -1; // refused by its announced size: read no further
                // An answer to HEAD has no body whatever its headers say.
                return self->m_request.method == "HEAD" ? 1 : 0;
            };
            s.on_body = [](http_parser *p, const char *at, size_t length) {
                auto *self = of(p);
                self->appendBody(at, length);
                return self->m_finished ? 1 : 0;
            };
            s.on_message_complete = [](http_parser *p) {
                auto *self = of(p);
                // An interim answer (100 Continue and kin) is followed by the real one.
                if (p->status_code >= 100 && p->status_code < 200)
                    return 0;
                self->m_complete = true;
                http_parser_pause(p, 1);
                return 0;
            };
            return s;
        }();
        return s;
    }

    HttpClientRequest m_request;
    QTcpSocket *m_socket = nullptr;
    QTimer m_timer;
    http_parser m_parser{};
    HttpHeaderReader m_headers;
    HttpClientAnswer m_answer;
    qint64 m_total = -1;
    qint64 m_received = 0;
    z_stream m_stream{};
    bool m_inflating = false;
    bool m_inflateDone = false;
    bool m_inflateFailed = false;
    bool m_connected = false;
    bool m_complete = false;
    bool m_finished = false;
    std::optional<HttpClientError> m_error;
    std::coroutine_handle<> m_waiter;
};

struct Deferred {
    void operator()(Exchange *exchange) const { exchange->deleteLater(); }
};

struct Finished {
    Exchange *exchange;
    bool await_ready() const noexcept { return exchange->finished(); }
    void await_suspend(std::coroutine_handle<> waiter) const noexcept { exchange->notify(waiter); }
    void await_resume() const noexcept {}
};

} // namespace

QByteArray HttpClientAnswer::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers) {
        if (sameName(key, name))
            return value;
    }
    return {};
}

HttpClientError::HttpClientError(Kind kind, const QString &message)
    : std::runtime_error(message.toStdString()), m_kind(kind)
{
}

namespace {
int g_inFlight = 0;

// Counts a request from its start to its end, whatever the end.
struct InFlight {
    InFlight() { ++g_inFlight; }
    ~InFlight() { --g_inFlight; }
    InFlight(const InFlight &) = delete;
    InFlight &operator=(const InFlight &) = delete;
};
} // namespace

int httpRequestsInFlight()
{
    return g_inFlight;
}

QCoro::Task<HttpClientAnswer> sendHttpRequest(HttpClientRequest request)
{
    const InFlight counted;
    QFuture<QNetworkProxy> lookup = lookUpProxy(request.url);
    const QNetworkProxy proxy = co_await lookup;
    const std::unique_ptr<Exchange, Deferred> exchange(new Exchange(std::move(request)));
    exchange->start(proxy);
    co_await Finished{exchange.get()};
    if (exchange->error())
        throw *exchange->error();
    co_return std::move(exchange->answer());
}

} // namespace zarvo
