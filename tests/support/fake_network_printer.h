#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QTcpSocket;

namespace zarvo::test {

// A raw-port printer on loopback that records what it receives. Each connection is one job.
class FakeNetworkPrinter : public QObject {
public:
    enum class Mode {
        // Reads everything; a job is complete when the sender closes the connection.
        Accept,
        // Accepts the connection and never reads a byte.
        Stall,
        // Reads `dropAfter` bytes, then closes the connection with the rest unread.
        Drop,
        // Resets the connection as soon as data arrives, keeping none of it.
        Reset,
        // Reads everything and never closes its side: what it read is `held()`.
        KeepOpen,
    };

    // Port 0 picks a free one. Its receive buffer is small, so a printer that stops reading holds up the
    // sender after a few kilobytes instead of after the system's many megabytes.
    explicit FakeNetworkPrinter(Mode mode = Mode::Accept, const QHostAddress &address = QHostAddress::LocalHost,
                                quint16 port = 0);
    ~FakeNetworkPrinter() override;

    QHostAddress address() const { return m_address; }
    quint16 port() const { return m_port; }
    void setDropAfter(qsizetype bytes) { m_dropAfter = bytes; }
    // For the connections accepted from now on: a printer that is repaired, or starts to fail.
    void setMode(Mode mode) { m_mode = mode; }

    // Completed jobs, in the order their connections closed. What the system already holds for the open
    // connections is taken in first: a sender's send ends once the bytes and its close are acknowledged, which
    // the system does before this printer has read them.
    const std::vector<QByteArray> &jobs() const;
    int connections() const { return m_connections; }
    // What the connections kept open have read so far, in the order it arrived.
    const QByteArray &held() const { return m_held; }
    // Runs the event loop until `count` jobs are complete; false when the deadline passed first.
    bool waitForJobs(std::size_t count, std::chrono::milliseconds deadline = std::chrono::seconds(30));
    // Stops listening: new connections are refused.
    void stop();
    // Called with each completed job as it completes.
    void onJob(std::function<void(const QByteArray &)> observer) { m_jobObserver = std::move(observer); }

private:
    class Server;
    void accepted(qintptr descriptor);

    Mode m_mode;
    QHostAddress m_address;
    quint16 m_port = 0;
    qsizetype m_dropAfter = 1024;
    std::unique_ptr<Server> m_server;
    // Descriptors of the connections that stay open (stalled or kept open), closed with the fake.
    std::vector<int> m_stalled;
    std::vector<QByteArray> m_jobs;
    QByteArray m_held;
    // The connections that record a job when they close.
    mutable std::vector<QPointer<QTcpSocket>> m_open;
    std::function<void()> m_jobDone;
    std::function<void(const QByteArray &)> m_jobObserver;
    int m_connections = 0;
};

// An address and port where a connection attempt is never answered: a listening socket whose queue
// is full, so the system drops further connection requests. Stands for a printer that is switched off
// or a host that answers too late.
class SilentHost {
public:
    explicit SilentHost(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0);
    ~SilentHost();
    SilentHost(const SilentHost &) = delete;
    SilentHost &operator=(const SilentHost &) = delete;

    quint16 port() const { return m_port; }

private:
    int m_listener = -1;
    std::vector<int> m_fillers;
    quint16 m_port = 0;
};

// A port free on the address now, for a test to listen on (on that address or, for the any-address, on any).
quint16 freePort(const QHostAddress &address);

// A port on the address where nothing listens while the program runs, so connections to it are refused.
quint16 closedPort(const QHostAddress &address = QHostAddress::LocalHost);

} // namespace zarvo::test
