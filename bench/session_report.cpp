/*
 * Times SessionReportService::summary over an on-disk store filled beforehand with generated
 * sales. The benchmark asks sessionStore for the store that fits its argument; the first request
 * builds a SessionStore, whose constructor writes the shared tax, category and product rows and
 * then calls addSession once per session. The timed loop only reads, and compares the returned
 * order count with what the generator's pattern implies. Generated values follow from loop indexes
 * rather than random numbers, so a change to the pattern can change the expected count.
 */
#include "bench_main.h"
#include "bench_size.h"

#include "data/app_database.h"
#include "data/catalog_tables.h"
#include "data/device_tables.h"
#include "data/master_tables.h"
#include "data/sales_tables.h"
#include "printing/session_report_service.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace {

const int kOrders = zarvo::benchsize::sized(2000, 100);
constexpr int kLinesPerOrder = 4;
constexpr int kProducts = 60;
constexpr std::int64_t kStartMicros = 1772359200LL * 1000000LL;

// A store holding one session of 2,000 paid orders of four lines each (three tax combinations and untaxed lines,
// products in six categories, one in ten lines discounted), paid in cash with change, by card or on account,
// with one refund in twenty, settlements, cash moves and kitchen cancellations; and, when asked, earlier sessions
// of the same size that the summary must pass over.
struct SessionStore {
    // Declared before db so that it is destroyed after it: the database object goes first, then
    // the directory holding its file.
    QTemporaryDir dir;
    std::unique_ptr<zarvo::AppDatabase> db;

    explicit SessionStore(int earlierSessions)
    {
        using namespace zarvo;
        db = std::make_unique<AppDatabase>(QDir(dir.path()).filePath(AppDatabase::fileName()));
        AppDatabase &store = *db;
        store.transaction([&store, earlierSessions] {
            store.insert(TaxesCompanion::insert(QStringLiteral("VAT 15%"), 15, QStringLiteral("percent"), 1));
            store.insert(TaxesCompanion::insert(QStringLiteral("City 2%"), 2, QStringLiteral("percent"), 2));
            for (int c = 1; c <= 6; ++c)
                store.insert(PosCategoriesCompanion::insert(QStringLiteral("Category %1").arg(c), c));
            // addSession repeats this price formula and relies on ids 1 to kProducts, so change
            // them together. Product 34 costs 9.50 and gets category 34 % 6 + 1 = 5, within the
            // six above.
            for (int p = 1; p <= kProducts; ++p)
                store.insert(ProductsCompanion::insert(p, QStringLiteral("Product %1").arg(p), 1.0 + p * 0.25, p, {},
                                                       {}, QStringLiteral("[%1]").arg(p % 6 + 1),
                                                       QStringLiteral("[1]")));
            store.insert(MasterRecordsCompanion::insert(QStringLiteral("pos.payment.method"), 3,
                                                        QStringLiteral(R"({"split_transactions": true})")));
            store.insert(MasterRecordsCompanion::insert(QStringLiteral("res.currency"), 1,
                                                        QStringLiteral(R"({"symbol": "SR"})")));
            // With earlierSessions at 10 this writes old-0 to old-9 and then session, eleven in
            // all; at 0 it writes session alone.
            for (int s = 0; s <= earlierSessions; ++s)
                addSession(store, s == earlierSessions ? QStringLiteral("session") : QStringLiteral("old-%1").arg(s));
        });
    }

