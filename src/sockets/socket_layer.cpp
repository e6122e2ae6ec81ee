/*
 * Works out unacknowledged TCP bytes from plain counters, without a system call.
 */
#include "sockets/socket_layer.h"

#include <algorithm>

namespace zarvo::sockets {

std::int64_t unacknowledgedFrom(const TcpCounts &counts, std::int64_t handedOver)
{
    const std::uint64_t sentOnce =
        counts.bytesOut > counts.bytesRetransmitted ? counts.bytesOut - counts.bytesRetransmitted : 0;
    // The cap keeps unsent from going negative. With 1000 handed over, 700 out, 100 retransmitted
    // and 200 in flight: 600 sent once, 400 unsent, 600 unacknowledged.
    const std::int64_t unsent = handedOver - std::int64_t(std::min<std::uint64_t>(sentOnce, std::uint64_t(handedOver)));
    return unsent + std::int64_t(counts.bytesInFlight);
}

} // namespace zarvo::sockets
