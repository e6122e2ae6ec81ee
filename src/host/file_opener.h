#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QObject;

namespace zarvo {

// Opens files with the system's opener program (xdg-open on Linux) and keeps what it and the viewer it starts
// print off the terminal: once the opener has ended, its output goes to the log as one line, a warning when the
// opener failed (no program took the file). An opener still running when this goes is ended; a viewer it started
// stays.
class FileOpener {
public:
    // `program` is the opener; `arguments` go before the file's path.
    explicit FileOpener(QString program, QStringList arguments = {});
    ~FileOpener();
    FileOpener(const FileOpener &) = delete;
    FileOpener &operator=(const FileOpener &) = delete;

    // Starts the opener on the file; false when it could not be started.
    bool open(const QString &path);
    // How many openers have not ended yet.
    int running() const;

    // The opener of this system, or none where the desktop's own services open files (Windows, macOS) or no
    // opener is installed.
    static std::unique_ptr<FileOpener> ofSystem();

private:
    QString m_program;
    QStringList m_arguments;
    // The running openers' parent.
    std::unique_ptr<QObject> m_running;
};

} // namespace zarvo
