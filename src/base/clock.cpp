/*
 * Reads the system clock and marks the instant as local time.
 */
#include "base/clock.h"

namespace zarvo {

DateTime systemTime()
{
    return DateTime::nowLocal();
}

} // namespace zarvo
