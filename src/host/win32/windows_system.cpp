/*
 * Makes the Win32 calls behind the program's start-up and its title bar. The command line runs
 * from GetCommandLineW through CommandLineToArgvW to argumentsAfterProgram, with systemUtf16ToUtf8
 * as the converter. Win32Console and DwmTitleBar only carry out system calls; setUpConsole and
 * applyTitleBarTheme decide which are made. ComApartment ties COM to its own lifetime, so it must
 * be destroyed on the thread that made it.
 */
#include "host/win32/windows_system.h"

#include <dwmapi.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <iostream>

namespace zarvo::win32 {

std::optional<std::string> systemUtf16ToUtf8(std::u16string_view text)
{
    // WideCharToMultiByte fails on a length of zero, so without this an empty text would count as
    // refused.
    if (text.empty())
        return std::string();
    // wchar_t is UTF-16 on Windows: the same units under another type.
    const auto *wide = reinterpret_cast<const wchar_t *>(text.data());
    const int units = static_cast<int>(text.size());
    // This call only measures, and returns 0 for an unpaired surrogate because of
    // WC_ERR_INVALID_CHARS. With an explicit length no terminating null is counted: a lone U+00E9
    // measures 2 bytes.
    const int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, units, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return std::nullopt;
    std::string out(static_cast<std::size_t>(bytes), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, units, out.data(), bytes, nullptr, nullptr) != bytes)
        return std::nullopt;
    return out;
}

std::vector<std::string> splitCommandLine(const wchar_t *commandLine)
{
    int count = 0;
    wchar_t **split = CommandLineToArgvW(commandLine, &count);
    if (split == nullptr)
        return {};
    std::vector<std::u16string_view> views;
    views.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Reads no further than the longest argument taken.
        const std::size_t length = wcsnlen(split[i], kMaxArgumentUnits);
        views.emplace_back(reinterpret_cast<const char16_t *>(split[i]), length);
    }
    // The views point into the block that CommandLineToArgvW allocated, so the conversion to owned
    // strings has to finish before LocalFree.
    std::vector<std::string> arguments = argumentsAfterProgram(views, systemUtf16ToUtf8);
    LocalFree(split);
    return arguments;
}

std::vector<std::string> commandLineArguments()
{
    return splitCommandLine(GetCommandLineW());
}

bool Win32Console::attachToParent()
{
    return AttachConsole(ATTACH_PARENT_PROCESS) != FALSE;
}

bool Win32Console::debuggerPresent()
{
    return IsDebuggerPresent() != FALSE;
}

bool Win32Console::allocate()
{
    return AllocConsole() != FALSE;
}

void Win32Console::reopenStandardStreams()
{
    FILE *ignored = nullptr;
    // CONOUT$ names the console's active screen buffer, so a console must exist by now;
    // setUpConsole calls this only after allocate has succeeded.
    if (freopen_s(&ignored, "CONOUT$", "w", stdout) != 0)
        return;
    freopen_s(&ignored, "CONOUT$", "w", stderr);
    // The C++ stream objects follow the C streams again.
    std::ios::sync_with_stdio();
    // Writes that failed before the console existed leave error bits set, and a stream in that
    // state drops all further output.
    std::cout.clear();
    std::cerr.clear();
}

ComApartment::ComApartment()
{
    // S_FALSE (already initialised the same way) must be balanced too; a refusal must not.
    m_initialised = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
}

ComApartment::~ComApartment()
{
    if (m_initialised)
        CoUninitialize();
}

void setProgramIcon(HWND window)
{
    const HINSTANCE module = GetModuleHandleW(nullptr);
    const auto load = [module](int width, int height) {
        // Shared: the system keeps it for the life of the process, nothing to destroy.
        return static_cast<HICON>(
            LoadImageW(module, MAKEINTRESOURCEW(kProgramIconId), IMAGE_ICON, width, height, LR_SHARED));
    };
    // A null handle means that the icon could not be loaded; the window then keeps the one it has.
    if (HICON large = load(GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)))
        SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(large));
    if (HICON small = load(GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON)))
        SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
}

std::optional<std::uint32_t> readAppsUseLightTheme()
{
    DWORD value = 0;
    DWORD size = sizeof(value);
    // The type flag makes the read fail for a value that is not a DWORD, so such a value counts as
    // none.
    const LSTATUS status =
        RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

std::optional<std::uint32_t> DwmTitleBar::appsUseLightTheme()
{
    return readAppsUseLightTheme();
}

void DwmTitleBar::setImmersiveDarkMode(bool dark)
{
    // The attribute takes a four-byte BOOL, not the one-byte C++ bool. The result is not looked
    // at: where the system does not know the attribute, the call fails and the title bar stays as
    // it was.
    const BOOL value = dark ? TRUE : FALSE;
    static_assert(sizeof(value) == 4);
    DwmSetWindowAttribute(m_window, kImmersiveDarkModeAttribute, &value, sizeof(value));
}

} // namespace zarvo::win32
