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
    explicit FileError(const std::string &message, bool diskFull = false)
        : std::runtime_error(message), m_diskFull(diskFull)
    {
    }

    // The disk had no room for the file.
    bool diskFull() const { return m_diskFull; }

private:
    bool m_diskFull;
};

// Writes all of `bytes` to `path` (creating or replacing the file) and flushes them to disk: written beside the
// target and renamed over it, so a failure leaves any old file as it was; with `inPlaceFallback`, written in
// place where no file can be made beside it. Fails with FileError "Cannot write <path>: <cause>"; when the disk
// has no room for the file, even where only part of it was written (Qt then names no cause), the cause is "No
// space left on device" and the error says `diskFull`.
void writeWholeFile(const QString &path, const QByteArray &bytes, bool inPlaceFallback = false);
// Like writeWholeFile, for a file of the till's own: a new file is readable and writable by this user only, and
// one it replaces ends so too.
void writePrivateFile(const QString &path, const QByteArray &bytes);

// Makes `folder` with the folders above it that are missing; each one made here is open to this user only (the
// folders that were there are left as they are). False when it cannot be made.
bool makePrivateFolder(const QString &folder);
// Makes `path` an empty file readable and writable by this user only when there is none, and takes every right of
// other users away from it when there is one. False when neither could be done.
bool makeFilePrivate(const QString &path);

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
