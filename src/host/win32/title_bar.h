#pragma once

#include <cstdint>
#include <optional>

namespace zarvo::win32 {

// The desktop window manager's attribute that darkens a window's title bar (immersive dark mode).
inline constexpr std::uint32_t kImmersiveDarkModeAttribute = 20;
// WM_DWMCOLORIZATIONCOLORCHANGED: the user changed the accent colour or the light/dark choice.
inline constexpr unsigned kColorizationChangedMessage = 0x0320;

// How the title bar is drawn: as the system draws it, dark or light.
enum class TitleBarLook { System, Dark, Light };

// The look for the user's "AppsUseLightTheme" value: 0 is dark, any other value light, no value the system's.
TitleBarLook titleBarLookFor(std::optional<std::uint32_t> appsUseLightTheme);

// What themeing one window's title bar needs from the system.
class TitleBarSystem {
public:
    virtual ~TitleBarSystem() = default;
    // The DWORD "AppsUseLightTheme" under the user's Personalize key; none when it cannot be read.
    virtual std::optional<std::uint32_t> appsUseLightTheme() = 0;
    // Sets the window's immersive dark mode attribute (4 bytes: 1 dark, 0 light).
    virtual void setImmersiveDarkMode(bool dark) = 0;
};

// Themes the title bar from the value read now; leaves it alone when there is no value. Gives the look.
TitleBarLook applyTitleBarTheme(TitleBarSystem &system);

// Offers a window message: a colourisation change themes the title bar again. True when it did.
bool titleBarMessage(TitleBarSystem &system, unsigned message);

} // namespace zarvo::win32
