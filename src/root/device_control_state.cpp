/*
 * Reads the till's pause state from three key-value settings; the watched form runs the same read
 * for every recomputation, so both give equal results for equal rows.
 */
#include "root/device_control_state.h"

#include "data/app_database.h"
#include "data/settings_tables.h"

namespace zarvo {

DeviceControlState DeviceControlState::load(AppDatabase &database)
{
    DeviceControlState control;
    bool isNumber = false;
    const int version = database.getValue(versionKey()).value_or(QString()).trimmed().toInt(&isNumber);
    // Text such as "12a" does not parse and counts as 0, while " 7 " gives 7.
    control.version = isNumber ? version : 0;
    control.frozen = database.getValue(frozenKey()) == QStringLiteral("1");
    control.message = database.getValue(messageKey()).value_or(QString());
    return control;
}

LivePtr<DeviceControlState> DeviceControlState::watch(AppDatabase &database)
{
    return database.watchComputed<DeviceControlState>({KeyValue::table().name()},
                                                      [&database] { return load(database); });
}

} // namespace zarvo
