// What a tap on the product grid costs with the watched values that the till's screens hold open while a cashier
// rings up a table's bill, against the same tap with none, in CPU time of the UI thread. Both tills run in one
// process and tap in turns, so the load of the machine falls on both alike; "cpu_ratio" is the pair's ratio
// (target: at most 1.25).
#include "bench_main.h"
#include "bench_size.h"
#include "bench_till.h"

#include "data/app_database.h"
#include "root/app_scope.h"
#include "sell/cashier.h"
#include "sell/sell_service.h"
#include "ui/floor/floors_data.h"

#include <QDir>
#include <QTemporaryDir>

#include <time.h>

#include <memory>
#include <vector>

namespace {

using namespace zarvo;

double threadCpuMicros()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

// A till in the middle of a day: 300 products, an open session with 40 paid orders of 5 lines each (paid and
// waiting for upload), 8 other open bills and the table's bill being rung up, which holds 12 lines.
class BusyTill {
public:
    BusyTill()
        : m_store(QDir(m_dir.path()).filePath(AppDatabase::fileName())),
          m_scope(std::make_shared<bench::FolderPlatform>(m_dir.path()), m_store), m_sell(m_scope.sellService())
    {
        m_store.transaction([this] {
            m_store.insert(TaxesCompanion::insert(QStringLiteral("VAT"), 15, QStringLiteral("percent"), 1, false));
            for (std::int64_t id = 1; id <= 300; ++id) {
                m_store.insert(ProductsCompanion::insert(id, QStringLiteral("Product %1").arg(id), 1.25 + id % 17, id,
                                                         {}, {}, QStringLiteral("[]"),
                                                         id % 2 ? QStringLiteral("[1]") : QStringLiteral("[]")));
            }
            m_store.insert(RestaurantFloorsCompanion::insert(QStringLiteral("Hall"), 1));
        });
        ServerProfilesCompanion profile = ServerProfilesCompanion::insert(
            QStringLiteral("http://127.0.0.1:9"), QStringLiteral("admin"), 2, QStringLiteral("Admin"));
        profile.configId = std::optional<std::int64_t>(1);
        m_store.saveProfile(profile);
        m_products = m_store.select<Product>(Query().orderBy(QStringLiteral("id")));
        m_session = m_sell.startSession(m_cashier, 1, std::nullopt, 100).uuid;
        for (int n = 0; n < 40; ++n) {
            const QString paid = fill(5, n, std::nullopt);
            LocalOrdersCompanion change;
            change.state = QStringLiteral("paid");
            change.syncState = QStringLiteral("pending");
            m_store.update(change, Query().eq(QStringLiteral("uuid"), paid));
        }
        for (int n = 0; n < 8; ++n)
            fill(3, 100 + n, 2 + n);
        m_order = fill(12, 200, 1);
    }

    // A new bill holding `lines` lines.
    QString fill(int lines, int seed, std::optional<std::int64_t> table)
    {
        DraftOptions options;
        options.tableId = table;
        const QString order = m_sell.draftFor(m_cashier, m_session, options).uuid;
        for (int i = 0; i < lines; ++i)
            m_sell.addProduct(order, m_products[size_t(seed * 7 + i * 13) % m_products.size()]);
        return order;
    }

    // The values the screens on display hold, each taken from the provider its screen takes it from:
    // - the till home: the till mode, the open session, the floor plan, the profile, the company logo, the
    //   notices bar and the sync chip's count of records waiting for upload;
    // - the floor card: the session's open bills and the catalogue;
    // - the order screen, its actions and its order panel: the order, its lines, its kitchen records, the till
    //   settings (and the catalogue and the till mode, shared);
    // - the session bar and the lock gate: the till's employees (and the open session, shared);
    // - the frozen gate: the stored pause.
    std::vector<std::shared_ptr<LiveBase>> openScreens()
    {
        return {
            m_scope.retailMode(),
            m_scope.openSession(),
            floorsProvider(m_scope),
            m_scope.profile(),
            m_scope.companyLogo(),
            m_scope.notices(),
            m_scope.pendingCount(),
            draftsProvider(m_scope, m_session),
            m_scope.catalog(),
            m_sell.watchOrder(m_order),
            m_sell.watchOrder(m_order),
            m_sell.watchLines(m_order),
            m_sell.watchKitchenSent(m_order),
            m_scope.posSettings(),
            m_scope.tillEmployees(),
            m_scope.deviceControl(),
        };
    }

    void tap() { m_sell.addProduct(m_order, m_products[200 * 7 % m_products.size()]); }

    QTemporaryDir m_dir;
    AppDatabase m_store;
    AppScope m_scope;
    SellService &m_sell;
    Cashier m_cashier{std::int64_t(1), QStringLiteral("Bench")};
    std::vector<Product> m_products;
    QString m_session;
    QString m_order;
};

// One tap (a second unit of a product already on the bill) on each till in turn.
void tapWithScreenValues(benchmark::State &state)
{
    BusyTill bare;
    BusyTill held;
    const std::vector<std::shared_ptr<LiveBase>> values = held.openScreens();
    // Each as a screen holds it: something hears of its changes.
    std::int64_t heard = 0;
    for (const auto &value : values)
        QObject::connect(value.get(), &LiveBase::changed, value.get(), [&heard] { ++heard; });
    const std::int64_t recomputedBefore = held.m_store.recomputationCount();
    double bareMicros = 0;
    double heldMicros = 0;
    bool bareFirst = true;
    for (auto _ : state) {
        for (BusyTill *till : bareFirst ? std::vector{&bare, &held} : std::vector{&held, &bare}) {
            const double start = threadCpuMicros();
            till->tap();
            (till == &bare ? bareMicros : heldMicros) += threadCpuMicros() - start;
        }
        bareFirst = !bareFirst;
    }
    const auto taps = double(state.iterations());
    state.counters["watchers"] = double(held.m_store.watcherCount());
    state.counters["bare_cpu_us"] = bareMicros / taps;
    state.counters["held_cpu_us"] = heldMicros / taps;
    state.counters["cpu_ratio"] = heldMicros / bareMicros;
    state.counters["recomputed_per_tap"] = double(held.m_store.recomputationCount() - recomputedBefore) / taps;
    state.counters["signals_per_tap"] = double(heard) / taps;
    for (const auto &value : values) {
        if (value->hasError())
            state.SkipWithError(qPrintable(value->errorText()));
    }
}
BENCHMARK(tapWithScreenValues)->Iterations(zarvo::benchsize::iterations(2000))->Unit(benchmark::kMicrosecond);

} // namespace

ZARVO_BENCHMARK_MAIN();
