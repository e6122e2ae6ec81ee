// The dashboard's statistics over a long history: 1,000,000 stored order lines, of which a busy week (500
// orders of 20 lines a day) lies in the seven days the dashboard shows.
#include "bench_main.h"
#include "bench_size.h"

#include "admin/dashboard_stats.h"
#include "data/app_database.h"
#include "data/master_tables.h"
#include "data/sales_tables.h"

#include <QTemporaryDir>

#include <memory>

namespace zarvo {
namespace {

// The size of the whole data set follows from this number: 1,000,000 lines make 50,000 orders of
// 20 lines, each with one payment.
const int kLines = zarvo::benchsize::sized(1'000'000, 200);
constexpr int kLinesPerOrder = 20;
const int kOrders = kLines / kLinesPerOrder;
// Over seven days this makes 3,500 orders, so at the full size 46,500 of the 50,000 lie before the
// week.
constexpr int kWeekOrdersPerDay = 500;
constexpr int kProducts = 400;
constexpr std::int64_t kMinute = 60LL * 1000000LL;
constexpr std::int64_t kDay = 86400LL * 1000000LL;
// 2026-03-10T21:00:00Z: "now", late on the last day of the week.
constexpr std::int64_t kNowMicros = 1773176400LL * 1000000LL;

// A temporary database that the constructor fills once with paid, synced orders; the benchmark
// then only hands it to the computation.
class Store {
public:
    Store() : m_database(std::make_unique<AppDatabase>(m_dir.filePath(AppDatabase::fileName())))
    {
        AppDatabase &db = *m_database;
        db.insert(MasterRecordsCompanion::insert(QStringLiteral("res.currency"), 1,
                                                 QStringLiteral(R"({"id":1,"name":"SAR","symbol":"SR"})")));
        // One transaction around all the inserts, as SQLite would otherwise commit each of more
        // than a million rows on its own.
        db.transaction([&db] {
            // The add() calls below follow these column lists by position, so a column added or
            // moved here needs the same change there.
            BulkInsert orders(db, LocalOrder::table(),
                              {"uuid", "session_uuid", "name", "sequence_number", "employee_name", "state",
                               "created_at", "paid_at", "amount_total", "amount_tax", "amount_paid", "sync_state"});
            BulkInsert lines(db, LocalOrderLine::table(),
                             {"uuid", "order_uuid", "position", "product_id", "product_name", "qty", "price_unit",
                              "tax_ids", "subtotal", "subtotal_incl"});
            BulkInsert payments(
                db, LocalPayment::table(),
                {"uuid", "order_uuid", "payment_method_id", "method_name", "is_cash", "amount", "created_at"});
            const int weekOrders = 7 * kWeekOrdersPerDay;
            for (int order = 0; order < kOrders; ++order) {
                // The newest orders fill the week evenly; the older ones lie before it, one every 10 minutes.
                const int fromNewest = kOrders - 1 - order;
                // The 3,500 newest orders are about 173 seconds apart (seven days less a minute,
                // divided by 3,500). The newest is paid exactly at "now" and the oldest of them
                // still inside the seven days; number 3,500 from the end falls exactly seven days
                // back. With fewer than 3,500 orders the second case is not reached.
                const std::int64_t paid =
                    fromNewest < weekOrders
                        ? kNowMicros - std::int64_t(fromNewest) * (7 * kDay - kMinute) / weekOrders
                        : kNowMicros - 7 * kDay - std::int64_t(fromNewest - weekOrders) * 10 * kMinute;
                const QString uuid = QStringLiteral("order-%1").arg(order);
                double total = 0;
                for (int l = 0; l < kLinesPerOrder; ++l) {
                    // Steps of 13 through 400 products give the 20 lines of an order 20 different
                    // products. Order 0 starts with products 1 and 14, priced 2.25 and 15.25.
                    const int product = (order * 7 + l * 13) % kProducts + 1;
                    const double price = 1.25 + product % 17;
                    total += price;
                    lines.add(QStringLiteral("%1-l%2").arg(uuid).arg(l))
                        .add(uuid)
                        .add(l + 1)
                        .add(product)
                        .add(QStringLiteral("Product %1").arg(product))
                        .add(1.0)
                        .add(price)
                        .add(QStringLiteral("[]"))
                        .add(price)
                        .add(price)
                        .insert();
                }
                const QString time = DateTime::utc(paid).toStoredText();
                // The order row follows its lines because the total is their sum.
                orders.add(uuid)
                    .add(QStringLiteral("session"))
                    .add(uuid)
                    .add(order + 1)
                    .add(QStringLiteral("Bench"))
                    .add(QStringLiteral("paid"))
                    .add(time)
                    .add(time)
                    .add(total)
                    .add(0.0)
                    .add(total)
                    .add(QStringLiteral("synced"))
                    .insert();
                // Even orders are paid in cash with method 1, odd ones by card with method 2.
                payments.add(uuid + QStringLiteral("-p"))
                    .add(uuid)
                    .add(order % 2 + 1)
                    .add(order % 2 ? QStringLiteral("Card") : QStringLiteral("Cash"))
                    .add(order % 2 == 0)
                    .add(total)
                    .add(time)
                    .insert();
            }
        });
    }

    AppDatabase &db() { return *m_database; }

private:
    // Declared before the database, so the folder exists when the file is opened and is removed
    // only after the database is closed.
    QTemporaryDir m_dir;
    std::unique_ptr<AppDatabase> m_database;
};

void dashboardStats(benchmark::State &state)
{
    // Static, so the store is filled on the first call, before the timed loop, and reused if the
    // function is called again.
    static Store store;
    // A fixed "now" keeps the stored week in view on whatever date the benchmark runs.
    const DateTime now = DateTime::utc(kNowMicros).toLocal();
    std::size_t days = 0;
    for (auto _ : state) {
        const DashboardStats stats = computeDashboardStats(store.db(), now);
        days += stats.days.size();
        benchmark::DoNotOptimize(stats);
    }
    // A constant of the set-up, not a figure read from the store.
    state.counters["orders_in_week"] = 7 * kWeekOrdersPerDay;
    benchmark::DoNotOptimize(days);
}
BENCHMARK(dashboardStats)->Unit(benchmark::kMillisecond)->Iterations(zarvo::benchsize::iterations(20));

} // namespace
} // namespace zarvo

ZARVO_BENCHMARK_MAIN();
