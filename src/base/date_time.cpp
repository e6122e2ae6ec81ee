/*
 * Converts between stored text and an instant in microseconds with its UTC or local kind. Writing
 * shifts the instant by the zone offset and formats the result as if it were UTC; reading parses
 * the fields by hand, counts the days since 1970 and takes the offset off again. The text's ending
 * carries the kind, but the offset itself is not kept: a local time is written with the machine's
 * offset for that instant.
 */
#include "base/date_time.h"

#include <QHashFunctions>
#include <QTimeZone>

#include <chrono>

namespace zarvo {
namespace {

constexpr std::int64_t kMicrosPerMilli = 1000;
constexpr std::int64_t kMicrosPerSecond = 1000 * 1000;

std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    // C++ division rounds toward zero, so one is taken off when there is a remainder and the signs
    // differ: -1 by 1000 gives -1, not 0. Times before 1970 thus keep a sub-millisecond part of 0
    // to 999.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Calendar fields of a wall-clock time, given as microseconds since the epoch of that wall clock.
QString wallClockText(std::int64_t wallMicros, QChar separator)
{
    const std::int64_t millis = floorDiv(wallMicros, kMicrosPerMilli);
    const std::int64_t subMilli = wallMicros - millis * kMicrosPerMilli;
    const QDateTime wall = QDateTime::fromMSecsSinceEpoch(millis, QTimeZone::utc());
    QString text =
        wall.toString(QStringLiteral("yyyy-MM-dd")) + separator + wall.toString(QStringLiteral("HH:mm:ss.zzz"));
    // Microseconds add three digits only when there are some: 250 ms and 7 µs end in ".250007",
    // 250 ms alone in ".250".
    if (subMilli != 0)
        text += QStringLiteral("%1").arg(subMilli, 3, 10, QLatin1Char('0'));
    return text;
}

int localOffsetSeconds(std::int64_t micros)
{
    // Asks for the offset in force at that instant, not today's, so summer and winter times each
    // get their own.
    return QDateTime::fromMSecsSinceEpoch(floorDiv(micros, kMicrosPerMilli), Qt::LocalTime).offsetFromUtc();
}

} // namespace

DateTime DateTime::fromQDateTime(const QDateTime &time)
{
    const std::int64_t micros = time.toMSecsSinceEpoch() * kMicrosPerMilli;
    // Only the plain UTC spec counts as UTC; a time with a fixed offset or a named zone keeps its
    // instant but becomes local.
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
    // The text has room for hours and minutes only, so an offset with odd seconds is refused
    // rather than rounded.
    if (offsetSeconds % 60 != 0) {
        throw std::invalid_argument(
            QStringLiteral("Cannot be mapped to SQL: Invalid UTC offset %1").arg(offsetSeconds).toStdString());
    }
    // The sign is split off first so that both parts stay positive: -12600 seconds gives 210
    // minutes, written "-03:30".
    const int minutes = std::abs(offsetSeconds) / 60;
    const QChar sign = offsetSeconds < 0 ? QLatin1Char('-') : QLatin1Char('+');
    return wallClockText(m_micros + std::int64_t(offsetSeconds) * kMicrosPerSecond, QLatin1Char('T')) +
           QLatin1Char(' ') + sign +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

DateTime DateTime::fromStoredText(const QString &text)
{
    // Date, time with optional fraction, then either "Z", an offset, or nothing (taken as UTC). Read by hand:
    // every stored row of a date-time column passes here, and a history of a million lines reads many.
    const auto fail = [&text]() -> DateTime {
        throw std::invalid_argument(QStringLiteral("Invalid date-time: %1").arg(text).toStdString());
    };
    const QChar *at = text.constData();
    const QChar *const end = at + text.size();
    const auto isSpace = [](QChar c) {
        const char16_t u = c.unicode();
        return u == u' ' || (u >= u'\t' && u <= u'\r');
    };
    const auto isDigit = [](QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; };
    const auto skipSpaces = [&] {
        while (at != end && isSpace(*at))
            ++at;
    };
    // Exactly `count` digits.
    const auto digits = [&](int count, int &value) {
        value = 0;
        for (int i = 0; i < count; ++i, ++at) {
            if (at == end || !isDigit(*at))
                return false;
            value = value * 10 + (at->unicode() - u'0');
        }
        return true;
    };
    const auto literal = [&](char16_t c) {
        if (at == end || at->unicode() != c)
            return false;
        ++at;
        return true;
    };

    skipSpaces();
    std::int64_t year = 0;
    int yearDigits = 0;
    for (; at != end && isDigit(*at); ++at, ++yearDigits) {
        // Further digits are counted but not added, so a long run cannot overflow the year; the
        // count then rejects it.
        if (yearDigits < 10)
            year = year * 10 + (at->unicode() - u'0');
    }
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    // The order matters: each successful call moves `at` on, and the first failure stops the
    // chain.
    if (yearDigits < 4 || yearDigits > 9 || !literal(u'-') || !digits(2, month) || !literal(u'-') || !digits(2, day) ||
        at == end || (at->unicode() != u'T' && at->unicode() != u' '))
        return fail();
    ++at;
    if (!digits(2, hour) || !literal(u':') || !digits(2, minute))
        return fail();
    std::int64_t fraction = 0;
    // Seconds may be left out: "11:05" reads as 11:05:00.
    if (literal(u':')) {
        if (!digits(2, second))
            return fail();
        if (at != end && (at->unicode() == u'.' || at->unicode() == u',')) {
            ++at;
            int count = 0;
            for (; at != end && isDigit(*at); ++at, ++count) {
                // Digits seven to nine are accepted but dropped, not rounded: ".1234567" gives
                // 123456 µs.
                if (count < 6)
                    fraction = fraction * 10 + (at->unicode() - u'0');
            }
            if (count == 0 || count > 9)
                return fail();
            // Scales a short fraction up to microseconds: ".25" is 25 after two digits and becomes
            // 250000.
            for (int i = count; i < 6; ++i)
                fraction *= 10;
        }
    }
    skipSpaces();
    // Stays 0 for "Z" and for no ending, which both give UTC. "+00:00" sets it to 1, so that text
    // reads as local although nothing is shifted.
    int offsetSign = 0;
    int offsetMinutes = 0;
    if (literal(u'Z')) {
    } else if (at != end && (at->unicode() == u'+' || at->unicode() == u'-')) {
        offsetSign = at->unicode() == u'-' ? -1 : 1;
        ++at;
        int hours = 0;
        int minutes = 0;
        if (!digits(2, hours))
            return fail();
        // Kept so that a failed try can be undone: "+03" passes, while "+03:" is put back at the
        // colon and fails the end check.
        const QChar *beforeMinutes = at;
        literal(u':');
        if (!digits(2, minutes)) {
            // The minutes are optional; what follows the hours must then be the end.
            at = beforeMinutes;
            minutes = 0;
        }
        offsetMinutes = hours * 60 + minutes;
    }
    skipSpaces();
    if (at != end)
        return fail();

    static constexpr int kDaysIn[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The month's range is tested before the day's, because it indexes the table.
    if (year == 0 || month < 1 || month > 12 || day < 1 || day > kDaysIn[month - 1] + (month == 2 && leap ? 1 : 0) ||
        hour > 23 || minute > 59 || second > 59)
        return fail();
    // Days since 1970-01-01 of the proleptic Gregorian date (H. Hinnant's days_from_civil).
    const std::int64_t y = year - (month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yearOfEra = y - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const std::int64_t days = era * 146097 + dayOfEra - 719468;
    std::int64_t micros =
        ((days * 24 + hour) * 60 + minute) * 60 * kMicrosPerSecond + second * kMicrosPerSecond + fraction;
    if (offsetSign == 0)
        return utc(micros);
    // The fields are wall-clock time, so the offset is subtracted to reach the instant: 14:05 at
    // +03:00 becomes 11:05 UTC.
    micros -= std::int64_t(offsetSign) * offsetMinutes * 60 * kMicrosPerSecond;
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
    // Hashes the same two fields that equality compares, so equal times hash alike.
    return qHashMulti(seed, time.microsSinceEpoch(), time.isUtc());
}

} // namespace zarvo
