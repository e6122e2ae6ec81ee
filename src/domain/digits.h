#pragma once

#include <QString>
#include <QStringView>

namespace zarvo {

// Typed text with the digits of an Arabic keyboard in their Western forms: Arabic-Indic (U+0660-0669) and Eastern
// Arabic-Indic (U+06F0-06F9) digits become "0"-"9", the Arabic decimal separator (U+066B) becomes "." and the
// Arabic thousands separator (U+066C) ",". Everything else stays as it is. Every reading of a typed number or PIN
// goes through it, so "١٨٫٥" is 18.5 and "١٢٣٤" the PIN 1234.
QString westernDigits(QStringView text);

} // namespace zarvo
