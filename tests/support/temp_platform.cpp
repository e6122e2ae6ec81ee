#include "support/temp_platform.h"

#include <QDir>

namespace zarvo::test {

TempPlatform::TempPlatform()
{
    QDir(m_dir.path()).mkpath(QStringLiteral("tmp"));
}

QString TempPlatform::documentsDir() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("Documents"));
}

QString TempPlatform::tempDir() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("tmp"));
}

QCoro::Task<std::optional<QString>> TempPlatform::chooseFileToOpen(QString caption, QStringList extensions)
{
    ++dialogs.shown;
    dialogs.openCaption = caption;
    dialogs.openExtensions = extensions;
    // A copy: co_return moves from what it is given.
    std::optional<QString> choice = dialogs.openChoice;
    co_return choice;
}

QCoro::Task<std::optional<QString>> TempPlatform::chooseFileToSave(QString suggestedName)
{
    ++dialogs.shown;
    dialogs.saveSuggestion = suggestedName;
    std::optional<QString> choice = dialogs.saveChoice;
    co_return choice;
}

} // namespace zarvo::test
