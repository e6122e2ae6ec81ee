#include "net/http_server.h"

#include <QSslServer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <http_parser.h>

#include <algorithm>
#include <iterator>

namespace zarvo {

namespace {

// After its answer, a connection reads and throws away what the client still sends, for this long and this much at
// most, so that closing it does not reset the connection under an answer the client has not read yet.
constexpr std::chrono::milliseconds drainTime{2000};
constexpr qint64 drainBytes = 1024 * 1024;
// What a connection buffers from its socket at a time.
constexpr qint64 readBufferSize = 64 * 1024;
// Connections taken off the listening socket per wake-up of the event loop. Those just taken are read before
// more are taken, so a flood of new clients cannot push out, as the longest idle, a client whose request is
// already waiting to be read.
constexpr int acceptBatch = 16;
// A connection is closed for a newcomer only once it has been silent this long: a client sends its request as
// soon as it has connected, and one whose next bytes are still on their way is not cut off. One that has sent
// nothing at all since it was accepted has had the time it waited in the system's queue besides.
constexpr std::chrono::milliseconds evictionGrace{250};
constexpr std::chrono::milliseconds firstBytesGrace{100};
// A connection whose whole request (head and body) is not in this long after its accept may be closed for a
// newcomer, whatever it sends: a client trickling bytes is never silent, and a phone sends its request at once.
constexpr std::chrono::milliseconds requestGrace{2000};
// Clients the system holds for the server to accept. Far more than a hostile client's sockets: a full queue drops
// new clients' first packets, and they try again only after seconds, while the hostile ones reconnect at once.
constexpr int listenBacklog = 1024;

// Ends our side of the connection (the client reads to the end of the answer) while it can still send.
void shutdownWriting(QTcpSocket *socket)
{
    const qintptr descriptor = socket->socketDescriptor();
    if (descriptor >= 0)
        sockets::shutdownSending(descriptor);
}

qint64 unwritten(QTcpSocket *socket)
{
    qint64 bytes = socket->bytesToWrite();
    if (auto *ssl = qobject_cast<QSslSocket *>(socket))
        bytes += ssl->encryptedBytesToWrite();
    return bytes;
}

// The address connections are counted under: an IPv4 client of a dual-stack listener as IPv4.
QHostAddress peerOf(const QAbstractSocket &socket)
{
    const QHostAddress address = socket.peerAddress();
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : address;
}

// The standard reason phrase of each status (the IANA registry's names); a status it does not list gets its class's.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 101:
        return "Switching Protocols";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 203:
        return "Non-Authoritative Information";
    case 204:
        return "No Content";
    case 205:
        return "Reset Content";
    case 206:
        return "Partial Content";
    case 300:
        return "Multiple Choices";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 402:
        return "Payment Required";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 406:
        return "Not Acceptable";
    case 407:
        return "Proxy Authentication Required";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 410:
        return "Gone";
    case 411:
        return "Length Required";
    case 412:
        return "Precondition Failed";
    case 413:
        return "Content Too Large";
    case 414:
        return "URI Too Long";
    case 415:
        return "Unsupported Media Type";
    case 416:
        return "Range Not Satisfiable";
    case 417:
        return "Expectation Failed";
    case 421:
        return "Misdirected Request";
    case 422:
        return "Unprocessable Content";
    case 423:
        return "Locked";
    case 424:
        return "Failed Dependency";
    case 425:
        return "Too Early";
    case 426:
        return "Upgrade Required";
    case 428:
        return "Precondition Required";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 451:
        return "Unavailable For Legal Reasons";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    case 505:
        return "HTTP Version Not Supported";
    case 507:
        return "Insufficient Storage";
    case 511:
        return "Network Authentication Required";
    default:
        break;
    }
    switch (status / 100) {
    case 1:
        return "Informational";
    case 2:
        return "Success";
    case 3:
        return "Redirection";
    case 4:
        return "Client Error";
    default:
        return "Server Error";
    }
}

