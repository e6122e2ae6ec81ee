#pragma once

#include "data/live.h"

#include <QString>

#include <cstdint>

namespace zarvo {

class AppDatabase;

// The back office's hold on this till: a version that rises with every change it makes, whether the till is
// paused and the message the paused-till screen shows. Kept in the settings table, so the pause outlives a restart.
struct DeviceControl {
    static QString versionKey() { return QStringLiteral("control.version"); }
    static QString frozenKey() { return QStringLiteral("control.frozen"); }
    static QString messageKey() { return QStringLiteral("control.message"); }

    std::int64_t version = 0;
    bool frozen = false;
    QString message;

    bool operator==(const DeviceControl &) const = default;

    // An absent or unreadable version reads as 0, anything but "1" as not paused, an absent message as empty.
    static DeviceControl load(AppDatabase &database);
    // Re-read after every write to the settings table; signals only when the control changed.
    static LivePtr<DeviceControl> watch(AppDatabase &database);
    // Writes the three keys together.
    void store(AppDatabase &database) const;
};

} // namespace zarvo
