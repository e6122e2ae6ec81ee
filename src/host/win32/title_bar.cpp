/*
 * Keeps a window's title bar in step with the user's light or dark setting. The setting is read
 * afresh through the given system each time, at the first theming and on every colourisation
 * message.
 */
#include "host/win32/title_bar.h"

namespace zarvo::win32 {

TitleBarLook titleBarLookFor(std::optional<std::uint32_t> appsUseLightTheme)
{
    if (!appsUseLightTheme)
        return TitleBarLook::System;
    return *appsUseLightTheme == 0 ? TitleBarLook::Dark : TitleBarLook::Light;
}

TitleBarLook applyTitleBarTheme(TitleBarSystem &system)
{
    const TitleBarLook look = titleBarLookFor(system.appsUseLightTheme());
    // Without a value nothing is reset: a bar made dark earlier stays dark.
    if (look != TitleBarLook::System)
        system.setImmersiveDarkMode(look == TitleBarLook::Dark);
    return look;
}

bool titleBarMessage(TitleBarSystem &system, unsigned message)
{
    if (message != kColorizationChangedMessage)
        return false;
    applyTitleBarTheme(system);
    // The message counts as handled even when no value was found and nothing was set.
    return true;
}

} // namespace zarvo::win32