bool sameHeaderName(QByteArrayView a, QByteArrayView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool hasHeaderIn(const HttpHeaders &headers, QByteArrayView name)
{
    return std::any_of(headers.begin(), headers.end(), [&](const auto &h) { return sameHeaderName(h.first, name); });
}

QByteArray serialize(const HttpResponse &response)
{
    QByteArray out;
    out.reserve(256 + response.body.size());
    out += "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    for (const auto &[name, value] : response.headers) {
        // One request per connection: the server decides these two.
        if (sameHeaderName(name, "content-length") || sameHeaderName(name, "connection"))
            continue;
        out += name + ": " + value + "\r\n";
    }
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += response.body;
    return out;
}

// Runs the handler on its own; the handler is copied into the frame so that a server destroyed meanwhile does not
// take the handler's state with it.
QCoro::Task<> runHandler(HttpHandler handler, QPointer<QObject> guard, std::function<void(const HttpResponse &)> send,
                         HttpRequest request)
{
    HttpResponse response;
    bool failed = false;
    try {
        response = co_await handler(std::move(request));
    } catch (...) {
        failed = true;
    }
    if (failed)
        response = HttpResponse::text(500, "Internal Server Error");
    if (guard)
        send(response);
}

} // namespace

QByteArray HttpRequest::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers) {
        if (sameHeaderName(key, name))
            return value;
    }
    return {};
}

bool HttpRequest::hasHeader(QByteArrayView name) const
{
    return hasHeaderIn(headers, name);
}

HttpResponse HttpResponse::json(int status, const Json &value)
{
    return {status, {{"Content-Type", "application/json; charset=utf-8"}}, toJsonBytes(value)};
}

HttpResponse HttpResponse::text(int status, const QByteArray &body, const QByteArray &contentType)
{
    return {status, {{"Content-Type", contentType}}, body};
}

class HttpServer::Connection : public QObject {
public:
    Connection(HttpServer *server, QTcpSocket *socket)
        : QObject(server), m_server(server), m_socket(socket), m_tls(qobject_cast<QSslSocket *>(socket) != nullptr)
    {
        socket->setParent(this);
        socket->setReadBufferSize(readBufferSize);
        http_parser_init(&m_parser, HTTP_REQUEST);
        m_parser.data = this;
        m_request.peerAddress = socket->peerAddress();
        m_request.localAddress = socket->localAddress();
        m_request.localPort = socket->localPort();
        m_peer = peerOf(*socket);

        m_idle.setSingleShot(true);
        m_idle.setInterval(server->m_idleTimeout);
        connect(&m_idle, &QTimer::timeout, this, &Connection::drop);
        // Idle limits alone let a client that trickles a byte at a time hold the connection for ever.
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, &Connection::onDeadline);
        connect(socket, &QTcpSocket::readyRead, this, &Connection::onReadyRead);
        // Over TLS, only what the encrypted socket has written counts: the plain text may not be encrypted yet.
        if (auto *ssl = qobject_cast<QSslSocket *>(socket)) {
            connect(ssl, &QSslSocket::encryptedBytesWritten, this, &Connection::onBytesWritten);
            connect(ssl, &QSslSocket::bytesWritten, this, [this] { m_idle.start(); });
        } else {
            connect(socket, &QTcpSocket::bytesWritten, this, &Connection::onBytesWritten);
        }
        connect(socket, &QTcpSocket::disconnected, this, &Connection::drop);
        m_idle.start();
        m_deadline.start(server->m_requestDeadline);
        m_acceptedAt = server->now();
        m_lastActive = m_acceptedAt;
        if (socket->bytesAvailable() > 0)
            QTimer::singleShot(0, this, &Connection::onReadyRead);
    }

    // Still waiting for its request: the client has not sent all of it.
    bool awaitingRequest() const { return !m_dropped && !m_handling && !m_answered; }
    // Not answered yet: counted as its address's (a connection that has had its answer is on its way out).
    bool holdsPlace() const { return !m_dropped && !m_answered; }
    std::chrono::steady_clock::time_point lastActive() const { return m_lastActive; }
    // The client's address, IPv4 addresses mapped into IPv6 taken as IPv4.
    const QHostAddress &peer() const { return m_peer; }
    // When a request still incomplete becomes overdue: the head and the body alike, however they trickle.
    std::chrono::steady_clock::time_point requestDueAt() const { return m_acceptedAt + requestGrace; }
    // How long the connection must have been silent before it may be closed for a newcomer. Over TLS the handshake
    // comes first, and its bytes are not seen here.
    std::chrono::milliseconds silenceGrace() const { return m_sentAnything || m_tls ? evictionGrace : firstBytesGrace; }
    // The client sent bytes that the connection has not read yet (they are with the socket or the system).
    bool hasUnreadBytes() const
    {
        if (m_socket->bytesAvailable() > 0)
            return true;
        const qintptr descriptor = m_socket->socketDescriptor();
        return descriptor >= 0 && sockets::hasUnreadBytes(descriptor);
    }

    ~Connection() override
    {
        if (!m_dropped)
            m_server->forget(this);
    }

    // Cuts the connection at once. Safe to call from inside the connection's own callbacks.
    void drop()
    {
        if (m_dropped)
            return;
        m_server->forget(this);
        detach();
    }

    // Like drop, for the server when it forgets every connection itself.
    void detach()
    {
        m_dropped = true;
        m_idle.stop();
        m_deadline.stop();
        m_socket->disconnect(this);
        m_socket->abort();
        deleteLater();
    }

    void respond(const HttpResponse &response)
    {
        if (m_dropped || m_answered)
            return;
        m_answered = true;
        m_socket->write(serialize(response));
        // The answer has its own deadline: a client that reads it a byte at a time does not keep it for ever.
        m_idle.start();
        m_deadline.start(m_server->m_requestDeadline);
    }

