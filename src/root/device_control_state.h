#pragma once

#include "data/live.h"

#include <QString>

namespace zarvo {

class AppDatabase;

// The back office's pause of the till as the control channel stores it: the control version, whether the till is
// paused, and the message to show meanwhile.
struct DeviceControlState {
    static QString versionKey() { return QStringLiteral("control.version"); }
    static QString frozenKey() { return QStringLiteral("control.frozen"); }
    static QString messageKey() { return QStringLiteral("control.message"); }

    // Not a whole number, or absent: 0.
    int version = 0;
    // Stored as "1".
    bool frozen = false;
    // Absent: empty.
    QString message;

    bool operator==(const DeviceControlState &) const = default;

    static DeviceControlState load(AppDatabase &database);
    // Read again after every write to the settings table.
    static LivePtr<DeviceControlState> watch(AppDatabase &database);
};

} // namespace zarvo
