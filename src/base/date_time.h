#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <stdexcept>

namespace zarvo {

// A point in time as the store keeps it: the instant (to the microsecond) and whether it is meant as
// UTC or as the machine's local time. Equal only when both the instant and the kind agree.
class DateTime {
public:
    DateTime() = default;

    static DateTime utc(std::int64_t microsSinceEpoch) { return DateTime(microsSinceEpoch, true); }
    static DateTime local(std::int64_t microsSinceEpoch) { return DateTime(microsSinceEpoch, false); }
    static DateTime fromQDateTime(const QDateTime &time);
    static DateTime nowUtc();
    static DateTime nowLocal();

    std::int64_t microsSinceEpoch() const { return m_micros; }
    bool isUtc() const { return m_utc; }
    DateTime toUtc() const { return DateTime(m_micros, true); }
    DateTime toLocal() const { return DateTime(m_micros, false); }
    // Millisecond precision; the microseconds are dropped.
    QDateTime toQDateTime() const;

    // The stored text: "2024-03-01T11:05:09.250Z" for UTC, "2024-03-01T14:05:09.250 +03:00" for local.
    QString toStoredText() const;
    // Same as toStoredText for a local time, but with the given zone offset instead of the machine's.
    QString toStoredTextWithOffset(int offsetSeconds) const;
    // A text that ends in a zone offset reads as a local time; any other as UTC.
    // Throws std::invalid_argument when the text is no date-time at all.
    static DateTime fromStoredText(const QString &text);

    // Plain text form of row records: the stored form with a blank for "T", without the offset.
    QString toDisplayText() const;

    bool operator==(const DateTime &other) const = default;

private:
    DateTime(std::int64_t micros, bool utc) : m_micros(micros), m_utc(utc) {}

    std::int64_t m_micros = 0;
    bool m_utc = true;
};

size_t qHash(const DateTime &time, size_t seed = 0);

} // namespace zarvo
