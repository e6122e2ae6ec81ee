// The socket layer over Winsock (Windows alone).
#include "sockets/socket_layer.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cstddef>
#include <string>

namespace zarvo::sockets {

namespace {

// What SIO_TCP_INFO gives (version 0), as Windows 10 1703 and later define it; the cross compiler's headers may
// lack it.
constexpr DWORD tcpInfoControl = _WSAIORW(IOC_VENDOR, 39);
// The system fills this by position, so the order and width of the members must stay as they are,
// including those that nothing here reads.
struct TcpInfoV0 {
    int state;
    ULONG mss;
    ULONG64 connectionTimeMs;
    BOOLEAN timestampsEnabled;
    ULONG rttUs;
    ULONG minRttUs;
    ULONG bytesInFlight;
    ULONG cwnd;
    ULONG sndWnd;
    ULONG rcvWnd;
    ULONG rcvBuf;
    ULONG64 bytesOut;
    ULONG64 bytesIn;
    ULONG bytesReordered;
    ULONG bytesRetrans;
    ULONG fastRetrans;
    ULONG dupAcksIn;
    ULONG timeoutEpisodes;
    UCHAR synRetrans;
};

SOCKET handleOf(Socket socket)
{
    return static_cast<SOCKET>(socket);
}

bool wouldBlock()
{
    return WSAGetLastError() == WSAEWOULDBLOCK;
}

} // namespace

Accepted acceptOne(Socket listener)
{
    const SOCKET socket = ::accept(handleOf(listener), nullptr, nullptr);
    if (socket != INVALID_SOCKET) {
        ::SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
        return {Accepted::connection, static_cast<Socket>(socket), {}};
    }
    // Read once, straight after the failed call, because a later Winsock call may overwrite the
    // thread's last error.
    const int error = WSAGetLastError();
    if (error == WSAEWOULDBLOCK)
        return {Accepted::none, noSocket, {}};
    if (error == WSAECONNRESET || error == WSAEINTR)
        return {Accepted::skipped, noSocket, {}};
    return {Accepted::failed, noSocket, "accept failed (error " + std::to_string(error) + ")"};
}

void closeSocket(Socket socket)
{
    ::closesocket(handleOf(socket));
}

bool hasUnreadBytes(Socket socket)
{
    // The sockets here do not block: an empty one answers at once.
    char byte = 0;
    // MSG_PEEK leaves the byte in the queue for the real reader. A closed peer (0) and an error
    // (negative) both count as nothing unread.
    return ::recv(handleOf(socket), &byte, 1, MSG_PEEK) > 0;
}

bool shutdownSending(Socket socket)
{
    return ::shutdown(handleOf(socket), SD_SEND) == 0;
}

Socket duplicateSocket(Socket socket)
{
    WSAPROTOCOL_INFOW info{};
    // The description is made for this very process, and WSASocketW below opens a second handle
    // from it. Both handles share one connection, which therefore lives until the last of them is
    // closed.
    if (WSADuplicateSocketW(handleOf(socket), GetCurrentProcessId(), &info) != 0)
        return noSocket;
    const SOCKET copy = WSASocketW(FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, &info, 0, 0);
    if (copy == INVALID_SOCKET)
        return noSocket;
    u_long nonBlocking = 1;
    if (ioctlsocket(copy, FIONBIO, &nonBlocking) != 0) {
        // The copy has no owner yet, so it is closed here or its handle would leak.
        closesocket(copy);
        return noSocket;
    }
    ::SetHandleInformation(reinterpret_cast<HANDLE>(copy), HANDLE_FLAG_INHERIT, 0);
    return static_cast<Socket>(copy);
}

std::int64_t sendSome(Socket socket, const char *data, std::int64_t size)
{
    // At most 1 MiB a call, so the count fits the call's type.
    const int chunk = static_cast<int>(std::min<std::int64_t>(size, 1 << 20));
    // May take less than the chunk. For 3 MiB one call offers 1048576 bytes at most, and the
    // caller goes on from the count returned.
    const int sent = ::send(handleOf(socket), data, chunk, 0);
    if (sent >= 0)
        return sent;
    return wouldBlock() ? 0 : -1;
}

Peer readAndDrop(Socket socket)
{
    char buffer[4096];
    // At most 64 reads of 4096 bytes, 256 KiB a call. A peer with more queued is reported open,
    // and a close behind those bytes shows in a later call.
    for (int reads = 0; reads < 64; ++reads) {
        const int received = ::recv(handleOf(socket), buffer, static_cast<int>(sizeof buffer), 0);
        // Zero means an orderly end of the peer's direction, reached after the bytes before it
        // have been read.
        if (received == 0)
            return Peer::closed;
        if (received < 0)
            return wouldBlock() ? Peer::open : Peer::lost;
    }
    return Peer::open;
}

std::optional<std::int64_t> unacknowledgedBytes(Socket socket, std::int64_t handedOver)
{
    DWORD version = 0;
    TcpInfoV0 info{};
    DWORD returned = 0;
    // An answer that stops before fastRetrans is turned down: the three counters used below all
    // lie ahead of that member, so a shorter tail does no harm but a shorter head would leave
    // zeros that look like real counts.
    if (WSAIoctl(handleOf(socket), tcpInfoControl, &version, sizeof version, &info, sizeof info, &returned, nullptr,
                 nullptr) != 0 ||
        returned < offsetof(TcpInfoV0, fastRetrans))
        return std::nullopt;
    // The order is that of TcpCounts: out, retransmitted, in flight.
    return unacknowledgedFrom({info.bytesOut, info.bytesRetrans, info.bytesInFlight}, handedOver);
}

} // namespace zarvo::sockets
