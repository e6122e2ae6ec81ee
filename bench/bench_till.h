#pragma once

#include "base/json.h"
#include "base/platform.h"

#include <QDir>
#include <QString>

#include <utility>

namespace zarvo::bench {

// The platform of a benchmark's till: its documents in a folder of the benchmark's own.
class FolderPlatform : public Platform {
public:
    explicit FolderPlatform(QString documents) : m_documents(std::move(documents)) {}
    QString documentsDir() const override { return m_documents; }
    QString tempDir() const override { return QDir::tempPath(); }

private:
    QString m_documents;
};

// One model of a master-data snapshot as the back office sends it: its records and the fields they carry.
inline Json snapshotModel(Json records, Json fields)
{
    return Json{{"data", std::move(records)}, {"fields", std::move(fields)}, {"relations", Json::object()}};
}

} // namespace zarvo::bench
