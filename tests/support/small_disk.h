#pragma once

#include <QString>
#include <QTemporaryDir>

#include <cstdint>

namespace zarvo::test {

// A real file system of a few kilobytes (a tmpfs), so that writes to it fill the disk as a nearly full one does:
// the last write fits only in part, then the system says there is no room. It is mounted in a mount namespace of
// the calling thread's own, so nothing outside sees it, and it goes when the object does. Mounting needs the
// right to administer the system: where it is missing, `ready()` is false and `reason()` says why.
class SmallDisk {
public:
    explicit SmallDisk(std::int64_t bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool ready() const { return m_mounted; }
    const QString &reason() const { return m_reason; }
    // The folder the small disk is mounted on.
    QString path() const { return m_dir.path(); }

    // Writes a filler file until the disk refuses another byte: the disk is full to the brim.
    void fill();
    // Removes the filler: the disk has room again.
    void free();
    // Takes `bytes` off the filler: the disk has that little room again.
    void makeRoom(std::int64_t bytes);

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_reason;
};

} // namespace zarvo::test
