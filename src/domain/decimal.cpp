/*
 * Does exact decimal arithmetic on an integer m_unscaled and a count of decimal places m_scale.
 * Values arrive from integers or from text through parse; addition and comparison first bring both
 * operands to the larger scale by multiplying the other integer by a power of ten. Division and
 * rounding go the other way and drop digits through truncating integer division. Results keep the
 * scale the operation produced, zeros included, unless stripTrailingZeros runs on them.
 */
#include "domain/decimal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <system_error>
#include <utility>

namespace zarvo {

namespace {

// Beyond this an exponent would only make the integer huge (1e999999999 would exhaust memory); no number the
// till meets comes near it (doubles stay within 1e-324 .. 1e308).
constexpr long kMaxExponent = 10000;
// Limits only the text quoted in what(); the exception's text() keeps the whole input.
constexpr std::size_t kMaxQuotedText = 80;

// Powers of ten that a double holds exactly.
constexpr std::array<double, 23> kExactDoublePowers = [] {
    std::array<double, 23> powers{};
    double p = 1;
    for (auto &power : powers) {
        power = p;
        // The last entry is 10^22, whose odd factor 5^22 still fits in 53 bits. The final pass
        // also computes 10^23, which would be rounded, but never stores it.
        p *= 10;
    }
    return powers;
}();

// Holds 10^0 to 10^19, the largest power below 2^64. The multiplication after the last entry
// wraps, which is defined for unsigned types. With a 32-bit unsigned long the entries above 10^9
// wrap too, so check fitsWord before indexing.
constexpr std::array<unsigned long, 20> kPowersOfTen = [] {
    std::array<unsigned long, 20> powers{};
    unsigned long p = 1;
    for (auto &power : powers) {
        power = p;
        p *= 10;
    }
    return powers;
}();

// The exponent must not be negative, because callers use it as an index into kPowersOfTen once
// this returns true.
bool fitsWord(int exponent)
{
    return sizeof(unsigned long) >= 8 ? exponent < 20 : exponent < 10;
}

mpz_class powerOfTen(int exponent)
{
    mpz_class result;
    mpz_ui_pow_ui(result.get_mpz_t(), 10, static_cast<unsigned long>(exponent));
    return result;
}

// target = value * 10^exponent; target may be value.
void multiplyByPowerOfTen(mpz_class &target, const mpz_class &value, int exponent)
{
    if (exponent == 0) {
        if (&target != &value)
            target = value;
    } else if (fitsWord(exponent)) {
        // GMP lets source and destination be the same variable, so callers can scale a number in
        // place.
        mpz_mul_ui(target.get_mpz_t(), value.get_mpz_t(), kPowersOfTen[static_cast<std::size_t>(exponent)]);
    } else {
        mpz_mul(target.get_mpz_t(), value.get_mpz_t(), powerOfTen(exponent).get_mpz_t());
    }
}

// Drops trailing decimal zeros while the scale allows.
void stripTrailingZeros(mpz_class &unscaled, int &scale)
{
    // Zero is divisible by ten at every step, so the loop would count the whole scale down to
    // reach this same result.
    if (sgn(unscaled) == 0) {
        scale = 0;
        return;
    }
    // Stops at scale 0, so the zeros of a whole number stay: 2500 at scale 3 becomes 25 at scale
    // 1, while 1200 at scale 0 is unchanged. The exact division is valid only because divisibility
    // was just tested.
    while (scale > 0 && mpz_divisible_ui_p(unscaled.get_mpz_t(), 10)) {
        mpz_divexact_ui(unscaled.get_mpz_t(), unscaled.get_mpz_t(), 10);
        --scale;
    }
}

std::string quotedForMessage(std::string_view text)
{
    std::string shown(text.substr(0, kMaxQuotedText));
    if (text.size() > kMaxQuotedText)
        shown += "...";
    return '"' + shown + '"';
}

} // namespace

// The base class is initialised before m_text, so the message is built from the text before it is
// moved away.
DecimalFormatError::DecimalFormatError(std::string text)
    : std::runtime_error("Not a decimal number: " + quotedForMessage(text)), m_text(std::move(text))
{
}

DecimalDivisionError::DecimalDivisionError() : std::domain_error("Division by zero") {}

void Decimal::assignSigned(long long value)
{
    if constexpr (sizeof(long) >= sizeof(long long)) {
        m_unscaled = static_cast<long>(value);
    } else {
        // Negating in unsigned arithmetic also gives the right magnitude for the lowest long long,
        // whose signed negation would overflow.
        const unsigned long long magnitude =
            value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
        assignUnsigned(magnitude);
        if (value < 0)
            mpz_neg(m_unscaled.get_mpz_t(), m_unscaled.get_mpz_t());
    }
    m_scale = 0;
}

void Decimal::assignUnsigned(unsigned long long value)
{
    // Where unsigned long is narrower, the value is imported as a single word in native byte
    // order, so no high bits are lost.
    if constexpr (sizeof(unsigned long) >= sizeof(unsigned long long))
        m_unscaled = static_cast<unsigned long>(value);
    else
        mpz_import(m_unscaled.get_mpz_t(), 1, 1, sizeof(value), 0, 0, &value);
    m_scale = 0;
}

Decimal Decimal::fromUnscaled(mpz_class unscaled, int scale)
{
    Decimal result;
    result.m_unscaled = std::move(unscaled);
    // A negative scale is multiplied out to keep m_scale at zero or above: 5 with scale -3 becomes
    // 5000 at scale 0.
    if (scale < 0)
        multiplyByPowerOfTen(result.m_unscaled, result.m_unscaled, -scale);
    else
        result.m_scale = scale;
    return result;
}

// Reads sign, mantissa and exponent in one pass, then merges the exponent with the number of
// fraction digits. "-1.50" becomes -150 at scale 2, so written trailing zeros survive.
Decimal Decimal::parse(std::string_view text)
{
    const auto fail = [&] { return DecimalFormatError(std::string(text)); };
    std::size_t i = 0;
    const std::size_t n = text.size();
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';

    const std::size_t mantissaStart = i;
    std::uint64_t small = 0;
    int digitCount = 0;
    long fractionDigits = 0;
    bool seenPoint = false;
    for (; i < n; ++i) {
        const char c = text[i];
        if (c == '.' && !seenPoint) {
            seenPoint = true;
        } else if (c >= '0' && c <= '9') {
            // Nineteen digits always fit in 64 bits. Leading zeros count as well; with more
            // digits, small is ignored and the mantissa is read again as text.
            if (digitCount < 19)
                small = small * 10 + static_cast<std::uint64_t>(c - '0');
            ++digitCount;
            if (seenPoint)
                ++fractionDigits;
        } else {
            break;
        }
    }
    // Rejects "", "-" and "." but lets "3." and ".25" through, since one digit on either side of
    // the point is enough.
    if (digitCount == 0)
        throw fail();
    const std::size_t mantissaEnd = i;

    long exponent = 0;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            negativeExponent = text[i++] == '-';
        if (i == n)
            throw fail();
        for (; i < n; ++i) {
            const char c = text[i];
            if (c < '0' || c > '9')
                throw fail();
            exponent = exponent * 10 + (c - '0');
            // Checked after each digit, so exponent never passes 100009 and cannot overflow
            // however long the text is.
            if (exponent > kMaxExponent)
                throw fail();
        }
        if (negativeExponent)
            exponent = -exponent;
    }
    // Anything left over ends up here, such as the second point of "1.2.3" or a trailing blank.
    if (i != n)
        throw fail();

