// How long the UI thread waits on the disk. The store's file goes through a file-system layer that forwards
// everything to SQLite's own and adds 10 ms to every sync, as a slow or busy disk would: a tap, a cash payment
// with its validation, and an upload pass of today's sales (to a back office on loopback in a child process)
// each report their wall time and CPU time on the UI thread, how many syncs they made and how long those kept
// the thread waiting. A sale stays durable: every commit still waits for its syncs.
#include "bench_size.h"
#include "child_back_office.h"
#include "data/app_database.h"
#include "data/catalog_tables.h"
#include "data/master_tables.h"
#include "data/sales_tables.h"
#include "net/http_server.h"
#include "sell/sell_service.h"
#include "sync/sync_worker.h"
#include "upload_session.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDir>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <time.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace zarvo;

constexpr auto kSyncDelay = std::chrono::milliseconds(10);

// SQLite's default file system with every xSync made 10 ms slower; counts the syncs and the time spent in them.
class SlowSyncFileSystem {
public:
    static void install()
    {
        static SlowSyncFileSystem instance;
        (void)instance;
    }

    static std::int64_t syncs() { return s_syncs; }
    static double syncMillis() { return s_syncMicros / 1000.0; }

private:
    struct File {
        sqlite3_file base;
        sqlite3_file *real;
    };

    SlowSyncFileSystem()
    {
        s_real = sqlite3_vfs_find(nullptr);
        s_vfs = *s_real;
        s_vfs.zName = "slow-sync";
        s_vfs.szOsFile = int(sizeof(File)) + s_real->szOsFile;
        s_vfs.xOpen = open;
        sqlite3_vfs_register(&s_vfs, 1);
    }

    static sqlite3_file *real(sqlite3_file *file) { return reinterpret_cast<File *>(file)->real; }

