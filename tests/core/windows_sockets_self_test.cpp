// A console program for Windows that checks the socket layer (src/sockets/) against the real Winsock, on loopback:
// accepting until the queue is empty, peeking, a failed accept and its backoff, a send that completes once the peer
// has acknowledged every byte, a peer's close and a reset. Exits 0 when every check passes.
// scripts/windows-self-test.sh runs it under Wine, where a check that Windows answers and Wine cannot is reported
// as "info" and named as such; on Windows it is a check like any other.
//
//   sockets_self_test.exe                  every check
//   sockets_self_test.exe --broken-check   every check and one more that fails, to show that a failure is seen
#include "sockets/socket_layer.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// After Winsock's headers, which must come before <windows.h>.
#include "support/windows_checks.h"

namespace {

using namespace zarvo;
using sockets::Socket;

using namespace zarvo::wincheck;

// Waits up to `limit` for the socket to become readable (or writable); false when the time passed first.
bool waitFor(SOCKET socket, bool writable, DWORD limitMs = 5000)
{
    fd_set set;
    FD_ZERO(&set);
    FD_SET(socket, &set);
    timeval limit{static_cast<long>(limitMs / 1000), static_cast<long>((limitMs % 1000) * 1000)};
    return ::select(0, writable ? nullptr : &set, writable ? &set : nullptr, nullptr, &limit) > 0;
}

void setNonBlocking(SOCKET socket)
{
    u_long on = 1;
    ioctlsocket(socket, FIONBIO, &on);
}

sockaddr_in loopback(unsigned short port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// A non-blocking socket bound to a free loopback port; listening when asked.
SOCKET boundSocket(bool listening, unsigned short *port)
{
    const SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = loopback(0);
    ::bind(socket, reinterpret_cast<sockaddr *>(&address), sizeof address);
    if (listening)
        ::listen(socket, 16);
    int length = sizeof address;
    ::getsockname(socket, reinterpret_cast<sockaddr *>(&address), &length);
    *port = ntohs(address.sin_port);
    setNonBlocking(socket);
    return socket;
}

SOCKET connectTo(unsigned short port)
{
    const SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = loopback(port);
    if (::connect(socket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::closesocket(socket);
        return INVALID_SOCKET;
    }
    return socket;
}

// A connected pair on loopback: `ours` taken by the layer's accept, `theirs` the client, both blocking-free.
struct Pair {
    SOCKET ours = INVALID_SOCKET;
    SOCKET theirs = INVALID_SOCKET;
    ~Pair()
    {
        if (ours != INVALID_SOCKET)
            ::closesocket(ours);
        if (theirs != INVALID_SOCKET)
            ::closesocket(theirs);
    }
};

bool connectPair(SOCKET listener, unsigned short port, Pair &pair)
{
    pair.theirs = connectTo(port);
    if (pair.theirs == INVALID_SOCKET || !waitFor(listener, false))
        return false;
    const sockets::Accepted accepted = sockets::acceptOne(Socket(listener));
    if (accepted.kind != sockets::Accepted::connection)
        return false;
    pair.ours = SOCKET(accepted.socket);
    setNonBlocking(pair.ours);
    return true;
}

void checkAcceptUntilEmpty(SOCKET listener, unsigned short port)
{
    std::vector<SOCKET> clients;
    for (int i = 0; i < 3; ++i)
        clients.push_back(connectTo(port));
    check(clients[0] != INVALID_SOCKET && clients[1] != INVALID_SOCKET && clients[2] != INVALID_SOCKET,
          "three clients connect to the listener");
    int taken = 0;
    const DWORD start = GetTickCount();
    while (taken < 3 && GetTickCount() - start < 5000 && waitFor(listener, false)) {
        for (;;) {
            const sockets::Accepted accepted = sockets::acceptOne(Socket(listener));
            if (accepted.kind != sockets::Accepted::connection)
                break;
            ++taken;
            sockets::closeSocket(accepted.socket);
        }
    }
    check(taken == 3, "accept takes the three waiting clients (took " + std::to_string(taken) + ")");
    const sockets::Accepted after = sockets::acceptOne(Socket(listener));
    check(after.kind == sockets::Accepted::none, "accept on the emptied queue finds nobody waiting");
    for (const SOCKET client : clients)
        ::closesocket(client);
}

void checkFailedAcceptBacksOff()
{
    unsigned short port = 0;
    const SOCKET notListening = boundSocket(false, &port);
    const sockets::Accepted accepted = sockets::acceptOne(Socket(notListening));
    check(accepted.kind == sockets::Accepted::failed && !accepted.error.empty(),
          "accept on a socket that does not listen fails: " + accepted.error);
    ::closesocket(notListening);

    sockets::AcceptBackoff backoff;
    std::vector<long long> pauses;
    for (int i = 0; i < 7; ++i)
        pauses.push_back(backoff.failed().count());
    check(pauses == std::vector<long long>{100, 200, 400, 800, 1600, 2000, 2000},
          "failed accepts pause 100 ms, doubling to 2 s");
    backoff.succeeded();
    check(backoff.failed().count() == 100, "a connection taken starts the pause again from 100 ms");
}

void checkPeek(SOCKET listener, unsigned short port)
{
    Pair pair;
    if (!connectPair(listener, port, pair)) {
        check(false, "a connection to peek at");
        return;
    }
    check(!sockets::hasUnreadBytes(Socket(pair.ours)), "peek: nothing sent, nothing unread");
    ::send(pair.theirs, "x", 1, 0);
    waitFor(pair.ours, false);
    const bool seen = sockets::hasUnreadBytes(Socket(pair.ours));
    check(seen && sockets::hasUnreadBytes(Socket(pair.ours)), "peek: a byte sent is unread, and stays unread");
    char byte = 0;
    check(::recv(pair.ours, &byte, 1, 0) == 1 && byte == 'x', "peek: the byte is still there to read");
}

// Hands `size` bytes to the layer on its own copy of the connection; false when it loses the connection.
bool sendAll(Socket socket, const std::string &bytes)
{
    std::size_t offset = 0;
    const DWORD start = GetTickCount();
    while (offset < bytes.size() && GetTickCount() - start < 10000) {
        const std::int64_t sent = sockets::sendSome(socket, bytes.data() + offset, std::int64_t(bytes.size() - offset));
        if (sent < 0)
            return false;
        offset += std::size_t(sent);
        if (sent == 0)
            waitFor(SOCKET(socket), true, 100);
    }
    return offset == bytes.size();
}

void checkSendCompletesOnAcknowledgement(SOCKET listener, unsigned short port)
{
    Pair pair;
    if (!connectPair(listener, port, pair)) {
        check(false, "a connection to send on");
        return;
    }
    // Sent on a copy of the connection, the original closed, as the printers' transport does.
    const Socket copy = sockets::duplicateSocket(Socket(pair.ours));
    check(copy != sockets::noSocket, "the connection is duplicated");
    if (copy == sockets::noSocket)
        return;
    ::closesocket(pair.ours);
    pair.ours = INVALID_SOCKET;

    std::string job(40 * 1024, '\0');
    for (std::size_t i = 0; i < job.size(); ++i)
        job[i] = char(i * 7 + i / 256);
    check(sendAll(copy, job), "40 KB handed to the system");
    check(sockets::shutdownSending(copy), "our direction ends after the data");

    // The peer reads everything and keeps its side open; the count must reach 0 on the acknowledgement alone.
    std::string received;
    bool answered = true;
    bool acknowledged = false;
    sockets::Peer peer = sockets::Peer::open;
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 5000) {
        char buffer[8192];
        if (waitFor(pair.theirs, false, 10)) {
            const int got = ::recv(pair.theirs, buffer, int(sizeof buffer), 0);
            if (got > 0)
                received.append(buffer, std::size_t(got));
        }
        const std::optional<std::int64_t> count = sockets::unacknowledgedBytes(copy, std::int64_t(job.size()));
        peer = sockets::readAndDrop(copy);
        if (!count) {
            answered = false;
            if (received.size() == job.size())
                break;
            continue;
        }
        if (*count == 0) {
            acknowledged = true;
            break;
        }
    }
    check(peer == sockets::Peer::open, "the peer keeps its side open");
    checkWindowsAnswer(answered, acknowledged, "the send completes once every byte is acknowledged",
                       "SIO_TCP_INFO is not implemented");
    while (received.size() < job.size() && waitFor(pair.theirs, false)) {
        char buffer[8192];
        const int got = ::recv(pair.theirs, buffer, int(sizeof buffer), 0);
        if (got <= 0)
            break;
        received.append(buffer, std::size_t(got));
    }
    check(received == job, "the peer has the 40 KB unchanged");

    // The peer's own close, after it has read everything, is an ordinary end.
    ::shutdown(pair.theirs, SD_SEND);
    waitFor(SOCKET(copy), false);
    check(sockets::readAndDrop(copy) == sockets::Peer::closed, "the peer's close is seen as a close");
    sockets::closeSocket(copy);
}

void checkUnacknowledgedCounts()
{
    struct Case {
        sockets::TcpCounts counts;
        std::int64_t handedOver;
        std::int64_t unacknowledged;
    };
    const Case cases[] = {
        {{0, 0, 0}, 0, 0},           {{0, 0, 0}, 1000, 1000},     {{600, 0, 600}, 1000, 1000},
        {{1000, 0, 200}, 1000, 200}, {{1000, 0, 0}, 1000, 0},     {{1300, 300, 100}, 1000, 100},
        {{1300, 300, 0}, 1000, 0},   {{500, 800, 0}, 1000, 1000},
    };
    bool all = true;
    for (const Case &c : cases)
        all = all && sockets::unacknowledgedFrom(c.counts, c.handedOver) == c.unacknowledged;
    check(all, "unsent and unacknowledged bytes reckoned from the TCP counts");
}

void checkResetIsAFailure(SOCKET listener, unsigned short port)
{
    Pair pair;
    if (!connectPair(listener, port, pair)) {
        check(false, "a connection to reset");
        return;
    }
    const Socket copy = sockets::duplicateSocket(Socket(pair.ours));
    ::closesocket(pair.ours);
    pair.ours = INVALID_SOCKET;
    check(sendAll(copy, std::string(100, 'r')), "100 bytes handed to the system");
    waitFor(pair.theirs, false);
    // A zero linger time makes the peer's close a reset, with the bytes unread.
    const linger reset{1, 0};
    ::setsockopt(pair.theirs, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char *>(&reset), sizeof reset);
    ::closesocket(pair.theirs);
    pair.theirs = INVALID_SOCKET;
    sockets::Peer afterReset = sockets::Peer::open;
    for (int i = 0; i < 500 && afterReset == sockets::Peer::open; ++i) {
        afterReset = sockets::readAndDrop(copy);
        if (afterReset == sockets::Peer::open)
            Sleep(10);
    }
    checkWindowsAnswer(afterReset != sockets::Peer::closed, afterReset == sockets::Peer::lost,
                       "a reset is reported as a lost connection", "its recv() reports a reset as a close");
    std::int64_t sent = 0;
    for (int i = 0; i < 20 && sent >= 0; ++i)
        sent = sockets::sendSome(copy, "more", 4);
    check(sent < 0, "sending on a reset connection fails");
    sockets::closeSocket(copy);
}

} // namespace

int main(int argc, char **argv)
{
    const std::string first = argc > 1 ? argv[1] : "";
    if (!first.empty() && first != "--broken-check") {
        std::printf("unknown option %s\n", first.c_str());
        return 2;
    }
    if (const char *wine = wineVersion())
        std::printf("info running under Wine %s\n", wine);
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        std::printf("FAIL Winsock 2.2 starts\n");
        return 1;
    }
    unsigned short port = 0;
    const SOCKET listener = boundSocket(true, &port);
    checkAcceptUntilEmpty(listener, port);
    checkPeek(listener, port);
    checkFailedAcceptBacksOff();
    checkUnacknowledgedCounts();
    checkSendCompletesOnAcknowledgement(listener, port);
    checkResetIsAFailure(listener, port);
    ::closesocket(listener);
    WSACleanup();
    if (first == "--broken-check")
        check(false, "deliberately broken check (--broken-check)");
    return finish();
}
