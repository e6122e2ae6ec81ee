#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace zarvo {

// The time source of animations: a monotonic time in milliseconds and a signal on every frame. Views read
// the time when they start and on every tick, so tests drive them with a clock they advance by hand.
class FrameClock : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Milliseconds since some fixed start; never goes back.
    virtual qint64 nowMs() const = 0;

Q_SIGNALS:
    // A new frame is due.
    void ticked();
};

// The real clock: ticks about 60 times a second, on the event loop.
class SystemFrameClock : public FrameClock {
    Q_OBJECT
public:
    explicit SystemFrameClock(QObject *parent = nullptr);

    qint64 nowMs() const override { return m_elapsed.elapsed(); }

private:
    QElapsedTimer m_elapsed;
    QTimer m_timer;
};

} // namespace zarvo
