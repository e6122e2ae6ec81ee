#include "bench_main.h"
#include "bench_size.h"

#include "data/app_database.h"
#include "sell/sell_service.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace {

using namespace zarvo;

// A till with taxes, 300 products (a third taxed on top, a third with the tax included), the service charge
// switched on, and an open session.
class Till {
public:
    Till() : m_store(QDir(m_dir.path()).filePath(AppDatabase::fileName())), m_sell(m_store)
    {
        m_store.transaction([this] {
            m_store.insert(TaxesCompanion::insert(QStringLiteral("VAT"), 15, QStringLiteral("percent"), 1, false));
            m_store.insert(TaxesCompanion::insert(QStringLiteral("Incl."), 10, QStringLiteral("percent"), 2, true));
            for (std::int64_t id = 1; id <= 300; ++id) {
                const char *taxes = id % 3 == 0 ? "[]" : id % 3 == 1 ? "[1]" : "[2]";
                m_store.insert(ProductsCompanion::insert(id, QStringLiteral("Product %1").arg(id), 1.25 + id % 17, id,
                                                         {}, {}, QStringLiteral("[]"), QString::fromLatin1(taxes)));
            }
            m_store.insert(ProductsCompanion::insert(999, QStringLiteral("Service charge"), 0, 999));
            m_store.setValue(QStringLiteral("pos.settings"),
                             QStringLiteral(R"({"service_charge": true, "service_charge_percent": 12.5, )"
                                            R"("service_charge_product_id": 999})"));
        });
        m_products = m_store.select<Product>(Query().orderBy(QStringLiteral("id")));
        m_products.pop_back();
        m_session = startSession();
    }

    QString startSession()
    {
        return m_sell.startSession({std::int64_t(1), QStringLiteral("Bench")}, 1, std::nullopt, 100).uuid;
    }

    QTemporaryDir m_dir;
    AppDatabase m_store;
    SellService m_sell;
    std::vector<Product> m_products;
    QString m_session;
};

// One tap on the till's product grid while the order already holds n lines: the merge into an existing line
// and a new line, each followed by the recompute of the whole order.
void addProductToLongOrder(benchmark::State &state, bool merge)
{
    Till till;
    const auto lines = static_cast<std::size_t>(state.range(0));
    const QString order = till.m_sell.draftFor({std::int64_t(1), QStringLiteral("Bench")}, till.m_session).uuid;
    for (std::size_t i = 0; i < lines; ++i)
        till.m_sell.addProduct(order, till.m_products[i]);
    const Product &tapped = merge ? till.m_products[lines / 2] : till.m_products[lines];
    for (auto _ : state) {
        till.m_sell.addProduct(order, tapped);
        if (!merge) {
            state.PauseTiming();
            till.m_sell.setQty(till.m_sell.linesOf(order)[lines].uuid, 0);
            state.ResumeTiming();
        }
    }
}

void addProductMerging(benchmark::State &state)
{
    addProductToLongOrder(state, true);
}
BENCHMARK(addProductMerging)
    ->Arg(25)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)

    ->Unit(benchmark::kMicrosecond);

void addProductNewLine(benchmark::State &state)
{
    addProductToLongOrder(state, false);
}
BENCHMARK(addProductNewLine)
    ->Arg(25)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)

    ->Unit(benchmark::kMicrosecond);

// The same tap on a 100-line order of a till whose store already holds n earlier lines (paid orders of
// earlier days, 20 lines each): shows how a tap depends on the store's history as well as on the order.
void addProductWithHistory(benchmark::State &state)
{
    Till till;
    const auto history = static_cast<int>(state.range(0));
    till.m_store.transaction([&] {
        for (int n = 0; n < history / 20; ++n) {
            const QString order = QStringLiteral("past-%1").arg(n);
            till.m_store.insert(LocalOrdersCompanion::insert(order, QStringLiteral("past session"),
                                                             QStringLiteral("Z1-P%1").arg(n), n + 1, DateTime::utc(0),
                                                             {}, {}, {}, {}, {}, QStringLiteral("paid")));
            for (int l = 0; l < 20; ++l) {
                till.m_store.insert(LocalOrderLinesCompanion::insert(QStringLiteral("%1-%2").arg(order).arg(l), order,
                                                                     l + 1, 1, QStringLiteral("Product 1"), 1, 2.25));
            }
        }
    });
    const Cashier cashier{std::int64_t(1), QStringLiteral("Bench")};
    const QString order = till.m_sell.draftFor(cashier, till.m_session).uuid;
    for (std::size_t i = 0; i < 100; ++i)
        till.m_sell.addProduct(order, till.m_products[i]);
    for (auto _ : state)
        till.m_sell.addProduct(order, till.m_products[50]);
}
BENCHMARK(addProductWithHistory)
    ->Arg(0)
    ->Arg(zarvo::benchsize::sized(20000, 20))
    ->Arg(zarvo::benchsize::sized(100000, 40))
    ->Unit(benchmark::kMicrosecond);

// A whole day on one till: a session opened, 500 orders each filled with 5 taps (one a second tap that merges)
// and one changed quantity, then the session closed. Payment is left out: the orders are marked paid directly.
void sessionOfFiveHundredOrders(benchmark::State &state)
{
    const Cashier cashier{std::int64_t(1), QStringLiteral("Bench")};
    for (auto _ : state) {
        state.PauseTiming();
        auto till = std::make_unique<Till>();
        state.ResumeTiming();
        SellService &sell = till->m_sell;
        const QString session = sell.startSession(cashier, 2, std::nullopt, 150).uuid;
        for (int n = 0; n < zarvo::benchsize::sized(500); ++n) {
            const QString order = sell.draftFor(cashier, session).uuid;
            for (int tap = 0; tap < 4; ++tap)
                sell.addProduct(order, till->m_products[(n * 7 + tap * 31) % till->m_products.size()]);
            sell.addProduct(order, till->m_products[(n * 7) % till->m_products.size()]);
            sell.setQty(sell.linesOf(order).front().uuid, 3);
            LocalOrdersCompanion paid;
            paid.state = QStringLiteral("paid");
            till->m_store.update(paid, Query().eq(QStringLiteral("uuid"), order));
        }
        benchmark::DoNotOptimize(sell.closeSession(session, std::nullopt, 150));
        state.PauseTiming();
        till.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(sessionOfFiveHundredOrders)->Unit(benchmark::kMillisecond)->Iterations(zarvo::benchsize::iterations(3));

} // namespace

ZARVO_BENCHMARK_MAIN();
