// A console program for Windows that checks the host's system layer against the real system: the argument
// conversion and command-line split, COM, the title-bar value, and the resources linked into this file.
// Exits 0 when every check passes.
#include "argument_cases.h"
#include "host/win32/windows_system.h"

#include <dwmapi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

int failures = 0;

void check(bool passed, const std::string &what)
{
    std::printf("%s %s\n", passed ? "ok  " : "FAIL", what.c_str());
    if (!passed)
        ++failures;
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

    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    const DWORD size = GetFileVersionInfoSizeW(path, nullptr);
    std::vector<char> block(size);
    check(size > 0 && GetFileVersionInfoW(path, 0, size, block.data()), "version block");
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
    using namespace zarvo;
    for (const test::ArgumentCase &argument : test::argumentCases()) {
        const std::string converted = win32::argumentToUtf8(argument.utf16, win32::systemUtf16ToUtf8);
        check(converted == argument.utf8, std::string("argument: ") + argument.name);
        check(win32::argumentToUtf8(argument.utf16) == converted, std::string("same as written out: ") + argument.name);
    }
    const std::vector<std::string> split =
        win32::splitCommandLine(L"\"C:\\Program Files\\Zarvo POS\\zarvo_pos.exe\" one \"two three\" \u0637");
    check(split == std::vector<std::string>{"one", "two three", "\xD8\xB7"}, "command line split, program dropped");
    check(win32::splitCommandLine(L"zarvo_pos.exe").empty(), "no arguments");

    {
        win32::ComApartment apartment;
        check(apartment.initialised(), "COM apartment");
    }
    {
        // A hidden window of a system class takes the program's icon and the title bar's theme.
        HWND window = CreateWindowExW(0, L"STATIC", L"Zarvo POS", WS_OVERLAPPEDWINDOW, 10, 10, 1366, 800, nullptr,
                                      nullptr, GetModuleHandleW(nullptr), nullptr);
        check(window != nullptr, "window");
        if (window != nullptr) {
            win32::setProgramIcon(window);
            check(SendMessageW(window, WM_GETICON, ICON_BIG, 0) != 0, "window icon");
            win32::DwmTitleBar titleBar(window);
            const win32::TitleBarLook look = win32::applyTitleBarTheme(titleBar);
            // Builds of Windows 10 before 20H1 know the attribute under another number: only reported.
            BOOL dark = FALSE;
            const HRESULT read = DwmGetWindowAttribute(window, win32::kImmersiveDarkModeAttribute, &dark, 4);
            std::printf("info title bar: %s, attribute 20 %s\n",
                        look == win32::TitleBarLook::System ? "as the system draws it"
                        : look == win32::TitleBarLook::Dark ? "dark"
                                                            : "light",
                        SUCCEEDED(read) ? (dark ? "1" : "0") : "unreadable");
            DestroyWindow(window);
        }
    }

    const std::optional<std::uint32_t> light = win32::readAppsUseLightTheme();
    std::printf("info AppsUseLightTheme: %s\n", light ? std::to_string(*light).c_str() : "missing");

    checkResources();
    std::printf("%s\n", failures == 0 ? "all checks passed" : "some checks failed");
    return failures == 0 ? 0 : 1;
}