    Decimal result;
    if (digitCount <= 19) {
        if constexpr (sizeof(unsigned long) >= sizeof(std::uint64_t))
            result.m_unscaled = static_cast<unsigned long>(small);
        else
            result.assignUnsigned(small);
    } else {
        // set_str does not accept a decimal point, so the digits are copied without it.
        std::string digits;
        digits.reserve(mantissaEnd - mantissaStart);
        for (std::size_t k = mantissaStart; k < mantissaEnd; ++k) {
            if (text[k] != '.')
                digits.push_back(text[k]);
        }
        result.m_unscaled.set_str(digits, 10);
    }
    if (negative)
        mpz_neg(result.m_unscaled.get_mpz_t(), result.m_unscaled.get_mpz_t());

    // "1.5e3" gives 3 - 1 = 2, so 15 is multiplied by 100 to 1500 at scale 0; "12.5e-3" gives -4,
    // so 125 is kept at scale 4.
    const long shift = exponent - fractionDigits;
    if (shift >= 0) {
        multiplyByPowerOfTen(result.m_unscaled, result.m_unscaled, static_cast<int>(shift));
        result.m_scale = 0;
    } else {
        if (-shift > std::numeric_limits<int>::max())
            throw fail();
        result.m_scale = static_cast<int>(-shift);
    }
    return result;
}

