#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace zarvo {

// One item of a kitchen ticket: all lines of an order with one product and note, as a quantity to cook or
// to stop.
struct KitchenItem {
    std::int64_t productId = 0;
    QString name;
    std::optional<QString> note;
    // Always positive, also for a cancelled item.
    double qty = 0.0;

    bool operator==(const KitchenItem &) const = default;
};

} // namespace zarvo