private:
    void onBytesWritten()
    {
        if (!m_answered || m_dropped)
            return;
        m_idle.start();
        if (m_draining || unwritten(m_socket) > 0)
            return;
        // The answer is with the system: end our side and read what the client still sends until it closes, so
        // that unread data does not turn the close into a reset that destroys the answer on its way.
        m_draining = true;
        shutdownWriting(m_socket);
        m_deadline.start(drainTime);
        discard();
    }

    void onDeadline()
    {
        if (m_answered || m_handling) {
            drop();
            return;
        }
        respond(HttpResponse::text(408, "Request Timeout"));
    }

    void discard()
    {
        m_discarded += m_socket->skip(m_socket->bytesAvailable());
        if (m_draining && m_discarded > drainBytes)
            drop();
    }

    void onReadyRead()
    {
        if (m_dropped)
            return;
        if (m_handling || m_answered) {
            discard(); // one request per connection: anything after it is not read
            return;
        }
        const QByteArray data = m_socket->readAll();
        m_idle.start();
        m_lastActive = m_server->now();
        if (!data.isEmpty())
            m_sentAnything = true;
        static const http_parser_settings settings = makeSettings();
        http_parser_execute(&m_parser, &settings, data.constData(), static_cast<size_t>(data.size()));
        if (m_badHead) {
            respond(HttpResponse::text(400, "Bad Request"));
            return;
        }
        if (m_complete || m_request.bodyTooLarge) {
            // The client has said its piece: the time the handler takes is not the client's silence.
            m_idle.stop();
            m_deadline.stop();
            m_handling = true;
            m_server->dispatch(this, std::move(m_request));
            return;
        }
        const auto error = HTTP_PARSER_ERRNO(&m_parser);
        if (error != HPE_OK && error != HPE_PAUSED)
            respond(HttpResponse::text(400, "Bad Request"));
    }

    static Connection *of(http_parser *parser) { return static_cast<Connection *>(parser->data); }

    static http_parser_settings makeSettings()
    {
        http_parser_settings s{};
        s.on_url = [](http_parser *p, const char *at, size_t length) {
            of(p)->m_request.target.append(at, static_cast<qsizetype>(length));
            return 0;
        };
        s.on_header_field = [](http_parser *p, const char *at, size_t length) {
            auto *self = of(p);
            self->m_headers.name(at, length, self->m_request.headers);
            return 0;
        };
        s.on_header_value = [](http_parser *p, const char *at, size_t length) {
            of(p)->m_headers.value(at, length);
            return 0;
        };
        s.on_headers_complete = [](http_parser *p) {
            auto *self = of(p);
            self->m_headers.end(self->m_request.headers);
            self->m_request.method = http_method_str(static_cast<http_method>(p->method));
            const QByteArray &target = self->m_request.target;
            const qsizetype question = target.indexOf('?');
            const QByteArray rawPath = question < 0 ? target : target.left(question);
            self->m_request.query = question < 0 ? QByteArray() : target.mid(question + 1);
            self->m_request.path = QUrl::fromPercentEncoding(rawPath);
            // A request with two Host lines names two hosts, and a field name with whitespace before its colon (which
            // the parser lets through) may be read as another field by whatever stands in between: HTTP/1.1 has both
            // refused (400) before the request is read further, and, where the server asks for it, an HTTP/1.1
            // request that names no host at all.
            const HttpHeaders &headers = self->m_request.headers;
            const bool spacedName = std::any_of(headers.begin(), headers.end(), [](const auto &h) {
                return h.first.contains(' ') || h.first.contains('\t');
            });
            const auto hosts = std::count_if(headers.begin(), headers.end(),
                                             [](const auto &h) { return sameHeaderName(h.first, "host"); });
            const bool http11 = p->http_major > 1 || (p->http_major == 1 && p->http_minor >= 1);
            if (spacedName || hosts > 1 || (hosts == 0 && http11 && self->m_server->m_hostRequired)) {
                self->m_badHead = true;
                http_parser_pause(p, 1);
                return 0;
            }
            if (self->m_request.header("expect").compare("100-continue", Qt::CaseInsensitive) == 0)
                self->m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
            return 0;
        };
        s.on_body = [](http_parser *p, const char *at, size_t length) {
            auto *self = of(p);
            HttpRequest &request = self->m_request;
            const qsizetype room = self->m_server->m_maxBodySize - request.body.size();
            if (static_cast<qsizetype>(length) > room) {
                request.body.append(at, std::max<qsizetype>(room, 0));
                request.bodyTooLarge = true;
                return 1; // stop reading here
            }
            request.body.append(at, static_cast<qsizetype>(length));
            return 0;
        };
        s.on_message_complete = [](http_parser *p) {
            of(p)->m_complete = true;
            http_parser_pause(p, 1);
            return 0;
        };
        return s;
    }

    HttpServer *m_server;
    QTcpSocket *m_socket;
    QTimer m_idle;
    QTimer m_deadline;
    http_parser m_parser{};
    HttpRequest m_request;
    HttpHeaderReader m_headers;
    bool m_complete = false;
    // The head was refused as it stands (two Host lines or none, or whitespace in a field name): answered 400 without
    // reading on.
    bool m_badHead = false;
    bool m_handling = false;
    bool m_answered = false;
    bool m_draining = false;
    bool m_dropped = false;
    bool m_sentAnything = false;
    const bool m_tls;
    qint64 m_discarded = 0;
    QHostAddress m_peer;
    std::chrono::steady_clock::time_point m_acceptedAt;
    // When the client last sent something (or was accepted).
    std::chrono::steady_clock::time_point m_lastActive;
};

