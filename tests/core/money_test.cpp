/*
 * Pins the exact text that money and qty give for a double. money writes the sign, the symbol and
 * the amount grouped by thousands with two decimals. qty does not group, drops the decimals of
 * whole numbers and otherwise writes the shortest digits that read back as the same double. Both
 * tables go beyond the range of a 64-bit integer with 1e21.
 */
#include "domain/money.h"

#include <gtest/gtest.h>

#include <limits>

namespace zarvo {
namespace {

TEST(Money, SignSymbolAndGroupedAmount)
{
    struct Case {
        double amount;
        const char *symbol;
        const char *text;
    };
    // Halves round away from zero on the decimal text: the double nearest 2.675 lies slightly
    // below it, so rounding its exact value would give 2.67 and not 2.68. Negative zero gets no
    // minus, as it does not compare below zero.
    const Case cases[] = {
        {1234.5, "$", "$1,234.50"},
        {-1234.5, "$", "-$1,234.50"},
        {0.0, "$", "$0.00"},
        {-0.0, "$", "$0.00"},
        // The sign comes from the unrounded value.
        {-0.001, "$", "-$0.00"},
        {1234567.891, "", "1,234,567.89"},
        {5, "SAR", "SAR5.00"},
        {0.5, "$", "$0.50"},
        {999.999, "$", "$1,000.00"},
        {100, "$", "$100.00"},
        {1000, "$", "$1,000.00"},
        {123456, "", "123,456.00"},
        {2.675, "", "2.68"},
        {0.005, "", "0.01"},
        {-0.005, "", "-0.01"},
        // Every digit of a large amount, not a double's rounding of it.
        {1e21, "", "1,000,000,000,000,000,000,000.00"},
        {12345678901234.56, "", "12,345,678,901,234.56"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(money(c.amount, QString::fromUtf8(c.symbol)), QString::fromUtf8(c.text)) << c.amount;
    EXPECT_EQ(money(12.3, QStringLiteral("ر.س")), QStringLiteral("ر.س12.30"));
}

TEST(Money, NotANumberIsNotBelowZero)
{
    EXPECT_EQ(money(std::numeric_limits<double>::quiet_NaN(), QStringLiteral("$")), QStringLiteral("$NaN"));
    // A NaN compares false with everything, so its sign bit brings no minus, whereas negative
    // infinity below does get one.
    EXPECT_EQ(money(-std::numeric_limits<double>::quiet_NaN(), QStringLiteral("$")), QStringLiteral("$NaN"));
    EXPECT_EQ(money(std::numeric_limits<double>::infinity(), QStringLiteral("$")), QStringLiteral("$∞"));
    EXPECT_EQ(money(-std::numeric_limits<double>::infinity(), QStringLiteral("$")), QStringLiteral("-$∞"));
}

TEST(Qty, WholeNumbersWithoutDecimalsOthersInShortestText)
{
    struct Case {
        double quantity;
        const char *text;
    };
    // 0.1 + 0.2 needs all 17 digits to differ from 0.3. Very large and very small values are
    // written out without an exponent.
    const Case cases[] = {
        {2.0, "2"},
        {-1.0, "-1"},
        {0.0, "0"},
        {-0.0, "0"},
        {3, "3"},
        {0.5, "0.5"},
        {1.25, "1.25"},
        {-2.5, "-2.5"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1234567, "1234567"},
        {1e21, "1000000000000000000000"},
        {1e-7, "0.0000001"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(qty(c.quantity), QString::fromLatin1(c.text)) << c.quantity;
    // Here the words are lower-case "nan" and "inf", unlike the "NaN" and "∞" of money.
    EXPECT_EQ(qty(std::numeric_limits<double>::quiet_NaN()), QStringLiteral("nan"));
    EXPECT_EQ(qty(-std::numeric_limits<double>::infinity()), QStringLiteral("-inf"));
}

} // namespace
} // namespace zarvo
