/*
 * Checks how stored orders, lines and payments become daily totals, best products and a payment
 * mix, and how the provider keeps those figures current. Sales writes rows straight into the store
 * and localTime places them by their distance from kToday, so a case reads as day offsets and
 * amounts. computeDashboardStats is handed the present moment, while the provider reads it from
 * the clock in the scope's overrides. Each test that depends on a zone sets it before its first
 * call of localTime.
 */
#include "support/scoped_time_zone.h"
#include "support/temp_platform.h"
#include "support/temp_store.h"

#include "admin/dashboard_stats.h"
#include "data/master_tables.h"
#include "data/sales_tables.h"
#include "root/app_scope.h"

#include <QDateTime>
#include <QTime>

#include <gtest/gtest.h>

namespace zarvo {
namespace {

using test::ScopedTimeZone;
using test::TempStore;

// Local noon on 2026-03-10 (a Tuesday): the window runs from 2026-03-04 00:00 local time.
const QDate kToday(2026, 3, 10);

// Reads the hour and minute as wall-clock time in the zone in force at the call. daysBefore counts
// back from kToday: 6 gives 2026-03-04, and -1 gives 2026-03-11.
DateTime localTime(int daysBefore, int hour, int minute)
{
    return DateTime::fromQDateTime(QDateTime(kToday.addDays(-daysBefore), QTime(hour, minute), Qt::LocalTime));
}

// Serves for order lines and payments alike. The name is only pointed to, so it must outlive the
// call; string literals do.
struct Amount {
    const char *name;
    double amount;
};

// Paid orders written as the sales engine leaves them, with their lines and payments.
class Sales {
public:
    explicit Sales(AppDatabase &db) : m_db(db) {}