HttpServer::HttpServer(HttpHandler handler, QObject *parent)
    : HttpServer(std::move(handler), std::make_unique<QTcpServer>(), parent)
{
}

HttpServer::HttpServer(HttpHandler handler, std::unique_ptr<QTcpServer> listener, QObject *parent)
    : QObject(parent), m_handler(std::move(handler)), m_listener(std::move(listener))
{
}

HttpServer::~HttpServer()
{
    close();
}

void HttpServer::listen(const QHostAddress &address, int port)
{
    if (port < 0 || port > 65535)
        throw HttpServerException("Port out of range: " + std::to_string(port));
    if (m_listener->isListening())
        return;
    m_listener->setListenBacklogSize(listenBacklog);
    if (!m_listener->listen(address, static_cast<quint16>(port)))
        throw HttpServerException(m_listener->errorString().toStdString());
    // The listener would accept by itself and, once an accept had come back empty, take a later failure (no
    // descriptors left) for "try again" and spin on it: this server accepts instead, and the listener only
    // keeps the socket bound. Paused before the event loop runs again, so it never sees a client.
    m_listener->pauseAccepting();
    m_incoming = new QSocketNotifier(m_listener->socketDescriptor(), QSocketNotifier::Read, this);
    connect(m_incoming, &QSocketNotifier::activated, this, &HttpServer::acceptReady);
}

