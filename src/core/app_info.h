#pragma once

#include <QString>

namespace zarvo {

// What the program knows about itself: shown on screens and sent in the device report.
struct AppInfo {
    static QString version();     // "0.10.0"
    static int buildNumber();     // 32
    static QString fullVersion(); // "0.10.0+32"
};

} // namespace zarvo
