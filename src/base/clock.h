#pragma once

#include "base/date_time.h"

#include <functional>

namespace zarvo {

// Where the core reads the time: every reading goes through one of these, so tests and benchmarks
// can hand in a fixed or stepping clock. Gives a local date and time; stored time stamps are its UTC form.
using Clock = std::function<DateTime()>;

// The machine's clock, as a local date and time.
DateTime systemTime();

// A clock that reads the machine's clock.
inline Clock systemClock()
{
    return &systemTime;
}

} // namespace zarvo
