// The order screen over a catalogue of 20,000 products: the first frame of a new screen (made, laid out and
// painted whole, with the catalogue already loaded as the till home leaves it), and one keystroke in its search
// field (the grid filtered again and the window painted). The grid makes tiles only for the rows in sight, so
// neither grows with the catalogue.
//
// Then a shop's big basket: a tap on a product whose line is already on the bill, on a bill of 1 line and on one of
// 100 lines, taken in turn in one run, then as many scans of such a product on the 100-line bill; each from the press
// (the scan's Enter) through the panel's change and the window's paint of what changed, with what the event loop
// does next (rows let go of included). The medians and the ratio of the two taps are the figures: the panel changes
// only the row whose line changed, so the tap on the long bill costs about what the one on the short bill does.
//
// And opening a table: the order screen made and pushed on the till's page stack, as the floor plan does, on the
// bill of 1 line and on the one of 100 lines in turn, up to its first frame painted, and up to the event loop quiet
// again with every line's row made. The medians of both and their ratios are the figures: the first frame has the
// rows that can be in sight, each made and styled once in its place, so the long bill opens in about the short
// one's time; its other rows follow a few in each turn after it, so the list is whole soon after. The dialog that
// splits the bill opens with a row per line too, and is measured alike.
//
// Last, a tap right after a table opens, before its list has filled up: the screen opened as above, the product's
// tile tapped once the first frames are painted, from the press up to the frame that shows the tap's change. The
// long bill's line is below the rows in sight, so its row is made and scrolled to: the tap waits for that row,
// not for the rows still to come. Then, once every row is made, a second tap measured alike. Both pairs of medians
// and their ratios are the figures: a tap on the long bill costs about what one on the short bill does, while its
// list fills up and after.
//
// And that tap counted in the UI thread's processor time, the window painting nothing: from the press, through the
// finger resting on the tile (the event loop going on), to the line's row showing its new quantity, in the first
// half second after each bill opens. The medians and their ratio are the figures: the tap's row is shown before the
// next turn of making the long bill's other rows.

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
#include "ui/floor/split_bill_dialog.h"
#include "ui/order/product_grid.h"
#include "ui/widgets/app_style.h"
#include "ui/widgets/common_controls.h"
#include "ui/widgets/navigator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using zarvo::Json;

const int kProducts = zarvo::benchsize::sized(20000);
// The long bill's lines: distinct products, so each is a line of its own.
const int kLongBill = zarvo::benchsize::sized(100, 4);

using zarvo::bench::FolderPlatform;
using zarvo::bench::snapshotModel;

// A till of 20,000 products in 40 categories, one table's bill open with a few lines.
struct Till {
    QTemporaryDir folder;
    std::unique_ptr<zarvo::AppDatabase> database;
    std::unique_ptr<zarvo::AppScope> scope;
    QString order;
    // A bill of one line and a bill of kLongBill lines, and a product of each whose line is on it.
    QString shortBill;
    QString longBill;
    zarvo::Product shortBillProduct;
    zarvo::Product longBillProduct;
    zarvo::Product scannedProduct;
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

        const auto product = [&catalog](int i) {
            return catalog.products()[std::size_t(i * 7) % catalog.products().size()];
        };
        options.tableId = 2;
        shortBill = sell.draftFor(cashier, session.uuid, options).uuid;
        shortBillProduct = product(0);
        sell.addProduct(shortBill, shortBillProduct);
        options.tableId = 3;
        longBill = sell.draftFor(cashier, session.uuid, options).uuid;
        for (int i = 0; i < kLongBill; ++i)
            sell.addProduct(longBill, product(i));
        longBillProduct = product(kLongBill / 2);
        scannedProduct = product(kLongBill * 4 / 5);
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

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// One order screen in a window of the till's size, shown and painted once.
struct ShownScreen {
    std::unique_ptr<QWidget> host;
    zarvo::OrderScreen *screen = nullptr;

