#pragma once

#include <QString>
#include <QStringView>

#include <gmpxx.h>

#include <compare>
#include <concepts>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zarvo {

// Text that does not read as a decimal number ("nan", "inf", "", "1.2.3"). The text is kept so that the
// failure can name it.
class DecimalFormatError : public std::runtime_error {
public:
    explicit DecimalFormatError(std::string text);
    const std::string &text() const { return m_text; }

private:
    std::string m_text;
};

class DecimalDivisionError : public std::domain_error {
public:
    DecimalDivisionError();
};

// An exact decimal: an arbitrary-precision integer and a scale (the number of decimal places), so the value is
// unscaled / 10^scale. Sums, differences and products are exact; only divide() may cut. The scale is never
// negative. Equality and ordering compare values, so 1.0 == 1.00; the scale shows only in toString().
class Decimal {
public:
    // Places kept by a division whose decimal expansion does not end.
    static constexpr int kDivisionPlaces = 10;

    Decimal() = default;

    template <std::integral T>
    requires(!std::same_as<T, bool>) Decimal(T value)
    {
        if constexpr (std::is_signed_v<T>)
            assignSigned(static_cast<long long>(value));
        else
            assignUnsigned(static_cast<unsigned long long>(value));
    }

    // Doubles are not exact decimals: they enter through Pricing::dec, which reads their shortest text.
    Decimal(double) = delete;
    Decimal(float) = delete;

    // unscaled / 10^scale; a negative scale multiplies the integer out.
    static Decimal fromUnscaled(mpz_class unscaled, int scale);

    // Plain or exponent form: "12", "-0.50", "+3.", ".25", "1e-7", "2.5E+21". No blanks, no grouping, no
    // "nan" or "inf". Throws DecimalFormatError naming the text.
    static Decimal parse(std::string_view text);
    static Decimal parse(QStringView text);

    const mpz_class &unscaled() const { return m_unscaled; }
    int scale() const { return m_scale; }

    int sign() const { return sgn(m_unscaled); }
    bool isZero() const { return sign() == 0; }
    bool isNegative() const { return sign() < 0; }

    Decimal abs() const;
    Decimal operator-() const;

    // The exact quotient when its decimal expansion is finite (whatever its length); otherwise the quotient cut
    // toward zero after `places` decimals. Throws DecimalDivisionError for a zero divisor.
    Decimal divide(const Decimal &divisor, int places = kDivisionPlaces) const;

    // Rounded half away from zero to `places` decimals; the result has exactly that scale.
    Decimal rounded(int places) const;

    // The same value without trailing zeros after the point (2.50 -> 2.5, 12.00 -> 12).
    Decimal normalized() const;

    // The nearest double to the exact value (overflow gives an infinity, underflow a zero).
    double toDouble() const;

    // Plain text at this value's scale, never in exponent form: "-1.50", "0.05", "12".
    std::string toString() const;
    QString toQString() const;

    Decimal &operator+=(const Decimal &other) { return addScaled(other, false); }
    Decimal &operator-=(const Decimal &other) { return addScaled(other, true); }
    Decimal &operator*=(const Decimal &other);

    friend Decimal operator+(Decimal a, const Decimal &b) { return a += b; }
    friend Decimal operator-(Decimal a, const Decimal &b) { return a -= b; }
    friend Decimal operator*(const Decimal &a, const Decimal &b);

    friend bool operator==(const Decimal &a, const Decimal &b) { return compare(a, b) == 0; }
    friend std::strong_ordering operator<=>(const Decimal &a, const Decimal &b) { return compare(a, b) <=> 0; }

private:
    static int compare(const Decimal &a, const Decimal &b);
    Decimal &addScaled(const Decimal &other, bool subtract);
    void assignSigned(long long value);
    void assignUnsigned(unsigned long long value);

    mpz_class m_unscaled;
    int m_scale = 0;
};

std::ostream &operator<<(std::ostream &out, const Decimal &value);

} // namespace zarvo
