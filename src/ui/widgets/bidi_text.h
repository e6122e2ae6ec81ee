#pragma once

#include "domain/money.h"

#include <QString>

namespace zarvo {

// The text inside a left-to-right isolate, so that amounts, numbers, times, addresses and Latin names keep their
// order inside Arabic text and do not pull the text around them.
inline QString ltr(const QString &text)
{
    return text.isEmpty() ? text : QChar(0x2066) + text + QChar(0x2069);
}

// The text inside a first-strong isolate: a name or a word of either script that takes its own direction and
// leaves the order of the text around it alone.
inline QString isolated(const QString &text)
{
    return text.isEmpty() ? text : QChar(0x2068) + text + QChar(0x2069);
}

// A line drawn in the reading order of the language in force, whatever script its first word is in: a name in
// Latin letters opening an Arabic line (or an Arabic one opening an English line) would otherwise turn the whole
// line around. Each outside text in `text` goes in its own isolate; this only sets the line's direction.
inline QString lineInReadingOrder(bool rightToLeft, const QString &text)
{
    return text.isEmpty() ? text : QChar(rightToLeft ? 0x200F : 0x200E) + text;
}

// Every number the screens show goes through here: the number with its sign, symbol and unit ("−25", "12.5%",
// "$1,234.50") as one left-to-right unit, so a minus stays before the digits inside Arabic text.
inline QString numberText(const QString &number)
{
    return ltr(number);
}

// An amount as the screens show it: `money` as one left-to-right unit.
inline QString moneyText(double amount, const QString &symbol)
{
    return numberText(money(amount, symbol));
}

// A quantity as the screens show it: `qty` as one left-to-right unit.
inline QString qtyText(double quantity)
{
    return numberText(qty(quantity));
}

// A signed quantity: "−" (minus sign) or "+" before the size, as one unit ("−25", "+10").
inline QString signedQtyText(bool negative, double size)
{
    return numberText((negative ? QString(QChar(0x2212)) : QStringLiteral("+")) + qty(size));
}

} // namespace zarvo
