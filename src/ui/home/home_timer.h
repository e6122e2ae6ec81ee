#pragma once

#include "sync/ticker.h"

#include <chrono>
#include <functional>
#include <memory>

namespace zarvo {

// Makes the timers of the till home (auto-lock, notice rotation, hover wait, order snack bars); tests hand in
// tickers they fire themselves.
using HomeTickers = std::function<std::unique_ptr<Ticker>()>;

// A one-shot timer over a ticker: fires once, `delay` after start, unless stopped or started again first.
class OneShot {
public:
    explicit OneShot(const HomeTickers &tickers) : m_ticker(tickers ? tickers() : std::make_unique<TimerTicker>()) {}

    ~OneShot() { m_ticker->stop(); }
    OneShot(const OneShot &) = delete;
    OneShot &operator=(const OneShot &) = delete;

    void start(std::chrono::milliseconds delay, std::function<void()> onFire)
    {
        m_ticker->start(delay, [this, onFire = std::move(onFire)] {
            // Stopping may destroy this callback: keep what it calls first.
            const std::function<void()> fire = onFire;
            m_ticker->stop();
            fire();
        });
    }
    void stop() { m_ticker->stop(); }
    bool isActive() const { return m_ticker->isActive(); }

private:
    std::unique_ptr<Ticker> m_ticker;
};

} // namespace zarvo
