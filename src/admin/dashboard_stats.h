#pragma once

#include "base/clock.h"
#include "data/live.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QTimer>

#include <vector>

namespace zarvo {

class AppDatabase;
class AppScope;

// The takings of one local calendar day.
struct DayTotal {
    QDate day;
    double amount = 0;
    bool operator==(const DayTotal &) const = default;
};

// The takings of one product or payment method.
struct NamedTotal {
    QString name;
    double amount = 0;
    bool operator==(const NamedTotal &) const = default;
};

// The till's recent sales as the dashboard shows them. Amounts are the stored ones, summed as read.
struct DashboardStats {
    // The seven days from six days ago through today, oldest first (and any later day a clock that ran ahead
    // stamped an order with).
    std::vector<DayTotal> days;
    // At most five, largest first.
    std::vector<NamedTotal> topProducts;
    // The methods with a total above zero, largest first.
    std::vector<NamedTotal> paymentMix;
    double today = 0;
    double week = 0;
    // The currency symbol as stored (JSON escapes kept); empty without one.
    QString symbol;

    bool operator==(const DashboardStats &) const = default;
};

// The statistics of the week that ends with the local date of `now`: one pass over the window's paid orders, then
// their lines and their payments.
DashboardStats computeDashboardStats(AppDatabase &database, const DateTime &now);

// The currency symbol of the first "res.currency" record's stored text, as written there.
QString storedCurrencySymbol(AppDatabase &database);

// The statistics while a dashboard shows them: computed when made, and again when an order is paid (or a paid
// one changes), when the server profile changes and when the local date moves on. Made by the view that shows
// them and dropped with it, so nothing is computed while no dashboard is on screen.
class DashboardStatsProvider : public QObject {
    Q_OBJECT

public:
    explicit DashboardStatsProvider(AppScope &scope, QObject *parent = nullptr);

    const LivePtr<DashboardStats> &stats() const { return m_stats; }
    // Computes again when the clock's local date is no longer the one of the last computation.
    void checkDate();

private:
    AppDatabase &m_database;
    Clock m_clock;
    QDate m_computedFor;
    // What the paid orders of the window look like (count, last paid time, sum): a cheap query after every write
    // to the orders, on whose change alone the statistics are computed again.
    LivePtr<QString> m_paidOrders;
    LivePtr<DashboardStats> m_stats;
    QTimer m_dateTimer;
};

} // namespace zarvo
