#pragma once

#include "base/platform.h"

#include <QTemporaryDir>

#include <optional>

namespace zarvo::test {

// The answers the file dialogs of a TempPlatform give, and what they were asked.
struct DialogScript {
    std::optional<QString> openChoice; // none: the user cancels
    std::optional<QString> saveChoice;
    QString openCaption;
    QStringList openExtensions;
    QString saveSuggestion;
    int shown = 0;
};

// Platform services over a fresh temporary folder, removed with the object. Its file dialogs answer from
// `dialogs`.
class TempPlatform : public Platform {
public:
    TempPlatform();
    QString documentsDir() const override;
    QString tempDir() const override;
    QString root() const { return m_dir.path(); }

    QCoro::Task<std::optional<QString>> chooseFileToOpen(QString caption, QStringList extensions) override;
    QCoro::Task<std::optional<QString>> chooseFileToSave(QString suggestedName) override;

    DialogScript dialogs;

private:
    QTemporaryDir m_dir;
};

} // namespace zarvo::test
