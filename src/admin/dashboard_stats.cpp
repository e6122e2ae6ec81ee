/*
 * Turns the paid orders of the last seven local days into sales figures and keeps them current.
 * computeDashboardStats works everything out from the store against a single moment: totals by
 * day, the largest products and the mix of payment methods. DashboardStatsProvider wraps it in a
 * live value that is refreshed when a digest of the paid orders changes, when the server profile
 * changes, or when a timer finds that the local date has moved on.
 */
#include "admin/dashboard_stats.h"

#include "data/app_database.h"
#include "data/master_tables.h"
#include "root/app_scope.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTime>

#include <algorithm>
#include <map>

namespace zarvo {

namespace {

QDate localDate(const DateTime &time)
{
    return time.toQDateTime().toLocalTime().date();
}

// Local midnight of the first day of the week that ends today, as a UTC instant (paid times are stored in UTC).
DateTime windowStart(const QDate &today)
{
    // Six days back plus today makes seven. On 10 March at UTC+3 the window opens on 4 March at
    // 00:00 local time, which is 3 March 21:00 UTC. Counting in dates rather than hours keeps it
    // at midnight when the clocks change.
    return DateTime::fromQDateTime(QDateTime(today.addDays(-6), QTime(0, 0), Qt::LocalTime)).toUtc();
}

// Sums by name, largest first.
std::vector<NamedTotal> largestFirst(const std::vector<SqlRow> &rows)
{
    std::vector<NamedTotal> totals;
    totals.reserve(rows.size());
    for (const SqlRow &row : rows)
        totals.push_back({row.read<QString>(QStringLiteral("name")), row.read<double>(QStringLiteral("amount"))});
    std::stable_sort(totals.begin(), totals.end(),
                     [](const NamedTotal &a, const NamedTotal &b) { return a.amount > b.amount; });
    return totals;
}

// Shared by the queries so that they cover the same orders. Each must call local_orders "o" and
// bind exactly one value, the start of the window.
const QString kPaidSince = QStringLiteral("o.state = 'paid' AND o.paid_at >= ?");

} // namespace

QString storedCurrencySymbol(AppDatabase &database)
{
    const std::vector<MasterRecord> rows =
        database.select<MasterRecord>(Query().eq(QStringLiteral("model"), QStringLiteral("res.currency")).limit(1));
    if (rows.empty())
        return {};
    // Searches the record's raw text without parsing it. A symbol that is null or not quoted does
    // not match and gives an empty string.
    static const QRegularExpression symbol(QStringLiteral(R"re("symbol"\s*:\s*"([^"]*)")re"));
    const QRegularExpressionMatch match = symbol.match(rows.front().data);
    return match.hasMatch() ? match.captured(1) : QString();
}

DashboardStats computeDashboardStats(AppDatabase &database, const DateTime &now)
{
    const QDate today = localDate(now);
    const DateTime start = windowStart(today);
    const std::vector<SqlValue> since{toSqlValue(start)};

    std::map<QDate, double> byDay;
    // Every day starts at zero, so a day without sales still has its entry.
    for (int offset = 6; offset >= 0; --offset)
        byDay[today.addDays(-offset)] = 0;

    DashboardStats stats;
    const std::vector<SqlRow> orders = database.rawSelect(
        QStringLiteral("SELECT o.paid_at AS paid_at, o.amount_total AS amount FROM local_orders o WHERE ") +
            kPaidSince + QStringLiteral(" ORDER BY o.paid_at"),
        since);
    for (const SqlRow &order : orders) {
        // Days are split here by local date because the stored times are UTC: at UTC+3 an order
        // paid on 9 March at 22:30 UTC counts for 10 March.
        const QDate day = localDate(order.read<DateTime>(QStringLiteral("paid_at")));
        const double amount = order.read<double>(QStringLiteral("amount"));
        byDay[day] += amount;
        stats.week += amount;
        if (day == today)
            stats.today += amount;
    }

    if (!orders.empty()) {
        // Grouping is by the name on the line, so products that share a name are summed together.
        // In SQLite a CROSS JOIN keeps the orders as the outer loop, and TOTAL gives 0.0 where SUM
        // would give null.
        stats.topProducts = largestFirst(database.rawSelect(
            QStringLiteral("SELECT l.product_name AS name, TOTAL(l.subtotal_incl) AS amount FROM local_orders o "
                           "CROSS JOIN local_order_lines l ON l.order_uuid = o.uuid WHERE ") +
                kPaidSince + QStringLiteral(" GROUP BY l.product_name"),
            since));
        if (stats.topProducts.size() > 5)
            stats.topProducts.resize(5);
        std::vector<NamedTotal> methods = largestFirst(database.rawSelect(
            QStringLiteral("SELECT p.method_name AS name, TOTAL(p.amount) AS amount FROM local_orders o "
                           "CROSS JOIN local_payments p ON p.order_uuid = o.uuid WHERE ") +
                kPaidSince + QStringLiteral(" GROUP BY p.method_name"),
            since));
        // The change handed back leaves the drawer: each sale's change comes off its first cash payment's method,
        // so the mix adds up to what was kept, as the sales do.
        const std::vector<SqlRow> changes = database.rawSelect(
            QStringLiteral("SELECT p.method_name AS name, o.amount_return AS change, MIN(p.rowid) AS first "
                           "FROM local_orders o CROSS JOIN local_payments p ON p.order_uuid = o.uuid WHERE ") +
                kPaidSince + QStringLiteral(" AND o.amount_return > 0 AND p.is_cash GROUP BY o.uuid"),
            since);
        // SQLite takes the plain columns of a MIN query from the row that holds the minimum, so
        // the name is that of the order's cash payment with the lowest rowid. For a bill of 80
        // paid with 100 in cash, change of 20 brings that method from 100 down to 80.
        for (const SqlRow &row : changes) {
            const QString name = row.read<QString>(QStringLiteral("name"));
            const auto method = std::find_if(methods.begin(), methods.end(),
                                             [&name](const NamedTotal &total) { return total.name == name; });
            if (method != methods.end())
                method->amount -= row.read<double>(QStringLiteral("change"));
        }
        // A method whose takings all went back as change is left out of the mix.
        std::erase_if(methods, [](const NamedTotal &method) { return !(method.amount > 0); });
        // Sorted again because the change can alter the order: cash at 100 less 40 falls below
        // card at 70.
        std::stable_sort(methods.begin(), methods.end(),
                         [](const NamedTotal &a, const NamedTotal &b) { return a.amount > b.amount; });
        stats.paymentMix = std::move(methods);
    }

    stats.symbol = storedCurrencySymbol(database);
    stats.days.reserve(byDay.size());
    // The map is ordered by date, so the days come out oldest first.
    for (const auto &[day, amount] : byDay)
        stats.days.push_back({day, amount});
    return stats;
}

DashboardStatsProvider::DashboardStatsProvider(AppScope &scope, QObject *parent)
    : QObject(parent), m_database(scope.database()), m_clock(scope.clock())
{
    // The text is a digest of the window's paid orders: their count, latest paid time and total. A
    // write to local_orders that touches none of the three, such as one to an unpaid draft, yields
    // the same text.
    m_paidOrders = m_database.watchComputed<QString>({QStringLiteral("local_orders")}, [this] {
        const std::vector<SqlRow> rows = m_database.rawSelect(
            QStringLiteral("SELECT COUNT(*) AS n, MAX(o.paid_at) AS last, TOTAL(o.amount_total) AS total "
                           "FROM local_orders o WHERE ") +
                kPaidSince,
            {toSqlValue(windowStart(localDate(m_clock())))});
        // An aggregate without GROUP BY returns one row even when no order matches; the latest
        // time is then null, hence the optional. Seventeen digits keep any two different totals
        // apart, where six would print 12345.67 and 12345.68 alike.
        const SqlRow &row = rows.front();
        return QStringLiteral("%1|%2|%3")
            .arg(row.read<std::int64_t>(QStringLiteral("n")))
            .arg(row.read<std::optional<QString>>(QStringLiteral("last")).value_or(QString()))
            .arg(row.read<double>(QStringLiteral("total")), 0, 'g', 17);
    });
    m_stats = std::make_shared<Live<DashboardStats>>([this] {
        const DateTime now = m_clock();
        // Recorded on every computation, whatever triggered it, and from the same clock reading as
        // the figures, so checkDate() compares against the day they really belong to.
        m_computedFor = localDate(now);
        return computeDashboardStats(m_database, now);
    });
    m_stats->refreshOnChangeOf(*m_paidOrders);
    m_stats->refreshOnChangeOf(*scope.profile());

    // The date is looked at once a minute; "today" moves on within a minute of midnight.
    m_dateTimer.setInterval(60'000);
    connect(&m_dateTimer, &QTimer::timeout, this, &DashboardStatsProvider::checkDate);
    m_dateTimer.start();
}

void DashboardStatsProvider::checkDate()
{
    // Testing for a different date rather than a later one also catches a clock that was set back.
    if (localDate(m_clock()) != m_computedFor)
        m_stats->refresh();
}

} // namespace zarvo
