#pragma once

#include "domain/decimal.h"

#include <QString>

#include <functional>
#include <vector>

namespace zarvo {

// One tax as a line computation needs it.
struct TaxRule {
    Decimal amount;     // percent (15 means 15 %), or for a fixed tax the amount per unit of quantity
    QString amountType; // "fixed" is per unit; every other type counts as a percentage
    bool priceInclude = false;

    bool isFixed() const { return amountType == u"fixed"; }
};

struct LineAmounts {
    Decimal subtotal;     // without taxes: the net base
    Decimal subtotalIncl; // with all the line's taxes

    Decimal tax() const { return subtotalIncl - subtotal; }

    friend bool operator==(const LineAmounts &, const LineAmounts &) = default;
};

// The till's money arithmetic: exact decimals, rounded half away from zero to a fixed number of places.
// Immutable and stateless beyond that number, so one instance serves every caller.
class Pricing {
public:
    using Rounder = std::function<Decimal(const Decimal &)>;

    explicit Pricing(int decimals = 2);

    int decimals() const { return m_decimals; }

    // The exact decimal of the number's shortest round-trip text: 0.1 is exactly 0.1 and 2.675 exactly 2.675,
    // not the binary value's expansion. Not-a-number and infinities throw DecimalFormatError naming the text.
    static Decimal dec(double value);

    Decimal round(const Decimal &value) const;
    Rounder rounder() const;

    // discount in percent, unit price and quantity (negative on refund lines); taxes in the order of the line's
    // tax ids. Throws DecimalDivisionError when the included percentages add up to -100.
    LineAmounts line(const Decimal &discount, const Decimal &priceUnit, const Decimal &qty,
                     const std::vector<TaxRule> &taxes) const;

private:
    int m_decimals;
};

} // namespace zarvo