void HttpServer::close()
{
    delete m_incoming;
    m_incoming = nullptr;
    m_listener->close();
    delete m_acceptRetry;
    m_acceptRetry = nullptr;
    delete m_roomRetry;
    m_roomRetry = nullptr;
    m_acceptBackoff = {};
    m_pausedForRoom = false;
    if (QTcpSocket *newcomer = std::exchange(m_newcomer, nullptr)) {
        newcomer->disconnect(this);
        newcomer->abort();
        delete newcomer;
    }
    for (Connection *connection : std::exchange(m_connections, {}))
        connection->detach();
}

bool HttpServer::isListening() const
{
    return m_listener->isListening();
}

quint16 HttpServer::port() const
{
    return m_listener->serverPort();
}

std::chrono::steady_clock::time_point HttpServer::now() const
{
    return m_clock ? m_clock() : std::chrono::steady_clock::now();
}

int HttpServer::openConnections() const
{
    return static_cast<int>(m_connections.size());
}

void HttpServer::acceptReady()
{
    // A newcomer waiting for a place is served before anyone else is taken off the queue.
    if (m_newcomer && !placeNewcomer())
        return;
    for (int taken = 0; taken < acceptBatch && m_incoming; ++taken) {
        if (static_cast<int>(m_connections.size()) >= m_maxConnections) {
            std::optional<std::chrono::milliseconds> lookAgainIn;
            if (!mayMakeRoom(now(), lookAgainIn)) {
                // Further clients wait in the system's queue until a connection ends, or until one that waits for
                // its request may be closed for them.
                waitForRoom(lookAgainIn);
                return;
            }
        }
        const sockets::Accepted accepted = sockets::acceptOne(m_listener->socketDescriptor());
        switch (accepted.kind) {
        case sockets::Accepted::none:
            return;
        case sockets::Accepted::skipped:
            continue;
        case sockets::Accepted::failed:
            acceptFailed(QString::fromLocal8Bit(accepted.error));
            return;
        case sockets::Accepted::connection:
            m_acceptBackoff.succeeded();
            if (!serve(accepted.socket))
                return;
            break;
        }
    }
}

void HttpServer::waitForRoom(std::optional<std::chrono::milliseconds> lookAgainIn)
{
    m_pausedForRoom = true;
    updateNotifier();
    if (!lookAgainIn)
        return;
    if (!m_roomRetry) {
        m_roomRetry = new QTimer(this);
        m_roomRetry->setSingleShot(true);
        connect(m_roomRetry, &QTimer::timeout, this, &HttpServer::resumeWhenRoom);
    }
    m_roomRetry->start(*lookAgainIn);
}

bool HttpServer::mayMakeRoom(std::chrono::steady_clock::time_point now,
                             std::optional<std::chrono::milliseconds> &lookAgainIn) const
{
    if (longestIdle(now, lookAgainIn, {}))
        return true;
    // With clients of several addresses, one more may be one of a crowd that is turned away, so that the clients
    // queued behind it are reached, or a client below its share, which then waits for the first place to free.
    if (addressCount({}) < 2)
        return false;
    return std::any_of(m_connections.begin(), m_connections.end(),
                       [this](const Connection *c) { return c->awaitingRequest() && connectionsFrom(c->peer()) >= 2; });
}

