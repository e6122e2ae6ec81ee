#include "host/file_opener.h"

#include "support/run_task.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace zarvo {
namespace {

#if defined(Q_OS_UNIX)

// The file opener's log lines while it lives.
class OpenerLog {
public:
    OpenerLog()
    {
        s_lines.clear();
        m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            if (QByteArray(context.category) == "zarvo.host.files")
                s_lines.push_back({type, text});
        });
    }
    ~OpenerLog() { qInstallMessageHandler(m_previous); }
    const std::vector<std::pair<QtMsgType, QString>> &lines() const { return s_lines; }

private:
    static inline std::vector<std::pair<QtMsgType, QString>> s_lines;
    QtMessageHandler m_previous = nullptr;
};

struct OpenerCase {
    const char *name;
    // What the opener runs (a shell script, the file's path as $1).
    QString script;
    // The one line expected in the log, or none; and its kind.
    std::optional<QString> logged;
    QtMsgType type = QtWarningMsg;
};

// What an opener and its viewer print reaches the log as one line once it has ended, never the terminal; a silent
// opener that worked leaves nothing.
TEST(FileOpener, WhatTheViewerSaysIsOneLineOfTheLog)
{
    QStringList twenty;
    for (int i = 1; i <= 20; ++i)
        twenty << QStringLiteral("viewer: line %1").arg(i);
    const std::vector<OpenerCase> cases{
        {"no program takes the file", uR"(for i in $(seq 20); do echo "viewer: line $i" >&2; done; exit 3)"_qs,
         u"No program opened /reports/Z-0001.pdf (exit code 3): "_qs + twenty.join(u" | "_qs)},
        {"output on both channels, blank lines dropped", uR"(echo "  first  "; echo; echo "second" >&2; exit 4)"_qs,
         u"No program opened /reports/Z-0001.pdf (exit code 4): first | second"_qs},
        {"fails silently", u"exit 2"_qs, u"No program opened /reports/Z-0001.pdf (exit code 2): no output"_qs},
        {"opens and says something", uR"(echo "opening $1")"_qs,
         u"Opened /reports/Z-0001.pdf: opening /reports/Z-0001.pdf"_qs, QtInfoMsg},
        {"opens silently", u"exit 0"_qs, std::nullopt},
    };
    for (const OpenerCase &c : cases) {
        SCOPED_TRACE(c.name);
        OpenerLog log;
        FileOpener opener(u"/bin/sh"_qs, {u"-c"_qs, c.script, u"opener"_qs});
        ASSERT_TRUE(opener.open(u"/reports/Z-0001.pdf"_qs));
        ASSERT_TRUE(test::waitUntil([&] { return opener.running() == 0; }));
        QCoreApplication::processEvents();
        if (!c.logged) {
            EXPECT_TRUE(log.lines().empty());
            continue;
        }
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0].first, c.type);
        EXPECT_EQ(log.lines()[0].second.toStdString(), c.logged->toStdString());
    }
}

TEST(FileOpener, AnOpenerThatCannotStartSaysSo)
{
    OpenerLog log;
    FileOpener opener(u"/nonexistent/xdg-open"_qs);
    EXPECT_FALSE(opener.open(u"/reports/X-0001.pdf"_qs));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.lines()[0].second.startsWith(u"Cannot open /reports/X-0001.pdf - the opener did not start"_qs))
        << log.lines()[0].second.toStdString();
}

// An opener still running when the till goes is ended (its viewer would stay), and says nothing more.
TEST(FileOpener, AnOpenerStillRunningIsEndedWithIt)
{
    OpenerLog log;
    {
        FileOpener opener(u"/bin/sh"_qs, {u"-c"_qs, u"exec sleep 600"_qs, u"opener"_qs});
        ASSERT_TRUE(opener.open(u"/reports/Z-0002.pdf"_qs));
        EXPECT_EQ(opener.running(), 1);
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(log.lines().empty());
}

#endif

} // namespace
} // namespace zarvo
