#include "data/app_database.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <unistd.h>

namespace zarvo {
namespace {

constexpr int kRowsPerTransaction = 5;
constexpr const char *kWriterVariable = "ZARVO_STORE_CRASH_WRITER";

QString rowKey(std::int64_t transaction, int row)
{
    return QStringLiteral("t%1.%2").arg(transaction).arg(row);
}

// The child: commits numbered transactions of several rows until it is killed, reporting each
// number on stdout only once its commit has returned.
[[noreturn]] void runWriter(const QString &path)
{
    AppDatabase db(path);
    std::int64_t next = std::int64_t(db.select<KeyValue>().size()) / kRowsPerTransaction;
    for (;; ++next) {
        db.transaction([&db, next] {
            for (int row = 0; row < kRowsPerTransaction; ++row)
                db.setValue(rowKey(next, row), QString(200, QLatin1Char('x')));
        });
        std::printf("%lld\n", static_cast<long long>(next));
        std::fflush(stdout);
    }
}

// Runs before the test program's main when the program is started as the writer.
const bool g_writer = [] {
    const QByteArray path = qgetenv(kWriterVariable);
    if (!path.isEmpty())
        runWriter(QString::fromLocal8Bit(path));
    return false;
}();

TEST(CrashSafety, KilledWritersLoseNoCommittedTransactionAndLeaveNoHalfOne)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(AppDatabase::fileName());
    std::set<std::int64_t> reported;
    QRandomGenerator random(20261214);

    for (int run = 0; run < 30; ++run) {
        QProcess writer;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kWriterVariable), path);
        writer.setProcessEnvironment(environment);
        writer.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=-*")});
        ASSERT_TRUE(writer.waitForStarted());
        // Killed once it has reported a random number of commits (a kill before the first tests nothing),
        // so it dies somewhere in a later transaction; counting commits, not time, keeps a slow machine
        // from changing what is tested.
        const int commits = random.bounded(1, 40);
        QByteArray output;
        while (output.count('\n') < commits) {
            ASSERT_TRUE(writer.waitForReadyRead(60000)) << "the writer stopped committing";
            output += writer.readAllStandardOutput();
        }
        writer.kill();
        ASSERT_TRUE(writer.waitForFinished());
        EXPECT_EQ(writer.exitStatus(), QProcess::CrashExit);
        output += writer.readAllStandardOutput();
        for (const QByteArray &line : output.split('\n')) {
            if (!line.isEmpty())
                reported.insert(line.toLongLong());
        }

        AppDatabase db(path);
        const auto check = db.rawSelect(QStringLiteral("PRAGMA integrity_check"));
        ASSERT_EQ(check.size(), 1u);
        EXPECT_EQ(check[0].read<QString>(QStringLiteral("integrity_check")), QStringLiteral("ok"));

        std::map<std::int64_t, int> rowsPerTransaction;
        for (const KeyValue &row : db.select<KeyValue>())
            ++rowsPerTransaction[row.key.mid(1, row.key.indexOf(QLatin1Char('.')) - 1).toLongLong()];
        for (const auto &[transaction, rows] : rowsPerTransaction)
            EXPECT_EQ(rows, kRowsPerTransaction) << "transaction " << transaction << " is half-written";
        for (std::int64_t transaction : reported)
            EXPECT_TRUE(rowsPerTransaction.count(transaction)) << "committed transaction " << transaction << " is lost";
    }
    EXPECT_GE(reported.size(), 30u);
}

} // namespace
} // namespace zarvo
