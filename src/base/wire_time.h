#pragma once

#include "base/date_time.h"

#include <QString>

namespace zarvo {

// The form every time sent to the back office takes: UTC, ISO-8601, exactly three fractional digits and "Z"
// ("2026-12-15T06:23:45.912Z"). Stored times keep microseconds; the wire drops them (towards the past), so a
// time never reads later on the server than it happened.
QString wireTime(const DateTime &time);

} // namespace zarvo