    // The total is stored as given and not summed from the lines, so the caller keeps the two in
    // step. The paid time is filled in whatever the state, so a draft differs from a paid order by
    // its state alone.
    void paid(const DateTime &at, double total, std::vector<Amount> lines, std::vector<Amount> payments,
              const QString &state = QStringLiteral("paid"))
    {
        // Raises m_orders before the insert below uses it, so the uuid and the number stored with
        // it agree: the first order is order-1 with number 1.
        const QString uuid = QStringLiteral("order-%1").arg(++m_orders);
        m_db.insert(LocalOrdersCompanion::insert(uuid, QStringLiteral("session"), uuid, m_orders, at.toUtc(), {}, {},
                                                 {}, {}, {}, state, std::optional<DateTime>(at.toUtc()), total));
        for (const Amount &line : lines) {
            // Lines and payments draw on the same counter. A first order with two lines and one
            // payment gets line-1, line-2 and payment-3.
            const int row = ++m_rows;
            m_db.insert(LocalOrderLinesCompanion::insert(QStringLiteral("line-%1").arg(row), uuid, row, 1,
                                                         QString::fromUtf8(line.name), 1, line.amount, {}, {}, {},
                                                         line.amount, line.amount));
        }
        for (const Amount &payment : payments)
            m_db.insert(LocalPaymentsCompanion::insert(QStringLiteral("payment-%1").arg(++m_rows), uuid, 1,
                                                       QString::fromUtf8(payment.name), payment.amount, at.toUtc()));
    }

private:
    AppDatabase &m_db;
    int m_orders = 0;
    int m_rows = 0;
};

// Keeps the order of stats.days, oldest first. The tests use whole amounts, which a double holds
// exactly, so comparing the vectors with == works.
std::vector<double> dayAmounts(const DashboardStats &stats)
{
    std::vector<double> amounts;
    for (const DayTotal &day : stats.days)
        amounts.push_back(day.amount);
    return amounts;
}

class DashboardStatsTest : public ::testing::TestWithParam<const char *> {};

TEST_P(DashboardStatsTest, CountsEachOrderOnItsLocalDay)
{
    ScopedTimeZone zone(GetParam());
    TempStore store;
    Sales sales(store.db());
    // 23:30 on 2026-03-03 is half an hour before the window opens. The next order falls exactly on
    // its first moment and counts.
    sales.paid(localTime(7, 23, 30), 1000, {{"Too old", 1000}}, {{"Cash", 1000}});
    sales.paid(localTime(6, 0, 0), 1, {{"Tea", 1}}, {{"Cash", 1}});
    // These two lie an hour apart across local midnight. In Los Angeles 23:30 on the 9th is
    // already 06:30 UTC on the 10th, and in Kolkata 00:30 on the 10th is still 19:00 UTC on the
    // 9th, so grouping by UTC date would misplace one of them.
    sales.paid(localTime(1, 23, 30), 20, {{"Tea", 20}}, {{"Card", 20}});
    sales.paid(localTime(0, 0, 30), 30, {{"Cake", 30}}, {{"Cash", 30}});
    // A day whose refunds exceed its sales.
    sales.paid(localTime(3, 10, 0), 10, {{"Cake", 10}}, {{"Cash", 10}});
    sales.paid(localTime(3, 11, 0), -25, {{"Cake", -25}}, {{"Cash", -25}});
    // A settlement: no lines, no day total, its two payments counted.
    sales.paid(localTime(2, 9, 0), 0, {}, {{"Card", 40}, {"Customer account", -40}});
    // A draft counts nowhere.
    sales.paid(localTime(0, 9, 0), 500, {{"Draft", 500}}, {{"Cash", 500}}, QStringLiteral("draft"));

    const DashboardStats stats = computeDashboardStats(store.db(), localTime(0, 12, 0));
    ASSERT_EQ(stats.days.size(), 7u);
    EXPECT_EQ(stats.days.front().day, kToday.addDays(-6));
    EXPECT_EQ(stats.days.back().day, kToday);
    EXPECT_EQ(dayAmounts(stats), (std::vector<double>{1, 0, 0, -15, 0, 20, 30}));
    EXPECT_DOUBLE_EQ(stats.today, 30);
    // 1 - 15 + 20 + 30 = 36: a day below zero lowers the week and is not cut off at zero.
    EXPECT_DOUBLE_EQ(stats.week, 36);
    // Refunds count against their product: Tea is 1 + 20 = 21 and Cake 30 + 10 - 25 = 15.
    EXPECT_EQ(stats.topProducts, (std::vector<NamedTotal>{{"Tea", 21}, {"Cake", 15}}));
    // The customer-account method (at or below zero) is left out.
    EXPECT_EQ(stats.paymentMix, (std::vector<NamedTotal>{{"Card", 60}, {"Cash", 16}}));
}

// The zones lie on both sides of UTC, with Kiritimati as far ahead as +14 hours. Los Angeles also
// puts its clocks forward on 2026-03-08, so one day of its window has 23 hours.
INSTANTIATE_TEST_SUITE_P(TimeZones, DashboardStatsTest,
                         ::testing::Values("Asia/Kolkata", "America/Los_Angeles", "Pacific/Kiritimati"));

TEST(DashboardStatsEdgeTest, EmptyWindowAndTopFive)
{
    ScopedTimeZone zone("Europe/Berlin");
    TempStore store;
    DashboardStats stats = computeDashboardStats(store.db(), localTime(0, 12, 0));
    // Days without orders are still listed, each with zero.
    EXPECT_EQ(dayAmounts(stats), std::vector<double>(7, 0.0));
    EXPECT_TRUE(stats.topProducts.empty());
    EXPECT_TRUE(stats.paymentMix.empty());
    EXPECT_EQ(stats.symbol, QString());

    Sales sales(store.db());
    std::vector<Amount> lines;
    static const char *const names[] = {"P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8", "P9", "P10"};
    for (int i = 0; i < 10; ++i)
        lines.push_back({names[i], double(i + 1)});
    sales.paid(localTime(0, 8, 0), 55, lines, {{"Cash", 55}});
    // A clock that ran ahead stamped an order tomorrow: it adds a day of its own.
    sales.paid(localTime(-1, 8, 0), 5, {{"P1", 5}}, {{"Cash", 5}});
    stats = computeDashboardStats(store.db(), localTime(0, 12, 0));
    // P1 has 1 + 5 = 6 and ties with P6 for the fifth place. P1 takes it and P6 drops out.
    EXPECT_EQ(stats.topProducts, (std::vector<NamedTotal>{{"P10", 10}, {"P9", 9}, {"P8", 8}, {"P7", 7}, {"P1", 6}}));
    ASSERT_EQ(stats.days.size(), 8u);
    EXPECT_EQ(stats.days.back().day, kToday.addDays(1));
    EXPECT_DOUBLE_EQ(stats.today, 55);
    // Tomorrow's 5 goes into the week, 55 + 5, but not into today.
    EXPECT_DOUBLE_EQ(stats.week, 60);
}

TEST(DashboardStatsEdgeTest, TheSymbolIsTakenAsStored)
{
    const struct {
        const char *data;
        const char *symbol;
    } cases[] = {
        {R"({"id":1,"symbol":"\u0631.\u0633"})", R"(\u0631.\u0633)"},
        {R"({"id":1, "symbol" :  "SAR"})", "SAR"},
        {R"({"id":1,"name":"USD"})", ""},
        {R"({"id":1,"symbol":false})", ""},
    };
    for (const auto &currency : cases) {
        SCOPED_TRACE(currency.data);
        TempStore store;
        store.db().insert(
            MasterRecordsCompanion::insert(QStringLiteral("res.currency"), 1, QString::fromUtf8(currency.data)));
        EXPECT_EQ(computeDashboardStats(store.db(), localTime(0, 12, 0)).symbol, QString::fromUtf8(currency.symbol));
    }
}

// The mend: the statistics follow new paid orders and the change of date while they are shown.
TEST(DashboardStatsEdgeTest, TheProviderFollowsPaidOrdersAndTheDate)
{
    ScopedTimeZone zone("Asia/Riyadh");
    TempStore store;
    DateTime now = localTime(0, 23, 50);
    AppScope::Overrides overrides;
    // The lambda holds a reference, so assigning to now moves the scope's clock. now is declared
    // before the scope and so outlives it.
    overrides.clock = [&now] { return now; };
    AppScope scope(std::make_shared<test::TempPlatform>(), store.db(), overrides);
    DashboardStatsProvider provider(scope);
    int changes = 0;
    QObject::connect(provider.stats().get(), &LiveBase::changed, [&] { ++changes; });
    EXPECT_DOUBLE_EQ(provider.stats()->value().today, 0);

    Sales sales(store.db());
    sales.paid(localTime(0, 23, 55), 12, {{"Tea", 12}}, {{"Cash", 12}});
    EXPECT_DOUBLE_EQ(provider.stats()->value().today, 12);
    // One paid order makes three inserts, yet a single change is expected.
    EXPECT_EQ(changes, 1);

    // The date is still the same, so this check must announce nothing.
    provider.checkDate();
    EXPECT_EQ(changes, 1);
    // Eleven minutes after 23:50 the date is 2026-03-11: the sale leaves today but stays in the
    // week.
    now = localTime(-1, 0, 1);
    provider.checkDate();
    EXPECT_EQ(changes, 2);
    EXPECT_DOUBLE_EQ(provider.stats()->value().today, 0);
    EXPECT_DOUBLE_EQ(provider.stats()->value().week, 12);
}

} // namespace
} // namespace zarvo
