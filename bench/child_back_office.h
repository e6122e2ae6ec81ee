#pragma once

// A benchmark's back office runs in a child process (the benchmark program itself, started with a flag), so that
// its work counts neither in the till's time nor in its memory.

#include "base/json.h"
#include "net/http_server.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QObject>
#include <QProcess>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>

#include <unistd.h>

#include <cstdint>
#include <cstring>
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

// Whether the program was started as a child with `flag` (it then makes its own application and serves).
inline bool startedAs(int argc, char **argv, const char *flag)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], flag) == 0)
            return true;
    return false;
}

// The flag of the back office below.
inline constexpr const char *kAcceptingFlag = "--serve-back-office";

// In the child: a back office that accepts every uploaded record with a new id, until its standard input closes.
inline int serveAcceptingBackOffice()
{
    std::int64_t nextId = 1;
    zarvo::HttpServer server([&](zarvo::HttpRequest request) -> QCoro::Task<zarvo::HttpResponse> {
        const zarvo::Json body = zarvo::Json::parse(request.body.constBegin(), request.body.constEnd(), nullptr, false);
        zarvo::Json results = zarvo::Json::object();
        if (body.is_object()) {
            for (const auto &[key, records] : body.items()) {
                if (!records.is_array())
                    continue;
                for (const zarvo::Json &record : records)
                    results[record.value("uuid", "")] = zarvo::Json{{"ok", true}, {"id", nextId++}};
            }
        }
        co_return zarvo::HttpResponse::json(200, zarvo::Json{{"results", std::move(results)}});
    });
    server.setMaxBodySize(64 << 20);
    return serveUntilParentCloses(server);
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
