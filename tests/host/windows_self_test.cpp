// A console program for Windows that checks the host's system layer against the real system: the argument
// conversion and the command line of a real process, COM, the title bar, and the resources linked into this file.
// Exits 0 when every check passes. scripts/windows-self-test.sh runs it under Wine, where a check that Windows
// answers and Wine cannot is reported as "info" and named as such; on Windows it is a check like any other.
//
//   host_self_test.exe                     every check; the title bar as the registry holds it now
//   host_self_test.exe --title-bar LOOK    the title bar alone, for the "AppsUseLightTheme" value the caller
//                                          wrote: dark (0), light (1) or system (no value)
//   host_self_test.exe --broken-check      every check and one more that fails, to show that a failure is seen
//   host_self_test.exe --print-arguments   (run by the self-test itself) prints its own arguments as the layer
//                                          reads them, one a line in hexadecimal
#include "argument_cases.h"
#include "host/win32/windows_system.h"
#include "support/windows_checks.h"

#include <dwmapi.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace zarvo;

using namespace zarvo::wincheck;

std::string hex(const std::string &bytes)
{
    std::string out;
    char digits[3];
    for (const char byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(byte));
        out += digits;
    }
    return out;
}

std::wstring modulePath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// Runs `commandLine` and gives what it wrote to its standard output; none when it could not be started.
std::optional<std::string> outputOf(std::wstring commandLine)
{
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherited, 0))
        return std::nullopt;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process{};
    const BOOL started =
        CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    // Only the child holds the write end now: the reads below end when it exits.
    CloseHandle(writeEnd);
    std::string output;
    if (started) {
        char buffer[4096];
        DWORD read = 0;
        while (ReadFile(readEnd, buffer, sizeof buffer, &read, nullptr) && read > 0)
            output.append(buffer, read);
        WaitForSingleObject(process.hProcess, INFINITE);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(readEnd);
    if (!started)
        return std::nullopt;
    return output;
}

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    std::string line;
    for (const char c : text) {
        if (c == '\n') {
            out.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line.push_back(c);
        }
    }
    if (!line.empty())
        out.push_back(line);
    return out;
}

int printArguments()
{
    // The first argument is --print-arguments itself.
    const std::vector<std::string> arguments = win32::commandLineArguments();
    for (std::size_t i = 1; i < arguments.size(); ++i)
        std::printf("argument %s\n", hex(arguments[i]).c_str());
    return 0;
}

void checkConversion()
{
    for (const test::ArgumentCase &argument : test::argumentCases()) {
        const std::string converted = win32::argumentToUtf8(argument.utf16, win32::systemUtf16ToUtf8);
        check(converted == argument.utf8, std::string("argument: ") + argument.name);
        check(win32::argumentToUtf8(argument.utf16) == converted, std::string("same as written out: ") + argument.name);
    }
    const std::vector<std::string> split =
        win32::splitCommandLine(L"\"C:\\Program Files\\Zarvo POS\\zarvo_pos.exe\" one \"two three\" \u0637");
    check(split == std::vector<std::string>{"one", "two three", "\xD8\xB7"}, "command line split, program dropped");
    check(win32::splitCommandLine(L"zarvo_pos.exe").empty(), "no arguments");
}

// The cases of the table that fit on one command line, given to a process of this program in its command line
// and read back by the layer from GetCommandLineW.
void checkProcessCommandLine()
{
    const std::vector<test::ArgumentCase> table = test::argumentCases();
    std::vector<const test::ArgumentCase *> cases;
    std::wstring commandLine = L"\"" + modulePath() + L"\" --print-arguments";
    for (const test::ArgumentCase &argument : table) {
        // The long cases do not fit in a command line; none of the others holds a quote or a backslash.
        if (argument.utf16.size() > 100) {
            std::printf("info process command line: %s does not fit in a command line, checked above alone\n",
                        argument.name);
            continue;
        }
        cases.push_back(&argument);
        commandLine += L" \"" + std::wstring(argument.utf16.begin(), argument.utf16.end()) + L"\"";
    }
    const std::optional<std::string> output = outputOf(commandLine);
    check(output.has_value(), "process started with the arguments on its command line");
    if (!output)
        return;
    const std::vector<std::string> printed = lines(*output);
    check(printed.size() == cases.size(), "process command line: " + std::to_string(cases.size()) + " arguments");
    for (std::size_t i = 0; i < cases.size() && i < printed.size(); ++i) {
        check(printed[i] == "argument " + hex(cases[i]->utf8), std::string("process command line: ") + cases[i]->name);
    }
}

