#include "printing/raw_connection.h"

#include <algorithm>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace zarvo {

namespace {

#ifdef Q_OS_WIN
bool wouldBlock()
{
    return WSAGetLastError() == WSAEWOULDBLOCK;
}
#else
bool wouldBlock()
{
    return errno == EAGAIN || errno == EWOULDBLOCK;
}
#endif

} // namespace

RawConnection::RawConnection(qintptr socketDescriptor)
{
#ifdef Q_OS_WIN
    WSAPROTOCOL_INFOW info{};
    if (WSADuplicateSocketW(SOCKET(socketDescriptor), GetCurrentProcessId(), &info) != 0)
        return;
    const SOCKET copy = WSASocketW(FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, &info, 0, 0);
    if (copy == INVALID_SOCKET)
        return;
    u_long nonBlocking = 1;
    if (ioctlsocket(copy, FIONBIO, &nonBlocking) != 0) {
        closesocket(copy);
        return;
    }
    m_descriptor = qintptr(copy);
#else
    const int copy = ::fcntl(int(socketDescriptor), F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return;
    // The copy shares the socket's file status, which the socket made non-blocking; set it all the same.
    ::fcntl(copy, F_SETFL, ::fcntl(copy, F_GETFL) | O_NONBLOCK);
    m_descriptor = copy;
#endif
}

RawConnection::~RawConnection()
{
    if (!valid())
        return;
#ifdef Q_OS_WIN
    closesocket(SOCKET(m_descriptor));
#else
    ::close(int(m_descriptor));
#endif
}

qint64 RawConnection::send(const char *data, qint64 size)
{
    // At most 1 MiB a call, so the count fits every system's type.
    const int chunk = int(std::min<qint64>(size, 1 << 20));
#ifdef Q_OS_WIN
    const int sent = ::send(SOCKET(m_descriptor), data, chunk, 0);
#else
    ssize_t sent = -1;
    do {
        // A reset connection must fail the call, never raise SIGPIPE.
        sent = ::send(int(m_descriptor), data, size_t(chunk), MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (sent < 0 && errno == EINTR);
#endif
    if (sent >= 0)
        return qint64(sent);
    return wouldBlock() ? 0 : -1;
}

bool RawConnection::finishSending()
{
#ifdef Q_OS_WIN
    return ::shutdown(SOCKET(m_descriptor), SD_SEND) == 0;
#else
    return ::shutdown(int(m_descriptor), SHUT_WR) == 0;
#endif
}

RawConnection::Peer RawConnection::poll()
{
    char buffer[4096];
    // Bounded, so a printer that talks without end cannot hold the event loop.
    for (int reads = 0; reads < 64; ++reads) {
#ifdef Q_OS_WIN
        const int received = ::recv(SOCKET(m_descriptor), buffer, int(sizeof buffer), 0);
#else
        ssize_t received = -1;
        do {
            received = ::recv(int(m_descriptor), buffer, sizeof buffer, MSG_DONTWAIT);
        } while (received < 0 && errno == EINTR);
#endif
        if (received == 0)
            return Peer::closed;
        if (received < 0)
            return wouldBlock() ? Peer::open : Peer::lost;
    }
    return Peer::open;
}

} // namespace zarvo