    ShownScreen(const QString &orderUuid, bool holdsScope)
    {
        host = holdsScope ? window() : std::make_unique<QWidget>();
        host->resize(1366, 800);
        screen = new zarvo::OrderScreen(*g_till->scope, orderUuid, QStringLiteral("Table"), host.get());
        screen->setGeometry(host->rect());
        host->show();
        host->repaint();
    }
    ~ShownScreen()
    {
        if (g_till->scope->parent() == host.get())
            release(host);
    }

    // What the event loop does after a change, up to the frame the person sees: it turns until a turn goes by
    // without a layout, a paint of what changed (the window paints only that), a queued call or a deletion.
    static void settle()
    {
        struct Watch : QObject {
            bool seen = false;
            bool eventFilter(QObject *, QEvent *event) override
            {
                const QEvent::Type type = event->type();
                seen = seen || type == QEvent::LayoutRequest || type == QEvent::UpdateRequest ||
                       type == QEvent::MetaCall || type == QEvent::DeferredDelete;
                return false;
            }
        } watch;
        QCoreApplication::instance()->installEventFilter(&watch);
        for (int turn = 0; turn < 100; ++turn) {
            watch.seen = false;
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (!watch.seen)
                break;
        }
        QCoreApplication::instance()->removeEventFilter(&watch);
    }

    // A press and a release on the product's tile, through the window; the milliseconds up to the painted frame.
    double tap(const zarvo::Product &product)
    {
        QWidget *tile = host->findChild<QWidget *>(QStringLiteral("product.%1").arg(product.id));
        if (!tile || !tile->isVisible())
            return -1;
        QWindow *window = host->windowHandle();
        const QPointF at = tile->mapTo(host.get(), QPointF(tile->width() / 2.0, tile->height() / 2.0));
        QElapsedTimer timer;
        timer.start();
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, at, window->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(window, &event);
        }
        settle();
        return double(timer.nsecsElapsed()) / 1e6;
    }

    // A scanner's code, one key every 10 ms by the keys' own time stamps, and its Enter; the milliseconds from the
    // Enter up to the painted frame.
    double scan(const QString &code, std::uint64_t &stampMs)
    {
        QWindow *window = host->windowHandle();
        const auto key = [&](int qtKey, const QString &text) {
            for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
                QKeyEvent event(type, qtKey, Qt::NoModifier, text);
                event.setTimestamp(stampMs);
                QCoreApplication::sendEvent(window, &event);
            }
            stampMs += 10;
        };
        for (const QChar digit : code)
            key(Qt::Key_0 + digit.digitValue(), QString(digit));
        QElapsedTimer timer;
        timer.start();
        key(Qt::Key_Return, QStringLiteral("\r"));
        settle();
        // Scans of one run stand well apart.
        stampMs += 2000;
        return double(timer.nsecsElapsed()) / 1e6;
    }
};

// Reports the medians of the short and the long bill's times under `what` ("tap" gives "tap_1_line_ms",
// "tap_long_bill_ms" and "tap_ratio").
void reportPair(benchmark::State &state, const std::string &what, const std::vector<double> &shortTimes,
                const std::vector<double> &longTimes)
{
    const double shortMedian = median(shortTimes);
    const double longMedian = median(longTimes);
    state.counters["lines"] = kLongBill;
    state.counters[what + "_1_line_ms"] = shortMedian;
    state.counters[what + "_long_bill_ms"] = longMedian;
    state.counters[what + "_ratio"] = shortMedian > 0 ? longMedian / shortMedian : 0;
}

// The quantity of the product on the order's lines.
double qtyOf(const QString &order, std::int64_t productId)
{
    for (const zarvo::LocalOrderLine &line : g_till->scope->sellService().linesOf(order))
        if (line.productId == productId)
            return line.qty;
    return 0.0;
}

