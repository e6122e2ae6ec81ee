#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace zarvo::test {

// A CUPS scheduler of the test's own: its configuration, spool and state in a temporary folder, listening on a
// local socket in that folder only (no port to find free and lose before the scheduler binds it), open to every
// request, running jobs as the "lp" user. The process's CUPS client calls go to it while it runs. Stopped with
// the object.
class CupsScheduler {
public:
    CupsScheduler();
    ~CupsScheduler();
    CupsScheduler(const CupsScheduler &) = delete;
    CupsScheduler &operator=(const CupsScheduler &) = delete;

    // Starts the scheduler and waits until it listens; false (with why()) when it cannot start here.
    bool start();
    const QString &why() const { return m_why; }
    // Where the scheduler listens: the path of its local socket.
    QString address() const;

    // What the scheduler logged so far, and the state of every job it holds: for a test's failure message.
    QString report();

    // A raw queue (no filters) whose device is the given URI ("socket://127.0.0.1:9100"); false with
    // why() on failure.
    bool addRawQueue(const QString &name, const QString &deviceUri);

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    QString m_log;
    QString m_why;
};

} // namespace zarvo::test
