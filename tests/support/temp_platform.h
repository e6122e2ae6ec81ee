#pragma once

#include "core/platform.h"

#include <QTemporaryDir>

namespace zarvo::test {

// Platform services over a fresh temporary folder, removed with the object.
class TempPlatform : public Platform {
public:
    TempPlatform();
    QString documentsDir() const override;
    QString tempDir() const override;
    QString root() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

} // namespace zarvo::test
