#pragma once

#include "data/app_database.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace zarvo::test {

// A store over a fresh file in a temporary folder, removed with the object.
class TempStore {
public:
    TempStore() : m_database(std::make_unique<AppDatabase>(filePath())) {}

    QString filePath() const { return QDir(m_dir.path()).filePath(AppDatabase::fileName()); }
    QString folder() const { return m_dir.path(); }
    AppDatabase &db() { return *m_database; }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<AppDatabase> m_database;
};

} // namespace zarvo::test
