/*
 * Converts a point in time, held as microseconds since 1970 in UTC plus a flag for UTC or local
 * form, to and from QDateTime, stored text and display text. Both text forms shift the instant to
 * a wall clock and share wallClockText; parsing takes the offset off again. Local forms use the
 * system time zone.
 */
#include "data/date_time.h"

#include <QHashFunctions>
#include <QRegularExpression>
#include <QTimeZone>

#include <chrono>

namespace zarvo {
namespace {

constexpr std::int64_t kMicrosPerMilli = 1000;
constexpr std::int64_t kMicrosPerSecond = 1000 * 1000;

// Rounds towards minus infinity, where C++ division rounds towards zero. For -1500 / 1000 the
// quotient is -1 with remainder -500, and the differing signs take off one more to give -2.
std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Calendar fields of a wall-clock time, given as microseconds since the epoch of that wall clock.
QString wallClockText(std::int64_t wallMicros, QChar separator)
{
    const std::int64_t millis = floorDiv(wallMicros, kMicrosPerMilli);
    // Because millis was floored, this stays within 0 to 999 even before 1970: -1500 microseconds
    // give millis -2 and subMilli 500.
    const std::int64_t subMilli = wallMicros - millis * kMicrosPerMilli;
    const QDateTime wall = QDateTime::fromMSecsSinceEpoch(millis, QTimeZone::utc());
    QString text =
        wall.toString(QStringLiteral("yyyy-MM-dd")) + separator + wall.toString(QStringLiteral("HH:mm:ss.zzz"));
    // The extra digits directly follow the milliseconds, so 1234567 microseconds end in 01.234567.
    if (subMilli != 0)
        text += QStringLiteral("%1").arg(subMilli, 3, 10, QLatin1Char('0'));
    return text;
}

// The offset is looked up for this very instant, so it follows daylight saving.
int localOffsetSeconds(std::int64_t micros)
{
    return QDateTime::fromMSecsSinceEpoch(floorDiv(micros, kMicrosPerMilli), Qt::LocalTime).offsetFromUtc();
}

} // namespace

DateTime DateTime::fromQDateTime(const QDateTime &time)
{
    const std::int64_t micros = time.toMSecsSinceEpoch() * kMicrosPerMilli;
    // Every spec other than UTC, a fixed offset included, becomes the local form; the instant
    // itself is unchanged.
    return DateTime(micros, time.timeSpec() == Qt::UTC);
}

DateTime DateTime::nowUtc()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return utc(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

DateTime DateTime::nowLocal()
{
    return nowUtc().toLocal();
}

QDateTime DateTime::toQDateTime() const
{
    // Digits below a millisecond are dropped, so a round trip through QDateTime can give a
    // slightly earlier time.
    const std::int64_t millis = floorDiv(m_micros, kMicrosPerMilli);
    return m_utc ? QDateTime::fromMSecsSinceEpoch(millis, QTimeZone::utc())
                 : QDateTime::fromMSecsSinceEpoch(millis, Qt::LocalTime);
}

QString DateTime::toStoredText() const
{
    if (m_utc)
        return wallClockText(m_micros, QLatin1Char('T')) + QLatin1Char('Z');
    return toStoredTextWithOffset(localOffsetSeconds(m_micros));
}

QString DateTime::toStoredTextWithOffset(int offsetSeconds) const
{
    // The text has room for hours and minutes only, so an offset with odd seconds throws.
    if (offsetSeconds % 60 != 0) {
        throw std::invalid_argument(
            QStringLiteral("Cannot be mapped to SQL: Invalid UTC offset %1").arg(offsetSeconds).toStdString());
    }
    const int minutes = std::abs(offsetSeconds) / 60;
    const QChar sign = offsetSeconds < 0 ? QLatin1Char('-') : QLatin1Char('+');
    // Instant 0 with offset 12600 becomes 1970-01-01T03:30:00.000 +03:30.
    return wallClockText(m_micros + std::int64_t(offsetSeconds) * kMicrosPerSecond, QLatin1Char('T')) +
           QLatin1Char(' ') + sign +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

DateTime DateTime::fromStoredText(const QString &text)
{
    // Date, time with optional fraction, then either "Z", an offset, or nothing (taken as UTC).
    static const QRegularExpression form(QStringLiteral(
        R"(^\s*(\d{4,})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,9}))?)?\s*(?:(Z)|\s?([+-])(\d{2})(?::?(\d{2}))?)?\s*$)"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        throw std::invalid_argument(QStringLiteral("Invalid date-time: %1").arg(text).toStdString());
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const int hour = match.captured(4).toInt();
    const int minute = match.captured(5).toInt();
    const int second = match.captured(6).isEmpty() ? 0 : match.captured(6).toInt();
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
        throw std::invalid_argument(QStringLiteral("Invalid date-time: %1").arg(text).toStdString());
    QString fraction = match.captured(7);
    // Pads or cuts to six digits so that the number reads as microseconds: 5 becomes 500000,
    // 1234567 becomes 123456, and no fraction gives 0.
    fraction = fraction.left(6).leftJustified(6, QLatin1Char('0'));
    const std::int64_t days = QDate(1970, 1, 1).daysTo(date);
    std::int64_t micros =
        ((days * 24 + hour) * 60 + minute) * 60 * kMicrosPerSecond + second * kMicrosPerSecond + fraction.toLongLong();
    // Group 9 is the sign of the offset, empty both for Z and for text without a zone.
    if (match.captured(9).isEmpty())
        return utc(micros);
    const int offsetMinutes = match.captured(10).toInt() * 60 + match.captured(11).toInt();
    const int sign = match.captured(9) == QLatin1String("-") ? -1 : 1;
    // A clock at +03:30 is ahead of UTC, so 03:30 on 1 January 1970 comes back as 0. The written
    // offset is not kept.
    micros -= std::int64_t(sign) * offsetMinutes * 60 * kMicrosPerSecond;
    return local(micros);
}

QString DateTime::toDisplayText() const
{
    if (m_utc)
        return wallClockText(m_micros, QLatin1Char(' ')) + QLatin1Char('Z');
    return wallClockText(m_micros + std::int64_t(localOffsetSeconds(m_micros)) * kMicrosPerSecond, QLatin1Char(' '));
}

size_t qHash(const DateTime &time, size_t seed)
{
    // The flag is hashed as well, so the UTC and local forms of one instant feed different input
    // to the hash.
    return qHashMulti(seed, time.microsSinceEpoch(), time.isUtc());
}

} // namespace zarvo
