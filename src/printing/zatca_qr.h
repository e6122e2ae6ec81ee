#pragma once

#include "base/date_time.h"

#include <QString>

namespace zarvo {

// The Saudi e-invoicing QR text of a simplified invoice: five TLV fields (seller, VAT number, time stamp in
// UTC, total with VAT, VAT), each a tag byte, a length byte and the UTF-8 value, in standard Base64.
// A value longer than 255 bytes cannot be given a one-byte length: the code is refused (an empty text and
// one log line) rather than written with a length that a scanner would misread.
QString zatcaQr(const QString &sellerName, const DateTime &time, const QString &vatNumber, double total, double vat);

} // namespace zarvo
