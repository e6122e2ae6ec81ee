/*
 * Forwards the host's calls to the classes that do the work, so the host needs none of their
 * headers.
 */
#include "app_library.h"

#include "app/app_start.h"
#include "look/qt_sound_player.h"
#include "sync/secure_credential_store.h"

namespace zarvo {

bool startApp(QMainWindow &window, std::shared_ptr<Platform> platform, const std::vector<std::string> &arguments)
{
    Q_UNUSED(arguments);
    return AppStart::start(window, std::move(platform));
}

SoundPlayerFactory desktopSoundPlayers()
{
    return QtSoundPlayer::factory();
}

std::shared_ptr<CredentialStore> desktopCredentialStore()
{
    // Each call makes a new store object.
    return std::make_shared<SecureCredentialStore>();
}

} // namespace zarvo
