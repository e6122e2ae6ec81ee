#pragma once

#include "data/app_database.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zarvo::test {

// A fresh store in a temporary folder, counting the writes that reach the settings table.
class SellStoreTest : public ::testing::Test {
protected:
    SellStoreTest() : m_database(QDir(m_dir.path()).filePath(AppDatabase::fileName()))
    {
        QObject::connect(&m_database, &AppDatabase::tablesChanged, &m_database, [this](const TableSet &tables) {
            if (tables.contains(QStringLiteral("key_values")))
                ++m_settingsWrites;
        });
    }

    AppDatabase &db() { return m_database; }
    std::optional<QString> stored(const QString &key) { return m_database.getValue(key); }

    QTemporaryDir m_dir;
    AppDatabase m_database;
    int m_settingsWrites = 0;
};

} // namespace zarvo::test
