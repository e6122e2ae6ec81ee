#pragma once

#include <QString>

namespace zarvo {

// "-" when the amount is below zero (not for -0.0 or not-a-number), then the symbol as given, then the size of
// the amount as "#,##0.00" with English separators whatever the user's language: money(-1234.5, "$") is
// "-$1,234.50".
QString money(double amount, const QString &symbol);

// A whole quantity as an integer ("3", "-2"), any other as its shortest decimal text ("0.5", "1.25"); no grouping
// and no locale.
QString qty(double quantity);

} // namespace zarvo
