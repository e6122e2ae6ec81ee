#include "base/wire_time.h"

#include <QDateTime>
#include <QTimeZone>

namespace zarvo {

QString wireTime(const DateTime &time)
{
    const std::int64_t micros = time.microsSinceEpoch();
    // Whole milliseconds, rounded down for times before 1970 too.
    const std::int64_t millis = micros / 1000 - ((micros % 1000 != 0) && micros < 0);
    return QDateTime::fromMSecsSinceEpoch(millis, QTimeZone::utc()).toString(u"yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"_qs);
}

} // namespace zarvo
