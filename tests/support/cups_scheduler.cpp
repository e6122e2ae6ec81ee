/*
 * Runs a private cupsd as a child process and points this process's CUPS client calls at it.
 * start() must succeed before the rest is of use: it writes two configuration files into the
 * temporary folder, launches cupsd, blocks in a local event loop until the log shows the open
 * socket, and then sets the default server. addRawQueue() and report() reach the scheduler through
 * that socket, and a failed step leaves its reason in m_why. The destructor stops the child and
 * clears the server setting.
 */
#include "support/cups_scheduler.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>

#include <cups/cups.h>

namespace zarvo::test {

namespace {

// QFile::write answers -1 on an error, so writing an empty text still counts as success.
bool writeFile(const QString &path, const QString &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) >= 0;
}

} // namespace

CupsScheduler::CupsScheduler() = default;

CupsScheduler::~CupsScheduler()
{
    // A start() that gave up early leaves no process, and one that timed out may leave a running
    // one, so both are checked.
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(30000))
            m_process->kill();
        // After a kill this waits for the process to be gone before the temporary folder is
        // removed with the members; if it had already ended, the call returns at once.
        m_process->waitForFinished(30000);
    }
    // Back to the system's scheduler for whatever runs next in this process.
    cupsSetServer(nullptr);
    qunsetenv("CUPS_SERVER");
}

QString CupsScheduler::address() const
{
    // The leading slash of this absolute path makes CUPS take it for a local socket rather than a
    // host name. The Listen line, the log match in start() and lpadmin's -h all use this one
    // string and must agree.
    return QDir(m_dir.path()).filePath(u"cups.sock"_qs);
}

QString CupsScheduler::report()
{
    QString text = u"The scheduler's log:\n"_qs;
    if (m_process) {
        // start() has cut its own reader off by now, so later output waits in the pipe. A wait of
        // 0 ms fetches what is there without blocking.
        m_process->waitForReadyRead(0);
        m_log += QString::fromUtf8(m_process->readAll());
    }
    text += m_log;
    cups_job_t *jobs = nullptr;
    // No queue name and 0 for "my jobs" ask for the jobs of every queue and user. A failure gives
    // -1: the error text is added and the loop below does not run.
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
    text += u"Jobs (%1):\n"_qs.arg(count);
    if (count < 0)
        text += QString::fromUtf8(cupsLastErrorString()) + u'\n';
    for (int i = 0; i < count; ++i) {
        static const char *const states[] = {"pending",  "held",    "processing", "stopped",
                                             "canceled", "aborted", "completed"};
        // IPP numbers job states from 3 (pending) to 9 (completed), so state 5 picks index 2,
        // "processing". A number outside that range is printed as it is.
        const int state = int(jobs[i].state);
        const QString stateName = state >= IPP_JSTATE_PENDING && state <= IPP_JSTATE_COMPLETED
                                      ? QString::fromLatin1(states[state - IPP_JSTATE_PENDING])
                                      : QString::number(state);
        text += u"job %1 on %2: %3, %4 KiB\n"_qs.arg(jobs[i].id)
                    .arg(QString::fromUtf8(jobs[i].dest), stateName)
                    .arg(jobs[i].size);
    }
    cupsFreeJobs(count, jobs);
    return text;
}

bool CupsScheduler::start()
{
    // Given a list of folders, findExecutable looks there and not in PATH, which often lacks the
    // sbin folders for ordinary users.
    const QString cupsd = QStandardPaths::findExecutable(u"cupsd"_qs, {u"/usr/sbin"_qs, u"/usr/local/sbin"_qs});
    if (cupsd.isEmpty()) {
        m_why = u"cupsd is not installed (Debian package cups)"_qs;
        return false;
    }
    if (!m_dir.isValid()) {
        m_why = u"no temporary folder"_qs;
        return false;
    }
    // The scheduler drops to "lp" for its jobs, which must reach into the folder.
    QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                            QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::ExeOther);
    const QDir dir(m_dir.path());
    for (const char *sub : {"root", "spool", "cache", "state", "tmp"})
        dir.mkpath(QString::fromLatin1(sub));
    // The path of a local socket has a short limit.
    if (address().toUtf8().size() > 100) {
        m_why = u"the temporary folder's path is too long for a local socket: "_qs + m_dir.path();
        return false;
    }

    const QString conf = dir.filePath(u"cupsd.conf"_qs);
    const QString files = dir.filePath(u"cups-files.conf"_qs);
    const QString policy = uR"(LogLevel info
