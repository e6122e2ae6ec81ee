#pragma once

#include "base/json.h"
#include "sockets/socket_layer.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QString>
#include <QTcpServer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zarvo {

using HttpHeaders = std::vector<std::pair<QByteArray, QByteArray>>;

// Gathers header lines as http-parser hands them over: a name or a value may come in several pieces, and a
// name only ends when the next one (or the end of the head) begins.
class HttpHeaderReader {
public:
    void name(const char *at, std::size_t length, HttpHeaders &into)
    {
        if (m_inValue)
            keep(into);
        m_name.append(at, static_cast<qsizetype>(length));
    }
    void value(const char *at, std::size_t length)
    {
        m_inValue = true;
        m_value.append(at, static_cast<qsizetype>(length));
    }
    // The head is complete: keeps the last header.
    void end(HttpHeaders &into)
    {
        if (!m_name.isEmpty())
            keep(into);
        reset();
    }
    void reset()
    {
        m_name.clear();
        m_value.clear();
        m_inValue = false;
    }

private:
    void keep(HttpHeaders &into)
    {
        into.emplace_back(std::move(m_name), std::move(m_value));
        reset();
    }

    QByteArray m_name;
    QByteArray m_value;
    bool m_inValue = false;
};

struct HttpRequest {
    QByteArray method;
    // The request target exactly as sent, query included.
    QByteArray target;
    // The target's path, percent-decoded.
    QString path;
    QByteArray query;
    HttpHeaders headers;
    QByteArray body;
    // The body passed the server's cap: `body` holds only its first bytes and the rest was never read.
    bool bodyTooLarge = false;
    QHostAddress peerAddress;
    // The address and port of this machine that the request arrived on.
    QHostAddress localAddress;
    quint16 localPort = 0;

    // The first header of that name (names compare without case), or an empty array.
    QByteArray header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
};

struct HttpResponse {
    int status = 200;
    HttpHeaders headers;
    QByteArray body;

    // A JSON body with its content type.
    static HttpResponse json(int status, const Json &value);
    static HttpResponse text(int status, const QByteArray &body, const QByteArray &contentType = "text/plain");
};

// A request that the server could not bind to its address and port.
class HttpServerException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs once per request; its answer is written back and the connection is closed.
using HttpHandler = std::function<QCoro::Task<HttpResponse>(HttpRequest)>;

// A small HTTP/1.1 server for the local network: one request per connection, bodies capped, and every connection
// closed by the server once its answer is written, so a slow or hostile client cannot hold more than its socket.
// It outlasts hostile or broken clients: open connections are capped, and at the cap a new client takes the place
// of the longest-idle connection that has not sent a whole request yet, or of one whose request (head and body) is
// still incomplete two seconds after its accept, however it trickles (the excess waits in the system's queue only
// while every connection is busy with a request or still within those times). A connection still waiting for its
// request is only ever closed for a newcomer on those rules: one whose request is on its way is never cut. Each
// client address gets a fair share: at the cap, an address holding its share (the cap divided by the addresses
// connected) only replaces its own connections on those rules, and a newcomer of it that finds none is closed at
// once; a newcomer below its share takes the place of an idle connection of an address above its share first, else
// of the address holding at least two more, else of any, and while there is none it waits for a place (with the
// clients queued behind it) and is never turned away (connections are counted until they are answered). A cap per
// address can be set, kept the same way.
// A request must arrive whole within a deadline however slowly it trickles, an answer is followed by a short drain so
// that the client reads it rather than a reset, and a failed accept (no descriptors left) pauses accepting and
// retries later, without spinning.
//
// The server takes connections off the listening socket itself: the listener only binds the address (and, for a
// QSslServer, gives the TLS configuration), so that every failed accept is seen, whatever came before it.
class HttpServer : public QObject {
    Q_OBJECT
public:
    explicit HttpServer(HttpHandler handler, QObject *parent = nullptr);
    // Serves the connections of `listener` (a QSslServer hands them over once encrypted).
    HttpServer(HttpHandler handler, std::unique_ptr<QTcpServer> listener, QObject *parent = nullptr);
    ~HttpServer() override;