    // Sessions share the same times and amounts; the name tells them apart and, as a prefix, keeps
    // their row keys distinct. A summary that selected by time would mix them.
    static void addSession(zarvo::AppDatabase &store, const QString &session)
    {
        using namespace zarvo;
        const char *taxes[] = {"[1]", "[1,2]", "[2]", "[]"};
        store.insert(LocalSessionsCompanion::insert(session, 1, DateTime::utc(kStartMicros), {}, {}, {}, 100.0));
        for (int i = 0; i < kOrders; ++i) {
            const QString uuid = QStringLiteral("%1-order-%2").arg(session).arg(i);
            // Widening i first keeps the product in 64 bits; a 32-bit int would overflow from i =
            // 2148.
            const DateTime paid = DateTime::utc(kStartMicros + std::int64_t(i) * 1000000);
            // Refunds have an i ending in 9 (19, 39) and settlements one ending in 7 (7, 57), so
            // no order is both.
            const bool refund = i % 20 == 19;
            const bool settlement = i % 50 == 7;
            const double sign = refund ? -1.0 : 1.0;
            double total = 0;
            double tax = 0;
            if (!settlement) {
                for (int l = 0; l < kLinesPerOrder; ++l) {
                    // For i = 1 and l = 2 this is (7 + 26) % 60 + 1 = 34: price 9.50, quantity 3,
                    // subtotal 28.50, and 32.775 with tax.
                    const int product = (i * 7 + l * 13) % kProducts + 1;
                    const double qty = sign * (l % 3 + 1);
                    const double price = 1.0 + product * 0.25;
                    const double subtotal = qty * price;
                    // The fourth line is the one with the empty tax list, so it adds nothing to
                    // tax.
                    const double incl = l % 4 == 3 ? subtotal : subtotal * 1.15;
                    total += incl;
                    tax += incl - subtotal;
                    store.insert(LocalOrderLinesCompanion::insert(
                        QStringLiteral("%1-line-%2").arg(uuid).arg(l), uuid, l + 1, product,
                        QStringLiteral("Product %1").arg(product), qty, price, (i + l) % 10 == 0 ? 10.0 : 0.0, {},
                        QString::fromLatin1(taxes[l % 4]), subtotal, incl));
                }
            }
            // The settlement test matters for i = 57, which is divisible by 3 but must keep its
            // change at zero. The order's paid amount and the cash payment both include the
            // change.
            const double change = !refund && !settlement && i % 3 == 0 ? 2.5 : 0.0;
            store.insert(LocalOrdersCompanion::insert(uuid, session, uuid, i + 1, paid, {}, std::int64_t(2), {}, {},
                                                      QStringLiteral("Mona"), QStringLiteral("paid"),
                                                      std::optional(paid), total, tax, total + change, change));
            // The two payments cancel out, 20 in cash against -20 on account, which agrees with
            // the zero total of an order without lines.
            if (settlement) {
                store.insert(
                    LocalPaymentsCompanion::insert(uuid + "-cash", uuid, 1, QStringLiteral("Cash"), 20.0, paid, true));
                store.insert(LocalPaymentsCompanion::insert(uuid + "-account", uuid, 3,
                                                            QStringLiteral("Customer Account"), -20.0, paid));
            } else if (i % 3 == 0 || refund) {
                // Testing refund before the other cases pays refunds back in cash, as a negative
                // amount: i = 19 would otherwise be a card payment.
                store.insert(LocalPaymentsCompanion::insert(uuid + "-cash", uuid, 1, QStringLiteral("Cash"),
                                                            total + change, paid, true));
            } else if (i % 3 == 1) {
                store.insert(
                    LocalPaymentsCompanion::insert(uuid + "-card", uuid, 2, QStringLiteral("Card"), total, paid));
            } else {
                store.insert(LocalPaymentsCompanion::insert(uuid + "-account", uuid, 3,
                                                            QStringLiteral("Customer Account"), total, paid));
            }
        }
        // Even moves bring in 10 to 28, 190 in all; odd ones take out 11 to 29, 200 in all.
        for (int m = 0; m < 20; ++m)
            store.insert(LocalCashMovesCompanion::insert(QStringLiteral("%1-move-%2").arg(session).arg(m), session,
                                                         m % 2 ? QStringLiteral("out") : QStringLiteral("in"), 10.0 + m,
                                                         QStringLiteral("Reason %1").arg(m),
                                                         DateTime::utc(kStartMicros + m), QStringLiteral("Mona")));
        // Void v names order v of the session, so kOrders must be at least 50 for those orders to
        // exist.
        for (int v = 0; v < 50; ++v)
            store.insert(KitchenVoidsCompanion::insert(QStringLiteral("%1-void-%2").arg(session).arg(v), session,
                                                       QStringLiteral("%1-order-%2").arg(session).arg(v), v % 10 + 1,
                                                       QStringLiteral("Product %1").arg(v % 10 + 1), 1.0,
                                                       DateTime::utc(kStartMicros + v)));
    }
};

SessionStore &sessionStore(int earlierSessions)
{
    // Google Benchmark may call a benchmark function several times to settle its iteration count;
    // keeping the stores here avoids filling them again and keeps the returned reference valid.
    static std::map<int, std::unique_ptr<SessionStore>> stores;
    auto &slot = stores[earlierSessions];
    if (!slot)
        slot = std::make_unique<SessionStore>(earlierSessions);
    return *slot;
}

// The X report's figures of a session of 2,000 orders; the argument is the number of earlier sessions in the
// store.
void summaryOf2000Orders(benchmark::State &state)
{
    zarvo::AppDatabase &store = *sessionStore(int(state.range(0))).db;
    const zarvo::SessionReportService service(store);
    for (auto _ : state) {
        zarvo::SessionSummary summary = service.summary(QStringLiteral("session"));
        benchmark::DoNotOptimize(summary);
        // Refunds count but settlements do not: 2000 orders give 2000 - 40 = 1960. Keep kOrders a
        // multiple of 50, since 60 orders would hold two settlements (7 and 57) while 60 / 50 is
        // 1.
        if (summary.orderCount != kOrders - kOrders / 50)
            state.SkipWithError("every order with lines should count");
    }
    state.SetItemsProcessed(state.iterations() * kOrders);
}
BENCHMARK(summaryOf2000Orders)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond);

} // namespace

ZARVO_BENCHMARK_MAIN();
