/*
 * Resolves both folders under the temporary root; the constructor creates just `tmp`, so the
 * documents folder is a path until someone makes it.
 */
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

} // namespace zarvo::test