void BM_TapOnALineOfAShortAndALongBill(benchmark::State &state)
{
    ShownScreen shortBill(g_till->shortBill, false);
    ShownScreen longBill(g_till->longBill, true);
    if (!shortBill.screen->productGrid()->scrollToProduct(g_till->shortBillProduct.id) ||
        !longBill.screen->productGrid()->scrollToProduct(g_till->longBillProduct.id)) {
        state.SkipWithError("the tapped products are not on the grid");
        return;
    }
    shortBill.settle();
    longBill.settle();
    longBill.host->activateWindow();
    QCoreApplication::processEvents();
    if (QApplication::activeWindow() != longBill.host.get()) {
        state.SkipWithError("the long bill's window is not in front, so scans would go nowhere");
        return;
    }
    const QString code = g_till->scannedProduct.barcode.value_or(QString());
    std::uint64_t stampMs = 1000000;
    // The first round scrolls the long bill to its lines and makes what a first tap makes: not counted.
    if (shortBill.tap(g_till->shortBillProduct) < 0 || longBill.tap(g_till->longBillProduct) < 0) {
        state.SkipWithError("a tile is not shown");
        return;
    }
    longBill.scan(code, stampMs);
    std::vector<double> shortTaps;
    std::vector<double> longTaps;
    std::vector<double> scans;
    for (auto _ : state) {
        shortTaps.push_back(shortBill.tap(g_till->shortBillProduct));
        longTaps.push_back(longBill.tap(g_till->longBillProduct));
        state.SetIterationTime((shortTaps.back() + longTaps.back()) / 1e3);
    }
    // The scans after the taps: the message each scan shows ("<product> added") would still be fading in over the
    // next tap.
    if (QApplication::activeWindow() != longBill.host.get()) {
        state.SkipWithError("a tap on the short bill's window took the long bill's out of the front");
        return;
    }
    for (std::size_t i = 0; i < longTaps.size(); ++i)
        scans.push_back(longBill.scan(code, stampMs));
    // Every tap and scan raised its line: the figures are of adds, not of presses that missed.
    const double raised = 2.0 + double(state.iterations());
    if (qtyOf(g_till->shortBill, g_till->shortBillProduct.id) != raised ||
        qtyOf(g_till->longBill, g_till->longBillProduct.id) != raised ||
        qtyOf(g_till->longBill, g_till->scannedProduct.id) != raised) {
        state.SkipWithError("a tap or a scan added nothing");
        return;
    }
    reportPair(state, "tap", shortTaps, longTaps);
    state.counters["scan_long_bill_ms"] = median(scans);
}
BENCHMARK(BM_TapOnALineOfAShortAndALongBill)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(zarvo::benchsize::iterations(60));

// How long a screen or dialog took to open: to its first frame painted, and to the event loop quiet.
struct Opening {
    double firstFrameMs = 0;
    double settledMs = 0;
};

// Makes a widget, shows it and times it from the making (see `Opening`); false in `painted` when no frame came.
Opening timeOpening(const std::function<QWidget *()> &make, const std::function<void(QWidget *)> &show, bool &painted)
{
    struct FirstPaint : QObject {
        bool painted = false;
        bool eventFilter(QObject *, QEvent *event) override
        {
            painted = painted || event->type() == QEvent::Paint;
            return false;
        }
    };
    Opening opening;
    QElapsedTimer timer;
    timer.start();
    QWidget *widget = make();
    FirstPaint paint;
    widget->installEventFilter(&paint);
    show(widget);
    for (int turn = 0; turn < 100 && !paint.painted; ++turn)
        QCoreApplication::processEvents();
    opening.firstFrameMs = double(timer.nsecsElapsed()) / 1e6;
    widget->removeEventFilter(&paint);
    ShownScreen::settle();
    opening.settledMs = double(timer.nsecsElapsed()) / 1e6;
    painted = paint.painted;
    return opening;
}

