#pragma once

#include "data/sales_tables.h"

#include <QString>

#include <optional>
#include <vector>

namespace zarvo {

class AppDatabase;

// One line of a session report: a payment method, a tax combination, a category, a product, a cash move or
// a cancelled kitchen item.
struct AmountRow {
    QString label;
    double amount = 0.0;
    // Products and cancelled kitchen items only.
    std::optional<double> qty;
    // Cash moves only: "<reason> · <employee name>", and the two apart for screens that draw each in its own
    // direction.
    std::optional<QString> detail;
    QString reason;
    QString employee;

    bool operator==(const AmountRow &) const = default;
};

// The figures of one till session, as the X and Z reports print them and the close-session screen shows
// them. Amounts are rounded to cents except the product quantities.
struct SessionSummary {
    LocalSession session;
    QString currencySymbol;
    // Paid orders with at least one line: sales and refunds, not account settlements.
    int orderCount = 0;
    double net = 0.0;
    double tax = 0.0;
    double total = 0.0;
    double discounts = 0.0;
    // Per payment method, tax, category and product; a row that nets to 0 (a sale refunded in full) stays listed.
    std::vector<AmountRow> byPayment;
    std::vector<AmountRow> byTax;
    std::vector<AmountRow> byCategory;
    std::vector<AmountRow> byProduct;
    std::vector<AmountRow> cashMoves;
    // Cash payments less the change given.
    double cashSales = 0.0;
    double cashIn = 0.0;
    // A positive sum.
    double cashOut = 0.0;
    double creditSales = 0.0;
    double creditReceived = 0.0;
    std::vector<AmountRow> voidedItems;

    // Opening cash + cash sales + cash in - cash out, rounded to cents.
    double expectedCash() const;
    // Counted cash - expected cash, rounded to cents (above 0: a surplus); none until the cash is counted.
    std::optional<double> difference() const;

    // Half away from zero to cents, from the shortest decimal text of x, so 2.675 gives 2.68.
    static double roundMoney(double x);

    bool operator==(const SessionSummary &) const = default;
};

// Computes session summaries from the store; it writes nothing and keeps nothing between calls.
class SessionReportService {
public:
    explicit SessionReportService(AppDatabase &store) : m_store(store) {}

    // Throws when no session has the uuid, or when stored JSON (tax or category ids, payment-method or
    // currency records) has the wrong shape.
    SessionSummary summary(const QString &sessionUuid) const;

private:
    AppDatabase &m_store;
};

} // namespace zarvo
