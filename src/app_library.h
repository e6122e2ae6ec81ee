#pragma once

#include "base/sound_player.h"

#include <memory>
#include <string>
#include <vector>

class QMainWindow;

namespace zarvo {

class CredentialStore;
class Platform;

// The entry points of the application library.

// Starts the app in the host's window, which exists but is not shown yet; the app builds its pages inside it
// and lives until the event loop ends. `arguments` are the program's arguments after its path, as UTF-8; the
// app takes none and ignores them. False when the app's store cannot be made: the host then ends.
bool startApp(QMainWindow &window, std::shared_ptr<Platform> platform, const std::vector<std::string> &arguments);

// The desktop services the library carries, for the host to install into its platform.
// Short sounds through Qt Multimedia.
SoundPlayerFactory desktopSoundPlayers();
// The operating system's secure storage (Credential Manager on Windows, the Secret Service on Linux).
std::shared_ptr<CredentialStore> desktopCredentialStore();

} // namespace zarvo