Listen %1
Browsing No
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow 127.0.0.1
</Location>
<Location /admin>
  Order allow,deny
  Allow 127.0.0.1
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
    Allow from 127.0.0.1
  </Limit>
</Policy>
)"_qs.arg(address());
    // The three logs go to stderr so that they arrive through the process's pipe, where start()
    // and report() read them.
    const QString paths = uR"(ServerRoot %1/root
RequestRoot %1/spool
CacheDir %1/cache
StateDir %1/state
TempDir %1/tmp
AccessLog stderr
ErrorLog stderr
PageLog stderr
User lp
Group lp
ServerBin /usr/lib/cups
DataDir /usr/share/cups
FileDevice No
)"_qs.arg(dir.path());
    if (!writeFile(conf, policy) || !writeFile(files, paths)) {
        m_why = u"cannot write the scheduler's configuration"_qs;
        return false;
    }

    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    QEventLoop loop;
    bool listening = false;
    // The match runs over the whole log so far, not the last chunk, so a line split between two
    // reads is still found.
    QObject::connect(m_process.get(), &QProcess::readyRead, &loop, [&] {
        m_log += QString::fromUtf8(m_process->readAll());
        // The scheduler names its address once as it reads its configuration and again, with the descriptor,
        // once it listens: only then does a client get through.
        if (m_log.contains(u"Listening to "_qs + address() + u" on fd"_qs)) {
            listening = true;
            loop.quit();
        }
    });
    // A cupsd that exits early or cannot be launched ends the wait at once, with `listening` still
    // false, instead of using up the deadline.
    QObject::connect(m_process.get(), &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(m_process.get(), &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    // -f keeps cupsd in the foreground; otherwise it would detach and QProcess would lose hold of
    // the real scheduler.
    m_process->start(cupsd, {u"-f"_qs, u"-c"_qs, conf, u"-s"_qs, files});
    deadline.start(30000);
    loop.exec();
    m_process->disconnect(&loop);
    if (!listening) {
        m_why = u"the scheduler did not start: "_qs + m_process->errorString() + u"\n"_qs + m_log;
        return false;
    }
    // The setting is the calling thread's own; the spooler's calls run on a worker thread, which reads the
    // environment when it first needs a server.
    cupsSetServer(address().toUtf8().constData());
    qputenv("CUPS_SERVER", address().toUtf8());
    return true;
}

bool CupsScheduler::addRawQueue(const QString &name, const QString &deviceUri)
{
    QProcess lpadmin;
    lpadmin.setProcessChannelMode(QProcess::MergedChannels);
    // -E after -p enables the queue and lets it accept jobs; placed before -p it would ask for
    // encryption instead.
    lpadmin.start(u"lpadmin"_qs,
                  {u"-h"_qs, address(), u"-p"_qs, name, u"-E"_qs, u"-v"_qs, deviceUri, u"-m"_qs, u"raw"_qs});
    // waitForFinished is false both when lpadmin could not be launched and when it ran too long;
    // the exit code means something only after a normal exit.
    if (!lpadmin.waitForFinished(60000) || lpadmin.exitStatus() != QProcess::NormalExit || lpadmin.exitCode() != 0) {
        m_why = u"lpadmin failed: "_qs + lpadmin.errorString() + u" "_qs + QString::fromUtf8(lpadmin.readAll());
        return false;
    }
    return true;
}

} // namespace zarvo::test
