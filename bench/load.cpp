// The whole master-data load as the till runs it after sign-in, against a back office on loopback that runs in a
// child process (so that its memory is not counted): ping, "/load" with the catalogue, the snapshot write, the
// settings, pictures in batches of 100, the profile. Reports the time of each stage, the longest stall of the UI
// thread from the start up to the end of the snapshot's commit and over the whole load, and how much the process
// grew: its peak memory during the load less what it held before. The runs with taps make a tap's write on the UI
// thread again and again while the snapshot is being written (during the first load into an empty store, or during a
// reload over the catalogue of an earlier load, with one product in twenty repriced or with one price changed), and
// report the longest a tap waited.
#include "bench_size.h"
#include "child_back_office.h"
#include "data/app_database.h"
#include "net/http_server.h"
#include "sync/master_data_loader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <string>

namespace {

using zarvo::Json;

constexpr const char *kServeFlag = "--serve-products";
constexpr int kPictureBytes = 3000; // a 128-pixel thumbnail

// A restaurant's master data as the back office sends it: products with pictures, categories, taxes, payment
// methods, floors and tables, customers, employees. With `repricedEvery`, one product in that many is repriced
// (and its write date moved on), as in a next edition of the catalogue.
Json loadAnswer(int products, int repricedEvery)
{
    Json productRecords = Json::array();
    for (int i = 1; i <= products; ++i) {
        const std::string name = "Product " + std::to_string(i);
        const bool repriced = repricedEvery > 0 && i % repricedEvery == 0;
        productRecords.push_back({{"id", i},
                                  {"name", name},
                                  {"display_name", "[" + std::to_string(100000 + i) + "] " + name},
                                  {"product_tmpl_id", Json::array({i, name})},
                                  {"lst_price", 1.5 + (i % 97) * 0.25 + (repriced ? 0.5 : 0.0)},
                                  {"barcode", std::to_string(5000000000000LL + i)},
                                  {"default_code", std::to_string(100000 + i)},
                                  {"pos_categ_ids", Json::array({i % 200 + 1})},
                                  {"taxes_id", Json::array({1})},
                                  {"to_weight", i % 50 == 0},
                                  {"image_128", true},
                                  {"write_date", repriced ? "2026-03-02 18:30:00" : "2026-03-01 10:00:00"},
                                  {"available_in_pos", true}});
    }
    Json categories = Json::array();
    for (int i = 1; i <= 200; ++i)
        categories.push_back({{"id", i}, {"name", "Category " + std::to_string(i)}, {"sequence", i}});
    Json tables = Json::array();
    for (int i = 1; i <= 120; ++i) {
        tables.push_back({{"id", i},
                          {"floor_id", Json::array({i % 3 + 1, "Floor"})},
                          {"table_number", i},
                          {"seats", 4},
                          {"shape", "round"},
                          {"position_h", 10.0 * i},
                          {"position_v", 20.0},
                          {"width", 80.0},
                          {"height", 80.0},
                          {"active", true}});
    }
    Json partners = Json::array();
    for (int i = 1; i <= 2000; ++i)
        partners.push_back({{"id", i}, {"name", "Customer " + std::to_string(i)}, {"phone", "+966 50 000 0000"}});
    Json employees = Json::array();
    for (int i = 1; i <= 40; ++i)
        employees.push_back({{"id", i}, {"name", "Employee " + std::to_string(i)}, {"_role", "cashier"}});
    const auto model = [](Json records) {
        return Json{
            {"data", std::move(records)}, {"fields", Json::array()}, {"relations", Json::object()}, {"error", nullptr}};
    };
    Json data = {
        {"res.currency", model(Json::array({{{"id", 1}, {"name", "SAR"}, {"symbol", "SR"}}}))},
        {"res.company", model(Json::array({{{"id", 1}, {"name", "Company"}}}))},
        {"account.tax", model(Json::array({{{"id", 1}, {"name", "VAT 15%"}, {"amount", 15.0}}}))},
        {"pos.category", model(std::move(categories))},
        {"product.product", model(std::move(productRecords))},
        {"restaurant.floor",
         model(Json::array(
             {{{"id", 1}, {"name", "Hall"}}, {{"id", 2}, {"name", "Terrace"}}, {{"id", 3}, {"name", "Bar"}}}))},
        {"restaurant.table", model(std::move(tables))},
        {"res.partner", model(std::move(partners))},
        {"hr.employee", model(std::move(employees))},
        {"pos.payment.method",
         model(Json::array({{{"id", 1}, {"name", "Cash"}, {"is_cash_count", true}}, {{"id", 2}, {"name", "Card"}}}))},
    };
    return Json{{"config_id", 1},
                {"session_id", 1},
                {"mode", "restaurant"},
                {"settings", Json::object()},
                {"recipes", Json::object()},
                {"company_logo", ""},
                {"data", std::move(data)}};
}

// The child process: serves the back office until its standard input closes. Loads get the two editions in turn:
// the catalogue, then the one with every `repricedEvery`-th product repriced.
int serve(int products, int repricedEvery)
{
    const QByteArray editions[] = {zarvo::toJsonBytes(loadAnswer(products, 0)),
                                   zarvo::toJsonBytes(loadAnswer(products, repricedEvery))};
    int loads = 0;
    const std::string picture = QByteArray(kPictureBytes, 'p').toBase64().toStdString();
    zarvo::HttpServer server([&](zarvo::HttpRequest request) -> QCoro::Task<zarvo::HttpResponse> {
        if (request.path.endsWith(QLatin1String("/ping")))
            co_return zarvo::HttpResponse::json(200, Json{{"ok", true}});
        if (request.path.endsWith(QLatin1String("/load")))
            co_return zarvo::HttpResponse::text(200, editions[loads++ % 2], "application/json");
        const Json body = Json::parse(request.body.constBegin(), request.body.constEnd(), nullptr, false);
        Json images = Json::object();
        if (body.is_object() && body.contains("ids")) {
            for (const Json &id : body["ids"])
                images[id.dump()] = picture;
        }
        co_return zarvo::HttpResponse::json(200, Json{{"images", std::move(images)}});
    });
    server.setMaxBodySize(1 << 20);
    return bench::serveUntilParentCloses(server);
}

// A line of /proc/self/status in megabytes ("VmRSS", "VmHWM"), or -1 where the system has none.
double statusMegabytes(const char *name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(name) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').front().toDouble() / 1024.0;
    }
    return -1;
}

