// A master-data reload that the back office orders over the control channel while a load started from the loader
// screen is still running, against a back office on loopback in a child process (so that its memory is not counted).
// Reports the process's peak resident memory after a single load and after the two overlapping loads; the single
// load runs first, so the second figure is the peak of the overlapping loads.
#include "bench_size.h"
#include "child_back_office.h"
#include "data/app_database.h"
#include "data/settings_tables.h"
#include "net/http_server.h"
#include "sell/sell_service.h"
#include "sync/channel_worker.h"
#include "sync/master_data_loader.h"
#include "sync/sync_worker.h"
#include "upload_session.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>

namespace {

using zarvo::Json;

// The parent passes this flag to its own executable with a product count after it, and main() then
// serves instead of measuring.
constexpr const char *kServeFlag = "--serve-products";

// Builds the whole "/load" answer in memory. Only the number of products varies; the 200
// categories and 2,000 customers stay the same even in a tiny run.
Json loadAnswer(int products)
{
    Json productRecords = Json::array();
    for (int i = 1; i <= products; ++i) {
        const std::string name = "Product " + std::to_string(i);
        // The category id is i % 200 + 1, which stays within the 1 to 200 created below: product
        // 199 gets category 200 and product 200 gets category 1. Prices run from 1.5 to 25.5 (1.5
        // + 96 * 0.25) and then start over.
        productRecords.push_back({{"id", i},
                                  {"name", name},
                                  {"display_name", "[" + std::to_string(100000 + i) + "] " + name},
                                  {"lst_price", 1.5 + (i % 97) * 0.25},
                                  {"barcode", std::to_string(5000000000000LL + i)},
                                  {"default_code", std::to_string(100000 + i)},
                                  {"pos_categ_ids", Json::array({i % 200 + 1})},
                                  {"taxes_id", Json::array({1})},
                                  {"write_date", "2026-03-01 10:00:00"},
                                  {"available_in_pos", true}});
    }
    Json categories = Json::array();
    for (int i = 1; i <= 200; ++i)
        categories.push_back({{"id", i}, {"name", "Category " + std::to_string(i)}, {"sequence", i}});
    Json partners = Json::array();
    for (int i = 1; i <= 2000; ++i)
        partners.push_back({{"id", i}, {"name", "Customer " + std::to_string(i)}, {"phone", "+966 50 000 0000"}});
    // Takes the records by value so that the large arrays can be moved in rather than copied.
    const auto model = [](Json records) {
        return Json{
            {"data", std::move(records)}, {"fields", Json::array()}, {"relations", Json::object()}, {"error", nullptr}};
    };
    Json data = {
        {"res.currency", model(Json::array({{{"id", 1}, {"name", "SAR"}, {"symbol", "SR"}}}))},
        {"account.tax", model(Json::array({{{"id", 1}, {"name", "VAT 15%"}, {"amount", 15.0}}}))},
        {"pos.category", model(std::move(categories))},
        {"product.product", model(std::move(productRecords))},
        {"res.partner", model(std::move(partners))},
        {"pos.payment.method", model(Json::array({{{"id", 1}, {"name", "Cash"}, {"is_cash_count", true}}}))},
    };
    return Json{{"config_id", 1},
                {"session_id", 1},
                {"mode", "retail"},
                {"settings", Json::object()},
                {"recipes", Json::object()},
                {"company_logo", ""},
                {"data", std::move(data)}};
}

// The child process: serves the back office until its standard input closes. Every poll orders a reload.
int serve(int products)
{
    // Both answers are turned into bytes once, before the server listens, so a request does not
    // pay for building them again.
    const QByteArray load = zarvo::toJsonBytes(loadAnswer(products));
    const QByteArray reload = zarvo::toJsonBytes(
        Json{{"control", {{"version", 0}, {"commands", Json::array({{{"uuid", "m1"}, {"kind", "reload_master"}}})}}},
             {"poll_after", 30}});
    // The handler holds the two answers by reference. That works because this function stays in
    // the event loop until the parent closes the pipe, so they outlive the requests served.
    zarvo::HttpServer server([&](zarvo::HttpRequest request) -> QCoro::Task<zarvo::HttpResponse> {
        if (request.path.endsWith(QLatin1String("/ping")))
            co_return zarvo::HttpResponse::json(200, Json{{"ok", true}});
        if (request.path.endsWith(QLatin1String("/load")))
            co_return zarvo::HttpResponse::text(200, load, "application/json");
        if (request.path.endsWith(QLatin1String("/channel")))
            co_return zarvo::HttpResponse::text(200, reload, "application/json");
        co_return zarvo::HttpResponse::json(200, Json{{"images", Json::object()}, {"results", Json::object()}});
    });
    server.setMaxBodySize(1 << 20);
    return bench::serveUntilParentCloses(server);
}

// Linux gives ru_maxrss in kilobytes, so 204800 becomes 200. It is a high-water mark for the life
// of the process and never falls, and RUSAGE_SELF leaves the child out.
double peakRssMegabytes()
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

// One load from the screens, with or without the back office's reload ordered while it runs.
void runLoads(benchmark::State &state, bool withReload)
{
    const int products = int(state.range(0));
    // The constructor waits for the child to print its port, which address() needs below. One
    // child serves all iterations.
    bench::ChildBackOffice backOffice({kServeFlag, QString::number(products)});
    for (auto _ : state) {
        // Each iteration loads into a new database. The folder is declared before the database so
        // that it is destroyed after it, once the file is no longer in use.
        QTemporaryDir folder;
        zarvo::AppDatabase database(QDir(folder.path()).filePath(zarvo::AppDatabase::fileName()));
        database.open();
        database.saveProfile(zarvo::ServerProfilesCompanion::insert(backOffice.address(), QStringLiteral("till"), 2,
                                                                    QStringLiteral("Till"), {}, {},
                                                                    std::optional<std::int64_t>(1)));
        zarvo::SellService sell(database);
        const zarvo::ClientSource source = bench::clientAt(backOffice.address());
        zarvo::SyncWorker syncWorker(database, source);
        int reloads = 0;
        zarvo::ChannelWorker channel(
            database, source, [] { return noReport(); }, [] {}, [&reloads] { ++reloads; },
            [](QString) { return nothing(); }, [](std::int64_t) { return nothing(); }, sell, syncWorker);

        const zarvo::MasterDataLoader loader(zarvo::OdooApi(backOffice.address(), QStringLiteral("token")), database);
        std::unique_ptr<zarvo::LoadRun> run = loader.run(1);
        // Without a reload there is no command to wait for, so the flag starts out true and the
        // loop below waits for the screen's load alone.
        bool commandDone = !withReload;
        if (withReload) {
            // The poll that orders the reload goes out as the screen's load starts.
            QTimer::singleShot(0, &channel, [&] {
                // The worker and the flag are parameters, not captures: the lambda object is gone
                // once this statement ends, while the coroutine may still be suspended. The
                // references point at locals of runLoads, which stay alive until the loop below
                // has quit.
                [](zarvo::ChannelWorker &worker, bool &done) -> QCoro::Task<> {
                    QCoro::Task<std::optional<Json>> poll = worker.runOnce(0);
                    // The poll's own result is dropped. Whether it led to a reload is judged by
                    // the counter.
                    co_await std::move(poll);
                    done = true;
                }(channel, commandDone);
            });
        }
        QEventLoop loop;
        QTimer check;
        // Looks every 5 ms whether both the load and the poll have ended, in whichever order. The
        // end can therefore be noticed some milliseconds late, which matters little here as the
        // main figure is memory.
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (!run->isRunning() && commandDone)
                loop.quit();
        });
        check.start(5);
        loop.exec();
        // A reload run counts only if exactly one reload was reported. With none, the peak would
        // be that of a single load under the wrong name.
        if (run->outcome() != zarvo::ProgressRun::Outcome::done || (withReload && reloads != 1)) {
            state.SkipWithError("a load failed");
            return;
        }
    }
    state.counters["peak_rss_MB"] = peakRssMegabytes();
}

void BM_ScreenLoad(benchmark::State &state)
{
    runLoads(state, false);
}

void BM_ScreenLoadWithRemoteReload(benchmark::State &state)
{
    runLoads(state, true);
}

// Benchmarks run in the order they are registered. Since the peak never falls, swapping these two
// would make the single load report the peak of the overlapping ones. One iteration each keeps
// repeated loads from adding to the figure.
BENCHMARK(BM_ScreenLoad)->Arg(zarvo::benchsize::sized(20000))->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenLoadWithRemoteReload)
    ->Arg(zarvo::benchsize::sized(20000))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The child's role is settled before any application object exists, because a process may have
    // only one and the child needs no GUI. Stopping at i + 1 < argc guarantees that the count
    // after the flag can be read.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == kServeFlag) {
            QCoreApplication app(argc, argv);
            return serve(std::stoi(argv[i + 1]));
        }
    }
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
