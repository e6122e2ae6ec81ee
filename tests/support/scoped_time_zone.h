#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

namespace zarvo::test {

// Runs the enclosed code with the process's local time in another zone ("Asia/Riyadh", "Europe/Berlin"), so
// a conversion between local time and UTC cannot pass only because the machine happens to run on UTC. The
// previous zone comes back when it ends.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char *zone) : m_hadZone(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_hadZone)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone &) = delete;
    ScopedTimeZone &operator=(const ScopedTimeZone &) = delete;

private:
    bool m_hadZone;
    QByteArray m_old;
};

} // namespace zarvo::test
