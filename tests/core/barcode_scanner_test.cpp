#include "look/barcode_scanner.h"

#include "support/manual_clock.h"

#include <QKeyEvent>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <chrono>

namespace zarvo {
namespace {

using namespace std::chrono_literals;

// Feeds key-downs to a buffer at the given gaps; returns every code it completed.
QStringList typeInto(BarcodeBuffer &buffer, const QString &keys, std::chrono::milliseconds gap, std::int64_t &now)
{
    QStringList codes;
    for (QChar ch : keys) {
        now += std::chrono::microseconds(gap).count();
        const int key = ch == u'\n' ? int(Qt::Key_Return) : int(ch.toUpper().unicode());
        if (auto code = buffer.keyDown(key, ch == u'\n' ? u"\r"_qs : QString(ch), now))
            codes << *code;
    }
    return codes;
}

TEST(BarcodeBuffer, ScannerBurstsAreCodesAndTypingIsNot)
{
    struct Case {
        const char *name;
        QString keys;
        std::chrono::milliseconds gap;
        QStringList codes;
    };
    const Case cases[] = {
        {"13 digits at 10 ms", u"6291041500213\n"_qs, 10ms, {u"6291041500213"_qs}},
        {"person at 150 ms", u"1234\n"_qs, 150ms, {}},
        {"three characters", u"123\n"_qs, 10ms, {}},
        {"gaps of exactly 60 ms", u"AbC9\n"_qs, 60ms, {u"AbC9"_qs}},
        {"gaps of 61 ms", u"1234\n"_qs, 61ms, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BarcodeBuffer buffer;
        std::int64_t now = 1'000'000;
        EXPECT_EQ(typeInto(buffer, c.keys, c.gap, now), c.codes);
        EXPECT_TRUE(buffer.buffer().isEmpty());
    }
}

TEST(BarcodeBuffer, SlowEnterClearsAndKeysWithoutTextOnlyCount)
{
    BarcodeBuffer buffer;
    std::int64_t now = 0;
    typeInto(buffer, u"12345"_qs, 10ms, now);
    EXPECT_FALSE(buffer.keyDown(Qt::Key_Enter, u"\r"_qs, now + 80'000)); // keypad Enter after 80 ms

    // Shift between the letters adds nothing but keeps the burst alive; control characters (a Tab, X's U+007F of
    // Delete) are dropped.
    now = 10'000'000;
    for (const auto &[key, text] : std::vector<std::pair<int, QString>>{{Qt::Key_Shift, {}},
                                                                        {Qt::Key_A, u"A"_qs},
                                                                        {Qt::Key_Shift, {}},
                                                                        {Qt::Key_B, u"B"_qs},
                                                                        {Qt::Key_Tab, u"\t"_qs},
                                                                        {Qt::Key_Delete, u"\x7f"_qs},
                                                                        {Qt::Key_1, u"1"_qs},
                                                                        {Qt::Key_F2, {}},
                                                                        {Qt::Key_2, u"2"_qs}}) {
        now += 40'000;
        EXPECT_FALSE(buffer.keyDown(key, text, now));
    }
    EXPECT_EQ(buffer.keyDown(Qt::Key_Return, u"\r"_qs, now + 40'000), u"AB12"_qs);
}

TEST(BarcodeScanner, EveryListenerHearsKeysOfAnyWindowOnce)
{
    test::ManualClock clock(0);
    QStringList first, second;
    BarcodeScanner a([&](const QString &code) { first << code; }, clock.function());
    auto b = std::make_unique<BarcodeScanner>([&](const QString &code) { second << code; }, clock.function());

    QWindow window;
    window.resize(100, 100);
    window.show();
    // Each key carries a time stamp of the test's own: the window system's stamps count milliseconds from the
    // program's start, so a key sent in its first millisecond carries none (0) and is timed by the clock, while the
    // next carries 1 ms and seems to come before it.
    std::uint64_t ms = 0;
    const auto click = [&](int key, const QString &text) {
        ms += 10;
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, key, Qt::NoModifier, text);
            event.setTimestamp(ms);
            QCoreApplication::sendEvent(&window, &event);
        }
    };
    const auto scan = [&](const QString &digits) {
        for (QChar ch : digits)
            click(Qt::Key_0 + ch.digitValue(), QString(ch));
        click(Qt::Key_Return, u"\r"_qs);
    };
    scan(u"40001"_qs);
    EXPECT_EQ(first, QStringList{u"40001"_qs});
    EXPECT_EQ(second, QStringList{u"40001"_qs});

    b.reset(); // a removed listener hears nothing more
    ms += 1000;
    scan(u"98765"_qs);
    EXPECT_EQ(first, (QStringList{u"40001"_qs, u"98765"_qs}));

    // Auto-repeat and key-up are not key-downs.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, u"1"_qs, true);
    EXPECT_FALSE(a.handleKey(repeat));
}

// Keys are timed by when they were pressed (their events' time stamps), not by when the program handles them: a
// burst handled after a long stall is still a code, and keys pressed far apart stay typing however quickly they
// are handled. A repeated character whose press the keyboard marked as auto-repeat, within a burst right after
// the same key, is a character; a held key's auto-repeat is not.
TEST(BarcodeScanner, KeysAreTimedByTheirOwnTimeStamps)
{
    test::ManualClock clock(0);
    QStringList codes;
    BarcodeScanner scanner([&](const QString &code) { codes << code; }, clock.function());
    const auto press = [&](int key, const QString &text, std::uint64_t ms, bool repeat = false) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text, repeat);
        event.setTimestamp(ms);
        return scanner.handleKey(event);
    };
    const auto burst = [&](const QString &code, std::uint64_t from, std::uint64_t gap, bool markRepeats) {
        std::uint64_t at = from;
        QChar before;
        for (const QChar ch : code) {
            press(Qt::Key_0 + ch.digitValue(), QString(ch), at, markRepeats && ch == before);
            before = ch;
            at += gap;
        }
        return press(Qt::Key_Return, u"\r"_qs, at);
    };

    // The program stands still (the clock never moves) or is slow: only the time stamps count.
    EXPECT_TRUE(burst(u"40001"_qs, 1000, 10, false));
    clock.advance(10s);
    EXPECT_FALSE(burst(u"1234"_qs, 5000, 200, false));
    EXPECT_EQ(codes, QStringList{u"40001"_qs});

    // Repeats within a burst are characters.
    EXPECT_TRUE(burst(u"6291000000001"_qs, 9000, 10, true));
    EXPECT_EQ(codes.last(), u"6291000000001"_qs);

    // A held key: its first repeat comes long after its press, and none of its repeats counts.
    press(Qt::Key_7, u"7"_qs, 20000);
    for (std::uint64_t at = 20500; at < 21000; at += 30)
        press(Qt::Key_7, u"7"_qs, at, true);
    EXPECT_FALSE(press(Qt::Key_Return, u"\r"_qs, 21000));
    EXPECT_EQ(codes.size(), 2);
}

} // namespace
} // namespace zarvo
