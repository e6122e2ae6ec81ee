#include "support/small_disk.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_LINUX
#include <sched.h>
#include <sys/mount.h>
#endif

namespace zarvo::test {

namespace {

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

SmallDisk::~SmallDisk()
{
#ifdef Q_OS_LINUX
    if (m_mounted)
        umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
#endif
}

} // namespace zarvo::test