HWND makeWindow()
{
    // A hidden window of a system class: it takes the program's icon and the title bar's theme.
    return CreateWindowExW(0, L"STATIC", L"Zarvo POS", WS_OVERLAPPEDWINDOW, 10, 10, 1366, 800, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

const char *lookName(win32::TitleBarLook look)
{
    switch (look) {
    case win32::TitleBarLook::Dark:
        return "dark";
    case win32::TitleBarLook::Light:
        return "light";
    case win32::TitleBarLook::System:
        break;
    }
    return "system";
}

// The layer's own title bar, recording what it asks of the window manager.
class RecordingTitleBar : public win32::DwmTitleBar {
public:
    using DwmTitleBar::DwmTitleBar;

    void setImmersiveDarkMode(bool dark) override
    {
        requests.push_back(dark);
        DwmTitleBar::setImmersiveDarkMode(dark);
    }

    std::vector<bool> requests;
};

// The title bar for the "AppsUseLightTheme" value the caller wrote into the registry: `expected` is the look that
// value stands for.
void checkTitleBar(win32::TitleBarLook expected)
{
    // The value as text: "0", "1" or "absent".
    const std::string value = expected == win32::TitleBarLook::Dark    ? "0"
                              : expected == win32::TitleBarLook::Light ? "1"
                                                                       : "absent";
    const std::optional<std::uint32_t> stored = win32::readAppsUseLightTheme();
    check((stored ? std::to_string(*stored) : std::string("absent")) == value, "AppsUseLightTheme read: " + value);

    HWND window = makeWindow();
    check(window != nullptr, "window");
    if (window == nullptr)
        return;
    RecordingTitleBar titleBar(window);
    const win32::TitleBarLook look = win32::applyTitleBarTheme(titleBar);
    check(look == expected, std::string("title bar ") + lookName(expected) + " for AppsUseLightTheme " + value +
                                " (got " + lookName(look) + ")");
    const std::vector<bool> requests = expected == win32::TitleBarLook::System
                                           ? std::vector<bool>{}
                                           : std::vector<bool>{expected == win32::TitleBarLook::Dark};
    check(titleBar.requests == requests, expected == win32::TitleBarLook::Dark    ? "title bar: dark mode set"
                                         : expected == win32::TitleBarLook::Light ? "title bar: dark mode cleared"
                                                                                  : "title bar: left to the system");
    BOOL dark = FALSE;
    const HRESULT read = DwmGetWindowAttribute(window, win32::kImmersiveDarkModeAttribute, &dark, sizeof(dark));
    const bool wantDark = expected == win32::TitleBarLook::Dark;
    checkWindowsAnswer(SUCCEEDED(read), (dark != FALSE) == wantDark,
                       std::string("title bar: attribute 20 reads ") + (wantDark ? "1" : "0"),
                       "DwmGetWindowAttribute does not read attribute 20");
    DestroyWindow(window);
}

void checkWindow()
{
    HWND window = makeWindow();
    check(window != nullptr, "window");
    if (window == nullptr)
        return;
    win32::setProgramIcon(window);
    check(SendMessageW(window, WM_GETICON, ICON_BIG, 0) != 0, "window icon");
    win32::DwmTitleBar titleBar(window);
    const win32::TitleBarLook look = win32::applyTitleBarTheme(titleBar);
    BOOL dark = FALSE;
    const HRESULT read = DwmGetWindowAttribute(window, win32::kImmersiveDarkModeAttribute, &dark, sizeof(dark));
    std::printf("info title bar: %s, attribute 20 %s\n", lookName(look),
                SUCCEEDED(read) ? (dark ? "1" : "0") : "unreadable");
    DestroyWindow(window);

    const std::optional<std::uint32_t> light = win32::readAppsUseLightTheme();
    std::printf("info AppsUseLightTheme: %s\n", light ? std::to_string(*light).c_str() : "missing");
}

std::wstring versionString(const std::vector<char> &block, const wchar_t *name)
{
    const std::wstring query = std::wstring(L"\\StringFileInfo\\040904e4\\") + name;
    void *value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), query.c_str(), &value, &length) || length == 0)
        return {};
    return std::wstring(static_cast<const wchar_t *>(value));
}

void checkResources()
{
    HMODULE self = GetModuleHandleW(nullptr);
    check(FindResourceW(self, MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(14)) != nullptr, "icon group 101");
    check(LoadIconW(self, MAKEINTRESOURCEW(101)) != nullptr, "icon 101 loads");
    HANDLE large = LoadImageW(self, MAKEINTRESOURCEW(101), IMAGE_ICON, 256, 256, 0);
    check(large != nullptr, "icon 101 at 256 px");
    if (large != nullptr)
        DestroyIcon(static_cast<HICON>(large));
    check(FindResourceW(self, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)) != nullptr, "manifest");

    const std::wstring path = modulePath();
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), nullptr);
    std::vector<char> block(size);
    check(size > 0 && GetFileVersionInfoW(path.c_str(), 0, size, block.data()), "version block");
    if (size == 0)
        return;
    check(versionString(block, L"ProductName") == L"Zarvo POS", "product name");
    check(versionString(block, L"FileDescription") == L"Zarvo POS", "file description");
    check(versionString(block, L"InternalName") == L"zarvo_pos", "internal name");
    check(versionString(block, L"CompanyName") == L"Zarvo APPS", "company name");
    check(versionString(block, L"FileVersion") == L"0.10.0+32", "file version");
    check(versionString(block, L"ProductVersion") == L"0.10.0+32", "product version");
}

} // namespace

int main()
{
    // The options are read through the layer's own command-line path.
    const std::vector<std::string> options = win32::commandLineArguments();
    const std::string first = options.empty() ? std::string() : options.front();
    if (first == "--print-arguments")
        return printArguments();

    if (const char *wine = wineVersion())
        std::printf("info running under Wine %s\n", wine);
    if (first == "--title-bar") {
        const std::string look = options.size() > 1 ? options[1] : std::string();
        if (look != "dark" && look != "light" && look != "system") {
            std::printf("--title-bar takes dark, light or system\n");
            return 2;
        }
        checkTitleBar(look == "dark"    ? win32::TitleBarLook::Dark
                      : look == "light" ? win32::TitleBarLook::Light
                                        : win32::TitleBarLook::System);
        return finish();
    }
    if (!first.empty() && first != "--broken-check") {
        std::printf("unknown option %s\n", first.c_str());
        return 2;
    }

    checkConversion();
    checkProcessCommandLine();
    {
        win32::ComApartment apartment;
        check(apartment.initialised(), "COM apartment");
    }
    checkWindow();
    checkResources();
    if (first == "--broken-check")
        check(false, "deliberately broken check (--broken-check)");
    return finish();
}
