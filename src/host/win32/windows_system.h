#pragma once

// The Windows side of the host's system layer: written against the Windows API alone, so that it builds with
// any Windows compiler, and kept apart from the toolkit.
#ifdef _WIN32

#include "host/win32/arguments.h"
#include "host/win32/console.h"
#include "host/win32/title_bar.h"

#include <windows.h>

#include <string>
#include <vector>

namespace zarvo::win32 {

// The program's icon group in its resources.
inline constexpr int kProgramIconId = 101;

// The system's UTF-16 to UTF-8 conversion (WideCharToMultiByte), refusing invalid characters.
std::optional<std::string> systemUtf16ToUtf8(std::u16string_view text);

// Splits `commandLine` as the system does (CommandLineToArgvW) and gives the arguments after the program's
// path as UTF-8; none when the split fails.
std::vector<std::string> splitCommandLine(const wchar_t *commandLine);

// This process's arguments after the program's path, as UTF-8.
std::vector<std::string> commandLineArguments();

// The console functions of the system.
class Win32Console : public ConsoleSystem {
public:
    bool attachToParent() override;
    bool debuggerPresent() override;
    bool allocate() override;
    void reopenStandardStreams() override;
};

// COM for this thread as a single-threaded apartment, for the life of the object.
class ComApartment {
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment &) = delete;
    ComApartment &operator=(const ComApartment &) = delete;

    bool initialised() const { return m_initialised; }

private:
    bool m_initialised = false;
};

// The title bar of one window: the user's choice from the registry, applied through the desktop window
// manager.
class DwmTitleBar : public TitleBarSystem {
public:
    explicit DwmTitleBar(HWND window) : m_window(window) {}

    std::optional<std::uint32_t> appsUseLightTheme() override;
    void setImmersiveDarkMode(bool dark) override;

private:
    HWND m_window;
};

// Gives `window` the program's icon, in the system's large and small sizes (the toolkit's own window class
// looks for an icon under another name).
void setProgramIcon(HWND window);

// Reads the registry value alone (no window needed).
std::optional<std::uint32_t> readAppsUseLightTheme();

} // namespace zarvo::win32

#endif
