#pragma once

#include "data/live.h"

#include <QString>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>

namespace zarvo {

class AppDatabase;

// How the back office wants this till to sell. Kept as one JSON text under "pos.settings" in the
// program's own normal form, so that the same settings sent again cause no write.
struct PosSettings {
    static QString key() { return QStringLiteral("pos.settings"); }

    bool serviceCharge = false;
    double serviceChargePercent = 0.0;
    std::optional<std::int64_t> serviceChargeProductId;
    bool discount = true;
    QString receiptHeader;
    QString receiptFooter;
    // 0 or less: no limit.
    int maxOfflineDays = 0;

    bool operator==(const PosSettings &) const = default;

    // Lenient where the back office is known to send loose values (flags, the product id); a member
    // of the wrong type under the other keys throws SettingsTypeError.
    static PosSettings fromJson(const nlohmann::ordered_json &object);
    nlohmann::ordered_json toJson() const;
    // Absent, empty or unreadable text gives the defaults; JSON that is not an object throws SettingsTypeError.
    static PosSettings parse(const std::optional<QString> &text);

    static PosSettings load(AppDatabase &database);
    // Stores the normal form of a JSON object when it differs from what is stored; any other value is
    // ignored. A member of the wrong type throws before anything is written.
    static void save(AppDatabase &database, const nlohmann::ordered_json &value);
    // Follows every write to the settings table; holds the failure while the stored text has the wrong shape.
    static LivePtr<PosSettings> watch(AppDatabase &database);
};

} // namespace zarvo
