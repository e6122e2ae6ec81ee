// Start-up: the time from the start of the program's process to the first painted frame of its window, with a
// store that holds a loaded restaurant of 20,000 products and a set-up server profile (so the till, not the
// login screen, is what the first run after the splash leads to, and the background services start).
//
// Each iteration starts this program again as a child that does what the host does (the application, the
// window, the app's start-up, show) and reports once its window has painted; the time runs from before the
// child's process is started until that report, so it includes loading the program and its libraries.

#include "app/app_start.h"
#include "base/platform.h"
#include "bench_main.h"
#include "bench_size.h"
#include "bench_till.h"
#include "data/app_database.h"
#include "data/master_data_repository.h"
#include "data/settings_tables.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

using zarvo::Json;

const int kProducts = zarvo::benchsize::sized(20000);

using zarvo::bench::FolderPlatform;
using zarvo::bench::snapshotModel;

// A restaurant of 20,000 products, loaded, with its profile, in `folder`/vantrel.sqlite.
void prepareStore(const QString &folder)
{
    zarvo::AppDatabase database(QDir(folder).filePath(zarvo::AppDatabase::fileName()));
    Json products = Json::array();
    for (int i = 1; i <= kProducts; ++i) {
        products.push_back({{"id", i},
                            {"display_name", "Product " + std::to_string(i)},
                            {"lst_price", 1.5 + (i % 97) * 0.25},
                            {"pos_categ_ids", {1 + i % 40}},
                            {"taxes_id", {1}},
                            {"barcode", std::to_string(5000000000000LL + i)},
                            {"write_date", "2026-01-01 00:00:00"}});
    }
    Json categories = Json::array();
    for (int i = 1; i <= 40; ++i)
        categories.push_back({{"id", i}, {"name", "Category " + std::to_string(i)}, {"sequence", i}});
    Json tables = Json::array();
    for (int i = 1; i <= 30; ++i)
        tables.push_back({{"id", i},
                          {"floor_id", 1},
                          {"table_number", i},
                          {"seats", 4},
                          {"position_h", (i % 6) * 150},
                          {"position_v", (i / 6) * 150},
                          {"width", 100},
                          {"height", 100}});
    const Json snapshot = {
        {"product.product", snapshotModel(std::move(products), {"id", "display_name", "lst_price", "pos_categ_ids",
                                                                "taxes_id", "barcode", "write_date"})},
        {"pos.category", snapshotModel(std::move(categories), {"id", "name", "sequence"})},
        {"restaurant.floor",
         snapshotModel(Json::array({Json{{"id", 1}, {"name", "Main"}, {"sequence", 1}}}), {"id", "name", "sequence"})},
        {"restaurant.table", snapshotModel(std::move(tables), {"id", "floor_id", "table_number", "seats", "position_h",
                                                               "position_v", "width", "height"})},
        {"account.tax",
         snapshotModel(Json::array({Json{{"id", 1}, {"name", "VAT"}, {"amount", 15.0}}}), {"id", "name", "amount"})},
    };
    zarvo::MasterDataRepository repository(database);
    repository.saveSnapshot(snapshot, {});
    zarvo::ServerProfilesCompanion profile =
        zarvo::ServerProfilesCompanion::insert(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("admin"), 2,
                                               QStringLiteral("Admin"), QStringLiteral("Demo"), QStringLiteral("17.0"));
    profile.configId = std::optional<std::int64_t>(1);
    profile.configName = std::optional<QString>(QStringLiteral("Restaurant"));
    profile.lastLoadAt = std::optional<zarvo::DateTime>(zarvo::DateTime::nowUtc());
    database.saveProfile(profile);
}

// The child: the host's start-up, reporting the first painted frame.
int runChild(int argc, char **argv, const QString &documents)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zarvo POS"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Zarvo POS"));
    window.setGeometry(10, 10, 1366, 800);
    struct FirstPaint : QObject {
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Paint && !reported) {
                reported = true;
                // Reported once the paint under way has been drawn.
                QTimer::singleShot(0, qApp, [] {
                    std::fputs("painted\n", stdout);
                    std::fflush(stdout);
                    QCoreApplication::exit(0);
                });
            }
            return QObject::eventFilter(watched, event);
        }
        bool reported = false;
    } firstPaint;
    window.installEventFilter(&firstPaint);
    if (!zarvo::AppStart::start(window, std::make_shared<FolderPlatform>(documents)))
        return 1;
    window.show();
    return QApplication::exec();
}

QString g_documents;
QString g_program;

void BM_StartupToFirstFrame(benchmark::State &state)
{
    for (auto _ : state) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        QElapsedTimer timer;
        timer.start();
        child.start(g_program, {QStringLiteral("--child"), g_documents});
        bool painted = false;
        while (!painted && child.waitForReadyRead(30000)) {
            while (child.canReadLine()) {
                if (child.readLine().startsWith("painted"))
                    painted = true;
            }
        }
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        child.waitForFinished(30000);
        if (!painted) {
            state.SkipWithError("the child never painted");
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["products"] = kProducts;
}
BENCHMARK(BM_StartupToFirstFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(zarvo::benchsize::iterations(10));

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0)
        return runChild(argc, argv, QString::fromLocal8Bit(argv[2]));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    if (!zarvo::bench::assetsPresent())
        return 1;
    QTemporaryDir home;
    g_documents = QDir(home.path()).filePath(QStringLiteral("Documents"));
    QDir().mkpath(g_documents);
    prepareStore(g_documents);
    g_program = QCoreApplication::applicationFilePath();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