bool HttpServer::serve(qintptr descriptor)
{
    QTcpSocket *socket = nullptr;
    if (const auto *sslServer = qobject_cast<QSslServer *>(m_listener.get())) {
        auto *tls = new QSslSocket;
        tls->setSslConfiguration(sslServer->sslConfiguration());
        socket = tls;
    } else {
        socket = new QTcpSocket;
    }
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        sockets::closeSocket(descriptor);
        return true;
    }
    socket->setReadBufferSize(readBufferSize);
    m_newcomer = socket;
    // A client that gives up while it waits for a place frees the queue behind it.
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        if (m_newcomer != socket)
            return;
        m_newcomer = nullptr;
        socket->deleteLater();
        QTimer::singleShot(0, this, &HttpServer::resumeWhenRoom);
    });
    return placeNewcomer();
}

bool HttpServer::placeNewcomer()
{
    QTcpSocket *socket = m_newcomer;
    std::optional<std::chrono::milliseconds> lookAgainIn;
    const Room room = roomFor(peerOf(*socket), lookAgainIn);
    if (room.kind == Room::wait) {
        // Below its share with nobody to make way yet: it waits, with the clients queued behind it, for the first
        // connection silent past its grace or the first to end.
        waitForRoom(lookAgainIn);
        return false;
    }
    m_newcomer = nullptr;
    socket->disconnect(this);
    if (room.kind == Room::turnAway || socket->state() != QAbstractSocket::ConnectedState) {
        // Its address has had its share: closed at once, so that the clients queued behind it are reached.
        if (room.kind == Room::turnAway)
            ++m_turnedAway;
        socket->abort();
        socket->deleteLater();
        return true;
    }
    if (room.replaced) {
        ++m_evicted;
        room.replaced->drop();
    }
    m_connections.push_back(new Connection(this, socket));
    // The handshake is part of the request: its deadline and the idle limit cover it.
    if (auto *tls = qobject_cast<QSslSocket *>(socket))
        tls->startServerEncryption();
    return true;
}

HttpServer::Room HttpServer::roomFor(const QHostAddress &peer,
                                     std::optional<std::chrono::milliseconds> &lookAgainIn) const
{
    const auto at = now();
    // The connection to close among those `among` accepts: one silent past its grace, or whose request is overdue.
    const auto closable = [&](const std::function<bool(const Connection *)> &among) -> Room {
        if (Connection *connection = longestIdle(at, lookAgainIn, among))
            return {Room::replace, connection};
        return {Room::wait, nullptr};
    };
    // An address that has had its share makes room among its own connections alone (a crowd only pushes out its
    // own), or the newcomer is turned away. A connection whose request is on its way is never cut for it.
    const auto ownPlace = [&]() -> Room {
        const Room room = closable([&peer](const Connection *c) { return c->peer() == peer; });
        return room.replaced ? room : Room{Room::turnAway, nullptr};
    };
    const int own = connectionsFrom(peer);
    if (m_maxPerAddress > 0 && own >= m_maxPerAddress)
        return ownPlace();
    if (static_cast<int>(m_connections.size()) < m_maxConnections)
        return {Room::free, nullptr};
    // At the cap, every address has a fair share of the connections (with one address alone, all of them).
    const int share = std::max(1, m_maxConnections / addressCount(peer));
    if (own >= share)
        return ownPlace();
    // Below its share, the newcomer takes an idle connection of an address above its share first, so that a phone
    // whose request is a little slow to come is not cut for one of a crowd; else one of the address with the most,
    // when that holds at least two more than the newcomer's; else any idle one. While none has been silent long
    // enough, it waits: it is never turned away.
    if (Room room = closable([&](const Connection *c) { return connectionsFrom(c->peer()) > share; }); room.replaced)
        return room;
    std::optional<QHostAddress> crowded;
    int most = own + 1;
    for (const Connection *connection : m_connections) {
        const int count = connectionsFrom(connection->peer());
        if (connection->awaitingRequest() && count > most) {
            most = count;
            crowded = connection->peer();
        }
    }
    if (crowded) {
        if (Room room = closable([&](const Connection *c) { return c->peer() == *crowded; }); room.replaced)
            return room;
    }
    return closable({});
}

