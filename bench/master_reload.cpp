// A large shop's master data loaded again and again, against a back office on loopback in a child process (so that
// neither its work nor its memory counts): twelve reloads ordered by the back office's "reload_master" command with
// the till locked, and twelve started from the admin panel's device page ("Sync master data") while selling. Each
// runs in a till process of its own over a store loaded beforehand by another, as a till started after its sign-in
// is. Reports the till's resident memory before the first reload and after each (once the catalogue has been built
// again and the work it left on the thread pool is done), and its peak.
#include "bench_size.h"
#include "bench_till.h"
#include "child_back_office.h"
#include "upload_session.h"

#include "admin/admin_data.h"
#include "data/app_database.h"
#include "data/settings_tables.h"
#include "net/http_server.h"
#include "root/app_scope.h"
#include "sell/catalog.h"
#include "sync/channel_worker.h"
#include "sync/master_data_loader.h"
#include "sync/sync_worker.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

namespace {

using zarvo::Json;

constexpr const char *kServeFlag = "--serve-shop";
const int kReloads = zarvo::benchsize::sized(12, 2);

// A shop's master data as the back office sends it: `products` products in 500 categories, 5,000 customers.
Json loadAnswer(int products)
{
    Json productRecords = Json::array();
    for (int i = 1; i <= products; ++i) {
        const std::string name = "Product " + std::to_string(i);
        productRecords.push_back({{"id", i},
                                  {"name", name},
                                  {"display_name", "[" + std::to_string(100000 + i) + "] " + name},
                                  {"product_tmpl_id", Json::array({i, name})},
                                  {"lst_price", 1.5 + (i % 97) * 0.25},
                                  {"barcode", std::to_string(5000000000000LL + i)},
                                  {"default_code", std::to_string(100000 + i)},
                                  {"pos_categ_ids", Json::array({i % 500 + 1})},
                                  {"taxes_id", Json::array({1})},
                                  {"to_weight", i % 50 == 0},
                                  {"image_128", false},
                                  {"write_date", "2026-03-01 10:00:00"},
                                  {"available_in_pos", true}});
    }
    Json categories = Json::array();
    for (int i = 1; i <= 500; ++i)
        categories.push_back({{"id", i}, {"name", "Category " + std::to_string(i)}, {"sequence", i}});
    Json partners = Json::array();
    for (int i = 1; i <= 5000; ++i) {
        partners.push_back({{"id", i},
                            {"name", "Customer " + std::to_string(i)},
                            {"phone", "+966 50 000 " + std::to_string(1000 + i)},
                            {"email", "customer" + std::to_string(i) + "@example.com"}});
    }
    Json data = {
        {"res.currency",
         zarvo::bench::snapshotModel(Json::array({{{"id", 1}, {"name", "SAR"}, {"symbol", "SR"}}}), Json::array())},
        {"account.tax",
         zarvo::bench::snapshotModel(Json::array({{{"id", 1}, {"name", "VAT 15%"}, {"amount", 15.0}}}), Json::array())},
        {"pos.category", zarvo::bench::snapshotModel(std::move(categories), Json::array())},
        {"product.product", zarvo::bench::snapshotModel(std::move(productRecords), Json::array())},
        {"res.partner", zarvo::bench::snapshotModel(std::move(partners), Json::array())},
        {"pos.payment.method",
         zarvo::bench::snapshotModel(Json::array({{{"id", 1}, {"name", "Cash"}, {"is_cash_count", true}}}),
                                     Json::array())},
    };
    return Json{{"config_id", 1},
                {"session_id", 1},
                {"mode", "retail"},
                {"settings", Json::object()},
                {"recipes", Json::object()},
                {"company_logo", ""},
                {"data", std::move(data)}};
}

// The child process: serves the back office until its standard input closes. Every poll of the control channel
// orders one more reload.
int serve(int products)
{
    const QByteArray load = zarvo::toJsonBytes(loadAnswer(products));
    int commands = 0;
    zarvo::HttpServer server([&](zarvo::HttpRequest request) -> QCoro::Task<zarvo::HttpResponse> {
        if (request.path.endsWith(QLatin1String("/ping")))
            co_return zarvo::HttpResponse::json(200, Json{{"ok", true}});
        if (request.path.endsWith(QLatin1String("/load")))
            co_return zarvo::HttpResponse::text(200, load, "application/json");
        if (request.path.endsWith(QLatin1String("/channel"))) {
            ++commands;
            co_return zarvo::HttpResponse::json(
                200,
                Json{{"control",
                      {{"version", 0},
                       {"commands",
                        Json::array({{{"uuid", "reload-" + std::to_string(commands)}, {"kind", "reload_master"}}})}}},
                     {"poll_after", 30}});
        }
        co_return zarvo::HttpResponse::json(200, Json{{"images", Json::object()}, {"results", Json::object()}});
    });
    server.setMaxBodySize(1 << 20);
    return bench::serveUntilParentCloses(server);
}

double residentMegabytes()
{
    long pages = 0;
    long resident = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double peakResidentMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

QCoro::Task<Json> noReport()
{
    co_return Json::object();
}

QCoro::Task<bool> nothing()
{
    co_return true;
}

// Turns the event loop until `done` holds.
void turnUntil(const std::function<bool()> &done)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(5);
    loop.exec();
}

// Waits for the work that the end of a load left on the thread pool (the old data freed, memory handed back).
void settle()
{
    QThreadPool::globalInstance()->waitForDone();
}

// A signed-in till over the store in `folder`, the catalogue watched as the screens watch it.
struct Till {
    zarvo::AppDatabase database;
    std::unique_ptr<zarvo::AppScope> scope;
    zarvo::LivePtr<zarvo::Catalog> catalog;
    zarvo::OdooApi api;