// Brings the peak (VmHWM) down to what the process holds now, so that the next peak is this load's own.
bool resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

void BM_FullLoad(benchmark::State &state)
{
    const int products = int(state.range(0));
    // With taps: from the first report of the saving stage to the snapshot's commit, the UI thread makes a tap's
    // write (a read, then a write, in one transaction) again and again; a tap made while the snapshot holds the
    // store's write lock waits for it. 1: during the first load; 2: during a reload with one product in twenty
    // repriced; 3: during a reload with one price changed (a manager's change during service).
    const bool tap = state.range(1) != 0;
    const bool reload = state.range(1) >= 2;
    const int repricedEvery = state.range(1) == 3 ? products : 20;
    double tapWaitMs = -1;
    int taps = 0;
    bench::ChildBackOffice backOffice({kServeFlag, QString::number(products), QString::number(repricedEvery)});
    std::map<zarvo::LoadStage, double> stageMs;
    double snapshotMs = 0;
    double longestStallMs = 0;
    bool failed = false;
    double stallToCommitMs = 0;
    double growthMb = 0;
    double peakMb = 0;
    for (auto _ : state) {
        QTemporaryDir folder;
        zarvo::AppDatabase database(QDir(folder.path()).filePath(zarvo::AppDatabase::fileName()));
        database.open();
        zarvo::MasterDataLoader loader(zarvo::OdooApi(backOffice.address(), QStringLiteral("token")), database);
        if (reload) {
            // The catalogue the till is selling from when the reload comes.
            std::unique_ptr<zarvo::LoadRun> first = loader.run(1);
            QEventLoop loop;
            QObject::connect(first.get(), &zarvo::ProgressRun::finished, &loop, &QEventLoop::quit);
            loop.exec();
            if (first->outcome() != zarvo::ProgressRun::Outcome::done) {
                state.SkipWithError("the first load failed");
                failed = true;
                break;
            }
        }

        const bool peakReset = resetPeak();
        const double before = statusMegabytes("VmRSS");

        // The UI thread's stalls: the largest gap between two turns of its event loop, as a 1 ms timer sees it.
        QElapsedTimer clock;
        qint64 lastTick = 0;
        qint64 longestGap = 0;
        const auto gapUpTo = [&](qint64 now) { return std::max(longestGap, now - lastTick); };
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longestGap = gapUpTo(now);
            lastTick = now;
        });
        std::map<zarvo::LoadStage, qint64> stageStart;
        std::optional<zarvo::LoadStage> current;
        qint64 snapshotStart = -1;
        qint64 snapshotEnd = -1;
        qint64 stallToCommit = -1;
        // The taps while the snapshot is being written, each 2 ms after the last one ended: often enough that one
        // comes within 2 ms of any moment the snapshot takes the store's write lock, and seldom enough that the
        // snapshot finds the lock free between them (taps back to back would starve it).
        QTimer tapper;
        tapper.setTimerType(Qt::PreciseTimer);
        tapper.setSingleShot(true);
        bool tapping = false;
        QObject::connect(&tapper, &QTimer::timeout, [&] {
            QElapsedTimer waited;
            waited.start();
            database.transaction([&database] {
                const int count = database.getValue(QStringLiteral("bench.taps")).value_or(QString()).toInt();
                database.setValue(QStringLiteral("bench.taps"), QString::number(count + 1));
            });
            tapWaitMs = std::max(tapWaitMs, double(waited.nsecsElapsed()) / 1e6);
            ++taps;
            if (tapping)
                tapper.start(2);
        });
        std::unique_ptr<zarvo::LoadRun> run = loader.run(1);
        QObject::connect(run.get(), &zarvo::LoadRun::progressed, [&](const zarvo::LoadProgress &progress) {
            const qint64 now = clock.elapsed();
            if (current != progress.stage) {
                stageStart[progress.stage] = now;
                current = progress.stage;
            }
            if (progress.stage == zarvo::LoadStage::saving && snapshotStart < 0) {
                snapshotStart = now;
                tapping = tap;
                if (tapping)
                    tapper.start(2);
            }
            // The loader reports the next stage only once the snapshot's transaction has committed (and the
            // settings are stored): whatever the UI thread waited for the commit is behind this point.
            if (progress.stage != zarvo::LoadStage::saving && snapshotStart >= 0 && snapshotEnd < 0) {
                tapping = false;
                tapper.stop();
                snapshotEnd = now;
                stallToCommit = gapUpTo(now);
            }
        });
        QEventLoop loop;
        QObject::connect(run.get(), &zarvo::ProgressRun::finished, &loop, &QEventLoop::quit);
        clock.start();
        ticker.start(1);
        loop.exec();
        ticker.stop();
        const qint64 end = clock.elapsed();
        failed = run->outcome() != zarvo::ProgressRun::Outcome::done;
        if (failed) {
            try {
                run->rethrowFailure();
            } catch (const std::exception &e) {
                state.SkipWithError(e.what());
            }
            break;
        }
        const std::vector stages = {zarvo::LoadStage::connecting, zarvo::LoadStage::downloading,
                                    zarvo::LoadStage::saving, zarvo::LoadStage::images, zarvo::LoadStage::done};
        for (size_t i = 0; i + 1 < stages.size(); ++i) {
            const qint64 next = stageStart.count(stages[i + 1]) ? stageStart[stages[i + 1]] : end;
            stageMs[stages[i]] = double(next - stageStart[stages[i]]);
        }
        snapshotMs = double(snapshotEnd - snapshotStart);
        stallToCommitMs = double(stallToCommit);
        longestStallMs = double(gapUpTo(end));
        peakMb = statusMegabytes("VmHWM");
        growthMb = peakReset ? peakMb - before : -1;
        state.SetIterationTime(double(end) / 1000.0);
    }
    if (failed)
        return;
    state.counters["connect_ms"] = stageMs[zarvo::LoadStage::connecting];
    state.counters["download_ms"] = stageMs[zarvo::LoadStage::downloading];
    state.counters["saving_ms"] = stageMs[zarvo::LoadStage::saving];
    // From the first saving report to the first report after the commit.
    state.counters["snapshot_ms"] = snapshotMs;
    state.counters["images_ms"] = stageMs[zarvo::LoadStage::images];
    state.counters["stall_to_commit_ms"] = stallToCommitMs;
    state.counters["longest_stall_ms"] = longestStallMs;
    state.counters["peak_rss_MB"] = peakMb;
    // -1 where the peak cannot be reset (then the growth of a later load would include an earlier one's peak).
    state.counters["rss_growth_MB"] = growthMb;
    if (tap) {
        // The longest wait of one tap, and how many taps were made while the snapshot was being written.
        state.counters["tap_wait_ms"] = tapWaitMs;
        state.counters["taps"] = taps;
    }
}
// One run reports 20,000 and 100,000 products side by side.
// Then loads with taps during the snapshot's write (tap 1: the first load; tap 2 and 3: a reload over the catalogue
// of a first load, with one product in twenty or one product repriced): the longest a tap waited, beside the
// snapshot's own time.
BENCHMARK(BM_FullLoad)
    ->ArgNames({"products", "tap"})
    ->Args({zarvo::benchsize::sized(20000), 0})
    ->Args({zarvo::benchsize::sized(100000), 0})
    ->Args({zarvo::benchsize::sized(2000), 1})
    ->Args({zarvo::benchsize::sized(20000), 1})
    ->Args({zarvo::benchsize::sized(100000), 1})
    ->Args({zarvo::benchsize::sized(2000), 2})
    ->Args({zarvo::benchsize::sized(20000), 2})
    ->Args({zarvo::benchsize::sized(100000), 2})
    ->Args({zarvo::benchsize::sized(2000), 3})
    ->Args({zarvo::benchsize::sized(20000), 3})
    ->Args({zarvo::benchsize::sized(100000), 3})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    for (int i = 1; i + 2 < argc; ++i) {
        if (std::string(argv[i]) == kServeFlag) {
            QCoreApplication app(argc, argv);
            return serve(std::stoi(argv[i + 1]), std::stoi(argv[i + 2]));
        }
    }
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
