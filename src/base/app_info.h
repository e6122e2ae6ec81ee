#pragma once

#include <QString>

namespace zarvo {

// What the program knows about itself and the machine it runs on: shown on screens and sent in the device report.
struct AppInfo {
    static QString version();     // "0.10.0"
    static int buildNumber();     // 32; 0 for a build without a build number
    static QString fullVersion(); // "0.10.0+32"
    // The version, then "+" and the build number when there is one: "1.4.2+17", or "1.4.2" alone.
    static QString versionText(const QString &version, const QString &buildNumber);

    // The operating system's name in lower case, a space and its own version text: "windows 10 Pro ...",
    // "linux Debian GNU/Linux 12 (bookworm) 6.1.0-18-amd64".
    static QString osDescription();
    static QString osDescription(const QString &name, const QString &version);
};

} // namespace zarvo
