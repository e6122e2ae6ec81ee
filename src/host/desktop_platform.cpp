#include "host/desktop_platform.h"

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

} // namespace zarvo