// Opens the short and the long bill's in turn, once unmeasured (what a first opening makes: pictures, fonts) and
// then once an iteration, and reports the medians and their ratio.
void measureOpenings(benchmark::State &state, const std::function<Opening(const QString &)> &open)
{
    open(g_till->shortBill);
    open(g_till->longBill);
    std::vector<double> shortOpens;
    std::vector<double> longOpens;
    std::vector<double> shortSettled;
    std::vector<double> longSettled;
    for (auto _ : state) {
        const Opening shortOpening = open(g_till->shortBill);
        const Opening longOpening = open(g_till->longBill);
        shortOpens.push_back(shortOpening.firstFrameMs);
        longOpens.push_back(longOpening.firstFrameMs);
        shortSettled.push_back(shortOpening.settledMs);
        longSettled.push_back(longOpening.settledMs);
        state.SetIterationTime((shortOpening.firstFrameMs + longOpening.firstFrameMs) / 1e3);
    }
    reportPair(state, "open", shortOpens, longOpens);
    reportPair(state, "settled", shortSettled, longSettled);
}

// Opening a table's bill on the till's page stack: from the screen's making to its first frame painted, and to
// the event loop quiet; then the screen leaves again (not counted).
void BM_OpenAShortAndALongBill(benchmark::State &state)
{
    std::unique_ptr<QWidget> host = window();
    auto *pages = new zarvo::Navigator([](QWidget *parent) { return new QWidget(parent); }, host.get());
    pages->setGeometry(host->rect());
    host->show();
    ShownScreen::settle();
    // The rows shown once the screen is open: each line's, in the lines' order.
    const auto rowsOf = [&](const QString &bill) {
        QWidget *box = pages->top()->findChild<QWidget *>(QStringLiteral("order.lines"));
        if (!box)
            return false;
        std::vector<QWidget *> rows;
        for (QWidget *row : box->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (row->isVisible() && row->objectName().startsWith(QStringLiteral("line.")))
                rows.push_back(row);
        std::sort(rows.begin(), rows.end(), [](QWidget *a, QWidget *b) { return a->y() < b->y(); });
        const std::vector<zarvo::LocalOrderLine> lines = g_till->scope->sellService().linesOf(bill);
        if (rows.size() != lines.size())
            return false;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i]->objectName() != QStringLiteral("line.%1").arg(lines[i].productId))
                return false;
        return true;
    };
    bool whole = true;
    const auto open = [&](const QString &bill) {
        bool painted = false;
        const Opening opening =
            timeOpening([&] { return new zarvo::OrderScreen(*g_till->scope, bill, QStringLiteral("Table")); },
                        [&](QWidget *screen) { pages->push(screen); }, painted);
        whole = whole && painted && rowsOf(bill);
        pages->pop();
        ShownScreen::settle();
        return opening;
    };
    measureOpenings(state, open);
    release(host);
    if (!whole)
        state.SkipWithError("an opened bill did not show a row for each of its lines, in order");
}
BENCHMARK(BM_OpenAShortAndALongBill)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(zarvo::benchsize::iterations(30));

// Opening the dialog that splits a bill over the order screen: from the dialog's making to its first frame
// painted, and to the event loop quiet; then it closes (not counted).
void BM_OpenTheSplitDialogOfAShortAndALongBill(benchmark::State &state)
{
    ShownScreen shown(g_till->shortBill, true);
    bool whole = true;
    const auto open = [&](const QString &bill) {
        const std::vector<zarvo::LocalOrderLine> lines =
            zarvo::SplitBillDialog::movableLines(g_till->scope->sellService().linesOf(bill), std::nullopt);
        bool painted = false;
        zarvo::SplitBillDialog *dialog = nullptr;
        const Opening opening =
            timeOpening([&] { return dialog = new zarvo::SplitBillDialog(lines, shown.screen); },
                        [](QWidget *made) { static_cast<zarvo::SplitBillDialog *>(made)->open(); }, painted);
        whole = whole && painted;
        // Every line has its "+" once the dialog is settled.
        for (const zarvo::LocalOrderLine &line : lines)
            whole = whole && dialog->findChild<QWidget *>(QStringLiteral("split.add.%1").arg(line.productId));
        dialog->reject();
        delete dialog;
        ShownScreen::settle();
        return opening;
    };
    measureOpenings(state, open);
    if (!whole)
        state.SkipWithError("an opened dialog did not show a row for each line");
}
BENCHMARK(BM_OpenTheSplitDialogOfAShortAndALongBill)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(zarvo::benchsize::iterations(30));

