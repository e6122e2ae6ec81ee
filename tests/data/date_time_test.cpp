/*
 * Checks how a point in time, kept as microseconds since 1970 plus a local or UTC kind, is turned
 * into stored text and read back. The fixture pins the machine's zone, because local times are
 * written with that zone's offset. The other tests take their offset from the text or from an
 * argument, so they need no fixed zone.
 */
#include "base/date_time.h"

#include <gtest/gtest.h>

#include <ctime>
#include <stdexcept>

namespace zarvo {
namespace {

// Runs a test in a fixed zone three hours east of UTC, as the machine's local zone.
class ZoneEastOfUtc : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved = qgetenv("TZ");
        // An unset variable and an empty one give the same saved bytes, so this flag decides
        // whether TearDown restores or removes it.
        m_had = qEnvironmentVariableIsSet("TZ");
        // POSIX counts the offset as what is added to local time to reach UTC, so minus three
        // hours lies east.
        qputenv("TZ", "UTC-03:00");
        tzset();
    }
    void TearDown() override
    {
        if (m_had)
            qputenv("TZ", m_saved);
        else
            qunsetenv("TZ");
        // The C library keeps the zone it last read until tzset() runs again, so later tests would
        // otherwise still run three hours east.
        tzset();
    }

    QByteArray m_saved;
    bool m_had = false;
};

// 2024-03-01T11:05:09.250Z
constexpr std::int64_t kInstant = 1709291109250000;

TEST_F(ZoneEastOfUtc, LocalAndUtcTimesRoundTripInTheirOwnForms)
{
    const DateTime local = DateTime::local(kInstant);
    EXPECT_EQ(local.toStoredText(), QStringLiteral("2024-03-01T14:05:09.250 +03:00"));
    const DateTime readLocal = DateTime::fromStoredText(local.toStoredText());
    EXPECT_EQ(readLocal, local);
    EXPECT_FALSE(readLocal.isUtc());

    const DateTime utc = DateTime::utc(kInstant);
    EXPECT_EQ(utc.toStoredText(), QStringLiteral("2024-03-01T11:05:09.250Z"));
    EXPECT_EQ(DateTime::fromStoredText(utc.toStoredText()), utc);
    // The instant is the same, but the kind takes part in equality.
    EXPECT_NE(utc, local);

    EXPECT_EQ(local.toDisplayText(), QStringLiteral("2024-03-01 14:05:09.250"));
    EXPECT_EQ(utc.toDisplayText(), QStringLiteral("2024-03-01 11:05:09.250Z"));
}

TEST(DateTimeText, ReadsEveryStoredForm)
{
    struct Case {
        const char *text;
        std::int64_t micros;
        bool utc;
    };
    // Text without a zone reads as UTC, while an offset makes the time local: 06:05 at -05:00 is
    // 11:05 UTC, hence kInstant.
    const Case cases[] = {
        {"2024-03-01T11:05:09.250", kInstant, true},           {"2024-03-01T11:05:09.250Z", kInstant, true},
        {"2024-03-01T14:05:09.250 +03:00", kInstant, false},   {"2024-03-01T06:05:09.250 -05:00", kInstant, false},
        {"2024-03-01T14:05:09.250+0300", kInstant, false},     {"2024-03-01T14:05:09.250+03", kInstant, false},
        {"2024-03-01T11:05:09.250417Z", kInstant + 417, true}, {"1969-12-31T23:59:59.999Z", -1000, true},
    };
    for (const Case &c : cases) {
        const DateTime time = DateTime::fromStoredText(QString::fromUtf8(c.text));
        EXPECT_EQ(time.microsSinceEpoch(), c.micros) << c.text;
        EXPECT_EQ(time.isUtc(), c.utc) << c.text;
    }
    EXPECT_THROW(DateTime::fromStoredText(QStringLiteral("yesterday")), std::invalid_argument);
}

TEST(DateTimeText, ReadsLenientFormsAndRefusesImpossibleDates)
{
    struct Case {
        const char *text;
        std::int64_t micros;
        bool utc;
    };
    // 2024-02-29T00:00:00Z, a leap day.
    constexpr std::int64_t kLeapDay = 1709164800000000;
    // Digits past the sixth are cut, not rounded: .123456789 gives 123456 microseconds. A short
    // fraction is filled up, so .5 is 500000.
    const Case read[] = {
        {" 2024-03-01 11:05:09,250 Z ", kInstant, true},
        {"2024-02-29T00:00", kLeapDay, true},
        {"2024-02-29T03:00:00.5+03:00", kLeapDay + 500000, false},
        {"2024-02-29T00:00:00.123456789Z", kLeapDay + 123456, true},
        {"0001-01-01T00:00:00Z", -62135596800000000, true},
    };
    for (const Case &c : read) {
        const DateTime time = DateTime::fromStoredText(QString::fromUtf8(c.text));
        EXPECT_EQ(time.microsSinceEpoch(), c.micros) << c.text;
        EXPECT_EQ(time.isUtc(), c.utc) << c.text;
    }
    // Hour 24, second 60, half-written offsets, trailing text and more than nine fraction digits
    // are refused rather than carried over or ignored.
    for (const char *text : {"2023-02-29T00:00Z", "2024-04-31T00:00Z", "2024-13-01T00:00Z", "0000-01-01T00:00Z",
                             "2024-03-01T24:00Z", "2024-03-01T11:60Z", "2024-03-01T11:05:60Z", "2024-03-01T11:05:9Z",
                             "2024-03-01T11:05:09.Z", "2024-03-01T11:05:09.1234567890Z", "2024-03-01T11:05+03:",
                             "2024-03-01T11:05+030", "2024-03-01T11:05Zx", "24-03-01T11:05Z", "2024-03-01X11:05Z", ""})
        EXPECT_THROW(DateTime::fromStoredText(QString::fromUtf8(text)), std::invalid_argument) << text;
}

TEST(DateTimeText, WritesMicrosecondsAndOffsetsWest)
{
    // Six fraction digits appear when there are microseconds to keep; whole milliseconds are
    // written with three.
    EXPECT_EQ(DateTime::utc(kInstant + 417).toStoredText(), QStringLiteral("2024-03-01T11:05:09.250417Z"));
    EXPECT_EQ(DateTime::local(kInstant).toStoredTextWithOffset(-5 * 3600),
              QStringLiteral("2024-03-01T06:05:09.250 -05:00"));
    // 11:05 UTC plus 5:45 gives 16:50.
    EXPECT_EQ(DateTime::local(kInstant).toStoredTextWithOffset(5 * 3600 + 45 * 60),
              QStringLiteral("2024-03-01T16:50:09.250 +05:45"));
    EXPECT_EQ(DateTime::utc(-1000).toStoredText(), QStringLiteral("1969-12-31T23:59:59.999Z"));
}

TEST(DateTimeText, RefusesAnOffsetThatIsNotWholeMinutes)
{
    try {
        (void)DateTime::local(kInstant).toStoredTextWithOffset(1172);
        FAIL() << "no error";
    } catch (const std::invalid_argument &error) {
        EXPECT_STREQ(error.what(), "Cannot be mapped to SQL: Invalid UTC offset 1172");
    }
}

} // namespace
} // namespace zarvo
