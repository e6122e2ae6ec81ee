#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

// The socket calls of the waiter's HTTP server and of the printers' raw TCP transport that Qt does not make for
// them, written against the system alone (POSIX, or Winsock on Windows) and free of Qt, so that the Windows side
// is cross-built and run on its own. Nothing here waits: sockets are non-blocking and every call answers at once.
namespace zarvo::sockets {

// A socket of the system: a file descriptor, or a Winsock SOCKET.
using Socket = std::intptr_t;
inline constexpr Socket noSocket = -1;

// What taking one connection off a listening socket gave.
struct Accepted {
    enum Kind {
        // A new connection, in `socket`.
        connection,
        // Nobody is waiting.
        none,
        // A client that gave up while it waited (or an interrupted call): the next one may be fine.
        skipped,
        // The listener failed (no descriptors or memory left, not listening): `error` says why.
        failed,
    };
    Kind kind = none;
    Socket socket = noSocket;
    std::string error;
};

// Takes one waiting connection off a non-blocking listening socket; no child process inherits it.
Accepted acceptOne(Socket listener);

// How long accepting pauses after a failed accept: 100 ms, doubling while accepts keep failing, up to 2 s; a
// connection taken starts again from the shortest.
class AcceptBackoff {
public:
    static constexpr std::chrono::milliseconds first{100};
    static constexpr std::chrono::milliseconds longest{2000};

    // An accept failed: the pause to make now.
    std::chrono::milliseconds failed()
    {
        m_pause = m_pause.count() == 0 ? first : std::min(m_pause * 2, longest);
        return m_pause;
    }
    void succeeded() { m_pause = std::chrono::milliseconds(0); }

private:
    std::chrono::milliseconds m_pause{0};
};

void closeSocket(Socket socket);

// The peer sent bytes that nobody has read yet; they stay to be read.
bool hasUnreadBytes(Socket socket);

// Ends our direction of the connection (the peer reads to the end of what was sent). False when the connection
// is already lost.
bool shutdownSending(Socket socket);

// A non-blocking socket of its own for the connection of `socket`, which may be closed afterwards; noSocket when
// the system refuses.
Socket duplicateSocket(Socket socket);

// Hands what the system takes now of `size` bytes to it: the count taken (0 when it takes nothing now), or -1 when
// the connection is lost. A reset never raises a signal.
std::int64_t sendSome(Socket socket, const char *data, std::int64_t size);

enum class Peer {
    // Still connected; anything it sent has been read and dropped.
    open,
    // It closed its side.
    closed,
    // The connection was reset or failed.
    lost,
};

// Reads and drops what the peer sent (a bounded amount, so a peer that talks without end cannot hold the caller)
// and tells how its side stands.
Peer readAndDrop(Socket socket);

// Of the `handedOver` bytes given to the system on this connection (and the end of our direction, once shut
// down), how many the peer has not acknowledged yet, unsent ones included; none when the system cannot tell.
std::optional<std::int64_t> unacknowledgedBytes(Socket socket, std::int64_t handedOver);

// What Windows counts for a TCP connection (SIO_TCP_INFO), as far as acknowledgement goes.
struct TcpCounts {
    // Data bytes sent, retransmissions included.
    std::uint64_t bytesOut = 0;
    std::uint64_t bytesRetransmitted = 0;
    // Sent and not acknowledged yet.
    std::uint64_t bytesInFlight = 0;
};

// The bytes not acknowledged yet of `handedOver` given to the system: those it has not sent, and those in flight.
std::int64_t unacknowledgedFrom(const TcpCounts &counts, std::int64_t handedOver);

} // namespace zarvo::sockets
