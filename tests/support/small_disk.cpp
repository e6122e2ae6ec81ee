/*
 * Gives a test a tiny tmpfs that can be filled, partly emptied and freed at will. The constructor
 * makes the calling thread's mounts private and then mounts over the temporary folder; when a step
 * fails it stores the reason and leaves the disk not ready. Use and destroy the object on that
 * same thread, as threads already running elsewhere see only the plain folder.
 */
#include "support/small_disk.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <array>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>
#endif

namespace zarvo::test {

namespace {

QString fillerPath(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("filler"));
}

// Call it right after the failed system call, before another one changes errno.
QString systemError(const char *what)
{
    return QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

SmallDisk::SmallDisk(std::int64_t bytes)
{
#ifdef Q_OS_LINUX
    if (!m_dir.isValid()) {
        m_reason = QStringLiteral("no temporary folder");
        return;
    }
    // The thread's own mount namespace, whose mounts stay there (not shared back with the system's).
    if (unshare(CLONE_NEWNS) != 0) {
        m_reason = systemError("unshare");
        return;
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        m_reason = systemError("private mounts");
        return;
    }
    // `bytes` must be above 0, because tmpfs takes size=0 as no limit.
    const QByteArray options = "size=" + QByteArray::number(qint64(bytes));
    if (mount("none", QFile::encodeName(m_dir.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.data()) !=
        0) {
        m_reason = systemError("mount");
        return;
    }
    m_mounted = true;
#else
    Q_UNUSED(bytes);
    m_reason = QStringLiteral("small disks are made on Linux only");
#endif
}

// Runs before `m_dir` is destroyed, so the folder is no longer a mount point when it is removed.
// MNT_DETACH lets the unmount succeed even with files still open.
SmallDisk::~SmallDisk()
{
#ifdef Q_OS_LINUX
    if (m_mounted)
        umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
#endif
}

void SmallDisk::fill()
{
#ifdef Q_OS_LINUX
    const int file = ::open(QFile::encodeName(fillerPath(path())).constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (file < 0)
        return;
    static const std::array<char, 65536> zeros{};
    // Ever smaller writes until not one byte more fits.
    for (std::size_t size = zeros.size(); size > 0; size /= 2) {
        // A partial write also ends this loop, and the next smaller size goes on from there, down
        // to single bytes.
        while (::write(file, zeros.data(), size) == ssize_t(size)) {
        }
    }
    ::close(file);
#endif
}

void SmallDisk::free()
{
    QFile::remove(fillerPath(path()));
}

void SmallDisk::makeRoom(std::int64_t bytes)
{
    QFile filler(fillerPath(path()));
    // Stops at an empty filler: 8192 less 3000 leaves 5192, less 10000 leaves 0.
    filler.resize(std::max<qint64>(0, filler.size() - bytes));
}

} // namespace zarvo::test
