/*
 * Checks the money arithmetic of Pricing: turning doubles into exact decimals, rounding to the
 * currency's places, and computing the net and gross amount of an order line. A line takes a
 * discount in percent, a unit price, a quantity and a list of tax rules, each either contained in
 * the price or added on top. Expected amounts are compared by value, so their trailing zeros are
 * only for reading.
 */
#include "domain/pricing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace zarvo {
namespace {

Decimal d(const char *text)
{
    return Decimal::parse(text);
}

TaxRule included(const char *amount, const char *type = "percent")
{
    // The last member tells whether the price already contains the tax; excluded() differs only
    // there. The amount is a percentage or, for "fixed", money per unit of quantity.
    return {d(amount), QString::fromLatin1(type), true};
}

TaxRule excluded(const char *amount, const char *type = "percent")
{
    return {d(amount), QString::fromLatin1(type), false};
}

TEST(PricingDec, ReadsTheShortestTextOfTheDouble)
{
    struct Case {
        double value;
        const char *exact;
    };
    // The double nearest 2.675 lies slightly below it. Reading its shortest round-trip text gives
    // 2.675 itself, while its full binary expansion would put a long tail into every later sum.
    const Case cases[] = {
        {0.1, "0.1"},
        {2.675, "2.675"},
        {27.0, "27"},
        {-3.0, "-3"},
        {0.0, "0"},
        {-0.0, "0"},
        {1e-7, "0.0000001"},
        {1e21, "1000000000000000000000"},
        {0.1 + 0.2, "0.30000000000000004"},
        {123456.789, "123456.789"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Pricing::dec(c.value).toString(), c.exact) << c.value;
    // The smallest subnormal still converts, to its 324-place shortest text.
    EXPECT_EQ(Pricing::dec(5e-324), d("5e-324"));
    EXPECT_EQ(Pricing::dec(std::numeric_limits<double>::max()), d("1.7976931348623157e308"));
}

TEST(PricingDec, NotANumberAndInfinitiesFailNamingTheText)
{
    struct Case {
        double value;
        const char *text;
    };
    const Case cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const auto &c : cases) {
        try {
            Pricing::dec(c.value);
            ADD_FAILURE() << "converted " << c.text;
        } catch (const DecimalFormatError &error) {
            // This exact match is what tells inf from -inf; the search in the message below would
            // find "inf" in both.
            EXPECT_EQ(error.text(), c.text);
            EXPECT_NE(std::string(error.what()).find(c.text), std::string::npos);
        }
    }
}

TEST(PricingRound, RoundsHalfAwayFromZeroToItsPlaces)
{
    const Pricing pricing(2);
    EXPECT_EQ(pricing.round(d("0.005")), d("0.01"));
    EXPECT_EQ(pricing.round(d("-0.005")), d("-0.01"));
    // Depends on dec: the stored double is just under the half cent and would round down to 2.67
    // if its binary value were used.
    EXPECT_EQ(pricing.round(Pricing::dec(2.675)), d("2.68"));
    EXPECT_EQ(pricing.round(d("1.174")), d("1.17"));
    EXPECT_EQ(pricing.round(d("5")).toString(), "5.00");

    const Pricing::Rounder rounder = pricing.rounder();
    EXPECT_EQ(rounder(d("-12.345")), d("-12.35"));
    EXPECT_EQ(Pricing(0).round(d("2.5")), d("3"));
}

TEST(PricingLine, ComputesNetAndGrossAmounts)
{
    struct Case {
        const char *name;
        const char *discount;
        const char *priceUnit;
        const char *qty;
        std::vector<TaxRule> taxes;
        const char *subtotal;
        const char *subtotalIncl;
    };
    // Worked example: 10.00 less 10% is 9.00, times 3 is 27.00 gross; 27.00 / 1.15 gives 23.48
    // net. The excluded 5% of the net is 1.17, added to the gross for 28.17. Included percentages
    // are summed before dividing: 115.00 / 1.15 is 100.00, whereas dividing by 1.10 and then 1.05
    // would give 99.57. An included fixed tax is rounded first and then taken off: 0.125 * 3 =
    // 0.375 becomes 0.38, so 30.00 leaves 29.62, not the 29.63 that rounding 29.625 would give.
    const Case cases[] = {
        {"worked example", "10", "10.00", "3", {included("15")}, "23.48", "27.00"},
        {"worked example with an excluded tax", "10", "10.00", "3", {included("15"), excluded("5")}, "23.48", "28.17"},
        {"excluded listed first", "10", "10.00", "3", {excluded("5"), included("15")}, "23.48", "28.17"},
        {"negative quantity mirrors", "10", "10.00", "-3", {included("15")}, "-23.48", "-27.00"},
        {"negative quantity with excluded tax",
         "10",
         "10.00",
         "-3",
         {included("15"), excluded("5")},
         "-23.48",
         "-28.17"},
        {"quantity zero", "10", "10.00", "0", {included("15"), excluded("5"), included("1", "fixed")}, "0", "0"},
        {"no taxes", "0", "2.50", "1.5", {}, "3.75", "3.75"},
        {"no taxes rounds the gross", "0", "0.333", "1", {}, "0.33", "0.33"},
        {"included percentages divide once", "0", "115.00", "1", {included("10"), included("5")}, "100.00", "115.00"},
        {"uneven included percentage", "0", "10.00", "1", {included("3")}, "9.71", "10.00"},
        {"each excluded tax rounded alone", "0", "2.50", "1.5", {excluded("15")}, "3.75", "4.31"},
        {"excluded taxes on the net base, not on each other",
         "0",
         "10",
         "1",
         {excluded("10"), excluded("5")},
         "10.00",
         "11.50"},
        {"full discount, included fixed still comes off", "100", "5", "2", {included("1", "fixed")}, "-2.00", "0.00"},
        {"full discount with an excluded fixed tax",
         "100",
         "5",
         "2",
         {included("1", "fixed"), excluded("0.5", "fixed")},
         "-2.00",
         "1.00"},
        {"fixed taxes grow with the quantity", "0", "10", "3", {excluded("0.125", "fixed")}, "30.00", "30.38"},
        {"included fixed is rounded as a whole", "0", "10", "3", {included("0.125", "fixed")}, "29.62", "30.00"},
        {"fixed and percentage included",
         "0",
         "11.5",
         "2",
         {included("0.5", "fixed"), included("15")},
         "19.13",
         "23.00"},
        {"fixed taxes take the quantity's sign", "0", "10", "-3", {excluded("0.125", "fixed")}, "-30.00", "-30.38"},
        {"unknown type counts as a percentage",
         "0",
         "100",
         "1",
         {excluded("7", "group"), included("10", "")},
         "90.91",
         "106.36"},
        {"half cent of a percentage rounds away from zero", "0", "0.10", "1", {excluded("5")}, "0.10", "0.11"},
        {"discount before taxes", "25", "8", "1", {excluded("10")}, "6.00", "6.60"},
        {"fractional quantity", "0", "12.99", "0.375", {included("5")}, "4.64", "4.87"},
    };
    const Pricing pricing(2);
    for (const auto &c : cases) {
        const LineAmounts amounts = pricing.line(d(c.discount), d(c.priceUnit), d(c.qty), c.taxes);
        // Equality ignores places, so a net of 0 passes here with any scale; the limit on places
        // needs its own check further down.
        EXPECT_EQ(amounts.subtotal, d(c.subtotal)) << c.name << ": " << amounts.subtotal;
        EXPECT_EQ(amounts.subtotalIncl, d(c.subtotalIncl)) << c.name << ": " << amounts.subtotalIncl;
        // Stored amounts are multiples of a cent.
        EXPECT_LE(amounts.subtotal.scale(), 2) << c.name;
        EXPECT_LE(amounts.subtotalIncl.scale(), 2) << c.name;
    }
}

TEST(PricingLine, NegativeQuantityGivesTheExactNegation)
{
    // Refunds of a line must cancel the sale to the cent. That holds only if rounding treats both
    // signs alike; a rule that sends halves upward would break it.
    const Pricing pricing(2);
    const std::vector<TaxRule> taxes = {included("15"), included("0.37", "fixed"), excluded("7.5"),
                                        excluded("0.05", "fixed")};
    for (const char *qty : {"1", "2.5", "3", "7.333"}) {
        const LineAmounts plus = pricing.line(d("12.5"), d("3.99"), d(qty), taxes);
        const LineAmounts minus = pricing.line(d("12.5"), d("3.99"), -d(qty), taxes);
        EXPECT_EQ(minus.subtotal, -plus.subtotal) << qty;
        EXPECT_EQ(minus.subtotalIncl, -plus.subtotalIncl) << qty;
        // The tax is what lies between the two rounded amounts, so net plus tax adds up to the
        // gross with no cent left over.
        EXPECT_EQ(plus.tax(), plus.subtotalIncl - plus.subtotal);
    }
}

TEST(PricingLine, IncludedPercentagesAddingUpToMinusHundredFail)
{
    const Pricing pricing(2);
    // The divisor is 1 + (-60 - 40) / 100 = 0, so the line has no net amount and the division's
    // error reaches the caller.
    EXPECT_THROW(pricing.line(d("0"), d("10"), d("1"), {included("-60"), included("-40")}), DecimalDivisionError);
}

} // namespace
} // namespace zarvo
