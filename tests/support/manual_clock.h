#pragma once

#include "base/date_time.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace zarvo::test {

// A clock that stands still until the test moves it, forward or back. Copies share one time.
class ManualClock {
public:
    explicit ManualClock(std::int64_t startMicros) : m_micros(std::make_shared<std::int64_t>(startMicros)) {}

    DateTime now() const { return DateTime::utc(*m_micros); }
    void advance(std::chrono::microseconds by) { *m_micros += by.count(); }
    void set(const DateTime &time) { *m_micros = time.microsSinceEpoch(); }

    // The clock as services take it.
    std::function<DateTime()> function() const
    {
        return [micros = m_micros] { return DateTime::utc(*micros); };
    }

private:
    std::shared_ptr<std::int64_t> m_micros;
};

} // namespace zarvo::test
