#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace zarvo {

// The desktop's file dialogs, shown window-modal over `parent` without a nested event loop: the caller's
// coroutine waits while the event loop runs on.
class FileDialogs {
public:
    // The object names of the dialogs, for tests that drive them.
    static QString openDialogName() { return QStringLiteral("files.open"); }
    static QString saveDialogName() { return QStringLiteral("files.save"); }

    // One existing file, with one file-type entry "`caption` (*.ext1 *.ext2)". None when cancelled.
    static QCoro::Task<std::optional<QString>> chooseFileToOpen(QWidget *parent, QString caption,
                                                                QStringList extensions);
    // A file name to save under, starting from `suggestedName`, with no file-type filter. None when cancelled.
    static QCoro::Task<std::optional<QString>> chooseFileToSave(QWidget *parent, QString suggestedName);
};

} // namespace zarvo