Decimal Decimal::parse(QStringView text)
{
    // Digits outside ASCII become multi-byte sequences that parse rejects, so such input has to go
    // through westernDigits first.
    const QByteArray utf8 = text.toUtf8();
    return parse(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

Decimal Decimal::abs() const
{
    Decimal result = *this;
    mpz_abs(result.m_unscaled.get_mpz_t(), result.m_unscaled.get_mpz_t());
    return result;
}

Decimal Decimal::operator-() const
{
    Decimal result = *this;
    mpz_neg(result.m_unscaled.get_mpz_t(), result.m_unscaled.get_mpz_t());
    return result;
}

// The result takes the larger of the two scales: 1.5 + 0.25 turns 15 into 150 and gives 175 at
// scale 2. Adding a value to itself takes the equal-scale branch, so other is not rescaled while
// in use.
Decimal &Decimal::addScaled(const Decimal &other, bool subtract)
{
    const auto combine = subtract ? mpz_sub : mpz_add;
    if (m_scale == other.m_scale) {
        combine(m_unscaled.get_mpz_t(), m_unscaled.get_mpz_t(), other.m_unscaled.get_mpz_t());
    } else if (m_scale > other.m_scale) {
        mpz_class aligned;
        multiplyByPowerOfTen(aligned, other.m_unscaled, m_scale - other.m_scale);
        combine(m_unscaled.get_mpz_t(), m_unscaled.get_mpz_t(), aligned.get_mpz_t());
    } else {
        multiplyByPowerOfTen(m_unscaled, m_unscaled, other.m_scale - m_scale);
        combine(m_unscaled.get_mpz_t(), m_unscaled.get_mpz_t(), other.m_unscaled.get_mpz_t());
        m_scale = other.m_scale;
    }
    return *this;
}

// Scales add up and zeros stay: 1.5 * 0.20 is 300 at scale 3. Squaring in place through the same
// object also works.
Decimal &Decimal::operator*=(const Decimal &other)
{
    mpz_mul(m_unscaled.get_mpz_t(), m_unscaled.get_mpz_t(), other.m_unscaled.get_mpz_t());
    m_scale += other.m_scale;
    return *this;
}

Decimal operator*(const Decimal &a, const Decimal &b)
{
    Decimal result;
    mpz_mul(result.m_unscaled.get_mpz_t(), a.m_unscaled.get_mpz_t(), b.m_unscaled.get_mpz_t());
    result.m_scale = a.m_scale + b.m_scale;
    return result;
}

// Only the sign of the result has meaning, since mpz_cmp may return values other than -1 and 1.
int Decimal::compare(const Decimal &a, const Decimal &b)
{
    if (a.m_scale == b.m_scale)
        return mpz_cmp(a.m_unscaled.get_mpz_t(), b.m_unscaled.get_mpz_t());
    // Differing signs or two zeros settle the order without building a large scaled integer.
    const int signA = a.sign();
    const int signB = b.sign();
    if (signA != signB)
        return signA < signB ? -1 : 1;
    if (signA == 0)
        return 0;
    mpz_class aligned;
    if (a.m_scale < b.m_scale) {
        multiplyByPowerOfTen(aligned, a.m_unscaled, b.m_scale - a.m_scale);
        return mpz_cmp(aligned.get_mpz_t(), b.m_unscaled.get_mpz_t());
    }
    multiplyByPowerOfTen(aligned, b.m_unscaled, a.m_scale - b.m_scale);
    return mpz_cmp(a.m_unscaled.get_mpz_t(), aligned.get_mpz_t());
}

Decimal Decimal::divide(const Decimal &divisor, int places) const
{
    if (divisor.isZero())
        throw DecimalDivisionError();
    if (places < 0)
        throw std::invalid_argument("Decimal::divide: negative number of places");

    // this / divisor = numerator / denominator with both integers.
    mpz_class numerator;
    mpz_class denominator;
    if (divisor.m_scale >= m_scale) {
        multiplyByPowerOfTen(numerator, m_unscaled, divisor.m_scale - m_scale);
        denominator = divisor.m_unscaled;
    } else {
        numerator = m_unscaled;
        multiplyByPowerOfTen(denominator, divisor.m_unscaled, m_scale - divisor.m_scale);
    }
    // The gcd below is positive, so a negative denominator would leave the reduced one at -1 and
    // make a finite expansion look endless.
    if (sgn(denominator) < 0) {
        mpz_neg(numerator.get_mpz_t(), numerator.get_mpz_t());
        mpz_neg(denominator.get_mpz_t(), denominator.get_mpz_t());
    }

    Decimal result;
    mpz_class remainder;
    multiplyByPowerOfTen(numerator, numerator, places);
    // Truncates toward zero: 2 / 3 at 10 places gives 6666666666, and -2 / 3 the same digits with
    // a minus.
    mpz_tdiv_qr(result.m_unscaled.get_mpz_t(), remainder.get_mpz_t(), numerator.get_mpz_t(), denominator.get_mpz_t());
    result.m_scale = places;
    if (sgn(remainder) == 0) {
        stripTrailingZeros(result.m_unscaled, result.m_scale);
        return result;
    }

    // Not exact at `places`: the expansion still ends when the reduced denominator has no prime factor but 2
    // and 5, possibly many places further (1 / 2^20 has 20).
    mpz_class common;
    // Common factors must go first: in 3 / (3 * 2^20) the 3 would otherwise pass for a prime that
    // makes the expansion endless.
    mpz_gcd(common.get_mpz_t(), numerator.get_mpz_t(), denominator.get_mpz_t());
    mpz_class reducedDenominator;
    mpz_divexact(reducedDenominator.get_mpz_t(), denominator.get_mpz_t(), common.get_mpz_t());
    static const mpz_class two(2);
    static const mpz_class five(5);
    const auto twos = mpz_remove(reducedDenominator.get_mpz_t(), reducedDenominator.get_mpz_t(), two.get_mpz_t());
    const auto fives = mpz_remove(reducedDenominator.get_mpz_t(), reducedDenominator.get_mpz_t(), five.get_mpz_t());
    // The cut quotient keeps all its places, without stripping zeros.
    if (reducedDenominator != 1)
        return result;

    // numerator already carries 10^places; the extra places make the reduced denominator divide 10^(places+extra).
    const int extra = static_cast<int>(std::max(twos, fives));
    // For 1 / 2^20 at 10 places the gcd takes out 2^10, ten twos remain, and the result has scale
    // 20. The division below needs this step, as mpz_divexact is only correct without a remainder.
    multiplyByPowerOfTen(numerator, numerator, extra);
    mpz_divexact(result.m_unscaled.get_mpz_t(), numerator.get_mpz_t(), denominator.get_mpz_t());
    result.m_scale = places + extra;
    stripTrailingZeros(result.m_unscaled, result.m_scale);
    return result;
}

Decimal Decimal::rounded(int places) const
{
    if (places < 0)
        throw std::invalid_argument("Decimal::rounded: negative number of places");
    Decimal result;
    // Adding places loses nothing: 2.5 to 2 places becomes 250 at scale 2.
    if (m_scale <= places) {
        multiplyByPowerOfTen(result.m_unscaled, m_unscaled, places - m_scale);
        result.m_scale = places;
        return result;
    }
    const int dropped = m_scale - places;
    // Half or more of the dropped unit moves away from zero: |remainder| >= divisor - |remainder|.
    bool awayFromZero = false;
    if (fitsWord(dropped)) {
        const unsigned long divisor = kPowersOfTen[static_cast<std::size_t>(dropped)];
        const unsigned long remainder = mpz_tdiv_q_ui(result.m_unscaled.get_mpz_t(), m_unscaled.get_mpz_t(), divisor);
        // mpz_tdiv_q_ui returns the remainder's absolute value. Doubling it could overflow when
        // the divisor is 10^19, hence the subtraction. For 2.345 to 2 places the quotient is 234
        // and 5 >= 10 - 5, giving 2.35.
        awayFromZero = remainder >= divisor - remainder;
    } else {
        const mpz_class divisor = powerOfTen(dropped);
        mpz_class remainder;
        mpz_tdiv_qr(result.m_unscaled.get_mpz_t(), remainder.get_mpz_t(), m_unscaled.get_mpz_t(), divisor.get_mpz_t());
        // Here the remainder carries the sign of the dividend, so it is made positive before being
        // doubled and compared.
        mpz_abs(remainder.get_mpz_t(), remainder.get_mpz_t());
        mpz_mul_2exp(remainder.get_mpz_t(), remainder.get_mpz_t(), 1);
        awayFromZero = mpz_cmp(remainder.get_mpz_t(), divisor.get_mpz_t()) >= 0;
    }
    if (awayFromZero) {
        // The sign comes from the original value because the quotient may already be zero: -0.6 to
        // 0 places truncates to 0 and must become -1.
        if (sign() < 0)
            mpz_sub_ui(result.m_unscaled.get_mpz_t(), result.m_unscaled.get_mpz_t(), 1);
        else
            mpz_add_ui(result.m_unscaled.get_mpz_t(), result.m_unscaled.get_mpz_t(), 1);
    }
    result.m_scale = places;
    return result;
}

Decimal Decimal::normalized() const
{
    Decimal result = *this;
    stripTrailingZeros(result.m_unscaled, result.m_scale);
    return result;
}

double Decimal::toDouble() const
{
    // Both operands exact in a double, so one division rounds correctly.
    if (m_scale < static_cast<int>(kExactDoublePowers.size()) && mpz_sizeinbase(m_unscaled.get_mpz_t(), 2) <= 53)
        return m_unscaled.get_d() / kExactDoublePowers[static_cast<std::size_t>(m_scale)];
    // Larger values are written as integer plus exponent, such as "12345e-30", and from_chars
    // picks the nearest double regardless of locale.
    std::string text = m_unscaled.get_str(10);
    if (m_scale > 0)
        text += "e-" + std::to_string(m_scale);
    double value = 0;
    const char *first = text.data();
    const char *last = first + text.size();
    const auto [end, error] = std::from_chars(first, last, value);
    // from_chars leaves value untouched here, so the result is chosen by size: more digits than
    // places means overflow, otherwise underflow.
    if (error == std::errc::result_out_of_range) {
        // Too many integer digits overflow, too many places underflow.
        const bool huge = static_cast<long>(mpz_sizeinbase(m_unscaled.get_mpz_t(), 10)) - m_scale > 0;
        const double magnitude = huge ? std::numeric_limits<double>::infinity() : 0.0;
        return isNegative() ? -magnitude : magnitude;
    }
    return value;
}

std::string Decimal::toString() const
{
    std::string digits = m_unscaled.get_str(10);
    const bool negative = !digits.empty() && digits.front() == '-';
    if (negative)
        digits.erase(0, 1);
    if (m_scale > 0) {
        const auto scale = static_cast<std::size_t>(m_scale);
        // Pads so that a digit stands before the point: 5 at scale 2 becomes "005", then "0.05".
        // The minus is removed beforehand so the zeros do not land in front of it.
        if (digits.size() <= scale)
            digits.insert(0, scale + 1 - digits.size(), '0');
        digits.insert(digits.size() - scale, 1, '.');
    }
    return negative ? '-' + digits : digits;
}

QString Decimal::toQString() const
{
    return QString::fromStdString(toString());
}

std::ostream &operator<<(std::ostream &out, const Decimal &value)
{
    return out << value.toString();
}

} // namespace zarvo
