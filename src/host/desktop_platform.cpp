/*
 * Gives the app its folders, file dialogs, sounds, credential store and link opening on a desktop
 * machine. Each install method stores what it receives and appends an entry to the list of
 * installed services. The dialog and link calls look at that stored state when they are made, and
 * pass to the base class while it is not set. installDesktopServices makes all four installations,
 * so it has to run before the app relies on them.
 */
#include "host/desktop_platform.h"

#include "app_library.h"
#include "host/file_opener.h"
#include "ui/file_dialogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QStandardPaths>

namespace zarvo {

QString DesktopPlatform::documentsDir() const
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Qt gives an empty string when it cannot determine the location. The fallback is only a path:
    // the folder is neither created nor checked here.
    if (dir.isEmpty())
        dir = QDir::home().filePath(QStringLiteral("Documents"));
    return dir;
}

QString DesktopPlatform::tempDir() const
{
    return QDir::tempPath();
}

QCoro::Task<std::optional<QString>> DesktopPlatform::chooseFileToOpen(QString caption, QStringList extensions)
{
    if (!m_fileDialogs)
        return Platform::chooseFileToOpen(std::move(caption), std::move(extensions));
    // The parent is looked up at the moment of the call; it is null when none of the app's windows
    // is active.
    return FileDialogs::chooseFileToOpen(QApplication::activeWindow(), std::move(caption), std::move(extensions));
}

QCoro::Task<std::optional<QString>> DesktopPlatform::chooseFileToSave(QString suggestedName)
{
    if (!m_fileDialogs)
        return Platform::chooseFileToSave(std::move(suggestedName));
    return FileDialogs::chooseFileToSave(QApplication::activeWindow(), std::move(suggestedName));
}

bool DesktopPlatform::openUrl(const QUrl &url)
{
    // An empty std::function tests false; calling one would throw std::bad_function_call.
    return m_urlOpener ? m_urlOpener(url) : Platform::openUrl(url);
}

void DesktopPlatform::installSoundPlayers(SoundPlayerFactory factory)
{
    m_soundPlayers = std::move(factory);
    // Installing again replaces the factory but adds another entry, since the list records calls,
    // not distinct services.
    m_installed.push_back(Service::Sound);
}

void DesktopPlatform::installFileDialogs()
{
    m_fileDialogs = true;
    m_installed.push_back(Service::FileDialogs);
}

void DesktopPlatform::installCredentialStore(std::shared_ptr<CredentialStore> store)
{
    m_credentials = std::move(store);
    m_installed.push_back(Service::SecureStorage);
}

void DesktopPlatform::installUrlOpener(UrlOpener opener)
{
    m_urlOpener = std::move(opener);
    m_installed.push_back(Service::UrlOpener);
}

void installDesktopServices(DesktopPlatform &platform)
{
    platform.installSoundPlayers(desktopSoundPlayers());
    platform.installFileDialogs();
    platform.installCredentialStore(desktopCredentialStore());
    // Files go to the system's opener where there is one, so that a viewer's complaints reach the log, not the
    // terminal; links and the rest go through the desktop's services.
    std::shared_ptr<FileOpener> files = FileOpener::ofSystem();
    // The captured shared_ptr keeps the file opener, and so its running processes, alive as long
    // as the stored function. std::function needs a copyable callable, which a captured unique_ptr
    // would prevent.
    platform.installUrlOpener([files](const QUrl &url) {
        // A failure of the file opener is returned as it is; the desktop's services are not tried
        // after it.
        if (files && url.isLocalFile())
            return files->open(url.toLocalFile());
        return QDesktopServices::openUrl(url);
    });
}

} // namespace zarvo
