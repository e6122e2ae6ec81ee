// The products page of the admin panel over a catalogue of 20,000 products (one in ten with a picture): the time
// from opening the page (the admin snapshot read from the store, as at the first opening or after a save) to its
// first painted frame in a 1030 x 800 window.
#include "bench_main.h"
#include "bench_size.h"

#include "admin/admin_data.h"
#include "base/platform.h"
#include "bench_till.h"
#include "data/app_database.h"
#include "data/master_data_repository.h"
#include "l10n/app_language.h"
#include "root/app_scope.h"
#include "ui/admin/lazy_grid.h"
#include "ui/admin/products_page.h"
#include "ui/widgets/app_style.h"
#include "ui/widgets/common_controls.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cstring>
#include <memory>

namespace zarvo {
namespace {

const int kProducts = zarvo::benchsize::sized(20000, 20);
constexpr int kPictureEvery = 10;

using zarvo::bench::FolderPlatform;
using zarvo::bench::snapshotModel;

// A 256-pixel preview like the product dialog keeps.
QByteArray preview(int seed)
{
    // The hues depend on the seed alone: seed 11 gives 407 % 360 = 47 for the background and 583 %
    // 360 = 223 for the ellipse. Seeds 360 apart give the same picture. The fill comes first
    // because a new QImage holds undefined pixels.
    QImage image(256, 256, QImage::Format_ARGB32);
    image.fill(QColor::fromHsv(seed * 37 % 360, 140, 220));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor::fromHsv(seed * 53 % 360, 200, 160));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(128, 128), 90, 70);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A filled database in a temporary folder with an application scope on top, made anew by each
// benchmark function before its timed loop.
class Store {
public:
    Store() : m_database(std::make_unique<AppDatabase>(QDir(m_dir.path()).filePath(AppDatabase::fileName())))
    {
        // Prices repeat every 97 products: product 1 costs 1.75, product 96 costs 25.5 and product
        // 97 is back at 1.5. Categories stay within the 40 made below: product 39 falls in
        // category 40, product 40 in category 1.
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
            {"res.currency", snapshotModel(Json::array({Json{{"id", 1}, {"name", "SAR"}, {"symbol", "SR"}}}),
                                           {"id", "name", "symbol"})},
        };
        MasterDataRepository repository(*m_database);
        repository.saveSnapshot(snapshot, {});
        ProductImages pictures;
        ImageWriteDates dates;
        // Takes products 1, 11, 21 and so on. Both lists get an entry for the same id, the date
        // being empty.
        for (int i = 1; i <= kProducts; i += kPictureEvery) {
            pictures.emplace_back(i, preview(i));
            dates.emplace_back(i, std::nullopt);
        }
        repository.saveImages(pictures, dates);
        // Made last, so that whatever the scope reads from the database finds the catalogue
        // already there.
        m_scope = std::make_unique<AppScope>(std::make_shared<FolderPlatform>(m_dir.path()), *m_database);
    }

    AppScope &scope() { return *m_scope; }

private:
    // Destroyed in reverse order: the scope goes before the database it refers to, and the folder
    // is removed after the database is gone.
    QTemporaryDir m_dir;
    std::unique_ptr<AppDatabase> m_database;
    std::unique_ptr<AppScope> m_scope;
};

// The window the page opens in; it tells when it painted.
class Window : public QWidget {
public:
    bool painted = false;

protected:
    // Qt paints a parent before its children, so the flag is set early in the paint pass. The
    // benchmark looks at it after processEvents() has returned, when the children due in that pass
    // have been painted too.
    void paintEvent(QPaintEvent *) override { painted = true; }
};

void BM_ProductsPageToFirstFrame(benchmark::State &state)
{
    Store store;
    Window window;
    window.resize(1030, 800);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // The empty window is shown and its events handled before the loop, so the cost of the first
    // showing stays out of the timing. The zero margins leave the page the full 1030 x 800.
    window.show();
    QCoreApplication::processEvents();
    std::size_t cells = 0;
    for (auto _ : state) {
        window.painted = false;
        // Done before the page is made, so that reading the snapshot counts in each round's time.
        adminDataProvider(store.scope()).invalidate();
        auto *page = new ProductsPage(store.scope());
        layout->addWidget(page);
        page->show();
        // Sleeps until events arrive instead of spinning; adding and showing the page brings on
        // the paint event that ends the wait.
        while (!window.painted)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // The check and the teardown are not timed. Deleting the page also takes it out of the
        // layout, and the events are handled here so that the repaint of the emptied window does
        // not fall into the next round.
        state.PauseTiming();
        cells = page->grid()->builtCells().size();
        if (page->grid()->count() != kProducts)
            state.SkipWithError("the page does not hold every product");
        delete page;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["products"] = kProducts;
    // The cells the grid had built by the end of the last round, to compare with the full number
    // of products.
    state.counters["cards_made"] = double(cells);
}
BENCHMARK(BM_ProductsPageToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(zarvo::benchsize::iterations(20));

// The part of the above that reads the admin snapshot from the store.
void BM_AdminSnapshot(benchmark::State &state)
{
    Store store;
    for (auto _ : state)
        adminDataProvider(store.scope()).invalidate();
    state.counters["products"] = kProducts;
}
BENCHMARK(BM_AdminSnapshot)->Unit(benchmark::kMillisecond)->Iterations(zarvo::benchsize::iterations(20));

} // namespace
} // namespace zarvo

int main(int argc, char **argv)
{
    // Must come before QApplication, which picks its platform plugin when constructed. A value
    // already set is kept, so the run can also use a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Needs the application object, which knows the folder of the executable; relative paths are
    // resolved from there from now on.
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    if (!zarvo::bench::assetsPresent())
        return 1;
    zarvo::setAssetDir(QStringLiteral(ZARVO_TEST_DATA_DIR "/assets"));
    zarvo::AppLanguage::apply(QStringLiteral("en"));
    zarvo::applyAppTheme(zarvo::AppThemeChoice::sunshine);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