int HttpServer::connectionsFrom(const QHostAddress &peer) const
{
    return static_cast<int>(std::count_if(m_connections.begin(), m_connections.end(),
                                          [&](const Connection *c) { return c->holdsPlace() && c->peer() == peer; }));
}

int HttpServer::addressCount(const std::optional<QHostAddress> &newcomer) const
{
    std::vector<QHostAddress> seen;
    if (newcomer)
        seen.push_back(*newcomer);
    for (const Connection *connection : m_connections) {
        if (connection->holdsPlace() && std::find(seen.begin(), seen.end(), connection->peer()) == seen.end())
            seen.push_back(connection->peer());
    }
    return static_cast<int>(seen.size());
}

HttpServer::Connection *HttpServer::longestIdle(std::chrono::steady_clock::time_point now,
                                                std::optional<std::chrono::milliseconds> &lookAgainIn,
                                                const std::function<bool(const Connection *)> &among) const
{
    std::vector<Connection *> waiting;
    std::copy_if(m_connections.begin(), m_connections.end(), std::back_inserter(waiting),
                 [&among](const Connection *c) { return c->awaitingRequest() && (!among || among(c)); });
    std::sort(waiting.begin(), waiting.end(),
              [](const Connection *a, const Connection *b) { return a->lastActive() < b->lastActive(); });
    const auto lookAgainAt = [&](std::chrono::steady_clock::time_point due) {
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - now) + std::chrono::milliseconds(1);
        lookAgainIn = lookAgainIn ? std::min(*lookAgainIn, wait) : wait;
    };
    for (Connection *connection : waiting) {
        // A request that trickles in past its time gets no more say, whatever the client sends.
        if (now >= connection->requestDueAt())
            return connection;
        lookAgainAt(connection->requestDueAt());
        // Bytes that arrived but were not read yet are no silence: a client whose request is on its way stays.
        if (connection->hasUnreadBytes()) {
            lookAgainIn = std::chrono::milliseconds(0);
            continue;
        }
        const auto silentSince = connection->lastActive() + connection->silenceGrace();
        if (now >= silentSince)
            return connection;
        lookAgainAt(silentSince);
    }
    return nullptr;
}

void HttpServer::acceptFailed(const QString &error)
{
    // Descriptors or memory ran out: try again after a pause, longer each time it fails again, instead of
    // spinning on the waiting client or never accepting again.
    const std::chrono::milliseconds pause = m_acceptBackoff.failed();
    if (!m_acceptRetry) {
        m_acceptRetry = new QTimer(this);
        m_acceptRetry->setSingleShot(true);
        connect(m_acceptRetry, &QTimer::timeout, this, &HttpServer::updateNotifier);
    }
    m_acceptRetry->start(pause);
    updateNotifier();
    Q_EMIT failed(error);
}

void HttpServer::updateNotifier()
{
    if (m_incoming)
        m_incoming->setEnabled(!m_pausedForRoom && !(m_acceptRetry && m_acceptRetry->isActive()));
}

void HttpServer::resumeWhenRoom()
{
    // The waiting newcomer looks again for a place, then accepting whether there is room; either pauses again if
    // there is none.
    if (!m_pausedForRoom)
        return;
    m_pausedForRoom = false;
    if (m_newcomer && !placeNewcomer())
        return;
    updateNotifier();
}

void HttpServer::dispatch(Connection *connection, HttpRequest request)
{
    QPointer<QObject> guard(connection);
    runHandler(
        m_handler, guard, [connection](const HttpResponse &response) { connection->respond(response); },
        std::move(request));
}

void HttpServer::forget(Connection *connection)
{
    m_connections.erase(std::remove(m_connections.begin(), m_connections.end(), connection), m_connections.end());
    if (m_pausedForRoom)
        QTimer::singleShot(0, this, &HttpServer::resumeWhenRoom);
}

} // namespace zarvo
