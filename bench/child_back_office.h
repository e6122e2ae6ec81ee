#pragma once

// A benchmark's back office runs in a child process (the benchmark program itself, started with a flag), so that
// its work counts neither in the till's time nor in its memory.

#include "core/http_server.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QObject>
#include <QProcess>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>

#include <unistd.h>

#include <iostream>

namespace bench {

// In the child: listens on loopback, tells the parent its port on the first line of standard output, and serves
// until the parent closes our standard input.
inline int serveUntilParentCloses(zarvo::HttpServer &server)
{
    server.listen(QHostAddress::LocalHost, 0);
    std::cout << server.port() << std::endl;
    QSocketNotifier notifier(0, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&notifier] {
        char buffer[64];
        if (::read(0, buffer, sizeof buffer) <= 0) {
            notifier.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    return QCoreApplication::exec();
}

// In the parent: the child started with `arguments`; stopped with the object.
class ChildBackOffice {
public:
    explicit ChildBackOffice(const QStringList &arguments)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationFilePath(), arguments);
        m_process.waitForStarted();
        while (!m_process.canReadLine() && m_process.state() == QProcess::Running)
            m_process.waitForReadyRead(60000);
        m_port = m_process.readLine().trimmed().toInt();
    }
    ~ChildBackOffice()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    ChildBackOffice(const ChildBackOffice &) = delete;
    ChildBackOffice &operator=(const ChildBackOffice &) = delete;

    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

private:
    QProcess m_process;
    int m_port = 0;
};

} // namespace bench
