/*
 * Wraps a duplicated socket descriptor, closed on destruction, and counts the bytes the system
 * took so that the unacknowledged rest can be worked out.
 */
#include "printing/raw_connection.h"

namespace zarvo {

RawConnection::RawConnection(qintptr socketDescriptor) : m_socket(sockets::duplicateSocket(socketDescriptor)) {}

RawConnection::~RawConnection()
{
    if (valid())
        sockets::closeSocket(m_socket);
}

qint64 RawConnection::send(const char *data, qint64 size)
{
    const qint64 sent = sockets::sendSome(m_socket, data, size);
    // Neither 0 (nothing taken now) nor -1 (connection lost) may change the count.
    if (sent > 0)
        m_handedOver += sent;
    return sent;
}

bool RawConnection::finishSending()
{
    return sockets::shutdownSending(m_socket);
}

RawConnection::Peer RawConnection::poll()
{
    return sockets::readAndDrop(m_socket);
}

std::optional<qint64> RawConnection::unacknowledged() const
{
    return sockets::unacknowledgedBytes(m_socket, m_handedOver);
}

} // namespace zarvo
