#pragma once

#include "sync/ticker.h"

#include <chrono>
#include <functional>
#include <memory>

namespace zarvo::test {

// A ticker that ticks only when the test says so. The test keeps a handle on it after handing the ticker
// to the service under test.
class ManualTicker : public Ticker {
public:
    struct State {
        std::function<void()> onTick;
        std::chrono::milliseconds interval{0};
        int starts = 0;
        bool active = false;
    };

    ManualTicker() : m_state(std::make_shared<State>()) {}

    void start(std::chrono::milliseconds interval, std::function<void()> onTick) override
    {
        m_state->onTick = std::move(onTick);
        m_state->interval = interval;
        m_state->active = true;
        ++m_state->starts;
    }
    void stop() override
    {
        m_state->active = false;
        m_state->onTick = nullptr;
    }
    bool isActive() const override { return m_state->active; }

    // The view the test keeps; it outlives the ticker.
    std::shared_ptr<State> state() const { return m_state; }

    // Fires one tick when the ticker is running; gives whether it did.
    static bool fire(State &state)
    {
        if (!state.active || !state.onTick)
            return false;
        auto onTick = state.onTick;
        onTick();
        return true;
    }

private:
    std::shared_ptr<State> m_state;
};

} // namespace zarvo::test
