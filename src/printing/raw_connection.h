#pragma once

#include <QtGlobal>

namespace zarvo {

// An open TCP connection to a printer, on a descriptor of its own. QTcpSocket reports a reset by the peer as an
// ordinary end of the connection, which would count a job the printer threw away as printed; here the two stay
// apart. Nothing waits: every call answers at once and the caller waits on the descriptor's notifications.
class RawConnection {
public:
    enum class Peer {
        // Still connected; anything the printer sent has been read and dropped.
        open,
        // The printer closed its side after our end of the data.
        closed,
        // The connection was reset or failed.
        lost,
    };

    // Takes a descriptor of its own for the connection of an open socket, which may be closed afterwards.
    explicit RawConnection(qintptr socketDescriptor);
    ~RawConnection();
    RawConnection(const RawConnection &) = delete;
    RawConnection &operator=(const RawConnection &) = delete;

    bool valid() const { return m_descriptor != invalid; }
    qintptr descriptor() const { return m_descriptor; }

    // Hands what the system takes now of `size` bytes to it: the count taken (0 when it takes nothing now), or
    // -1 when the connection is lost.
    qint64 send(const char *data, qint64 size);
    // Ends our direction, after everything sent: the printer sees the end of the job. False when the connection
    // is already lost.
    bool finishSending();
    // Reads whatever arrived and tells how the printer's side stands.
    Peer poll();

private:
    static constexpr qintptr invalid = -1;
    qintptr m_descriptor = invalid;
};

} // namespace zarvo
