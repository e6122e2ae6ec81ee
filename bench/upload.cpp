// One upload pass of a busy day: 1,000 paid orders of one session known to the back office, 5 lines and 2 payments
// each, sent 50 to a request to a back office on loopback that runs in a child process (so that its work is not
// counted against the till's event loop) and accepts every record. Reports the pass's time, the number of requests
// and the longest stall of the UI thread during the pass.
#include "child_back_office.h"
#include "core/http_server.h"
#include "data/app_database.h"
#include "data/sales_tables.h"
#include "sync/sync_worker.h"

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

constexpr int kLines = 5;
constexpr int kPayments = 2;

void fill(zarvo::AppDatabase &database, int orders)
{
    using namespace zarvo;
    const std::int64_t start = 1772359200000000;
    database.transaction([&] {
        database.insert(LocalSessionsCompanion::insert("session-1", 1, DateTime::utc(start), std::int64_t(1), {},
                                                       QStringLiteral("opened"), 100.0, {}, {}, {}, {}, {}, {}, {}, {},
                                                       {}, QStringLiteral("open_synced")));
        for (int i = 0; i < orders; ++i) {
            const QString uuid = QStringLiteral("order-%1").arg(i);
            const DateTime paid = DateTime::utc(start + std::int64_t(i) * 60'000'000);
            database.insert(LocalOrdersCompanion::insert(
                uuid, "session-1", QStringLiteral("Order %1").arg(i), i + 1, paid, std::optional<std::int64_t>(3),
                std::int64_t(2), std::optional<std::int64_t>(), std::int64_t(7), QStringLiteral("Mona"),
                QStringLiteral("paid"), std::optional<DateTime>(paid), 57.5, 7.5, 60.0, 2.5,
                QStringLiteral("pending")));
            for (int line = 0; line < kLines; ++line) {
                database.insert(LocalOrderLinesCompanion::insert(
                    uuid + QStringLiteral("-l%1").arg(line), uuid, line, 10 + line, QStringLiteral("Sandwich"), 1.0,
                    10.0, 0.0, std::optional<QString>(), QStringLiteral("[1]"), 10.0, 11.5));
            }
            for (int payment = 0; payment < kPayments; ++payment) {
                database.insert(LocalPaymentsCompanion::insert(uuid + QStringLiteral("-p%1").arg(payment), uuid,
                                                               1 + payment, QStringLiteral("Cash"), 30.0, paid));
            }
        }
    });
}

QCoro::Task<std::optional<zarvo::OdooApi>> clientFor(QString address)
{
    co_return zarvo::OdooApi(address, QStringLiteral("token"));
}

void BM_UploadPass(benchmark::State &state)
{
    const int orders = int(state.range(0));
    bench::ChildBackOffice backOffice({bench::kAcceptingFlag});
    QTemporaryDir folder;
    zarvo::AppDatabase database(QDir(folder.path()).filePath(zarvo::AppDatabase::fileName()));
    fill(database, orders);
    zarvo::SyncWorker worker(database, [address = backOffice.address()] { return clientFor(address); });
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
BENCHMARK(BM_UploadPass)->Arg(1000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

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