// A window like the till's that notes when it last drew a frame.
class FramedWindow : public QWidget {
public:
    QElapsedTimer clock;
    double lastFrameMs = -1;

    bool event(QEvent *event) override
    {
        const bool handled = QWidget::event(event);
        if (event->type() == QEvent::UpdateRequest)
            lastFrameMs = double(clock.nsecsElapsed()) / 1e6;
        return handled;
    }
    // The till's screens in this window, at a till's size, shown and settled: their pages.
    zarvo::Navigator *showTill()
    {
        resize(1366, 800);
        g_till->scope->setParent(this);
        auto *pages = new zarvo::Navigator([](QWidget *parent) { return new QWidget(parent); }, this);
        pages->setGeometry(rect());
        show();
        ShownScreen::settle();
        return pages;
    }
    // Turns the event loop until the window has drawn a frame after the clock's reading `sinceMs`.
    bool drawnAfter(double sinceMs)
    {
        for (int turn = 0; turn < 100 && lastFrameMs <= sinceMs; ++turn)
            QCoreApplication::processEvents();
        return lastFrameMs > sinceMs;
    }
};

// A table opened and a product tapped right after: from the press to the frame that shows the change, once the
// screen's first frames (with the grid scrolled to the tile) are painted; and tapped again once the event loop is
// quiet, every line's row made.
void BM_TapRightAfterOpeningAShortAndALongBill(benchmark::State &state)
{
    FramedWindow host;
    zarvo::Navigator *pages = host.showTill();
    QWindow *window = host.windowHandle();
    bool answered = true;
    bool filling = true;
    bool filled = true;
    // A press and a release on the product's tile through the window; the milliseconds from the press to the frame
    // that shows its line raised.
    const auto tapOn = [&](const QString &bill, const zarvo::Product &product) {
        QWidget *tile = pages->top()->findChild<QWidget *>(QStringLiteral("product.%1").arg(product.id));
        if (!tile || !tile->isVisible()) {
            answered = false;
            return 0.0;
        }
        const double before = qtyOf(bill, product.id);
        const QPointF at = tile->mapTo(&host, QPointF(tile->width() / 2.0, tile->height() / 2.0));
        const double pressMs = double(host.clock.nsecsElapsed()) / 1e6;
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, at, window->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(window, &event);
        }
        // The frame after the release: one drawn while the press was handled showed none of its change.
        answered = host.drawnAfter(double(host.clock.nsecsElapsed()) / 1e6) && qtyOf(bill, product.id) == before + 1 &&
                   answered;
        return host.lastFrameMs - pressMs;
    };
    // The milliseconds of a tap right after the opening, and of one once every row is made.
    const auto openAndTap = [&](const QString &bill, const zarvo::Product &product) {
        host.clock.start();
        host.lastFrameMs = -1;
        auto *screen = new zarvo::OrderScreen(*g_till->scope, bill, QStringLiteral("Table"));
        pages->push(screen);
        answered = host.drawnAfter(-1) && answered;
        answered = screen->productGrid()->scrollToProduct(product.id) && answered;
        answered = host.drawnAfter(double(host.clock.nsecsElapsed()) / 1e6) && answered;
        // Right after the opening, the long bill's list is still filling up.
        if (bill == g_till->longBill) {
            QWidget *box = screen->findChild<QWidget *>(QStringLiteral("order.lines"));
            filling = filling && box &&
                      box->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size() <
                          qsizetype(g_till->scope->sellService().linesOf(bill).size());
        }
        const double rightAfter = tapOn(bill, product);
        ShownScreen::settle();
        // Every line has its row now.
        QWidget *box = screen->findChild<QWidget *>(QStringLiteral("order.lines"));
        filled = filled && box &&
                 box->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size() >
                     qsizetype(g_till->scope->sellService().linesOf(bill).size());
        const double once = tapOn(bill, product);
        ShownScreen::settle();
        pages->pop();
        ShownScreen::settle();
        return std::pair(rightAfter, once);
    };
    // What a first opening makes (pictures, fonts): not counted.
    openAndTap(g_till->shortBill, g_till->shortBillProduct);
    openAndTap(g_till->longBill, g_till->longBillProduct);
    std::vector<double> shortTaps;
    std::vector<double> longTaps;
    std::vector<double> shortFilledTaps;
    std::vector<double> longFilledTaps;
    for (auto _ : state) {
        const auto [shortTap, shortFilled] = openAndTap(g_till->shortBill, g_till->shortBillProduct);
        const auto [longTap, longFilled] = openAndTap(g_till->longBill, g_till->longBillProduct);
        shortTaps.push_back(shortTap);
        longTaps.push_back(longTap);
        shortFilledTaps.push_back(shortFilled);
        longFilledTaps.push_back(longFilled);
        state.SetIterationTime((shortTap + longTap) / 1e3);
    }
    pages->deleteLater();
    g_till->scope->setParent(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!answered) {
        state.SkipWithError("a tap right after the opening did not raise its line in a frame");
        return;
    }
    // A tiny run's long bill fits in the first frame.
    if (!filling && !zarvo::benchsize::tinyRun()) {
        state.SkipWithError("the long bill's list was whole before the tap: the tap did not come right after");
        return;
    }
    if (!filled) {
        state.SkipWithError("a list was not whole when the event loop was quiet");
        return;
    }
    reportPair(state, "tap_after_open", shortTaps, longTaps);
    reportPair(state, "tap_filled", shortFilledTaps, longFilledTaps);
}
BENCHMARK(BM_TapRightAfterOpeningAShortAndALongBill)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(zarvo::benchsize::iterations(30));

