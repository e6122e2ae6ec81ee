/*
 * Measures the credit ledger on a large store: computing the balances of all customers, and
 * listing the open orders of one. Both benchmarks share a single database in a temporary folder,
 * filled on first use and kept until the program ends. The amounts are chosen so that each
 * customer ends up owing, and the balance benchmark relies on this to check its result.
 */
#include "bench_main.h"
#include "bench_size.h"

#include "data/app_database.h"
#include "data/catalog_tables.h"
#include "data/master_tables.h"
#include "data/sales_tables.h"
#include "sell/credit_ledger.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace {

// At full size each customer gets 25 orders (50,000 / 2,000), in a tiny run 10 (100 / 10). Both
// divide evenly, and both reach the tenth round, where settlements occur.
const int kCustomers = zarvo::benchsize::sized(2000);
const int kPayments = zarvo::benchsize::sized(50000, 100);
constexpr std::int64_t kAccountMethod = 3;
constexpr std::int64_t kStartMicros = 1772359200LL * 1000000LL;

// A store with 2,000 customers and 50,000 paid orders, each with one on-account payment (every tenth a
// settlement) and one cash payment that the ledger must pass over.
struct CreditStore {
    // Declared before the database so that the folder is removed only after the database is
    // destroyed.
    QTemporaryDir dir;
    std::unique_ptr<zarvo::AppDatabase> db;

    CreditStore()
    {
        using namespace zarvo;
        db = std::make_unique<AppDatabase>(QDir(dir.path()).filePath(AppDatabase::fileName()));
        AppDatabase &store = *db;
        // One transaction for all rows, over 150,000 at full size, avoids a commit for each
        // insert.
        store.transaction([&store] {
            store.insert(MasterRecordsCompanion::insert(QStringLiteral("pos.payment.method"), kAccountMethod,
                                                        QStringLiteral(R"({"split_transactions": true})")));
            store.insert(MasterRecordsCompanion::insert(QStringLiteral("pos.payment.method"), 1,
                                                        QStringLiteral(R"({"split_transactions": false})")));
            for (int customer = 1; customer <= kCustomers; ++customer)
                store.insert(MasterRecordsCompanion::insert(
                    QStringLiteral("res.partner"), customer,
                    QStringLiteral(R"({"name": "Customer %1", "phone": "555-%1"})").arg(customer)));
            store.insert(LocalSessionsCompanion::insert(QStringLiteral("session"), 1, DateTime::utc(kStartMicros)));
            for (int i = 0; i < kPayments; ++i) {
                const QString uuid = QStringLiteral("order-%1").arg(i);
                const DateTime paid = DateTime::utc(kStartMicros + std::int64_t(i) * 1000000);
                store.insert(
                    LocalOrdersCompanion::insert(uuid, QStringLiteral("session"), uuid, i + 1, paid, {},
                                                 std::int64_t(1), std::optional<std::int64_t>(i % kCustomers + 1), {},
                                                 QStringLiteral("Mona"), QStringLiteral("paid"), std::optional(paid)));
                // i / kCustomers is the round: order 18,000 opens round 9, so customer 1 settles
                // 12.5 there. Other rounds add 7.35 to 13.35, so even a tiny run leaves at least 9
                // * 7.35 - 12.5 = 53.65 owing.
                const double amount = (i / kCustomers) % 10 == 9 ? -12.5 : 7.35 + (i % 7);
                store.insert(LocalPaymentsCompanion::insert(QStringLiteral("credit-%1").arg(i), uuid, kAccountMethod,
                                                            QStringLiteral("Customer Account"), amount, paid));
                store.insert(LocalPaymentsCompanion::insert(QStringLiteral("cash-%1").arg(i), uuid, 1,
                                                            QStringLiteral("Cash"), 3.0, paid, true));
            }
        });
    }
};

CreditStore &creditStore()
{
    static CreditStore store;
    return store;
}

void balancesOfAllCustomers(benchmark::State &state)
{
    // The first call fills the store, before the timed loop starts.
    zarvo::CreditLedger ledger(*creditStore().db);
    for (auto _ : state) {
        std::vector<zarvo::CustomerBalance> owing = ledger.balances();
        benchmark::DoNotOptimize(owing);
        if (owing.size() != std::size_t(kCustomers))
            state.SkipWithError("every customer should owe");
    }
    // Counts on-account payments, not customers or cash rows.
    state.SetItemsProcessed(state.iterations() * kPayments);
}
BENCHMARK(balancesOfAllCustomers)->Unit(benchmark::kMillisecond);

void openOrdersOfOneCustomer(benchmark::State &state)
{
    zarvo::CreditLedger ledger(*creditStore().db);
    std::int64_t customer = 0;
    for (auto _ : state) {
        // Moves to the next customer each time, wrapping from 2,000 back to 1, so the figure does
        // not rest on one customer.
        std::vector<zarvo::OpenCreditOrder> open = ledger.openOrders(customer++ % kCustomers + 1);
        benchmark::DoNotOptimize(open);
    }
}
BENCHMARK(openOrdersOfOneCustomer)->Unit(benchmark::kMillisecond);

} // namespace

ZARVO_BENCHMARK_MAIN();