    Till(const QString &folder, const QString &address)
        : database(QDir(folder).filePath(zarvo::AppDatabase::fileName())), api(address, QStringLiteral("token"))
    {
        database.open();
        database.saveProfile(zarvo::ServerProfilesCompanion::insert(
            address, QStringLiteral("till"), 2, QStringLiteral("Till"), {}, {}, std::optional<std::int64_t>(1)));
        scope = std::make_unique<zarvo::AppScope>(std::make_shared<zarvo::bench::FolderPlatform>(folder), database);
        catalog = scope->catalog();
        benchmark::DoNotOptimize(catalog->value().products().size());
    }

    // One load as the loader screen runs it: the catalogue is bumped as the run tells it is done.
    bool load()
    {
        const zarvo::MasterDataLoader loader(api, database);
        const std::unique_ptr<zarvo::LoadRun> run = loader.run(1);
        zarvo::LoadRun *followed = run.get();
        QObject::connect(followed, &zarvo::ProgressRun::finished, followed, [this, followed] {
            if (followed->outcome() == zarvo::ProgressRun::Outcome::done)
                scope->catalogVersion().bump();
        });
        turnUntil([followed] { return !followed->isRunning(); });
        return run->outcome() == zarvo::ProgressRun::Outcome::done;
    }
};

constexpr const char *kFillFlag = "--fill-store";
constexpr const char *kTillFlag = "--run-till";
const QString kByCommand = QStringLiteral("command");
const QString kFromWindow = QStringLiteral("window");

// Reloads ordered by the back office over the control channel, the till on its lock screen. Tells the resident
// size after each.
bool reloadByCommand(Till &till, const QString &address, const std::function<void()> &measure)
{
    const zarvo::ClientSource source = bench::clientAt(address);
    zarvo::SyncWorker syncWorker(till.database, source);
    int reloads = 0;
    zarvo::ChannelWorker channel(
        till.database, source, [] { return noReport(); }, [] {},
        [&] {
            ++reloads;
            till.scope->catalogVersion().bump();
        },
        [](QString) { return nothing(); }, [](std::int64_t) { return nothing(); }, till.scope->sellService(),
        syncWorker);
    measure();
    for (int i = 0; i < kReloads; ++i) {
        bool polled = false;
        [](zarvo::ChannelWorker &worker, bool &done) -> QCoro::Task<> {
            QCoro::Task<std::optional<Json>> poll = worker.runOnce(0);
            co_await std::move(poll);
            done = true;
        }(channel, polled);
        turnUntil([&polled] { return polled; });
        if (reloads != i + 1)
            return false;
        measure();
    }
    return true;
}

// Reloads started from the admin panel's device page while selling: the panel's data loaded as the panel opens
// for each, its pages gone once the load is done.
bool syncFromWindow(Till &till, const std::function<void()> &measure)
{
    measure();
    for (int i = 0; i < kReloads; ++i) {
        {
            const zarvo::LivePtr<zarvo::AdminData> admin = zarvo::adminDataProvider(*till.scope).data();
            benchmark::DoNotOptimize(admin->value().products.size());
            if (!till.load())
                return false;
        }
        measure();
    }
    return true;
}

// The till child: signs in over the filled store and reloads by `path`, writing the resident size before the first
// reload and after each, then the peak, one number a line.
int runTill(const QString &path, const QString &folder, const QString &address)
{
    Till till(folder, address);
    const auto measure = [] {
        settle();
        std::cout << residentMegabytes() << std::endl;
    };
    const bool done = path == kByCommand ? reloadByCommand(till, address, measure) : syncFromWindow(till, measure);
    std::cout << peakResidentMegabytes() << std::endl;
    return done ? 0 : 1;
}

// The run of one path in a till of its own (started as a child over a store that another child filled), so that
// neither the first load nor the other path counts in its memory.
void runPath(benchmark::State &state, const QString &path)
{
    bench::ChildBackOffice backOffice({kServeFlag, QString::number(state.range(0))});
    for (auto _ : state) {
        QTemporaryDir folder;
        if (QProcess::execute(QCoreApplication::applicationFilePath(),
                              {kFillFlag, folder.path(), backOffice.address()}) != 0) {
            state.SkipWithError("the first load failed");
            return;
        }
        QProcess till;
        till.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        till.start(QCoreApplication::applicationFilePath(), {kTillFlag, path, folder.path(), backOffice.address()});
        till.waitForFinished(-1);
        const QList<QByteArray> lines = till.readAllStandardOutput().trimmed().split('\n');
        if (till.exitCode() != 0 || lines.size() != kReloads + 2) {
            state.SkipWithError("a reload failed");
            return;
        }
        state.counters["before_MB"] = lines.front().toDouble();
        std::fprintf(stderr, "%s: resident MB before %.0f, after each reload:", qPrintable(path),
                     lines.front().toDouble());
        for (int i = 1; i <= kReloads; ++i) {
            state.counters[QStringLiteral("after%1_MB").arg(i, 2, 10, QLatin1Char('0')).toStdString()] =
                lines[i].toDouble();
            std::fprintf(stderr, " %.0f", lines[i].toDouble());
        }
        state.counters["peak_MB"] = lines.back().toDouble();
        std::fprintf(stderr, "; peak %.0f\n", lines.back().toDouble());
    }
}

void BM_ReloadByCommand(benchmark::State &state)
{
    runPath(state, kByCommand);
}

void BM_SyncFromWindow(benchmark::State &state)
{
    runPath(state, kFromWindow);
}

BENCHMARK(BM_ReloadByCommand)->Arg(zarvo::benchsize::sized(100000))->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SyncFromWindow)->Arg(zarvo::benchsize::sized(100000))->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == kServeFlag) {
            QCoreApplication app(argc, argv);
            return serve(std::stoi(argv[i + 1]));
        }
        if (std::string(argv[i]) == kFillFlag && i + 2 < argc) {
            QGuiApplication app(argc, argv);
            Till till(QString::fromLocal8Bit(argv[i + 1]), QString::fromLocal8Bit(argv[i + 2]));
            return till.load() ? 0 : 1;
        }
        if (std::string(argv[i]) == kTillFlag && i + 3 < argc) {
            QGuiApplication app(argc, argv);
            return runTill(QString::fromLocal8Bit(argv[i + 1]), QString::fromLocal8Bit(argv[i + 2]),
                           QString::fromLocal8Bit(argv[i + 3]));
        }
    }
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
