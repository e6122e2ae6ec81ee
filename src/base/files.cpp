#include "base/files.h"

#include "base/platform.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace zarvo {

namespace {

std::string failure(const char *what, const QString &path, const QString &cause)
{
    return what + path.toStdString() + ": " + cause.toStdString();
}

} // namespace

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
    // Written beside the target and renamed over it once on disk: a failure leaves any old file as it was.
    QSaveFile file(*path);
    // Where no file can be made beside it (a folder the user may write only that file in), write in place.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw FileError(failure("Cannot write ", *path, file.errorString()));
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
