#pragma once

#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>

namespace zarvo::test {

// What a test's coroutine (a fake server's handler, a slow answer) waits on until the test lets it pass: the
// test chooses when something slow ends, instead of a sleep guessing how long is long enough.
class Gate : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    bool isOpen() const { return m_open; }
    // Lets every waiter pass (each on a later turn of the event loop), and every later one at once.
    void open()
    {
        m_open = true;
        Q_EMIT opened();
    }
    void close() { m_open = false; }

    // Waits until the gate is open.
    QCoro::Task<> passed()
    {
        if (!m_open) {
            auto opening = qCoro(this, &Gate::opened);
            co_await opening;
        }
    }

Q_SIGNALS:
    void opened();

private:
    bool m_open = false;
};

} // namespace zarvo::test
