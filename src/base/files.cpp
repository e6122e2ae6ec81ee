#include "base/files.h"

#include "base/platform.h"

#include <QDir>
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

constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions ownerOnlyFolder = ownerOnly | QFile::ExeOwner;
constexpr QFile::Permissions othersRights =
    QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

void writeFile(const QString &path, const QByteArray &bytes, bool inPlaceFallback, bool privateFile)
{
    QSaveFile file(path);
    file.setDirectWriteFallback(inPlaceFallback);
    if (!file.open(QIODevice::WriteOnly))
        throw FileError(failure("Cannot write ", path, file.errorString()));
    // The new file is still empty and under another name: nobody else could have opened it yet.
    if (privateFile && !file.setPermissions(ownerOnly))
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

} // namespace

void writeWholeFile(const QString &path, const QByteArray &bytes, bool inPlaceFallback)
{
    writeFile(path, bytes, inPlaceFallback, false);
}

void writePrivateFile(const QString &path, const QByteArray &bytes)
{
    writeFile(path, bytes, false, true);
}

bool makePrivateFolder(const QString &folder)
{
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // The folders to make, from the deepest one missing up to the first that is there.
    QStringList missing;
    for (QString at = absolute; !QFileInfo::exists(at);) {
        missing.prepend(at);
        const QString above = QFileInfo(at).absolutePath();
        if (above == at)
            break;
        at = above;
    }
    for (const QString &path : missing) {
        // Made by another program meanwhile counts as there.
        if (!QDir().mkdir(path, ownerOnlyFolder) && !QFileInfo(path).isDir())
            return false;
    }
    return QFileInfo(absolute).isDir();
}

bool makeFilePrivate(const QString &path)
{
    QFile file(path);
    if (!file.exists()) {
        // Made with its rights from the start: a file opened while it was open to others would stay readable to
        // whoever opened it.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly))
            return true;
        if (!file.exists())
            return false;
    }
    const QFile::Permissions rights = file.permissions();
    return !(rights & othersRights) || file.setPermissions(rights & ~othersRights);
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
