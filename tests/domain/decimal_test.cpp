/*
 * Checks Decimal, an exact decimal number that keeps a count of places along with its value.
 * Inputs go in as text through the helper below, and results are compared in one of two ways: by
 * value, where 1.0 equals 1.00, or through toString, where the kept places count too. A check that
 * must notice a lost or added trailing zero therefore has to use the string form. Table-driven
 * tests print the input on failure, since many rows share one assertion.
 */
#include "domain/decimal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace zarvo {
namespace {

Decimal d(const char *text)
{
    return Decimal::parse(text);
}

TEST(Decimal, ParsesPlainAndExponentForms)
{
    struct Case {
        const char *text;
        const char *plain; // toString at the parsed scale
    };
    // Fraction digits survive as written, so -0.50 keeps its last zero, while leading zeros, a
    // plus sign and a bare point go. An exponent shifts the point: 2.5E3 becomes 2500 with no
    // places, and -1.25e-2 gets two more places, -0.0125. Zero has no sign.
    const Case cases[] = {
        {"0", "0"},
        {"12", "12"},
        {"-0.50", "-0.50"},
        {"+3.", "3"},
        {".25", "0.25"},
        {"007.10", "7.10"},
        {"1e-7", "0.0000001"},
        {"1e-07", "0.0000001"},
        {"1e+21", "1000000000000000000000"},
        {"2.5E3", "2500"},
        {"-1.25e-2", "-0.0125"},
        {"123456789012345678901234567890.5", "123456789012345678901234567890.5"},
        {"-0", "0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(d(c.text).toString(), c.plain) << c.text;
}

TEST(Decimal, RejectsTextThatIsNotADecimalNumberAndNamesIt)
{
    // 1e99999999999 is well formed, yet its exponent is refused rather than expanded. Blanks
    // around a number are not trimmed, and a comma is no decimal point.
    for (const char *text : {"", "nan", "NaN", "inf", "-inf", "Infinity", "-", ".", "1.2.3", "1,5", " 1", "1 ", "1e",
                             "1e+", "e5", "0x10", "1e99999999999", "12a"}) {
        try {
            Decimal::parse(text);
            ADD_FAILURE() << "parsed " << text;
        } catch (const DecimalFormatError &error) {
            EXPECT_EQ(error.text(), text);
            // The message must quote the text, so that even an empty input shows up in it as a
            // pair of quotes.
            EXPECT_NE(std::string(error.what()).find('"' + std::string(text) + '"'), std::string::npos) << error.what();
        }
    }
}

TEST(Decimal, ComparesByValueWhateverTheScale)
{
    EXPECT_EQ(d("1.0"), d("1.00"));
    EXPECT_EQ(d("1"), Decimal(1));
    EXPECT_EQ(d("-0.0"), Decimal());
    EXPECT_LT(d("0.99"), d("1"));
    EXPECT_LT(d("-1"), d("-0.999"));
    EXPECT_GT(d("100"), d("99.999999"));
    EXPECT_LT(d("-5"), d("0.1"));
    EXPECT_NE(d("0.1"), d("0.01"));
}

TEST(Decimal, AddsSubtractsAndMultipliesExactly)
{
    // Results are compared as strings to pin the places as well: a product has the places of both
    // factors together, so 1.5 * -0.25 gives three, -0.375.
    EXPECT_EQ((d("0.1") + d("0.2")).toString(), "0.3");
    EXPECT_EQ((d("1") - d("0.01")).toString(), "0.99");
    EXPECT_EQ((d("0.01") - d("1")).toString(), "-0.99");
    EXPECT_EQ((d("1.5") * d("-0.25")).toString(), "-0.375");
    EXPECT_EQ((d("99999999999999999999") * d("99999999999999999999")).toString(),
              "9999999999999999999800000000000000000001");
    EXPECT_EQ((-d("2.50")).toString(), "-2.50");
    EXPECT_EQ(d("-2.50").abs().toString(), "2.50");
    // Aligning across more places than a machine word holds.
    EXPECT_EQ((d("1") + d("1e-25")).toString(), "1.0000000000000000000000001");
}

TEST(Decimal, DividesExactlyWhenTheExpansionEndsElseCutsTowardZero)
{
    struct Case {
        const char *dividend;
        const char *divisor;
        const char *quotient;
    };
    // 27 / 1.15 is 23.47826086956..., so cutting at 10 places ends in 5 where rounding would end
    // in 6. The sign does not matter to the cut: -1 / 3 ends in 3, not 4. 1048576 is 2^20, whose
    // inverse ends after exactly 20 places.
    const Case cases[] = {
        {"27", "1.15", "23.4782608695"},
        {"10", "1.03", "9.7087378640"},
        {"1", "3", "0.3333333333"},
        {"-1", "3", "-0.3333333333"},
        {"2", "-3", "-0.6666666666"},
        {"10", "4", "2.5"},
        {"6", "0.5", "12"},
        {"0", "7", "0"},
        // A finite expansion stays exact even past 10 places.
        {"1", "1048576", "0.00000095367431640625"},
        {"1", "3e-20", "33333333333333333333.3333333333"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(d(c.dividend).divide(d(c.divisor)).toString(), c.quotient) << c.dividend << " / " << c.divisor;
    EXPECT_EQ(d("2").divide(d("3"), 2).toString(), "0.66");
}

TEST(Decimal, DivisionByZeroThrows)
{
    // A zero divisor is recognised whatever its places, and 0 / 0 fails like the rest.
    EXPECT_THROW(d("1").divide(d("0.00")), DecimalDivisionError);
    EXPECT_THROW(Decimal().divide(Decimal()), DecimalDivisionError);
}

TEST(Decimal, RoundsHalfAwayFromZero)
{
    struct Case {
        const char *value;
        int places;
        const char *result;
    };
    // The result has exactly the places asked for: 7 is padded to 7.00, and 9.995 carries into
    // 10.00. A negative value that rounds to nothing loses its sign, so -0.0049999 gives 0.00.
    const Case cases[] = {
        {"0.005", 2, "0.01"},
        {"-0.005", 2, "-0.01"},
        {"2.675", 2, "2.68"},
        {"0.0049999", 2, "0.00"},
        {"-0.0049999", 2, "0.00"},
        {"1.5", 0, "2"},
        {"-2.5", 0, "-3"},
        {"7", 2, "7.00"},
        {"1.23", 2, "1.23"},
        {"9.995", 2, "10.00"},
        {"1.00000000000000000000000005", 25, "1.0000000000000000000000001"},
        // More dropped places than a machine word holds.
        {"-0.00500000000000000000000000", 2, "-0.01"},
        {"0.00499999999999999999999999", 2, "0.00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(d(c.value).rounded(c.places).toString(), c.result) << c.value << " at " << c.places;
}

TEST(Decimal, NormalizedDropsTrailingZeros)
{
    EXPECT_EQ(d("2.50").normalized().toString(), "2.5");
    EXPECT_EQ(d("12.00").normalized().toString(), "12");
    EXPECT_EQ(d("-0.000").normalized().toString(), "0");
    // Zeros left of the point carry value and have to stay.
    EXPECT_EQ(d("1200").normalized().toString(), "1200");
}

TEST(Decimal, ConvertsToTheNearestDouble)
{
    EXPECT_EQ(d("0.1").toDouble(), 0.1);
    EXPECT_EQ(d("2.675").toDouble(), 2.675);
    EXPECT_EQ(d("-27.00").toDouble(), -27.0);
    EXPECT_EQ(d("23.4782608695").toDouble(), 23.4782608695);
    EXPECT_EQ(d("0.30000000000000004").toDouble(), 0.1 + 0.2);
    EXPECT_EQ(d("1e+21").toDouble(), 1e21);
    EXPECT_EQ(d("1e-300").toDouble(), 1e-300);
    // More digits than a double holds: still the nearest, not a sum of rounded parts.
    EXPECT_EQ(d("9007199254740993").toDouble(), 9007199254740992.0);
    EXPECT_EQ(d("0.1000000000000000055511151231257827").toDouble(), 0.1);
    // Out of range, the conversion does not throw: too large gives an infinity of the same sign,
    // too small gives zero.
    EXPECT_EQ(d("1e400").toDouble(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(d("-1e400").toDouble(), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(d("1e-400").toDouble(), 0.0);
}

TEST(Decimal, BuildsFromIntegersAndUnscaledValues)
{
    EXPECT_EQ(Decimal(-42).toString(), "-42");
    // The smallest long long has no positive counterpart in its type, so negating it before
    // widening would overflow.
    EXPECT_EQ(Decimal(std::numeric_limits<long long>::min()).toString(), "-9223372036854775808");
    EXPECT_EQ(Decimal(std::numeric_limits<unsigned long long>::max()).toString(), "18446744073709551615");
    EXPECT_EQ(Decimal::fromUnscaled(mpz_class(-1234), 2).toString(), "-12.34");
    // A negative scale multiplies: 12 with -3 is 12 * 10^3.
    EXPECT_EQ(Decimal::fromUnscaled(mpz_class(12), -3).toString(), "12000");
    EXPECT_EQ(Decimal::parse(QStringLiteral("3.14")).toQString(), QStringLiteral("3.14"));
}

} // namespace
} // namespace zarvo
