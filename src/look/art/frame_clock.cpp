/*
 * Starts the elapsed timer that gives the time, then the 16 ms timer that relays ticks.
 */
#include "look/art/frame_clock.h"

namespace zarvo {

SystemFrameClock::SystemFrameClock(QObject *parent) : FrameClock(parent)
{
    m_elapsed.start();
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, &FrameClock::ticked);
    m_timer.start();
}

} // namespace zarvo