// The UI thread's own processor time: what the tap costs the till whatever else the machine runs.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Holds the window's frames off while it lives; the frame asked for meanwhile is drawn once it ends.
class FramesHeld : public QObject {
public:
    explicit FramesHeld(QWidget *window) : m_window(window) { m_window->installEventFilter(this); }
    ~FramesHeld() override
    {
        m_window->removeEventFilter(this);
        if (m_asked) {
            QEvent request(QEvent::UpdateRequest);
            QCoreApplication::sendEvent(m_window, &request);
        }
    }
    FramesHeld(const FramesHeld &) = delete;
    FramesHeld &operator=(const FramesHeld &) = delete;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::UpdateRequest) {
            m_asked = true;
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget *m_window;
    bool m_asked = false;
};

// How long a finger rests on the screen in a tap, from the press to the release.
constexpr int kFingerDownMs = 80;

// The same tap right after a table opens, counted in the UI thread's processor time from the press to the line's
// row showing its new quantity, the window painting nothing meanwhile: the press, the event loop going on while the
// finger rests on the tile, the release, and the loop until the row shows the quantity. The tap on the long bill
// comes in the first half second after its opening, its list still filling, and costs about what the one on the
// short bill does: the tap's row is made and shown before the next turn of making the rest.
void BM_TapCpuRightAfterOpeningAShortAndALongBill(benchmark::State &state)
{
    FramedWindow host;
    zarvo::Navigator *pages = host.showTill();
    QWindow *window = host.windowHandle();
    bool answered = true;
    bool filling = true;
    // The milliseconds from each opening to its tap's press.
    std::vector<double> pressedAfterMs;
    // Opens the bill, taps the product once the first frames are drawn; the processor milliseconds of the tap.
    const auto openAndTap = [&](const QString &bill, const zarvo::Product &product) {
        QElapsedTimer sinceOpening;
        sinceOpening.start();
        host.clock.start();
        host.lastFrameMs = -1;
        auto *screen = new zarvo::OrderScreen(*g_till->scope, bill, QStringLiteral("Table"));
        pages->push(screen);
        answered = host.drawnAfter(-1) && answered;
        answered = screen->productGrid()->scrollToProduct(product.id) && answered;
        answered = host.drawnAfter(double(host.clock.nsecsElapsed()) / 1e6) && answered;
        QWidget *box = screen->findChild<QWidget *>(QStringLiteral("order.lines"));
        const qsizetype lines = qsizetype(g_till->scope->sellService().linesOf(bill).size());
        if (bill == g_till->longBill)
            filling = filling && box && box->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size() < lines;
        QWidget *tile = screen->findChild<QWidget *>(QStringLiteral("product.%1").arg(product.id));
        if (!tile || !tile->isVisible()) {
            answered = false;
            pages->pop();
            ShownScreen::settle();
            return 0.0;
        }
        const QString wanted = QString::number(qtyOf(bill, product.id) + 1);
        const QString qtyKey = QStringLiteral("line.%1.qty").arg(product.id);
        const auto shown = [&] {
            const auto *qty = box ? box->findChild<QLabel *>(qtyKey) : nullptr;
            return qty && qty->isVisibleTo(box) && qty->text() == wanted;
        };
        const QPointF at = tile->mapTo(&host, QPointF(tile->width() / 2.0, tile->height() / 2.0));
        double cpuMs = 0;
        {
            const FramesHeld held(&host);
            pressedAfterMs.push_back(double(sinceOpening.nsecsElapsed()) / 1e6);
            const double pressCpu = threadCpuMs();
            for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                QMouseEvent event(type, at, at, window->mapToGlobal(at), Qt::LeftButton,
                                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
                QCoreApplication::sendEvent(window, &event);
                // The finger rests on the tile for a tap's time, the event loop going on meanwhile (waiting costs
                // the thread nothing; what the program does then counts).
                if (type == QEvent::MouseButtonPress) {
                    QEventLoop held;
                    QTimer::singleShot(kFingerDownMs, &held, &QEventLoop::quit);
                    held.exec();
                }
            }
            for (int turn = 0; turn < 100 && !shown(); ++turn)
                QCoreApplication::processEvents();
            cpuMs = threadCpuMs() - pressCpu;
            answered = shown() && answered;
        }
        ShownScreen::settle();
        pages->pop();
        ShownScreen::settle();
        return cpuMs;
    };
    // What a first opening makes (pictures, fonts): not counted.
    openAndTap(g_till->shortBill, g_till->shortBillProduct);
    openAndTap(g_till->longBill, g_till->longBillProduct);
    std::vector<double> shortTaps;
    std::vector<double> longTaps;
    pressedAfterMs.clear();
    for (auto _ : state) {
        shortTaps.push_back(openAndTap(g_till->shortBill, g_till->shortBillProduct));
        longTaps.push_back(openAndTap(g_till->longBill, g_till->longBillProduct));
        state.SetIterationTime((shortTaps.back() + longTaps.back()) / 1e3);
    }
    pages->deleteLater();
    g_till->scope->setParent(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!answered) {
        state.SkipWithError("a tap right after the opening did not show its line's new quantity");
        return;
    }
    if (!filling && !zarvo::benchsize::tinyRun()) {
        state.SkipWithError("the long bill's list was whole before the tap: the tap did not come right after");
        return;
    }
    state.counters["pressed_after_opening_ms"] = median(pressedAfterMs);
    reportPair(state, "tap_cpu", shortTaps, longTaps);
}
BENCHMARK(BM_TapCpuRightAfterOpeningAShortAndALongBill)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(zarvo::benchsize::iterations(30));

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
