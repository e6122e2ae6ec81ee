// The floors designer on a floor of 150 tables: one step of a drag (the pointer moves a few pixels over the
// dragged table; its draft moves, the plan's extent and scale are worked out again, every table is placed, and
// the event loop paints what changed: the whole canvas, as the plan's scale changes with each step). The page is
// the admin panel's, over a store holding the floor.

#include "base/platform.h"
#include "bench_main.h"
#include "bench_size.h"
#include "bench_till.h"
#include "data/app_database.h"
#include "data/master_data_repository.h"
#include "l10n/app_language.h"
#include "root/app_scope.h"
#include "ui/admin/floors_canvas.h"
#include "ui/admin/floors_page.h"
#include "ui/widgets/app_style.h"
#include "ui/widgets/common_controls.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <memory>

namespace {

using zarvo::Json;

constexpr int kTables = 150;

using zarvo::bench::FolderPlatform;
using zarvo::bench::snapshotModel;

// A restaurant with one floor of 150 tables in rows of 15.
struct Restaurant {
    QTemporaryDir folder;
    std::unique_ptr<zarvo::AppDatabase> database;
    std::unique_ptr<zarvo::AppScope> scope;

    Restaurant()
    {
        database = std::make_unique<zarvo::AppDatabase>(QDir(folder.path()).filePath(zarvo::AppDatabase::fileName()));
        Json tables = Json::array();
        for (int i = 0; i < kTables; ++i)
            tables.push_back({{"id", i + 1},
                              {"floor_id", 1},
                              {"table_number", i + 1},
                              {"seats", 4},
                              {"shape", i % 3 ? "square" : "round"},
                              {"position_h", 40 + (i % 15) * 120},
                              {"position_v", 40 + (i / 15) * 120},
                              {"width", 90},
                              {"height", 90},
                              {"color", "rgb(53,211,116)"}});
        const Json snapshot = {
            {"pos.config", snapshotModel(Json::array({Json{{"id", 1}, {"name", "Main"}}}), {"id", "name"})},
            {"restaurant.floor", snapshotModel(Json::array({Json{{"id", 1}, {"name", "Main"}, {"sequence", 1}}}),
                                               {"id", "name", "sequence"})},
            {"restaurant.table",
             snapshotModel(std::move(tables), {"id", "floor_id", "table_number", "seats", "shape", "position_h",
                                               "position_v", "width", "height", "color"})},
        };
        zarvo::MasterDataRepository(*database).saveSnapshot(snapshot, {});
        zarvo::ServerProfilesCompanion profile = zarvo::ServerProfilesCompanion::insert(
            QStringLiteral("http://127.0.0.1:9"), QStringLiteral("admin"), 2, QStringLiteral("Admin"),
            QStringLiteral("Demo"), QStringLiteral("17.0"));
        profile.configId = std::optional<std::int64_t>(1);
        database->saveProfile(profile);
        scope = std::make_unique<zarvo::AppScope>(std::make_shared<FolderPlatform>(folder.path()), *database);
    }
};

Restaurant *g_restaurant = nullptr;

void BM_DragStep(benchmark::State &state)
{
    QWidget host;
    host.resize(1366, 800);
    g_restaurant->scope->setParent(&host);
    auto *page = new zarvo::FloorsPage(*g_restaurant->scope, &host);
    page->setGeometry(host.rect());
    host.show();
    QCoreApplication::processEvents();
    zarvo::FloorsCanvas *canvas = page->canvas();
    // The last table, at the far corner: dragging it outwards changes the plan's extent and scale each step.
    zarvo::DesignerTable *table = canvas->tableWidget(kTables);
    const QPointF start = QPointF(table->rect().center());
    QPointF global = table->mapToGlobal(start);
    QMouseEvent press(QEvent::MouseButtonPress, start, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(table, &press);
    host.repaint();
    int step = 0;
    for (auto _ : state) {
        // Out and back, so the table never reaches the plan's limit.
        global += QPointF((step++ / 200) % 2 ? -3 : 3, 0);
        QElapsedTimer timer;
        timer.start();
        QMouseEvent move(QEvent::MouseMove, start, global, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(table, &move);
        // What the step left to paint, painted as the event loop paints it.
        QCoreApplication::processEvents();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["tables"] = double(canvas->tableWidgets().size());
    g_restaurant->scope->setParent(nullptr);
    delete page;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(BM_DragStep)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(zarvo::benchsize::iterations(400));

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    if (!zarvo::bench::assetsPresent())
        return 1;
    zarvo::setAssetDir(QStringLiteral(ZARVO_TEST_DATA_DIR "/assets"));
    zarvo::AppLanguage::apply(QStringLiteral("en"));
    zarvo::applyAppTheme(zarvo::AppThemeChoice::sunshine);
    Restaurant restaurant;
    g_restaurant = &restaurant;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_restaurant = nullptr;
    return 0;
}
