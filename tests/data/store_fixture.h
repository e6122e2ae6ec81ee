#pragma once

#include "data/app_database.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace zarvo::test {

// A store over a fresh file in a temporary folder.
class StoreTest : public ::testing::Test {
protected:
    StoreTest() : m_database(std::make_unique<AppDatabase>(filePath())) {}

    QString filePath() const { return QDir(m_dir.path()).filePath(AppDatabase::fileName()); }
    AppDatabase &db() { return *m_database; }
    // Closes and reopens the file, as a new start of the program would.
    void reopen()
    {
        m_database.reset();
        m_database = std::make_unique<AppDatabase>(filePath());
    }

    QTemporaryDir m_dir;
    std::unique_ptr<AppDatabase> m_database;
};

// Counts the change signals of a watched value.
struct EmitCounter {
    explicit EmitCounter(const LiveBase &live)
    {
        QObject::connect(&live, &LiveBase::changed, &live, [this] { ++count; });
    }
    int count = 0;
};

} // namespace zarvo::test
