#pragma once

#include "base/sound_player.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>
#include <stdexcept>

namespace zarvo {

class CredentialStore;

// A facility that this platform does not offer.
class PlatformUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The facilities the host program provides to the app. The host installs the real ones for the
// operating system it runs on; tests install their own.
// Defined in this header alone: the host links the app library, which holds only the code the app uses.
class Platform {
public:
    virtual ~Platform() = default;

    // The user's documents folder (the store file lives here).
    virtual QString documentsDir() const = 0;
    // A folder for temporary files.
    virtual QString tempDir() const = 0;

    // The services below are the host's to install; a platform without one keeps the default.

    // Makes the player of short sounds (the click); an empty factory where the platform plays no sound.
    virtual SoundPlayerFactory soundPlayers() const { return {}; }

    // The open-file dialog for a single file, with one file-type entry whose caption is `caption` and whose
    // filter is `extensions` (without dots). Gives the chosen file's full path, or none when the user cancels.
    // A platform without dialogs fails with PlatformUnavailable.
    virtual QCoro::Task<std::optional<QString>> chooseFileToOpen(QString caption, QStringList extensions)
    {
        Q_UNUSED(caption);
        Q_UNUSED(extensions);
        throw PlatformUnavailable("File dialogs are not available on this platform");
        co_return std::nullopt;
    }
    // The save dialog with a suggested file name and no file-type filter. Gives the chosen full path, or none.
    virtual QCoro::Task<std::optional<QString>> chooseFileToSave(QString suggestedName)
    {
        Q_UNUSED(suggestedName);
        throw PlatformUnavailable("File dialogs are not available on this platform");
        co_return std::nullopt;
    }
    // The secure storage of the device token; none where the platform has none.
    virtual std::shared_ptr<CredentialStore> credentialStore() const { return {}; }
    // Opens a link or a file with the system's handler; false when nothing took it.
    virtual bool openUrl(const QUrl &url)
    {
        Q_UNUSED(url);
        return false;
    }
};

} // namespace zarvo