    static int open(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
    {
        auto *wrapper = reinterpret_cast<File *>(file);
        wrapper->real = reinterpret_cast<sqlite3_file *>(wrapper + 1);
        wrapper->base.pMethods = nullptr;
        const int result = s_real->xOpen(s_real, name, wrapper->real, flags, outFlags);
        if (wrapper->real->pMethods) {
            if (!s_methodsReady) {
                s_methods = *wrapper->real->pMethods;
                s_methods.xClose = close;
                s_methods.xSync = sync;
                s_methods.xRead = [](sqlite3_file *f, void *data, int amount, sqlite3_int64 offset) {
                    return real(f)->pMethods->xRead(real(f), data, amount, offset);
                };
                s_methods.xWrite = [](sqlite3_file *f, const void *data, int amount, sqlite3_int64 offset) {
                    return real(f)->pMethods->xWrite(real(f), data, amount, offset);
                };
                s_methods.xTruncate = [](sqlite3_file *f, sqlite3_int64 size) {
                    return real(f)->pMethods->xTruncate(real(f), size);
                };
                s_methods.xFileSize = [](sqlite3_file *f, sqlite3_int64 *size) {
                    return real(f)->pMethods->xFileSize(real(f), size);
                };
                s_methods.xLock = [](sqlite3_file *f, int lock) { return real(f)->pMethods->xLock(real(f), lock); };
                s_methods.xUnlock = [](sqlite3_file *f, int lock) { return real(f)->pMethods->xUnlock(real(f), lock); };
                s_methods.xCheckReservedLock = [](sqlite3_file *f, int *out) {
                    return real(f)->pMethods->xCheckReservedLock(real(f), out);
                };
                s_methods.xFileControl = [](sqlite3_file *f, int op, void *arg) {
                    return real(f)->pMethods->xFileControl(real(f), op, arg);
                };
                s_methods.xSectorSize = [](sqlite3_file *f) { return real(f)->pMethods->xSectorSize(real(f)); };
                s_methods.xDeviceCharacteristics = [](sqlite3_file *f) {
                    return real(f)->pMethods->xDeviceCharacteristics(real(f));
                };
                // The store keeps SQLite's rollback journal: no shared memory, and no memory-mapped reads
                // unless asked for. Both stay unavailable through this layer.
                s_methods.iVersion = 1;
                s_methods.xShmMap = nullptr;
                s_methods.xShmLock = nullptr;
                s_methods.xShmBarrier = nullptr;
                s_methods.xShmUnmap = nullptr;
                s_methods.xFetch = nullptr;
                s_methods.xUnfetch = nullptr;
                s_methodsReady = true;
            }
            wrapper->base.pMethods = &s_methods;
        }
        return result;
    }

    static int close(sqlite3_file *file) { return real(file)->pMethods->xClose(real(file)); }

    static int sync(sqlite3_file *file, int flags)
    {
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(kSyncDelay);
        const int result = real(file)->pMethods->xSync(real(file), flags);
        s_syncMicros += double(
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
        ++s_syncs;
        return result;
    }

    static inline sqlite3_vfs *s_real = nullptr;
    static inline sqlite3_vfs s_vfs{};
    static inline sqlite3_io_methods s_methods{};
    static inline bool s_methodsReady = false;
    static inline std::int64_t s_syncs = 0;
    static inline double s_syncMicros = 0;
};

double threadCpuMillis()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Wall time, UI-thread CPU time, syncs and time in syncs of the measured operations, per operation.
class DiskMeter {
public:
    void start()
    {
        m_wallStart = std::chrono::steady_clock::now();
        m_cpuStart = threadCpuMillis();
        m_syncsStart = SlowSyncFileSystem::syncs();
        m_syncMillisStart = SlowSyncFileSystem::syncMillis();
    }
    void stop()
    {
        m_wall += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_wallStart).count();
        m_cpu += threadCpuMillis() - m_cpuStart;
        m_syncs += SlowSyncFileSystem::syncs() - m_syncsStart;
        m_syncMillis += SlowSyncFileSystem::syncMillis() - m_syncMillisStart;
        ++m_operations;
    }
    void report(benchmark::State &state) const
    {
        const double n = double(std::max<std::int64_t>(m_operations, 1));
        state.counters["wall_ms"] = m_wall / n;
        state.counters["cpu_ms"] = m_cpu / n;
        state.counters["syncs"] = double(m_syncs) / n;
        state.counters["sync_wait_ms"] = m_syncMillis / n;
    }

private:
    std::chrono::steady_clock::time_point m_wallStart;
    double m_cpuStart = 0;
    std::int64_t m_syncsStart = 0;
    double m_syncMillisStart = 0;
    double m_wall = 0;
    double m_cpu = 0;
    std::int64_t m_syncs = 0;
    double m_syncMillis = 0;
    std::int64_t m_operations = 0;
};

const Cashier kCashier{std::int64_t(1), QStringLiteral("Bench")};
constexpr std::int64_t kCashId = 1;

// A till with 50 products, a cash method and an open session, in a store on the slow disk.
class DiskTill {
public:
    DiskTill() : m_store(QDir(m_dir.path()).filePath(AppDatabase::fileName())), m_sell(m_store)
    {
        m_store.transaction([this] {
            m_store.insert(TaxesCompanion::insert(QStringLiteral("VAT"), 15, QStringLiteral("percent"), 1, false));
            for (std::int64_t id = 1; id <= 50; ++id)
                m_store.insert(ProductsCompanion::insert(id, QStringLiteral("Product %1").arg(id), 2.5 + double(id), id,
                                                         {}, {}, QStringLiteral("[]"), QStringLiteral("[1]")));
            m_store.insert(PaymentMethodsCompanion::insert(QStringLiteral("Cash"), kCashId, true, {}, 1));
            m_store.insert(MasterRecordsCompanion::insert(QStringLiteral("pos.config"), 1,
                                                          QStringLiteral(R"({"payment_method_ids": [1]})")));
        });
        m_products = m_store.select<Product>(Query().orderBy(QStringLiteral("id")));
        m_cash = m_store.selectSingle<PaymentMethod>(Query().eq(QStringLiteral("id"), kCashId));
        m_session = m_sell.startSession(kCashier, 1, std::nullopt, 100).uuid;
    }

