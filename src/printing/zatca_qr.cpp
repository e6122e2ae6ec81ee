#include "printing/zatca_qr.h"

#include "domain/pricing.h"

#include <QByteArray>
#include <QDateTime>
#include <QLoggingCategory>
#include <QTimeZone>

#include <array>

namespace zarvo {

namespace {

constexpr qsizetype kMaxValueBytes = 255;

// Whole seconds of the instant in UTC: "2026-03-01T10:05:09Z". The fraction is cut, never rounded up, so a
// stamp never lies ahead of the sale.
QString utcStamp(const DateTime &time)
{
    std::int64_t micros = time.microsSinceEpoch();
    std::int64_t seconds = micros / 1000000;
    if (micros % 1000000 < 0)
        --seconds;
    return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

// Two decimals, a point, no grouping, "-" when negative: the amount as the till keeps it, rounded half
// away from zero.
QString fixed2(double amount)
{
    return Pricing::dec(amount).rounded(2).toQString();
}

} // namespace

QString zatcaQr(const QString &sellerName, const DateTime &time, const QString &vatNumber, double total, double vat)
{
    const std::array<QByteArray, 5> values = {sellerName.toUtf8(), vatNumber.toUtf8(), utcStamp(time).toUtf8(),
                                              fixed2(total).toUtf8(), fixed2(vat).toUtf8()};
    QByteArray payload;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const QByteArray &value = values[i];
        if (value.size() > kMaxValueBytes) {
            qWarning("ZATCA QR: field %d is %lld bytes long, above the 255 a field can hold; no QR code is printed",
                     int(i + 1), static_cast<long long>(value.size()));
            return {};
        }
        payload += char(i + 1);
        payload += char(static_cast<unsigned char>(value.size()));
        payload += value;
    }
    return QString::fromLatin1(payload.toBase64());
}

} // namespace zarvo
