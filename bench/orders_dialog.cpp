// The session's orders dialog over a busy day: 1,000 orders of one session, all waiting for upload, shown while an
// upload pass sends them, 50 to a request, to a back office on loopback that runs in a child process and accepts
// every record; every order's status chip changes while the dialog is open. Reports the time the dialog takes to
// open and the longest stall of the UI thread from the moment it opens until the pass ends; the run without the
// dialog gives the stall the pass makes by itself, on the same machine at the same time. The stall is given in
// wall time and in the UI thread's own processor time (the work of the longest turn, whatever else the machine runs).
#include "ui/till_dialogs/orders_dialog.h"
#include "base/platform.h"
#include "bench_size.h"
#include "bench_till.h"
#include "child_back_office.h"
#include "data/app_database.h"
#include "data/sales_tables.h"
#include "l10n/app_localizations.h"
#include "net/http_server.h"
#include "root/app_scope.h"
#include "sync/sync_worker.h"
#include "upload_session.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <iostream>
#include <string>

namespace {

using zarvo::Json;

// The UI thread's own processor time: what a turn of the event loop costs whatever else the machine runs.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

using zarvo::bench::FolderPlatform;

void BM_OrdersDialogDuringUpload(benchmark::State &state)
{
    const int orders = int(state.range(0));
    // 0: the same pass with no dialog, the stall the pass makes by itself.
    const bool withDialog = state.range(1) != 0;
    bench::ChildBackOffice backOffice({bench::kAcceptingFlag});
    QTemporaryDir folder;
    zarvo::AppDatabase database(QDir(folder.path()).filePath(zarvo::AppDatabase::fileName()));
    bench::fillBusySession(database, orders, {.lines = 3, .payments = 1, .paymentAmount = 40.0});
    zarvo::AppScope scope(std::make_shared<FolderPlatform>(folder.path()), database);
    zarvo::SyncWorker worker(database, bench::clientAt(backOffice.address()));
    double longestStallMs = 0;
    double longestCpuMs = 0;
    double openMs = 0;
    int uploaded = 0;
    // The till has shown screens before: fonts, icons and the style are loaded, the scope's services made.
    delete new zarvo::OrdersDialog(scope, QStringLiteral("session-1"));
    {
        auto *warm = new zarvo::OrdersDialog(scope, QStringLiteral("session-1"));
        warm->show();
        QCoreApplication::processEvents();
        delete warm;
    }
    for (auto _ : state) {
        zarvo::LocalOrdersCompanion waiting;
        waiting.syncState = QStringLiteral("pending");
        database.update(waiting, zarvo::Query());

        QElapsedTimer clock;
        clock.start();
        const double cpuStart = threadCpuMs();
        zarvo::OrdersDialog *dialog = nullptr;
        if (withDialog) {
            dialog = new zarvo::OrdersDialog(scope, QStringLiteral("session-1"));
            dialog->show();
            QCoreApplication::processEvents();
        }
        const qint64 opened = clock.elapsed();
        openMs = std::max(openMs, double(opened));

        qint64 lastTick = opened;
        qint64 longestGap = opened;
        double lastCpu = threadCpuMs();
        double longestCpu = lastCpu - cpuStart;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longestGap = std::max(longestGap, now - lastTick);
            lastTick = now;
            const double cpu = threadCpuMs();
            longestCpu = std::max(longestCpu, cpu - lastCpu);
            lastCpu = cpu;
        });
        QFuture<zarvo::SyncReport> pass = worker.run();
        QEventLoop loop;
        QFutureWatcher<zarvo::SyncReport> watcher;
        QObject::connect(&watcher, &QFutureWatcher<zarvo::SyncReport>::finished, &loop, &QEventLoop::quit);
        ticker.start(1);
        watcher.setFuture(pass);
        loop.exec();
        ticker.stop();
        const qint64 end = clock.elapsed();
        const zarvo::SyncReport report = pass.result();
        const bool allUploaded = !dialog || std::all_of(dialog->orders().begin(), dialog->orders().end(),
                                                        [](const zarvo::LocalOrder &order) {
                                                            return order.syncState == QStringLiteral("synced");
                                                        });
        delete dialog;
        if (report.stoppedBy) {
            state.SkipWithError(report.toString().toStdString().c_str());
            return;
        }
        if (!allUploaded) {
            state.SkipWithError("the dialog did not follow the pass");
            return;
        }
        uploaded = report.orders;
        longestStallMs = std::max(longestStallMs, double(std::max(longestGap, end - lastTick)));
        longestCpuMs = std::max(longestCpuMs, std::max(longestCpu, threadCpuMs() - lastCpu));
        state.SetIterationTime(double(end) / 1000.0);
    }
    state.counters["orders_uploaded"] = uploaded;
    state.counters["open_ms"] = openMs;
    state.counters["longest_stall_ms"] = longestStallMs;
    state.counters["longest_stall_cpu_ms"] = longestCpuMs;
}
BENCHMARK(BM_OrdersDialogDuringUpload)
    ->Args({zarvo::benchsize::sized(1000), 0})
    ->Args({zarvo::benchsize::sized(1000), 1})
    ->Iterations(zarvo::benchsize::iterations(5))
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
    QApplication app(argc, argv);
    zarvo::AppLocalizations::installOn(app, QStringLiteral("en"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
