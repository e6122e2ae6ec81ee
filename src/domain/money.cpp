#include "domain/money.h"

#include "domain/pricing.h"

#include <charconv>
#include <cmath>
#include <string>

namespace zarvo {

namespace {

// The amount pattern "#,##0.00" with the "en" number symbols. It formats the exact decimal rounded half away from
// zero, so amounts of any size keep every digit.
class AmountFormat {
public:
    QString format(double value) const
    {
        if (std::isnan(value))
            return QStringLiteral("NaN");
        if (std::isinf(value))
            return value < 0 ? QStringLiteral("-∞") : QStringLiteral("∞");
        const Decimal rounded = Pricing::dec(value).rounded(kDecimals);
        const std::string plain = rounded.abs().toString(); // "1234567.89"
        const auto point = plain.size() - kDecimals - 1;

        QString text;
        text.reserve(static_cast<qsizetype>(plain.size() + point / 3 + 1));
        if (rounded.isNegative())
            text += QLatin1Char('-');
        for (std::size_t i = 0; i < point; ++i) {
            if (i > 0 && (point - i) % 3 == 0)
                text += m_group;
            text += QLatin1Char(plain[i]);
        }
        text += m_decimal;
        text += QLatin1String(plain.data() + point + 1, kDecimals);
        return text;
    }

private:
    static constexpr int kDecimals = 2;
    QChar m_group = QLatin1Char(',');
    QChar m_decimal = QLatin1Char('.');
};

const AmountFormat &amount()
{
    static const AmountFormat format;
    return format;
}

} // namespace

QString money(double amount, const QString &symbol)
{
    const QString digits = zarvo::amount().format(std::fabs(amount));
    QString text;
    if (amount < 0)
        text += QLatin1Char('-');
    return text + symbol + digits;
}

QString qty(double quantity)
{
    if (!std::isfinite(quantity)) {
        char buffer[16];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, quantity);
        return QString::fromLatin1(buffer, result.ptr - buffer);
    }
    // The shortest text read as an exact decimal: whole numbers come out without a point (also 1e21, in full), and
    // no quantity is shown in exponent form.
    return Pricing::dec(quantity).normalized().toQString();
}

} // namespace zarvo
