/*
 * Maps the till's pause state to three text entries of the settings table and back, with a live
 * view that runs load() again when that table is written.
 */
#include "sync/device_control.h"

#include "data/app_database.h"

namespace zarvo {

DeviceControl DeviceControl::load(AppDatabase &database)
{
    DeviceControl control;
    bool ok = false;
    // Surrounding blanks are tolerated: " 12 " reads as 12, while "12a" fails the conversion and
    // gives 0.
    const qlonglong version = database.getValue(versionKey()).value_or(QString()).trimmed().toLongLong(&ok);
    control.version = ok ? version : 0;
    control.frozen = database.getValue(frozenKey()) == QLatin1String("1");
    control.message = database.getValue(messageKey()).value_or(QString());
    return control;
}

LivePtr<DeviceControl> DeviceControl::watch(AppDatabase &database)
{
    return database.watchComputed<DeviceControl>({KeyValue::table().name()},
                                                 [&database] { return DeviceControl::load(database); });
}

void DeviceControl::store(AppDatabase &database) const
{
    // One transaction, so a failed write cannot leave a new version beside the old pause flag.
    database.transaction([&] {
        database.setValue(versionKey(), QString::number(version));
        database.setValue(frozenKey(), frozen ? QStringLiteral("1") : QStringLiteral("0"));
        database.setValue(messageKey(), message);
    });
}

} // namespace zarvo
