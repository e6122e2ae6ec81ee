// The order screen over a catalogue of 20,000 products: the first frame of a new screen (made, laid out and
// painted whole, with the catalogue already loaded as the till home leaves it), and one keystroke in its search
// field (the grid filtered again and the window painted). The grid makes tiles only for the rows in sight, so
// neither grows with the catalogue.

#include "ui/order/order_screen.h"
#include "base/platform.h"
#include "bench_main.h"
#include "bench_size.h"
#include "bench_till.h"
#include "data/app_database.h"
#include "data/master_data_repository.h"
#include "l10n/app_language.h"
#include "root/app_scope.h"
#include "sell/cashier.h"
#include "ui/order/product_grid.h"
#include "ui/widgets/app_style.h"
#include "ui/widgets/common_controls.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>

#include <memory>

namespace {

using zarvo::Json;

const int kProducts = zarvo::benchsize::sized(20000);

using zarvo::bench::FolderPlatform;
using zarvo::bench::snapshotModel;

// A till of 20,000 products in 40 categories, one table's bill open with a few lines.
struct Till {
    QTemporaryDir folder;
    std::unique_ptr<zarvo::AppDatabase> database;
    std::unique_ptr<zarvo::AppScope> scope;
    QString order;
    // The catalogue's first load, which the till home pays before any order screen opens.
    double catalogMs = 0;

    Till()
    {
        database = std::make_unique<zarvo::AppDatabase>(QDir(folder.path()).filePath(zarvo::AppDatabase::fileName()));
        Json products = Json::array();
        for (int i = 1; i <= kProducts; ++i)
            products.push_back({{"id", i},
                                {"display_name", "Product " + std::to_string(i)},
                                {"lst_price", 1.5 + (i % 97) * 0.25},
                                {"pos_categ_ids", {1 + i % 40}},
                                {"taxes_id", {1}},
                                {"barcode", std::to_string(5000000000000LL + i)}});
        Json categories = Json::array();
        for (int i = 1; i <= 40; ++i)
            categories.push_back({{"id", i}, {"name", "Category " + std::to_string(i)}, {"sequence", i}});
        const Json snapshot = {
            {"product.product", snapshotModel(std::move(products), {"id", "display_name", "lst_price", "pos_categ_ids",
                                                                    "taxes_id", "barcode"})},
            {"pos.category", snapshotModel(std::move(categories), {"id", "name", "sequence"})},
            {"pos.config", snapshotModel(Json::array({Json{{"id", 1}, {"name", "Main"}}}), {"id", "name"})},
            {"restaurant.floor", snapshotModel(Json::array({Json{{"id", 1}, {"name", "Main"}, {"sequence", 1}}}),
                                               {"id", "name", "sequence"})},
            {"account.tax", snapshotModel(Json::array({Json{{"id", 1}, {"name", "VAT"}, {"amount", 15.0}}}),
                                          {"id", "name", "amount"})},
        };
        zarvo::MasterDataRepository(*database).saveSnapshot(snapshot, {});
        zarvo::ServerProfilesCompanion profile = zarvo::ServerProfilesCompanion::insert(
            QStringLiteral("http://127.0.0.1:9"), QStringLiteral("admin"), 2, QStringLiteral("Admin"),
            QStringLiteral("Demo"), QStringLiteral("17.0"));
        profile.configId = std::optional<std::int64_t>(1);
        database->saveProfile(profile);

        scope = std::make_unique<zarvo::AppScope>(std::make_shared<FolderPlatform>(folder.path()), *database);
        const zarvo::Cashier cashier{std::nullopt, QStringLiteral("Bench"), true};
        zarvo::SellService &sell = scope->sellService();
        const zarvo::LocalSession session = sell.startSession(cashier, 1, std::nullopt, 0.0);
        zarvo::DraftOptions options;
        options.tableId = 1;
        order = sell.draftFor(cashier, session.uuid, options).uuid;
        QElapsedTimer loading;
        loading.start();
        const zarvo::Catalog &catalog = scope->catalog()->value();
        catalogMs = double(loading.nsecsElapsed()) / 1e6;
        for (int i = 0; i < 5; ++i)
            sell.addProduct(order, catalog.products()[std::size_t(i * 997) % catalog.products().size()]);
    }
};

Till *g_till = nullptr;

// A window like the till's, holding the scope as the program's window does.
std::unique_ptr<QWidget> window()
{
    auto host = std::make_unique<QWidget>();
    host->resize(1366, 800);
    g_till->scope->setParent(host.get());
    return host;
}

void release(std::unique_ptr<QWidget> &host)
{
    g_till->scope->setParent(nullptr);
    host.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_OrderScreenFirstFrame(benchmark::State &state)
{
    int tiles = 0;
    for (auto _ : state) {
        std::unique_ptr<QWidget> host = window();
        host->show();
        QElapsedTimer timer;
        timer.start();
        auto *screen = new zarvo::OrderScreen(*g_till->scope, g_till->order, QStringLiteral("Table 1"), host.get());
        screen->setGeometry(host->rect());
        screen->show();
        host->repaint();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        tiles = screen->productGrid()->tileWidgetCount();
        release(host);
    }
    state.counters["products"] = kProducts;
    state.counters["tiles"] = tiles;
    state.counters["catalog_load_ms"] = g_till->catalogMs;
}
BENCHMARK(BM_OrderScreenFirstFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(zarvo::benchsize::iterations(20));

void BM_SearchKeystroke(benchmark::State &state)
{
    std::unique_ptr<QWidget> host = window();
    auto *screen = new zarvo::OrderScreen(*g_till->scope, g_till->order, QStringLiteral("Table 1"), host.get());
    screen->setGeometry(host->rect());
    host->show();
    host->repaint();
    auto *search = host->findChild<QLineEdit *>(QStringLiteral("order.search"));
    // One keystroke at a time: typing "product 123" and taking it back again.
    const QString word = QStringLiteral("product 123");
    int length = 0;
    int step = 1;
    for (auto _ : state) {
        if (length + step > word.size() || length + step < 0)
            step = -step;
        length += step;
        QElapsedTimer timer;
        timer.start();
        search->setText(word.left(length));
        host->repaint();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["products"] = kProducts;
    state.counters["tiles"] = screen->productGrid()->tileWidgetCount();
    release(host);
}
BENCHMARK(BM_SearchKeystroke)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(zarvo::benchsize::iterations(200));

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
    Till till;
    g_till = &till;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_till = nullptr;
    return 0;
}
