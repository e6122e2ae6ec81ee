#include "support/fake_network_printer.h"

#include <QEventLoop>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>

namespace zarvo::test {

namespace {

sockaddr_in socketAddress(const QHostAddress &address, quint16 port)
{
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    in.sin_addr.s_addr = htonl(address.toIPv4Address());
    return in;
}

[[noreturn]] void fail(const std::string &what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// A listening IPv4 socket with the given receive buffer (0 keeps the system's) and queue length. With a queue
// length below 0 the socket is only bound, and without SO_REUSEADDR, so that no other socket can take the port.
int listenOn(const QHostAddress &address, quint16 port, int receiveBuffer, int backlog, quint16 *boundPort)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        fail("socket");
    const int on = 1;
    if (backlog >= 0)
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in in = socketAddress(address, port);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&in), sizeof in) != 0 || (backlog >= 0 && ::listen(fd, backlog) != 0)) {
        const int error = errno;
        ::close(fd);
        errno = error;
        fail("listening on " + address.toString().toStdString() + ":" + std::to_string(port));
    }
    socklen_t length = sizeof in;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&in), &length);
    *boundPort = ntohs(in.sin_port);
    return fd;
}

} // namespace

class FakeNetworkPrinter::Server : public QTcpServer {
public:
    explicit Server(FakeNetworkPrinter &owner) : m_owner(owner) {}

protected:
    void incomingConnection(qintptr descriptor) override { m_owner.accepted(descriptor); }

private:
    FakeNetworkPrinter &m_owner;
};

FakeNetworkPrinter::FakeNetworkPrinter(Mode mode, const QHostAddress &address, quint16 port)
    : m_mode(mode), m_address(address), m_server(std::make_unique<Server>(*this))
{
    const int fd = listenOn(address, port, 8192, 16, &m_port);
    if (!m_server->setSocketDescriptor(fd)) {
        ::close(fd);
        throw std::runtime_error("FakeNetworkPrinter: cannot take over the listening socket");
    }
}

FakeNetworkPrinter::~FakeNetworkPrinter()
{
    for (const int fd : m_stalled)
        ::close(fd);
}

void FakeNetworkPrinter::stop()
{
    m_server->close();
}

void FakeNetworkPrinter::accepted(qintptr descriptor)
{
    ++m_connections;
    if (m_mode == Mode::Stall) {
        m_stalled.push_back(int(descriptor));
        return;
    }
    if (m_mode == Mode::KeepOpen) {
        // On the descriptor itself: a socket object would close its side once the sender's end arrives.
        const int fd = int(descriptor);
        m_stalled.push_back(fd);
        auto *readable = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
        connect(readable, &QSocketNotifier::activated, readable, [this, fd, readable] {
            char buffer[4096];
            const ssize_t received = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (received > 0)
                m_held.append(buffer, received);
            else if (received == 0 || (errno != EAGAIN && errno != EINTR))
                readable->setEnabled(false);
        });
        return;
    }
    auto *socket = new QTcpSocket(this);
    socket->setSocketDescriptor(descriptor);
    if (m_mode == Mode::Reset) {
        // Once the sender is seen connected and sending: a zero linger time makes the close a reset.
        connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            const linger reset{1, 0};
            ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            socket->abort();
            socket->deleteLater();
        });
        return;
    }
    m_open.emplace_back(socket);
    auto received = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
        if (m_mode == Mode::Drop) {
            const qsizetype room = m_dropAfter - received->size();
            received->append(socket->read(std::max<qsizetype>(room, 0)));
            if (received->size() >= m_dropAfter)
                socket->abort();
            return;
        }
        received->append(socket->readAll());
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket, received] {
        if (socket->isOpen())
            received->append(socket->readAll());
        m_jobs.push_back(*received);
        socket->deleteLater();
        if (m_jobObserver)
            m_jobObserver(m_jobs.back());
        if (m_jobDone)
            m_jobDone();
    });
}

const std::vector<QByteArray> &FakeNetworkPrinter::jobs() const
{
    // Reads at once what each open connection's socket holds; a connection whose sender has closed ends its job.
    for (const QPointer<QTcpSocket> &socket : std::vector<QPointer<QTcpSocket>>(m_open)) {
        while (socket && socket->state() == QAbstractSocket::ConnectedState && socket->waitForReadyRead(0)) {
        }
    }
    std::erase_if(m_open, [](const QPointer<QTcpSocket> &socket) {
        return !socket || socket->state() != QAbstractSocket::ConnectedState;
    });
    return m_jobs;
}

bool FakeNetworkPrinter::waitForJobs(std::size_t count, std::chrono::milliseconds deadline)
{
    if (m_jobs.size() >= count)
        return true;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    m_jobDone = [&] {
        if (m_jobs.size() >= count)
            loop.quit();
    };
    timer.start(deadline);
    loop.exec();
    m_jobDone = nullptr;
    return m_jobs.size() >= count;
}

SilentHost::SilentHost(const QHostAddress &address, quint16 port)
{
    // A queue of length 0 holds one connection nobody accepts; once it is full the system drops every
    // further request, so the requester waits until its own time-out.
    m_listener = listenOn(address, port, 0, 0, &m_port);
    sockaddr_in in = socketAddress(address, m_port);
    for (int i = 0; i < 8; ++i) {
        // On a listening socket the system reports the queue's length and its limit.
        tcp_info info{};
        socklen_t length = sizeof info;
        if (::getsockopt(m_listener, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
            fail("TCP_INFO");
        if (info.tcpi_unacked > info.tcpi_sacked)
            return;
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        m_fillers.push_back(fd);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&in), sizeof in) != 0 && errno != EINPROGRESS)
            fail("connect");
        // Completes at once on loopback while the queue has room.
        pollfd wait{fd, POLLOUT, 0};
        if (::poll(&wait, 1, 10000) != 1)
            throw std::runtime_error("SilentHost: a connection that the queue had room for did not complete");
    }
    throw std::runtime_error("SilentHost: the connection queue never filled");
}

SilentHost::~SilentHost()
{
    for (const int fd : m_fillers)
        ::close(fd);
    ::close(m_listener);
}

quint16 freePort(const QHostAddress &address)
{
    quint16 port = 0;
    ::close(listenOn(address, 0, 0, 1, &port));
    return port;
}

quint16 closedPort(const QHostAddress &address)
{
    // Bound but not listening, and kept so until the program ends: connections to it are refused, and no other
    // socket, of this program or of a test running beside it, can take the port meanwhile, nor a connection pick
    // it as its own end (which would connect the socket to itself).
    static std::mutex guard;
    static std::vector<int> held;
    quint16 port = 0;
    const int fd = listenOn(address, 0, 0, -1, &port);
    const std::lock_guard lock(guard);
    held.push_back(fd);
    return port;
}

} // namespace zarvo::test
