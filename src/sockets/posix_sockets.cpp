// The socket layer over POSIX (every system but Windows).
#include "sockets/socket_layer.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zarvo::sockets {

namespace {

int descriptorOf(Socket socket)
{
    return static_cast<int>(socket);
}

bool wouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK;
}

} // namespace

Accepted acceptOne(Socket listener)
{
#ifdef __linux__
    const int descriptor = ::accept4(descriptorOf(listener), nullptr, nullptr, SOCK_CLOEXEC);
#else
    const int descriptor = ::accept(descriptorOf(listener), nullptr, nullptr);
    if (descriptor >= 0)
        ::fcntl(descriptor, F_SETFD, FD_CLOEXEC);
#endif
    if (descriptor >= 0)
        return {Accepted::connection, descriptor, {}};
    const int error = errno;
    if (wouldBlock(error))
        return {Accepted::none, noSocket, {}};
    // Errors of the waiting connection itself (it was reset, or its network went away), not of the listener.
    if (error == EINTR || error == ECONNABORTED || error == EPROTO || error == ENETDOWN || error == ENOPROTOOPT ||
        error == EHOSTDOWN || error == EHOSTUNREACH || error == ENETUNREACH || error == EOPNOTSUPP)
        return {Accepted::skipped, noSocket, {}};
    return {Accepted::failed, noSocket, std::strerror(error)};
}

void closeSocket(Socket socket)
{
    ::close(descriptorOf(socket));
}

bool hasUnreadBytes(Socket socket)
{
    char byte = 0;
    return ::recv(descriptorOf(socket), &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

bool shutdownSending(Socket socket)
{
    return ::shutdown(descriptorOf(socket), SHUT_WR) == 0;
}

Socket duplicateSocket(Socket socket)
{
    const int copy = ::fcntl(descriptorOf(socket), F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return noSocket;
    // The copy shares the socket's file status, which is most likely non-blocking already; set it all the same.
    ::fcntl(copy, F_SETFL, ::fcntl(copy, F_GETFL) | O_NONBLOCK);
    return copy;
}

std::int64_t sendSome(Socket socket, const char *data, std::int64_t size)
{
    // At most 1 MiB a call.
    const auto chunk = static_cast<std::size_t>(std::min<std::int64_t>(size, 1 << 20));
    ssize_t sent = -1;
    do {
        sent = ::send(descriptorOf(socket), data, chunk, MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (sent < 0 && errno == EINTR);
    if (sent >= 0)
        return sent;
    return wouldBlock(errno) ? 0 : -1;
}

Peer readAndDrop(Socket socket)
{
    char buffer[4096];
    for (int reads = 0; reads < 64; ++reads) {
        ssize_t received = -1;
        do {
            received = ::recv(descriptorOf(socket), buffer, sizeof buffer, MSG_DONTWAIT);
        } while (received < 0 && errno == EINTR);
        if (received == 0)
            return Peer::closed;
        if (received < 0)
            return wouldBlock(errno) ? Peer::open : Peer::lost;
    }
    return Peer::open;
}

std::optional<std::int64_t> unacknowledgedBytes(Socket socket, std::int64_t handedOver)
{
    (void)handedOver;
#ifdef TIOCOUTQ
    // For TCP: the bytes sent and not acknowledged plus those not sent yet (the end of our direction counts as one).
    int count = 0;
    if (::ioctl(descriptorOf(socket), TIOCOUTQ, &count) == 0)
        return count;
#else
    (void)socket;
#endif
    return std::nullopt;
}

} // namespace zarvo::sockets
