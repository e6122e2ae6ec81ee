#pragma once

#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

namespace zarvo {

// Calls back at a fixed interval once started. Services that count time take one, so tests drive the
// ticks themselves instead of waiting for them.
class Ticker {
public:
    virtual ~Ticker() = default;

    // Replaces any running schedule; the first call comes one interval after the start.
    virtual void start(std::chrono::milliseconds interval, std::function<void()> onTick) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

// The real ticker: a repeating QTimer on the calling thread's event loop.
class TimerTicker : public Ticker {
public:
    void start(std::chrono::milliseconds interval, std::function<void()> onTick) override
    {
        m_timer = std::make_unique<QTimer>();
        m_timer->setInterval(interval);
        QObject::connect(m_timer.get(), &QTimer::timeout, std::move(onTick));
        m_timer->start();
    }
    void stop() override { m_timer.reset(); }
    bool isActive() const override { return m_timer && m_timer->isActive(); }

private:
    std::unique_ptr<QTimer> m_timer;
};

} // namespace zarvo
