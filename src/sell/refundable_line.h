#pragma once

#include "data/sales_tables.h"

#include <QString>

#include <utility>
#include <vector>

namespace zarvo {

// A sold line and how much of it may still be taken back.
struct RefundableLine {
    LocalOrderLine line;
    double refundableQty = 0.0; // never below 0

    bool operator==(const RefundableLine &) const = default;
};

// Quantities chosen per sold line uuid, in the order the cashier chose them; entries of 0 or below are ignored.
using LineQuantities = std::vector<std::pair<QString, double>>;

} // namespace zarvo
