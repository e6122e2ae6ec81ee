#include "host/file_opener.h"

#include <QLoggingCategory>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <optional>

namespace zarvo {

namespace {

Q_LOGGING_CATEGORY(lcFileOpener, "zarvo.host.files")

// The longest part of an opener's output that the log keeps.
constexpr qsizetype kLoggedOutput = 2000;

// The output as one line: its lines trimmed and joined by " | ", the end cut off past kLoggedOutput characters.
QString oneLine(const QByteArray &output)
{
    QStringList lines;
    for (const QString &line : QString::fromLocal8Bit(output).split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            lines << trimmed;
    }
    QString joined = lines.join(QStringLiteral(" | "));
    if (joined.size() > kLoggedOutput)
        joined = joined.left(kLoggedOutput) + QStringLiteral(" …");
    return joined;
}

// What an opener that ended said, as one line: a warning when it failed (no program took the file) or crashed
// (`exitCode` none), else a note when it said anything.
void logEnd(const QString &path, std::optional<int> exitCode, const QByteArray &output)
{
    const QString said = oneLine(output);
    if (!exitCode || *exitCode != 0) {
        const QString how =
            exitCode ? QStringLiteral("exit code %1").arg(*exitCode) : QStringLiteral("the opener crashed");
        qCWarning(lcFileOpener).noquote() << QStringLiteral("No program opened %1 (%2): %3")
                                                 .arg(path, how, said.isEmpty() ? QStringLiteral("no output") : said);
    } else if (!said.isEmpty()) {
        qCInfo(lcFileOpener).noquote() << QStringLiteral("Opened %1: %2").arg(path, said);
    }
}

} // namespace

FileOpener::FileOpener(QString program, QStringList arguments)
    : m_program(std::move(program)), m_arguments(std::move(arguments)), m_running(std::make_unique<QObject>())
{
}

FileOpener::~FileOpener()
{
    for (QProcess *process : m_running->findChildren<QProcess *>(Qt::FindDirectChildrenOnly)) {
        process->disconnect();
        process->kill();
        process->waitForFinished();
    }
}

bool FileOpener::open(const QString &path)
{
    auto *process = new QProcess(m_running.get());
    // Both channels go to one file rather than a pipe: a viewer the opener hands the file to keeps the channels it
    // inherited after the opener has ended, and writing to a closed pipe would end it.
    auto *output = new QTemporaryFile(process);
    if (!output->open()) {
        qCWarning(lcFileOpener).noquote()
            << "Cannot open" << path << "- no room for the opener's output:" << output->errorString();
        delete process;
        return false;
    }
    process->setStandardOutputFile(output->fileName(), QIODevice::Append);
    process->setStandardErrorFile(output->fileName(), QIODevice::Append);
    process->setStandardInputFile(QProcess::nullDevice());
    QObject::connect(
        process, &QProcess::finished, process, [process, output, path](int code, QProcess::ExitStatus status) {
            output->seek(0);
            logEnd(path, status == QProcess::NormalExit ? std::optional<int>(code) : std::nullopt, output->readAll());
            process->deleteLater();
        });
    process->start(m_program, m_arguments + QStringList{path});
    if (!process->waitForStarted()) {
        qCWarning(lcFileOpener).noquote()
            << "Cannot open" << path << "- the opener did not start:" << process->errorString();
        process->disconnect();
        delete process;
        return false;
    }
    return true;
}

int FileOpener::running() const
{
    int count = 0;
    for (const QProcess *process : m_running->findChildren<QProcess *>(Qt::FindDirectChildrenOnly))
        if (process->state() != QProcess::NotRunning)
            ++count;
    return count;
}

std::unique_ptr<FileOpener> FileOpener::ofSystem()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!program.isEmpty())
        return std::make_unique<FileOpener>(program);
#endif
    return nullptr;
}

} // namespace zarvo
