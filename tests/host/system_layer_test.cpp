/*
 * Checks the rules of the win32 layer: how arguments become UTF-8, which look the title bar takes
 * and when a console is opened. Arguments come from a shared table or are written out in the test.
 * Title bar and console run against fakes that answer from plain fields and record what was asked
 * of them. A test sets those fields, calls the layer, then compares both the outcome and the
 * recorded calls, so a needless call fails as surely as a missing one.
 */
#include "argument_cases.h"
#include "host/win32/arguments.h"
#include "host/win32/console.h"
#include "host/win32/title_bar.h"

#include <gtest/gtest.h>

namespace zarvo {
namespace {

using win32::ConsoleOutcome;
using win32::TitleBarLook;

TEST(HostArguments, ConvertsEachArgumentToUtf8OrEmpty)
{
    for (const test::ArgumentCase &argument : test::argumentCases())
        EXPECT_EQ(win32::argumentToUtf8(argument.utf16), argument.utf8) << argument.name;
}

TEST(HostArguments, DropsTheProgramPathAndKeepsTheOrder)
{
    const std::u16string program = u"C:\\Program Files\\Zarvo POS\\zarvo_pos.exe";
    // A low surrogate with no partner is not valid UTF-16, so its text comes out empty. It still
    // keeps its place: the two empty strings expected below are this one and the argument that was
    // empty from the start.
    const std::u16string lone = std::u16string(u"x") + char16_t(0xDC00);
    // The list holds views, so `program` and `lone` are named strings that outlive it.
    const std::vector<std::u16string_view> split{program, u"first", lone, u"", u"\u0637"};
    EXPECT_EQ(win32::argumentsAfterProgram(split), (std::vector<std::string>{"first", "", "", "\xD8\xB7"}));
    EXPECT_TRUE(win32::argumentsAfterProgram({program}).empty());
    EXPECT_TRUE(win32::argumentsAfterProgram({}).empty()) << "a failed split gives no arguments";
}

TEST(HostArguments, ReadsAtMostTheLimitAndTurnsARefusalIntoAnEmptyText)
{
    std::size_t seen = 0;
    // Notes the length it is handed and then refuses, which shows both where the text was cut and
    // what a refusal turns into.
    const win32::Utf16ToUtf8 refusing = [&seen](std::u16string_view text) -> std::optional<std::string> {
        seen = text.size();
        return std::nullopt;
    };
    EXPECT_EQ(win32::argumentToUtf8(std::u16string(50000, u'a'), refusing), "");
    EXPECT_EQ(seen, win32::kMaxArgumentUnits);
    // Cleared so that the length left by the long text cannot pass for a call made on the empty
    // one.
    seen = 0;
    EXPECT_EQ(win32::argumentToUtf8(u"", refusing), "");
    EXPECT_EQ(seen, 0u) << "an empty argument is not converted at all";
}

// Records what the title bar was set to; answers the registry value it is given.
class FakeTitleBar : public win32::TitleBarSystem {
public:
    std::optional<std::uint32_t> value;
    std::vector<bool> darkModeSettings;

    std::optional<std::uint32_t> appsUseLightTheme() override { return value; }
    void setImmersiveDarkMode(bool dark) override { darkModeSettings.push_back(dark); }
};

TEST(HostTitleBar, FollowsTheUsersLightOrDarkChoice)
{
    struct Case {
        std::optional<std::uint32_t> value;
        TitleBarLook look;
        std::vector<bool> settings;
    };
    // Zero alone means dark; 2 shows that other numbers count as light. With no value the look is
    // left to the system, and the empty list demands that no request is made.
    const Case cases[] = {
        {0u, TitleBarLook::Dark, {true}},
        {1u, TitleBarLook::Light, {false}},
        {2u, TitleBarLook::Light, {false}},
        {std::nullopt, TitleBarLook::System, {}},
    };
    for (const Case &c : cases) {
        FakeTitleBar titleBar;
        titleBar.value = c.value;
        // 999 merely labels the missing value in a failure message.
        EXPECT_EQ(win32::applyTitleBarTheme(titleBar), c.look) << c.value.value_or(999);
        EXPECT_EQ(titleBar.darkModeSettings, c.settings) << c.value.value_or(999);
    }
}

TEST(HostTitleBar, ThemesAgainFromTheValueOfTheMomentWhenTheColourisationChanges)
{
    FakeTitleBar titleBar;
    titleBar.value = 1;
    win32::applyTitleBarTheme(titleBar);
    titleBar.value = 0;
    // The value is already 0 here, but a size message must neither be handled nor theme again. The
    // next message reads the 0 and records true.
    EXPECT_FALSE(win32::titleBarMessage(titleBar, 0x0005)) << "WM_SIZE";
    EXPECT_TRUE(win32::titleBarMessage(titleBar, 0x0320)) << "WM_DWMCOLORIZATIONCOLORCHANGED";
    titleBar.value.reset();
    // Still handled without a value, yet nothing is added, so the list ends at {false, true}.
    EXPECT_TRUE(win32::titleBarMessage(titleBar, 0x0320));
    EXPECT_EQ(titleBar.darkModeSettings, (std::vector<bool>{false, true})) << "a missing value leaves it alone";
}

// Answers as told and records the calls.
class FakeConsole : public win32::ConsoleSystem {
public:
    bool parent = false;
    bool debugger = false;
    bool canAllocate = true;
    std::vector<std::string> calls;

    bool attachToParent() override { return record("attach", parent); }
    bool debuggerPresent() override { return record("debugger", debugger); }
    bool allocate() override { return record("allocate", canAllocate); }
    void reopenStandardStreams() override { calls.push_back("reopen"); }

private:
    // Recorded before answering, so a refused call shows up in the order too.
    bool record(const char *call, bool answer)
    {
        calls.push_back(call);
        return answer;
    }
};

TEST(HostConsole, AttachesToTheParentOrOpensOneOnlyUnderADebugger)
{
    struct Case {
        const char *name;
        bool parent, debugger, canAllocate;
        ConsoleOutcome outcome;
        std::vector<std::string> calls;
    };
    // In the first row a debugger is present and a console could be allocated, yet attaching ends
    // the matter. Streams are reopened only after an allocation that worked: the last row stops at
    // "allocate".
    const Case cases[] = {
        {"from a prompt", true, true, true, ConsoleOutcome::Attached, {"attach"}},
        {"from the shell", false, false, true, ConsoleOutcome::None, {"attach", "debugger"}},
        {"under a debugger",
         false,
         true,
         true,
         ConsoleOutcome::Allocated,
         {"attach", "debugger", "allocate", "reopen"}},
        {"no console to be had", false, true, false, ConsoleOutcome::None, {"attach", "debugger", "allocate"}},
    };
    for (const Case &c : cases) {
        FakeConsole console;
        console.parent = c.parent;
        console.debugger = c.debugger;
        console.canAllocate = c.canAllocate;
        EXPECT_EQ(win32::setUpConsole(console), c.outcome) << c.name;
        EXPECT_EQ(console.calls, c.calls) << c.name;
    }
}

} // namespace
} // namespace zarvo
