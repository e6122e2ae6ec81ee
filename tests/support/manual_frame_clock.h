#pragma once

#include "look/art/frame_clock.h"

namespace zarvo::test {

// A frame clock that moves only when the test says so; every step is one frame.
class ManualFrameClock : public FrameClock {
    Q_OBJECT
public:
    using FrameClock::FrameClock;

    qint64 nowMs() const override { return m_now; }

    // Moves time on by `ms` and delivers a frame.
    void advance(qint64 ms)
    {
        m_now += ms;
        Q_EMIT ticked();
    }

private:
    qint64 m_now = 0;
};

} // namespace zarvo::test
