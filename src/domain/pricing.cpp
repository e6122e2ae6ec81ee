#include "domain/pricing.h"

#include <charconv>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zarvo {

namespace {

// x / 100 always ends, so moving the point is the exact division.
Decimal percentOf(const Decimal &value)
{
    return Decimal::fromUnscaled(value.unscaled(), value.scale() + 2);
}

} // namespace

Pricing::Pricing(int decimals) : m_decimals(decimals)
{
    if (decimals < 0)
        throw std::invalid_argument("Pricing: negative number of decimals");
}

Decimal Pricing::dec(double value)
{
    // Shortest text that reads back as the same double; "nan", "inf" and "-inf" fail to parse as decimals.
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc())
        throw DecimalFormatError(std::to_string(value));
    return Decimal::parse(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
}

Decimal Pricing::round(const Decimal &value) const
{
    return value.rounded(m_decimals);
}

Pricing::Rounder Pricing::rounder() const
{
    return [places = m_decimals](const Decimal &value) { return value.rounded(places); };
}

LineAmounts Pricing::line(const Decimal &discount, const Decimal &priceUnit, const Decimal &qty,
                          const std::vector<TaxRule> &taxes) const
{
    const Decimal one(1);
    const Decimal gross = round(priceUnit * (one - percentOf(discount)) * qty);

    // Included taxes come out of the gross together: percentages in one division, so 15 % and 5 % divide by 1.20.
    bool anyIncluded = false;
    Decimal includedFixed;
    Decimal includedPercent;
    for (const TaxRule &tax : taxes) {
        if (!tax.priceInclude)
            continue;
        anyIncluded = true;
        if (tax.isFixed())
            includedFixed += tax.amount * qty;
        else
            includedPercent += tax.amount;
    }
    const Decimal base =
        anyIncluded ? round((gross - round(includedFixed)).divide(one + percentOf(includedPercent))) : gross;

    // Excluded taxes all stand on the net base and are rounded one by one; no tax is taxed.
    Decimal total = gross;
    for (const TaxRule &tax : taxes) {
        if (tax.priceInclude)
            continue;
        total += tax.isFixed() ? round(tax.amount * qty) : round(base * percentOf(tax.amount));
    }
    return {base, total};
}

} // namespace zarvo
