/*
 * Serves the version and build number from build-time constants, and joins them with a plus sign.
 */
#include "core/app_info.h"

#include "build_info.h"

namespace zarvo {

QString AppInfo::version()
{
    return QString::fromLatin1(build::kVersion);
}

int AppInfo::buildNumber()
{
    return build::kBuildNumber;
}

QString AppInfo::fullVersion()
{
    return version() + QLatin1Char('+') + QString::number(buildNumber());
}

} // namespace zarvo
