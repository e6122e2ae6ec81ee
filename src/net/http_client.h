#pragma once

#include "net/http_server.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <stdexcept>

namespace zarvo {

struct HttpClientRequest {
    QByteArray method = "GET";
    // http or https; the path and query are sent as they stand in the address.
    QUrl url;
    // Sent as given. Host, Content-Length, Accept-Encoding and Connection are the client's own.
    HttpHeaders headers;
    QByteArray body;
    // Until the connection is up: TCP, a proxy's tunnel and the TLS handshake.
    std::chrono::milliseconds connectTimeout{10000};
    // The longest silence allowed afterwards, while the request is written and the answer awaited and read.
    std::chrono::milliseconds receiveTimeout{180000};
    // Body bytes received as they arrive and the size the server announced (-1 when it gave none).
    std::function<void(qint64 received, qint64 total)> onProgress;
    // The most the answer's body may hold once a gzip or deflate encoding is undone (0: no limit). An answer that
    // announces more, or turns out to hold more, fails the call as soon as that is known, and nothing more of it
    // is read or kept.
    qint64 maxBodySize = 0;
};

struct HttpClientAnswer {
    int status = 0;
    HttpHeaders headers;
    // The body as the server meant it: a gzip or deflate encoding is already undone.
    QByteArray body;

    QByteArray header(QByteArrayView name) const;
};

// A request that got no complete answer.
class HttpClientError : public std::runtime_error {
public:
    enum class Kind {
        // The connect or the silence limit passed.
        Timeout,
        // The server's TLS certificate was refused.
        Certificate,
        // Anything else: refused, name not found, closed before the answer was complete, a bad address, a TLS
        // handshake that failed before any certificate was judged (a plain-HTTP server reached over https).
        Unreachable,
        // The answer's body holds more than the request allows.
        TooLarge,
    };

    HttpClientError(Kind kind, const QString &message);

    Kind kind() const { return m_kind; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    Kind m_kind;
};

// Sends one HTTP/1.1 request on a connection of its own and gives the answer, whatever its status. The request is
// written once: a connection that closes before the answer is complete fails the call and is never tried again, so
// a request the server may have applied is never applied twice by the client. TLS certificates are checked against
// the system's trust store and the host name; redirects are answers like any other; the system's proxy settings
// apply; gzip and deflate answers are inflated as they arrive. The body is collected as it arrives (never copied
// afterwards) and the work per event-loop wake-up is bounded by the socket's read buffer.
QCoro::Task<HttpClientAnswer> sendHttpRequest(HttpClientRequest request);

// How many requests of this thread are waiting for their answer: a program or test that ends waits for them, so
// that no request is left suspended.
int httpRequestsInFlight();

} // namespace zarvo
