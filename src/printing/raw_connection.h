#pragma once

#include "sockets/socket_layer.h"

#include <QtGlobal>

#include <optional>

namespace zarvo {

// An open TCP connection to a printer, on a descriptor of its own. QTcpSocket reports a reset by the peer as an
// ordinary end of the connection, which would count a job the printer threw away as printed; here the two stay
// apart. Nothing waits: every call answers at once and the caller waits on the descriptor's notifications.
class RawConnection {
public:
    using Peer = sockets::Peer;

    // Takes a descriptor of its own for the connection of an open socket, which may be closed afterwards.
    explicit RawConnection(qintptr socketDescriptor);
    ~RawConnection();
    RawConnection(const RawConnection &) = delete;
    RawConnection &operator=(const RawConnection &) = delete;

    bool valid() const { return m_socket != sockets::noSocket; }
    qintptr descriptor() const { return qintptr(m_socket); }

    // Hands what the system takes now of `size` bytes to it: the count taken (0 when it takes nothing now), or
    // -1 when the connection is lost.
    qint64 send(const char *data, qint64 size);
    // Ends our direction, after everything sent: the printer sees the end of the job. False when the connection
    // is already lost.
    bool finishSending();
    // Reads whatever arrived and tells how the printer's side stands.
    Peer poll();
    // How many of the bytes sent (and the end of our direction) the printer has not acknowledged yet; none when
    // the system cannot tell.
    std::optional<qint64> unacknowledged() const;

private:
    sockets::Socket m_socket = sockets::noSocket;
    qint64 m_handedOver = 0;
};

} // namespace zarvo
