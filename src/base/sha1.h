#pragma once

#include <QString>

namespace zarvo {

// The SHA-1 digest of the text's UTF-8 bytes as 40 lower-case hexadecimal digits. PINs and badge
// codes exist in the till only in this form, unsalted, because the back office sends them so.
QString sha1Hex(const QString &text);

} // namespace zarvo
