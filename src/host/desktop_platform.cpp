#include "host/desktop_platform.h"

#include "ui/file_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>

namespace zarvo {

QString DesktopPlatform::documentsDir() const
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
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
    return FileDialogs::chooseFileToOpen(QApplication::activeWindow(), std::move(caption), std::move(extensions));
}

QCoro::Task<std::optional<QString>> DesktopPlatform::chooseFileToSave(QString suggestedName)
{
    return FileDialogs::chooseFileToSave(QApplication::activeWindow(), std::move(suggestedName));
}

} // namespace zarvo
