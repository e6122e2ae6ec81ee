#pragma once

#include "core/platform.h"

namespace zarvo {

// The platform services of a desktop machine, through Qt's portable facilities.
class DesktopPlatform : public Platform {
public:
    QString documentsDir() const override;
    QString tempDir() const override;
    // The desktop's file dialogs, over the active window.
    QCoro::Task<std::optional<QString>> chooseFileToOpen(QString caption, QStringList extensions) override;
    QCoro::Task<std::optional<QString>> chooseFileToSave(QString suggestedName) override;
};

} // namespace zarvo