    // Bodies longer than this reach the handler marked `bodyTooLarge` as soon as the cap is passed.
    void setMaxBodySize(qsizetype bytes) { m_maxBodySize = bytes; }
    qsizetype maxBodySize() const { return m_maxBodySize; }
    // A connection that neither sends nor takes data for this long is dropped.
    void setIdleTimeout(std::chrono::milliseconds timeout) { m_idleTimeout = timeout; }
    // The whole request (head and body) must arrive within this time of the connection's accept, and the answer
    // must be taken within this time of being written; a request that misses it is answered 408.
    void setRequestDeadline(std::chrono::milliseconds deadline) { m_requestDeadline = deadline; }
    // At most this many connections are open at once. At the cap, a new client replaces a connection that has not
    // sent a whole request: one whose request is incomplete two seconds after its accept, or the one silent longest
    // (for a quarter of a second at least, a tenth for one that has sent nothing yet), within the fair share of its
    // address; while there is none, further clients wait to be accepted.
    void setMaxConnections(int connections) { m_maxConnections = std::max(connections, 1); }
    int maxConnections() const { return m_maxConnections; }
    // At most this many connections from one client address (0: no limit but the fair share at the cap). A newcomer
    // from an address that holds them takes the place of one of its own still waiting for its request by the rules
    // above, or is closed at once.
    void setMaxConnectionsPerAddress(int connections) { m_maxPerAddress = std::max(connections, 0); }
    // An HTTP/1.1 request without a Host line is answered 400 before its body is read, and never reaches the handler.
    void setHostRequired(bool required) { m_hostRequired = required; }

    // Throws HttpServerException when the address cannot be bound (port in use, no permission, out of range).
    void listen(const QHostAddress &address, int port);
    // Stops listening and cuts every open connection at once; handlers still running find their connection gone.
    void close();
    bool isListening() const;
    quint16 port() const;
    int openConnections() const;
    // Connections closed to make room for a new client, since the server was made.
    int evictedConnections() const { return m_evicted; }
    // New clients closed at once because their address had its share, since the server was made.
    int turnedAwayConnections() const { return m_turnedAway; }
    // Whether a new client below its share was accepted and waits for a place.
    bool newcomerWaiting() const { return m_newcomer != nullptr; }
    // The time the eviction rules read: the steady clock unless one is given (tests move their own).
    void setClock(std::function<std::chrono::steady_clock::time_point()> clock) { m_clock = std::move(clock); }

Q_SIGNALS:
    // An error of the listening socket after it was bound. A failed accept is retried after a pause.
    void failed(const QString &error);

private:
    class Connection;

    // Where a new client goes.
    struct Room {
        enum Kind { free, replace, turnAway, wait } kind;
        // The connection it takes the place of.
        Connection *replaced = nullptr;
    };

    void acceptReady();
    void acceptFailed(const QString &error);
    // The connection to close for a new client, if any. Otherwise `lookAgainIn` is set when a connection may
    // become one later: once the bytes it sent are read, or once it has been silent long enough.
    Connection *longestIdle(std::chrono::steady_clock::time_point now,
                            std::optional<std::chrono::milliseconds> &lookAgainIn,
                            const std::function<bool(const Connection *)> &among) const;
    // Whether a client taken now at the cap may find room (see longestIdle for `lookAgainIn`).
    bool mayMakeRoom(std::chrono::steady_clock::time_point now,
                     std::optional<std::chrono::milliseconds> &lookAgainIn) const;
    // Where a new client of `peer` goes (see longestIdle for `lookAgainIn`).
    Room roomFor(const QHostAddress &peer, std::optional<std::chrono::milliseconds> &lookAgainIn) const;
    // Pauses accepting until a connection ends, or for `lookAgainIn` when given.
    void waitForRoom(std::optional<std::chrono::milliseconds> lookAgainIn);
    // Gives the waiting newcomer its place, or turns it away; false while it still waits (accepting paused).
    bool placeNewcomer();
    // The connections of `peer` not answered yet.
    int connectionsFrom(const QHostAddress &peer) const;
    // The client addresses among the connections not answered yet, and the newcomer's.
    int addressCount(const std::optional<QHostAddress> &newcomer) const;
    void resumeWhenRoom();
    void updateNotifier();
    // Takes a new client; false when it waits for a place.
    bool serve(qintptr descriptor);
    void dispatch(Connection *connection, HttpRequest request);
    void forget(Connection *connection);
    std::chrono::steady_clock::time_point now() const;

    HttpHandler m_handler;
    std::unique_ptr<QTcpServer> m_listener;
    // Watches the listening socket for waiting clients; the listener's own accepting stays paused.
    QSocketNotifier *m_incoming = nullptr;
    qsizetype m_maxBodySize = 65536;
    std::chrono::milliseconds m_idleTimeout{30000};
    std::chrono::milliseconds m_requestDeadline{30000};
    int m_maxConnections = 64;
    std::vector<Connection *> m_connections;
    // A new client below its share accepted at the cap, waiting for a place; its bytes wait unread.
    QTcpSocket *m_newcomer = nullptr;
    int m_maxPerAddress = 0;
    bool m_hostRequired = false;
    int m_evicted = 0;
    int m_turnedAway = 0;
    // Runs while accepting waits for a connection to become one that may be closed for a newcomer.
    QTimer *m_roomRetry = nullptr;
    // Runs while accepting is paused after a failed accept, for the backoff's pause.
    QTimer *m_acceptRetry = nullptr;
    sockets::AcceptBackoff m_acceptBackoff;
    std::function<std::chrono::steady_clock::time_point()> m_clock;
    bool m_pausedForRoom = false;
};

} // namespace zarvo
