#include "bench_main.h"

#include "data/app_database.h"
#include "sell/cashier.h"
#include "sell/catalog.h"
#include "sell/pos_mode.h"
#include "sell/pos_settings.h"
#include "sell/sell_service.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace {

using namespace zarvo;

// A till in the middle of a day: 300 products, an open session with 40 paid orders of 5 lines each (paid
// and waiting for upload), 8 other open tabs and the order being rung up, which holds 12 lines.
class BusyTill {
public:
    BusyTill() : m_store(QDir(m_dir.path()).filePath(AppDatabase::fileName())), m_sell(m_store)
    {
        m_store.transaction([this] {
            m_store.insert(TaxesCompanion::insert(QStringLiteral("VAT"), 15, QStringLiteral("percent"), 1, false));
            for (std::int64_t id = 1; id <= 300; ++id) {
                m_store.insert(ProductsCompanion::insert(id, QStringLiteral("Product %1").arg(id), 1.25 + id % 17, id,
                                                         {}, {}, QStringLiteral("[]"),
                                                         id % 2 ? QStringLiteral("[1]") : QStringLiteral("[]")));
            }
        });
        m_products = m_store.select<Product>(Query().orderBy(QStringLiteral("id")));
        m_session = m_sell.startSession(m_cashier, 1, std::nullopt, 100).uuid;
        for (int n = 0; n < 40; ++n) {
            const QString paid = fill(5, n);
            LocalOrdersCompanion change;
            change.state = QStringLiteral("paid");
            change.syncState = QStringLiteral("pending");
            m_store.update(change, Query().eq(QStringLiteral("uuid"), paid));
        }
        for (int n = 0; n < 8; ++n)
            m_tabs.push_back(fill(3, 100 + n));
        m_order = fill(12, 200);
    }

    // A new order holding `lines` lines.
    QString fill(int lines, int seed)
    {
        const QString order = m_sell.draftFor(m_cashier, m_session).uuid;
        for (int i = 0; i < lines; ++i)
            m_sell.addProduct(order, m_products[size_t(seed * 7 + i * 13) % m_products.size()]);
        return order;
    }

    // What the screens of a till hold open while a cashier rings up an order: the order, its lines and
    // payments (order pane, payment screen, ticket preview), the session's drafts and orders (tabs, order
    // list), the kitchen records, pending uploads, approvals, the catalogue and the till's settings.
    std::vector<std::shared_ptr<LiveBase>> openScreens()
    {
        std::vector<std::shared_ptr<LiveBase>> watchers;
        for (int i = 0; i < 4; ++i) {
            watchers.push_back(m_sell.watchOrder(m_order));
            watchers.push_back(m_sell.watchLines(m_order));
        }
        for (int i = 0; i < 3; ++i) {
            watchers.push_back(m_sell.watchPayments(m_order));
            watchers.push_back(m_sell.watchDrafts(m_session));
            watchers.push_back(m_sell.watchSessionOrders(m_session));
            watchers.push_back(m_sell.watchKitchenSent(m_order));
            watchers.push_back(m_store.watch<LocalOrder>(Query().eq(QStringLiteral("sync_state"), "pending")));
        }
        for (int i = 0; i < 3; ++i) {
            watchers.push_back(m_sell.watchApprovals());
            watchers.push_back(m_sell.watchOpenSession(1));
            watchers.push_back(PosSettings::watch(m_store));
            watchers.push_back(PosMode::watchRetail(m_store));
        }
        // The tabs bar shows each open tab's lines.
        for (size_t i = 0; i < 4; ++i)
            watchers.push_back(m_sell.watchLines(m_tabs[i]));
        auto catalog = watchCatalog(m_store, *m_profile, m_version);
        watchers.push_back(catalog);
        return watchers;
    }

    QTemporaryDir m_dir;
    AppDatabase m_store;
    SellService m_sell;
    Cashier m_cashier{std::int64_t(1), QStringLiteral("Bench")};
    std::vector<Product> m_products;
    QString m_session;
    std::vector<QString> m_tabs;
    QString m_order;
    LivePtr<std::optional<ServerProfile>> m_profile = m_store.watchProfile();
    CatalogVersion m_version;
};

// One tap on the product grid (a second unit of a product already on the order) with n watched values open;
// the target is n = 40 within 1.5 times n = 0. Every watcher's recomputation is part of the tap: it runs
// inside the write, before the tap returns.
void tapWithWatchers(benchmark::State &state)
{
    BusyTill till;
    std::vector<std::shared_ptr<LiveBase>> watchers;
    if (state.range(0) > 0)
        watchers = till.openScreens();
    // Each as a screen holds it: something hears of its changes.
    std::int64_t heard = 0;
    for (const auto &watcher : watchers)
        QObject::connect(watcher.get(), &LiveBase::changed, watcher.get(), [&heard] { ++heard; });
    state.counters["watchers"] = double(watchers.size());
    const Product &tapped = till.m_products[200 * 7 % till.m_products.size()];
    for (auto _ : state)
        till.m_sell.addProduct(till.m_order, tapped);
    state.counters["signals_per_tap"] = double(heard) / double(state.iterations());
    for (const auto &watcher : watchers) {
        if (watcher->hasError())
            state.SkipWithError(qPrintable(watcher->errorText()));
    }
}
BENCHMARK(tapWithWatchers)->Arg(0)->Arg(40)->Unit(benchmark::kMicrosecond);

} // namespace

ZARVO_BENCHMARK_MAIN();
