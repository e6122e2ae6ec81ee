#pragma once

#include "domain/decimal.h"

#include <QString>

#include <optional>

namespace zarvo {

// The one reading of a typed amount, price, quantity or limit: blanks around it are ignored, the digits and decimal
// separator of an Arabic keyboard read as Western ones (`westernDigits`: "١٨٫٥" is 18.5), a comma is read as the
// decimal point, then an optional sign and digits with at most one point (".5" and "5." included). None for
// anything else: empty text, "inf", "nan", exponents ("1e3"), grouping ("1,000.50", "١٬٠٠٠"), letters. The sign is
// kept, so callers that refuse negative values see them and say so.
std::optional<Decimal> readAmount(const QString &text);

} // namespace zarvo
