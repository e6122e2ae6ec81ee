#include "ui/widgets/amount_reader.h"

#include "domain/digits.h"

namespace zarvo {

std::optional<Decimal> readAmount(const QString &text)
{
    // The Arabic thousands separator is grouping, refused as the Western one is: it is never a decimal point.
    if (text.contains(QChar(0x066C)))
        return std::nullopt;
    QString value = westernDigits(text.trimmed());
    value.replace(QLatin1Char(','), QLatin1Char('.'));
    qsizetype at = 0;
    if (at < value.size() && (value[at] == QLatin1Char('+') || value[at] == QLatin1Char('-')))
        ++at;
    int digits = 0;
    int points = 0;
    for (; at < value.size(); ++at) {
        const QChar c = value[at];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            ++digits;
        else if (c == QLatin1Char('.') && ++points == 1)
            continue;
        else
            return std::nullopt;
    }
    if (digits == 0)
        return std::nullopt;
    return Decimal::parse(QStringView(value));
}

} // namespace zarvo
