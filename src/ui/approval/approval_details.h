#pragma once

#include "domain/money.h"
#include "ui/widgets/bidi_text.h"

#include <QRegularExpression>
#include <QString>

#include <vector>

// The detail lines of approval requests. They are built from numbers and names only, the same in both languages,
// and are kept in the approval record and sent to the back office as they are: plain text, without direction
// marks. Where a detail is drawn, `shown` orders its parts for the language in force.
namespace zarvo::approval_details {

// "2 → 1 × Espresso": a line's quantity going down.
inline QString qtyChange(double from, double to, const QString &product)
{
    return qty(from) + QStringLiteral(" → ") + qty(to) + QStringLiteral(" × ") + product;
}

// "Espresso: $3.00 → $2.50": a line's unit price changed by hand.
inline QString priceChange(const QString &product, double from, double to, const QString &symbol)
{
    return product + QStringLiteral(": ") + money(from, symbol) + QStringLiteral(" → ") + money(to, symbol);
}

// "Espresso: −10%": a discount on a line.
inline QString discount(const QString &product, double percent)
{
    return product + QStringLiteral(": ") + QChar(0x2212) + qty(percent) + QLatin1Char('%');
}

// "$12.50": the total of an order that is cancelled.
inline QString amount(double value, const QString &symbol)
{
    return money(value, symbol);
}

// "1 × Espresso": one line of a refund.
inline QString refundLine(double quantity, const QString &product)
{
    return qty(quantity) + QStringLiteral(" × ") + product;
}

// "−50 · Petty cash": a cash move out ("−") or in ("+"), its amount in its short form and the reason.
inline QString cashMove(bool out, double size, const QString &reason)
{
    return (out ? QString(QChar(0x2212)) : QStringLiteral("+")) + qty(size) + QStringLiteral(" · ") + reason;
}

namespace detail_parts {

// " → ", between an old value and a new one, or between two places.
inline const QString &arrow()
{
    static const QString text = QStringLiteral(" → ");
    return text;
}

// The separator that starts at `at`, or an empty text.
inline const QString &separatorAt(const QString &detail, qsizetype at)
{
    static const QString separators[] = {QStringLiteral(" · "), QStringLiteral(" × "), QStringLiteral(": "),
                                         QStringLiteral(", "), arrow()};
    static const QString none;
    const QStringView rest = QStringView(detail).mid(at);
    for (const QString &separator : separators) {
        if (rest.startsWith(separator))
            return separator;
    }
    return none;
}

// A number as the details write it: a sign, a currency symbol, digits with their point and grouping, a "%"
// ("−12.5%", "+25", "SR1,234.50", "-ر.س18.80").
inline bool isNumber(const QString &part)
{
    static const QRegularExpression number(
        QStringLiteral("^[+\\-\u2212]?[^\\s\\d]{0,5}\\d[\\d.,]*(%|[^\\s\\d]{0,5})$"));
    return number.match(part).hasMatch();
}

} // namespace detail_parts

// A stored detail as it is drawn: each number (with its sign, symbol or "%"), and each change from one number to
// another, is a left-to-right isolate, and each name a first-strong isolate, with the separators (" · ", " × ",
// ": ", ", ", " → ") between them. So inside Arabic a minus stays before its digits, a change reads from the old
// value to the new, and a name keeps its place whatever its script.
inline QString shown(const QString &detail)
{
    // The parts and the separators between them, in turn: part, separator, part, ..., part.
    std::vector<QString> pieces;
    QString part;
    for (qsizetype at = 0; at < detail.size();) {
        const QString &separator = detail_parts::separatorAt(detail, at);
        if (separator.isEmpty()) {
            part += detail.at(at++);
            continue;
        }
        pieces.push_back(part);
        pieces.push_back(separator);
        part.clear();
        at += separator.size();
    }
    pieces.push_back(part);

    QString text;
    for (std::size_t i = 0; i < pieces.size(); i += 2) {
        QString unit = pieces[i];
        if (detail_parts::isNumber(unit)) {
            // A change from one number to another reads as one unit, from the old value to the new.
            while (i + 2 < pieces.size() && pieces[i + 1] == detail_parts::arrow() &&
                   detail_parts::isNumber(pieces[i + 2])) {
                unit += detail_parts::arrow() + pieces[i + 2];
                i += 2;
            }
            text += ltr(unit);
        } else {
            text += isolated(unit);
        }
        if (i + 1 < pieces.size())
            text += pieces[i + 1];
    }
    return text;
}

} // namespace zarvo::approval_details
