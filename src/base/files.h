#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

namespace zarvo {

class Platform;

// A file the user picked: its whole content and its name without the folder.
struct PickedFile {
    QByteArray bytes;
    QString name;
};

// Reading the picked file or writing the saved one failed; the message names the file and the cause.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The functions screens call to open and save files, held where screens find them so that tests can put
// others in their place.
using PickFile = std::function<QCoro::Task<std::optional<PickedFile>>(QString label, QStringList extensions)>;
using SaveFile = std::function<QCoro::Task<std::optional<QString>>(QString suggestedName, QByteArray bytes)>;

// Lets the user choose one file through the platform's open dialog (one file-type entry: `label` over
// `extensions`, without dots) and reads it whole. None when the user cancels.
QCoro::Task<std::optional<PickedFile>> pickFile(Platform &platform, QString label, QStringList extensions);
// Lets the user choose where to save through the platform's save dialog, then writes all of `bytes` there
// (creating or replacing the file) and flushes them to disk before giving the path. None when the user cancels,
// and then nothing is written.
QCoro::Task<std::optional<QString>> saveFile(Platform &platform, QString suggestedName, QByteArray bytes);

// The two functions over a platform that lives as long as they do.
PickFile filePicker(Platform &platform);
SaveFile fileSaver(Platform &platform);

} // namespace zarvo
