#pragma once

#include "data/state_notifier.h"

#include <QMetaType>
#include <QString>

#include <optional>

namespace zarvo {

class AppDatabase;

// The waiter service's three settings, as the admin page edits them.
struct WaiterSettings {
    // The stored values were read; until then the rest are the defaults.
    bool loaded = false;
    bool enabled = false;
    int port = 8780;
    // Phone orders go to the kitchen printers as soon as they arrive.
    bool autoKitchen = false;

    bool operator==(const WaiterSettings &) const = default;
};

// Whether the waiter service listens: the port it is bound to, or why it could not bind. Neither means off.
struct WaiterStatus {
    std::optional<int> port;
    std::optional<QString> error;

    bool operator==(const WaiterStatus &) const = default;
};

// The waiter settings, stored under "waiter.enabled", "waiter.port" and "waiter.auto_kitchen".
class WaiterSettingsNotifier : public StateNotifier<WaiterSettings> {
public:
    static QString enabledKey() { return QStringLiteral("waiter.enabled"); }
    static QString portKey() { return QStringLiteral("waiter.port"); }
    static QString autoKitchenKey() { return QStringLiteral("waiter.auto_kitchen"); }

    // Starts from the defaults and, unless told to wait, reads the stored values at once.
    explicit WaiterSettingsNotifier(AppDatabase &database, bool readNow = true);

    // Reads the stored values and publishes them as loaded. A change made before the read keeps its values:
    // then nothing is read. A failed read leaves the settings unloaded and reaches the caller.
    void load();

    // Publishes the new settings at once (loaded), then stores all three keys. The port is not checked.
    void update(std::optional<bool> enabled = std::nullopt, std::optional<int> port = std::nullopt,
                std::optional<bool> autoKitchen = std::nullopt);

    // The settings stored in the database, read afresh.
    static WaiterSettings read(AppDatabase &database);

private:
    AppDatabase &m_database;
    bool m_changed = false;
};

} // namespace zarvo

Q_DECLARE_METATYPE(zarvo::WaiterStatus)
