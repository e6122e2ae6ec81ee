#pragma once

#include <QAbstractSocket>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <utility>

namespace zarvo {

// Wakes a coroutine that waits on a socket: on any change of the socket, or when the deadline passes.
// The coroutine is always resumed from the event loop, never from inside one of the socket's own
// signals, so it may destroy the socket as soon as it goes on.
class SocketWake {
public:
    explicit SocketWake(QAbstractSocket &socket)
    {
        m_kick.setSingleShot(true);
        m_kick.setInterval(0);
        QObject::connect(&m_kick, &QTimer::timeout, &m_kick, [this] { resume(); });
        m_deadline.setSingleShot(true);
        QObject::connect(&m_deadline, &QTimer::timeout, &m_deadline, [this] {
            m_expired = true;
            resume();
        });
        const auto kick = [this] { m_kick.start(); };
        QObject::connect(&socket, &QAbstractSocket::stateChanged, &m_kick, kick);
        QObject::connect(&socket, &QAbstractSocket::errorOccurred, &m_kick, kick);
        QObject::connect(&socket, &QAbstractSocket::bytesWritten, &m_kick, kick);
    }

    // Also wakes on the notifier's activations (a descriptor taken over from the socket).
    void watch(QSocketNotifier &notifier)
    {
        QObject::connect(&notifier, &QSocketNotifier::activated, &m_kick, [this] { m_kick.start(); });
    }

    // Also wakes when the timer fires (a state that no notification announces, looked at again later).
    void watch(QTimer &timer)
    {
        QObject::connect(&timer, &QTimer::timeout, &m_kick, [this] { m_kick.start(); });
    }

    // Starts a new time limit.
    void startDeadline(std::chrono::milliseconds limit)
    {
        m_expired = false;
        m_deadline.start(limit);
    }
    bool expired() const { return m_expired; }

    // co_await wake.next(): until the socket changes or the deadline passes.
    auto next()
    {
        struct Awaiter {
            SocketWake &wake;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> handle) noexcept { wake.m_waiting = handle; }
            void await_resume() const noexcept {}
        };
        return Awaiter{*this};
    }

private:
    void resume()
    {
        if (auto handle = std::exchange(m_waiting, {}))
            handle.resume();
    }

    QTimer m_kick;
    QTimer m_deadline;
    bool m_expired = false;
    std::coroutine_handle<> m_waiting;
};

} // namespace zarvo
