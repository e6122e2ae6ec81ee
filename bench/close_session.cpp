// The close-session screen over a busy session while the upload pass marks its orders uploaded: 1,000 paid orders
// (5 lines and 2 payments each) and 20 cash moves, the screen shown with its live summary, and one upload pass to a
// back office on loopback in a child process that accepts every record. Each slice of 50 orders the pass writes
// makes the screen look at what its summary is made of; the second run is the same pass without the screen. Reports the
// longest stall of the UI thread during the pass (wall clock, and the UI thread's own processor time between two ticks
// of a 1 ms timer), the pass's time and how many writes the screen heard of (each one a look at whether the summary
// must be computed again).
#include "base/platform.h"
#include "bench_size.h"
#include "child_back_office.h"
#include "data/app_database.h"
#include "data/master_tables.h"
#include "data/sales_tables.h"
#include "l10n/app_language.h"
#include "net/http_server.h"
#include "root/app_scope.h"
#include "sync/sync_worker.h"
#include "ui/session/close_session_screen.h"
#include "ui/widgets/common_controls.h"
#include "upload_session.h"

#include <QApplication>
#include <QCoroFuture>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

#include <time.h>

#include <iostream>
#include <string>

namespace {

using zarvo::Json;

constexpr int kCashMoves = 20;

class BenchPlatform : public zarvo::Platform {
public:
    QString documentsDir() const override { return m_dir.path(); }
    QString tempDir() const override { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// The busy session with its currency and its cash moves.
void fill(zarvo::AppDatabase &database, int orders)
{
    using namespace zarvo;
    bench::fillBusySession(database, orders);
    database.transaction([&] {
        database.insert(
            MasterRecordsCompanion::insert(QStringLiteral("res.currency"), 1, QStringLiteral(R"({"symbol": "SR"})")));
        for (int move = 0; move < kCashMoves; ++move) {
            database.insert(LocalCashMovesCompanion::insert(
                QStringLiteral("move-%1").arg(move), bench::kBusySession,
                move % 2 ? QStringLiteral("out") : QStringLiteral("in"), 5.0, QStringLiteral("Float"),
                DateTime::utc(bench::kBusyDayStart + move * 1'000'000), QStringLiteral("Mona")));
        }
    });
}

// The UI thread's own processor time: a stall measured in it leaves out the time the machine gave to others (a
// busy build machine) and the waits for the disk.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

void BM_CloseScreenDuringUpload(benchmark::State &state)
{
    const int orders = int(state.range(0));
    bench::ChildBackOffice backOffice({bench::kAcceptingFlag});
    QTemporaryDir folder;
    zarvo::AppDatabase database(QDir(folder.path()).filePath(zarvo::AppDatabase::fileName()));
    fill(database, orders);
    // The window outlives the scope, its child, which leaves it when it goes.
    QWidget window;
    zarvo::AppScope scope(std::make_shared<BenchPlatform>(), database);
    zarvo::SyncWorker worker(database, bench::clientAt(backOffice.address()));
    scope.setParent(&window);
    window.resize(1366, 800);
    auto *layout = new QVBoxLayout(&window);
    // Without the screen: the same pass, for the share of the stall that is the pass's own.
    if (state.range(1))
        layout->addWidget(new zarvo::CloseSessionScreen(scope, QStringLiteral("session-1")));
    window.show();
    QCoreApplication::processEvents();

    int writes = 0;
    double longestStallMs = 0;
    double longestBusyMs = 0;
    int uploaded = 0;
    for (auto _ : state) {
        zarvo::LocalOrdersCompanion waiting;
        waiting.syncState = QStringLiteral("pending");
        database.update(waiting, zarvo::Query());
        QCoreApplication::processEvents();

        // Every write the pass makes has the screen look at its summary again.
        const int before = writes;
        const QMetaObject::Connection counting =
            QObject::connect(&database, &zarvo::AppDatabase::tablesChanged, [&writes] { ++writes; });

        QElapsedTimer clock;
        qint64 lastTick = 0;
        qint64 longestGap = 0;
        double lastCpu = threadCpuMs();
        double longestBusy = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longestGap = std::max(longestGap, now - lastTick);
            lastTick = now;
            const double cpu = threadCpuMs();
            longestBusy = std::max(longestBusy, cpu - lastCpu);
            lastCpu = cpu;
        });
        QFuture<zarvo::SyncReport> pass = worker.run();
        QEventLoop loop;
        QFutureWatcher<zarvo::SyncReport> watcher;
        QObject::connect(&watcher, &QFutureWatcher<zarvo::SyncReport>::finished, &loop, &QEventLoop::quit);
        clock.start();
        ticker.start(1);
        watcher.setFuture(pass);
        loop.exec();
        ticker.stop();
        QObject::disconnect(counting);
        const qint64 end = clock.elapsed();
        const zarvo::SyncReport report = pass.result();
        if (report.stoppedBy) {
            state.SkipWithError(report.toString().toStdString().c_str());
            return;
        }
        uploaded = report.orders;
        state.counters["writes"] = writes - before;
        longestStallMs = std::max(longestStallMs, double(std::max(longestGap, end - lastTick)));
        longestBusyMs = std::max(longestBusyMs, std::max(longestBusy, threadCpuMs() - lastCpu));
        state.SetIterationTime(double(end) / 1000.0);
    }
    state.counters["orders_uploaded"] = uploaded;
    state.counters["longest_stall_ms"] = longestStallMs;
    state.counters["longest_busy_ms"] = longestBusyMs;
}
BENCHMARK(BM_CloseScreenDuringUpload)
    ->Args({zarvo::benchsize::sized(1000), 1})
    ->Args({zarvo::benchsize::sized(1000), 0})
    ->Iterations(zarvo::benchsize::iterations(3))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One summary of the 1,000-order session: what each write of the pass costs the screen.
void BM_SessionSummary(benchmark::State &state)
{
    QTemporaryDir folder;
    zarvo::AppDatabase database(QDir(folder.path()).filePath(zarvo::AppDatabase::fileName()));
    fill(database, int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(zarvo::SessionReportService(database).summary(QStringLiteral("session-1")));
}
BENCHMARK(BM_SessionSummary)->Arg(zarvo::benchsize::sized(1000))->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (bench::startedAs(argc, argv, bench::kAcceptingFlag)) {
        QCoreApplication app(argc, argv);
        return bench::serveAcceptingBackOffice();
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    zarvo::setAssetDir(QStringLiteral(ZARVO_TEST_DATA_DIR "/assets"));
    zarvo::AppLanguage::apply(QStringLiteral("en"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