    // A draft of `lines` lines.
    QString draft(std::size_t lines, std::size_t first = 0)
    {
        const QString uuid = m_sell.draftFor(kCashier, m_session).uuid;
        for (std::size_t i = 0; i < lines; ++i)
            m_sell.addProduct(uuid, m_products[(first + i) % m_products.size()]);
        return uuid;
    }

    // Pays a draft in cash and validates it.
    void pay(const QString &draft)
    {
        m_sell.addPayment(draft, m_cash, m_sell.due(m_sell.order(draft)).toDouble() + 5);
        m_sell.validate(draft);
    }

    QTemporaryDir m_dir;
    AppDatabase m_store;
    SellService m_sell;
    std::vector<Product> m_products;
    PaymentMethod m_cash;
    QString m_session;
};

// A tap on a product: a new line on a draft of 10 lines (taken off again outside the measure), or a product
// already on it (its quantity goes up).
void tap(benchmark::State &state)
{
    DiskTill till;
    const QString draft = till.draft(10);
    const bool newLine = state.range(0) == 1;
    DiskMeter meter;
    for (auto _ : state) {
        meter.start();
        till.m_sell.addProduct(draft, till.m_products[newLine ? 20 : 3]);
        meter.stop();
        if (newLine) {
            state.PauseTiming();
            for (const LocalOrderLine &line : till.m_sell.linesOf(draft)) {
                if (line.productId == till.m_products[20].id)
                    till.m_sell.setQty(line.uuid, 0);
            }
            state.ResumeTiming();
        }
    }
    meter.report(state);
}
BENCHMARK(tap)
    ->ArgName("new_line")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(zarvo::benchsize::iterations(20))
    ->Unit(benchmark::kMillisecond);

// A cash payment of a 5-line draft and its validation.
void payment(benchmark::State &state)
{
    DiskTill till;
    DiskMeter meter;
    std::size_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString draft = till.draft(5, round++ * 5);
        state.ResumeTiming();
        meter.start();
        till.pay(draft);
        meter.stop();
    }
    meter.report(state);
}
BENCHMARK(payment)->Iterations(zarvo::benchsize::iterations(20))->Unit(benchmark::kMillisecond);

// One upload pass of 20 paid sales of 5 lines; the UI thread's CPU time counts the whole pass, its wall time
// includes the back office's answers.
void uploadPass(benchmark::State &state)
{
    bench::ChildBackOffice backOffice({bench::kAcceptingFlag});
    DiskTill till;
    LocalSessionsCompanion known;
    known.syncState = QStringLiteral("open_synced");
    known.serverId = std::optional<std::int64_t>(1);
    till.m_store.update(known, Query().eq(QStringLiteral("uuid"), till.m_session));
    SyncWorker worker(till.m_store, bench::clientAt(backOffice.address()));
    DiskMeter meter;
    std::size_t round = 0;
    int uploaded = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int n = 0; n < 20; ++n)
            till.pay(till.draft(5, round++));
        state.ResumeTiming();
        meter.start();
        QFuture<SyncReport> pass = worker.run();
        QEventLoop loop;
        QFutureWatcher<SyncReport> watcher;
        QObject::connect(&watcher, &QFutureWatcher<SyncReport>::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(pass);
        loop.exec();
        meter.stop();
        const SyncReport report = pass.result();
        if (report.stoppedBy) {
            state.SkipWithError(report.toString().toStdString().c_str());
            return;
        }
        uploaded = report.orders;
    }
    meter.report(state);
    state.counters["orders_uploaded"] = uploaded;
}
BENCHMARK(uploadPass)->Iterations(zarvo::benchsize::iterations(3))->Unit(benchmark::kMillisecond);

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
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    SlowSyncFileSystem::install();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
