#pragma once

#include "ui/widgets/bidi_text.h"

#include <QString>

// The detail lines of approval requests, shown in the approval dialog and kept in the approval record. Each
// amount and number in them, with its sign, and each change from one number to another, is one left-to-right
// unit, so that inside Arabic a minus stays before its digits and a change reads from the old to the new value.
namespace zarvo::approval_details {

// "2 → 1 × Espresso": a line's quantity going down.
inline QString qtyChange(double from, double to, const QString &product)
{
    return numberText(qty(from) + QStringLiteral(" → ") + qty(to)) + QStringLiteral(" × ") + product;
}

// "Espresso: $3.00 → $2.50": a line's unit price changed by hand.
inline QString priceChange(const QString &product, double from, double to, const QString &symbol)
{
    return product + QStringLiteral(": ") + numberText(money(from, symbol) + QStringLiteral(" → ") + money(to, symbol));
}

// "Espresso: −10%": a discount on a line.
inline QString discount(const QString &product, double percent)
{
    return product + QStringLiteral(": ") + numberText(QChar(0x2212) + qty(percent) + QLatin1Char('%'));
}

// "$12.50": the total of an order that is cancelled.
inline QString amount(double value, const QString &symbol)
{
    return moneyText(value, symbol);
}

// "1 × Espresso": one line of a refund.
inline QString refundLine(double quantity, const QString &product)
{
    return qtyText(quantity) + QStringLiteral(" × ") + product;
}

} // namespace zarvo::approval_details
