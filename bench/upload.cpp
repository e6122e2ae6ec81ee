// One upload pass of a busy day: 1,000 paid orders of one session known to the back office, 5 lines and 2 payments
// each, sent 50 to a request to a back office on loopback that runs in a child process (so that its work is not
// counted against the till's event loop) and accepts every record. Reports the pass's time, the number of requests
// and the longest stall of the UI thread during the pass.
#include "bench_size.h"
#include "child_back_office.h"
#include "data/app_database.h"
#include "data/sales_tables.h"
#include "net/http_server.h"
#include "sync/sync_worker.h"
#include "upload_session.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <iostream>
#include <string>

namespace {

using zarvo::Json;

void BM_UploadPass(benchmark::State &state)
{
    const int orders = int(state.range(0));
    bench::ChildBackOffice backOffice({bench::kAcceptingFlag});
    QTemporaryDir folder;
    zarvo::AppDatabase database(QDir(folder.path()).filePath(zarvo::AppDatabase::fileName()));
    bench::fillBusySession(database, orders);
    zarvo::SyncWorker worker(database, bench::clientAt(backOffice.address()));
    double longestStallMs = 0;
    int uploaded = 0;
    for (auto _ : state) {
        zarvo::LocalOrdersCompanion waiting;
        waiting.syncState = QStringLiteral("pending");
        database.update(waiting, zarvo::Query());

        QElapsedTimer clock;
        qint64 lastTick = 0;
        qint64 longestGap = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longestGap = std::max(longestGap, now - lastTick);
            lastTick = now;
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
        const qint64 end = clock.elapsed();
        const zarvo::SyncReport report = pass.result();
        if (report.stoppedBy) {
            state.SkipWithError(report.toString().toStdString().c_str());
            return;
        }
        uploaded = report.orders;
        longestStallMs = std::max(longestStallMs, double(std::max(longestGap, end - lastTick)));
        state.SetIterationTime(double(end) / 1000.0);
    }
    state.counters["orders_uploaded"] = uploaded;
    state.counters["requests"] = (orders + 49) / 50;
    state.counters["longest_stall_ms"] = longestStallMs;
}
BENCHMARK(BM_UploadPass)
    ->Arg(zarvo::benchsize::sized(1000))
    ->Iterations(zarvo::benchsize::iterations(3))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (bench::startedAs(argc, argv, bench::kAcceptingFlag)) {
        QCoreApplication app(argc, argv);
        return bench::serveAcceptingBackOffice();
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
