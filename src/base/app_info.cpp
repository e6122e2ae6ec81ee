/*
 * Turns the build's constants and Qt's system information into texts; the gathering functions hand
 * their values to ones that only join them, so the joining works on any input.
 */
#include "base/app_info.h"

#include "build_info.h"

#include <QSysInfo>

namespace zarvo {

QString AppInfo::version()
{
    return QString::fromLatin1(build::kVersion);
}

int AppInfo::buildNumber()
{
    // toInt gives 0 for an empty or non-numeric text, so a missing number needs no branch.
    return QString::fromLatin1(build::kBuildNumber).toInt();
}

QString AppInfo::fullVersion()
{
    return versionText(version(), QString::fromLatin1(build::kBuildNumber));
}

QString AppInfo::versionText(const QString &version, const QString &buildNumber)
{
    const QString build = buildNumber.trimmed();
    // A blank build number counts as none, which avoids a trailing "+".
    return build.isEmpty() ? version : version + QLatin1Char('+') + build;
}

QString AppInfo::osDescription()
{
#if defined(Q_OS_WIN)
    const QString name = QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    const QString name = QStringLiteral("macos");
#else
    const QString name = QSysInfo::kernelType();
#endif
    // The product's own name and version, and the kernel's release where it says more (Linux).
    QString version = QSysInfo::prettyProductName();
#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
    version += QLatin1Char(' ') + QSysInfo::kernelVersion();
#endif
    return osDescription(name, version);
}

QString AppInfo::osDescription(const QString &name, const QString &version)
{
    // The outer trim drops the joining space when either part is empty.
    return QString(name.trimmed().toLower() + QLatin1Char(' ') + version.trimmed()).trimmed();
}

} // namespace zarvo
