#pragma once

#include "base/platform.h"

#include <functional>
#include <vector>

namespace zarvo {

// The platform services of a desktop machine, through Qt's portable facilities and the system's secure
// storage. Each of the four services is missing until the host installs it.
class DesktopPlatform : public Platform {
public:
    enum class Service { Sound, FileDialogs, SecureStorage, UrlOpener };
    using UrlOpener = std::function<bool(const QUrl &url)>;

    QString documentsDir() const override;
    QString tempDir() const override;

    SoundPlayerFactory soundPlayers() const override { return m_soundPlayers; }
    // The desktop's file dialogs, over the active window.
    QCoro::Task<std::optional<QString>> chooseFileToOpen(QString caption, QStringList extensions) override;
    QCoro::Task<std::optional<QString>> chooseFileToSave(QString suggestedName) override;
    std::shared_ptr<CredentialStore> credentialStore() const override { return m_credentials; }
    bool openUrl(const QUrl &url) override;

    void installSoundPlayers(SoundPlayerFactory factory);
    void installFileDialogs();
    void installCredentialStore(std::shared_ptr<CredentialStore> store);
    void installUrlOpener(UrlOpener opener);
    // The services installed so far, in the order they were.
    const std::vector<Service> &installed() const { return m_installed; }

private:
    std::vector<Service> m_installed;
    SoundPlayerFactory m_soundPlayers;
    bool m_fileDialogs = false;
    std::shared_ptr<CredentialStore> m_credentials;
    UrlOpener m_urlOpener;
};

// Installs the desktop's services in their order: short sounds, file dialogs, secure storage, then the opener
// of links and files.
void installDesktopServices(DesktopPlatform &platform);

} // namespace zarvo
