/*
 * Takes ownership of the platform and the store handle it is given, and builds such a handle from
 * the folders the platform names.
 */
#include "app/app_scope.h"

#include "core/platform.h"
#include "data/app_database.h"

#include <QDir>

namespace zarvo {

AppScope::AppScope(std::shared_ptr<Platform> platform, std::unique_ptr<AppDatabase> database, QObject *parent)
    : QObject(parent), m_platform(std::move(platform)), m_database(std::move(database))
{
    setObjectName(QStringLiteral("app.scope"));
}

// Defined here, where the database's type is complete, because deleting it through the unique_ptr
// needs that.
AppScope::~AppScope() = default;

std::unique_ptr<AppDatabase> AppScope::createDatabase(const Platform &platform)
{
    AppDatabase::setTemporaryDirectoryOnce(platform.tempDir());
    const QString folder = platform.documentsDir();
    QDir().mkpath(folder);
    return std::make_unique<AppDatabase>(QDir(folder).filePath(AppDatabase::fileName()));
}

} // namespace zarvo
