#include "base/files.h"

#include "base/platform.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>

#include <cerrno>

namespace zarvo {

namespace {

std::string failure(const char *what, const QString &path, const QString &cause)
{
    return what + path.toStdString() + ": " + cause.toStdString();
}

// Whether a failed write found the disk full. A write that fits only in part leaves Qt without a cause (its
// engine reports an error only when nothing at all was written), so the system's last error and the room left on
// the volume are asked as well.
bool noRoomFor(const QFileDevice &file, int lastError, const QString &path, qint64 size)
{
    if (file.error() == QFileDevice::ResourceError || lastError == ENOSPC)
        return true;
#ifdef EDQUOT
    if (lastError == EDQUOT)
        return true;
#endif
    const QStorageInfo volume(QFileInfo(path).absolutePath());
    return volume.isValid() && volume.isReady() && volume.bytesAvailable() < size;
}

} // namespace

void writeWholeFile(const QString &path, const QByteArray &bytes, bool inPlaceFallback)
{
    QSaveFile file(path);
    file.setDirectWriteFallback(inPlaceFallback);
    if (!file.open(QIODevice::WriteOnly))
        throw FileError(failure("Cannot write ", path, file.errorString()));
    errno = 0;
    bool written = file.write(bytes) == bytes.size();
    int lastError = errno;
    if (written) {
        written = file.commit();
        lastError = errno;
    }
    if (written)
        return;
    if (noRoomFor(file, lastError, path, bytes.size()))
        throw FileError(failure("Cannot write ", path, QStringLiteral("No space left on device")), true);
    throw FileError(failure("Cannot write ", path, file.errorString()));
}

QCoro::Task<std::optional<PickedFile>> pickFile(Platform &platform, QString label, QStringList extensions)
{
    QCoro::Task<std::optional<QString>> choice = platform.chooseFileToOpen(std::move(label), std::move(extensions));
    const std::optional<QString> path = co_await std::move(choice);
    if (!path)
        co_return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(failure("Cannot read ", *path, file.errorString()));
    PickedFile picked{file.readAll(), QFileInfo(*path).fileName()};
    if (file.error() != QFileDevice::NoError)
        throw FileError(failure("Cannot read ", *path, file.errorString()));
    co_return picked;
}

QCoro::Task<std::optional<QString>> saveFile(Platform &platform, QString suggestedName, QByteArray bytes)
{
    QCoro::Task<std::optional<QString>> choice = platform.chooseFileToSave(std::move(suggestedName));
    const std::optional<QString> path = co_await std::move(choice);
    if (!path)
        co_return std::nullopt;
    // Where no file can be made beside it (a folder the user may write only that file in), write in place.
    writeWholeFile(*path, bytes, true);
    co_return path;
}

PickFile filePicker(Platform &platform)
{
    return [&platform](QString label, QStringList extensions) {
        return pickFile(platform, std::move(label), std::move(extensions));
    };
}

SaveFile fileSaver(Platform &platform)
{
    return [&platform](QString suggestedName, QByteArray bytes) {
        return saveFile(platform, std::move(suggestedName), std::move(bytes));
    };
}

} // namespace zarvo
