#include "ui/widgets/money_keys.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zarvo::money_keys {
namespace {

// Keys pressed the given ms after the one before; "\n" is an Enter (no character). A "|" before a character joins it
// to the one before, as one commit of an input method.
std::vector<Typed> timed(const QString &keys, const std::vector<int> &gaps)
{
    std::vector<Typed> typed;
    std::int64_t at = 0;
    bool joined = false;
    std::size_t gap = 0;
    for (const QChar key : keys) {
        if (key == u'|') {
            joined = true;
            continue;
        }
        at += 1000 * std::int64_t(gap < gaps.size() ? gaps[gap] : 0);
        ++gap;
        typed.push_back({key == u'\n' ? QChar() : key, at, std::exchange(joined, false)});
    }
    EXPECT_EQ(gap, gaps.size()) << keys.toStdString();
    return typed;
}

// A scanner's code, one key every `gap` ms.
std::vector<Typed> scanned(const QString &code, int gap)
{
    return timed(code, std::vector<int>(std::size_t(code.size()), gap));
}

// Keys an input method committed, one character at a time.
std::vector<Typed> committed(std::vector<Typed> keys)
{
    for (Typed &key : keys)
        key.committed = true;
    return keys;
}

// A scanner that types in bursts: a key 26 ms after the burst before, the rest of its burst (three keys) 3-4 ms apart.
std::vector<int> burstGaps(qsizetype keys)
{
    std::vector<int> gaps{0};
    for (qsizetype i = 1; i < keys; ++i)
        gaps.push_back(i % 3 == 1 ? 26 : 3 + int(i % 2));
    return gaps;
}

std::string strokesText(const std::vector<Typed> &keys)
{
    std::string text;
    for (const auto &[first, last] : strokesOf(keys)) {
        if (!text.empty())
            text += ' ';
        for (std::size_t i = first; i <= last; ++i)
            text += keys[i].character.isNull() ? '#' : char(keys[i].character.toLatin1());
    }
    return text;
}

TEST(MoneyKeys, StrokesOfAZerosKeyAnInputMethodAndAScanner)
{
    const struct {
        const char *name;
        std::vector<Typed> keys;
        std::string strokes;
    } cases[] = {
        {"the 000 key rolled 30 ms over the digit before", timed(u"2000"_qs, {0, 30, 4, 4}), "2 000"},
        {"the 000 key 45 ms after 5, again 91 ms later", timed(u"25000000"_qs, {0, 175, 45, 4, 4, 91, 3, 5}),
         "2 5 000 000"},
        {"the 00 key 47 ms after the digit, Enter 55 ms later", timed(u"100\n"_qs, {0, 47, 5, 55}), "1 00 #"},
        {"a scanner's zeros at the pace of its other keys", scanned(u"4006000"_qs, 5), "4 0 0 6 0 0 0"},
        {"a scanner's zeros after a stall, quick keys after them",
         timed(u"40000001"_qs, {0, 1300, 10, 10, 10, 10, 10, 10}), "4 0 0 0 0 0 0 1"},
        {"zeros 12 ms after the digit and each other", timed(u"1000"_qs, {0, 12, 12, 12}), "1 0 0 0"},
        {"the 000 key 15 ms after the digit", timed(u"1000\n"_qs, {0, 15, 4, 4, 200}), "1 000 #"},
        {"the 000 key 19 ms after the digit", timed(u"4000\n"_qs, {0, 19, 3, 5, 180}), "4 000 #"},
        {"an input method's commit of three characters", timed(u"1|2|34"_qs, {0, 0, 0, 10}), "123 4"},
        {"a scanner's bursts: zeros 26 ms after the key before and 26 ms before the next",
         timed(u"10000000"_qs, {0, 26, 4, 4, 26, 4, 4, 26}), "1 0 0 0 0 0 0 0"},
        {"a scanner's zeros after a stall, its quick keys before it", timed(u"10000"_qs, {0, 10, 500, 10, 10}),
         "1 0 0 0 0"},
        {"the 000 key rolled 30 ms over the digit, the next key 47 ms later", timed(u"20000"_qs, {0, 30, 5, 5, 47}),
         "2 000 0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(strokesText(c.keys), c.strokes) << c.name;
}

TEST(MoneyKeys, ScansAndPeoplesAmounts)
{
    const struct {
        const char *name;
        std::vector<Typed> keys;
        std::optional<Held> held;
    } cases[] = {
        // Codes with runs of zeros, 5 to 20 ms a key.
        {"4006000000000 at 5 ms", scanned(u"4006000000000"_qs, 5), Held::scan},
        {"4006000000000 at 20 ms", scanned(u"4006000000000"_qs, 20), Held::scan},
        {"10000000 at 5 ms", scanned(u"10000000"_qs, 5), Held::scan},
        {"10000000 at 12 ms", scanned(u"10000000"_qs, 12), Held::scan},
        {"10000000 at 20 ms", scanned(u"10000000"_qs, 20), Held::scan},
        // Short codes no person types so fast.
        {"4001 at 20 ms", scanned(u"4001"_qs, 20), Held::scan},
        {"1234.567 at 10 ms", scanned(u"1234.567"_qs, 10), Held::scan},
        {"a code committed a character at a time, 10 ms apart", scanned(u"5901234"_qs, 10), Held::scan},
        // A code split by a stall after its first character.
        {"96385074, a stall of 1.3 s after the 9", timed(u"96385074"_qs, {0, 1300, 10, 10, 10, 10, 10, 10}),
         Held::scan},
        // Three keys within 15 ms of each other, the Enter among them: a stalled code's last piece.
        {"01 and CR at 10 ms after a stall", timed(u"4001\n"_qs, {0, 10, 1500, 10, 10}), Held::scan},
        {"98.76 stalled after 98, at 10 ms", timed(u"98.76"_qs, {0, 10, 1500, 10, 10}), Held::scan},
        // Codes full of zeros: split by a stall, or in a scanner's bursts.
        {"100000 as 100, a stall of 0.5 s, 000, CR 100 ms late", timed(u"100000\n"_qs, {0, 10, 10, 500, 10, 10, 100}),
         Held::scan},
        {"10 at 10 ms, a stall, 000, CR 100 ms late", timed(u"10000\n"_qs, {0, 10, 500, 10, 10, 100}), Held::scan},
        {"10000000 in bursts", timed(u"10000000"_qs, burstGaps(8)), Held::scan},
        {"4006000000000 in bursts", timed(u"4006000000000"_qs, burstGaps(13)), Held::scan},
        {"eight digits at 30 ms, zeros or not", scanned(u"20000000"_qs, 30), Held::scan},
        // An input method's commits are never a scanner's.
        {"13 one-character commits 10 ms apart", committed(scanned(u"5901234123457"_qs, 10)), Held::fastKeys},
        {"four commits that reached the program together", committed(timed(u"1250"_qs, {0, 0, 0, 0})), Held::fastKeys},
        // Two keys pressed together are a person's.
        {"two keys 10 ms apart", timed(u"40"_qs, {0, 10}), std::nullopt},
        // A fast person's eight digits, every other key rolled.
        {"12345678 at 40 and 120 ms", timed(u"12345678"_qs, {0, 40, 120, 40, 120, 40, 120, 40}), Held::fastKeys},
        // People's amounts.
        {"4001 at 30 ms", scanned(u"4001"_qs, 30), std::nullopt},
        {"25000000 with the 000 key rolled twice", timed(u"25000000"_qs, {0, 175, 45, 4, 4, 91, 3, 5}), std::nullopt},
        {"1000000.00 with the 000 key rolled twice, fast", timed(u"1000000.00"_qs, {0, 40, 3, 3, 45, 4, 4, 70, 60, 5}),
         std::nullopt},
        {"20000000, the 000 key rolled at 30 and 47 ms", timed(u"20000000"_qs, {0, 30, 5, 5, 47, 3, 3, 65}),
         std::nullopt},
        {"150.75 rolled at 35-40 ms", timed(u"150.75"_qs, {0, 35, 38, 36, 40, 35}), std::nullopt},
        {"an input method's commit of eight characters at once", timed(u"1|2|3|4|5|6|7|8"_qs, {0, 0, 0, 0, 0, 0, 0, 0}),
         std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isScan(c.keys), c.held) << c.name;
}

TEST(MoneyKeys, AnEnterAtAScannersPace)
{
    EXPECT_TRUE(atScannersPace(timed(u"250\n"_qs, {0, 30, 30, 30})));
    EXPECT_TRUE(atScannersPace(scanned(u"12.345\n"_qs, 40)));
    EXPECT_FALSE(atScannersPace(timed(u"250\n"_qs, {0, 30, 30, 1000})));
    EXPECT_FALSE(atScannersPace(timed(u"1000\n"_qs, {0, 40, 5, 5, 60})));
    EXPECT_FALSE(atScannersPace(timed(u"12000\n"_qs, {0, 60, 38, 4, 4, 70})));
}

// The last two keys of a field that a stalled code's rest may go on from in the next field.
TEST(MoneyKeys, KeysEndingQuick)
{
    EXPECT_TRUE(endsQuick(timed(u"200040"_qs, {0, 200, 200, 200, 1000, 10}), scanRowGap));
    EXPECT_TRUE(endsQuick(timed(u"4\n"_qs, {0, 10}), chordGap));
    EXPECT_FALSE(endsQuick(timed(u"250"_qs, {0, 35, 35}), scanRowGap));
    EXPECT_FALSE(endsQuick(timed(u"25"_qs, {0, 30}), chordGap));
    EXPECT_FALSE(endsQuick(timed(u"100"_qs, {0, 47, 5}), scanRowGap)) << "a zeros key is one stroke";
    EXPECT_FALSE(endsQuick(committed(timed(u"40"_qs, {0, 10})), scanRowGap));
    EXPECT_FALSE(endsQuick(timed(u"4"_qs, {0}), scanRowGap));
}

TEST(MoneyKeys, APasteCountsAsKeysDo)
{
    EXPECT_EQ(pastedRow(u"1234567.89"_qs), 9);
    EXPECT_EQ(pastedRow(u"12.3456789"_qs), 9);
    EXPECT_EQ(pastedRow(u"150.75"_qs), 5);
    EXPECT_EQ(pastedRow(u"1234\n5678"_qs), 4);
}

} // namespace
} // namespace zarvo::money_keys
