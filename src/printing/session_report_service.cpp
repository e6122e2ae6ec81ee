/*
 * Works out the figures of one session from the local store: it reads the paid orders with their
 * lines and payments, the cash moves and the kitchen voids, and sums them per label and in total.
 * Sums are kept as decimals and become doubles when they are written into the summary. The lines
 * are read before anything is summed, because an order without lines is treated as an account
 * settlement and not as a sale. Payments are walked before orders, since the change summed over
 * the orders is taken off the first cash method the payments showed.
 */
#include "printing/session_report_service.h"

#include "base/json.h"
#include "data/app_database.h"
#include "data/catalog_tables.h"
#include "data/device_tables.h"
#include "domain/pricing.h"
#include "printing/receipt_data_builder.h"
#include "sell/credit_ledger.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace zarvo {

namespace {

// One instance with two decimals, built on first use and shared by all the rounding here.
const Pricing &cents()
{
    static const Pricing pricing(2);
    return pricing;
}

// Pricing::dec of each distinct stored number, worked out once: a session repeats the same prices, quantities
// and line amounts many times, and reading a double's shortest text is the costly part of summing it.
class Decimals {
public:
    // The reference stays valid while later calls add more numbers, because an unordered_map does
    // not move its elements when it grows. The summary relies on this when it holds one result
    // across further calls.
    const Decimal &of(double value)
    {
        auto found = m_known.find(value);
        if (found == m_known.end())
            found = m_known.emplace(value, Pricing::dec(value)).first;
        return found->second;
    }

private:
    std::unordered_map<double, Decimal> m_known;
};

// Amounts (and quantities) summed per label, remembered in the order the labels first came up so that equal
// amounts keep a stable order once sorted.
class Sums {
public:
    void add(const QString &label, const Decimal &amount, const Decimal &quantity = Decimal())
    {
        // The map keeps a position in m_entries, not the entry itself. A new label gets the
        // current size, which is the slot the push_back below fills: the third label gets 2.
        const auto [slot, added] = m_index.try_emplace(label, m_entries.size());
        if (added)
            m_entries.push_back({label, Decimal(), Decimal()});
        Entry &entry = m_entries[slot->second];
        entry.amount += amount;
        entry.quantity += quantity;
    }

    void subtract(const QString &label, const Decimal &amount)
    {
        // A label that was never added is left out, so a subtraction cannot create a row.
        const auto found = m_index.find(label);
        if (found != m_index.end())
            m_entries[found->second].amount -= amount;
    }

    // Largest amount first, amounts rounded to cents. Every label the session touched is listed, also one whose
    // amount and quantity came back to nothing (a sale refunded in full).
    std::vector<AmountRow> byAmount(bool withQuantity) const
    {
        // Sorts a copy, since m_index holds positions into m_entries that sorting in place would
        // break. The order comes from the unrounded amounts.
        std::vector<Entry> sorted = m_entries;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const Entry &a, const Entry &b) { return a.amount > b.amount; });
        std::vector<AmountRow> rows;
        rows.reserve(sorted.size());
        for (const Entry &entry : sorted) {
            // The quantity stays unset unless it is asked for, so a list without quantities
            // differs from one whose quantities are 0.
            AmountRow row{entry.label, cents().round(entry.amount).toDouble(), {}, {}};
            if (withQuantity)
                row.qty = entry.quantity.toDouble();
            rows.push_back(std::move(row));
        }
        return rows;
    }

    // Largest quantity first, amounts 0.
    std::vector<AmountRow> byQuantity() const
    {
        std::vector<Entry> sorted = m_entries;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const Entry &a, const Entry &b) { return a.quantity > b.quantity; });
        std::vector<AmountRow> rows;
        rows.reserve(sorted.size());
        for (const Entry &entry : sorted)
            rows.push_back({entry.label, 0.0, entry.quantity.toDouble(), {}});
        return rows;
    }

private:
    struct Entry {
        QString label;
        Decimal amount;
        Decimal quantity;
    };
    // Label to its position in m_entries; entries are never removed, so a position holds for the
    // life of the object.
    std::unordered_map<QString, std::size_t> m_index;
    std::vector<Entry> m_entries;
};

// What the summary reads of the session's paid orders, their lines and payments: only the columns it uses, so
// that a long session is not paid for in time stamps parsed and uuids copied for nothing.
struct PaidOrder {
    // Filled by position from the column list in paidOrders, so the fields and that list must keep
    // the same order.
    QString uuid;
    double amountTotal = 0.0;
    double amountTax = 0.0;
    // Change handed back to the customer; the summary takes it off the cash taken.
    double amountReturn = 0.0;
};

// One line of a paid order, filled by position from the column list in soldLines. The name is the
// one stored with the line, not the catalogue's.
struct SoldLine {
    QString orderUuid;
    std::int64_t productId = 0;
    QString productName;
    double qty = 0.0;
    double priceUnit = 0.0;
    double discount = 0.0;
    // Still the stored text of an id list; the summary parses each distinct text once.
    QString taxIds;
    double subtotal = 0.0;
    double subtotalIncl = 0.0;
};

struct Payment {
    QString orderUuid;
    // Tells whether the payment went to a customer account, while the name is what the payments
    // are grouped by.
    std::int64_t methodId = 0;
    QString methodName;
    bool isCash = false;
    double amount = 0.0;
};

// The index is the column's place in the SELECT list. Reordering a query means changing its reads
// too, because the compiler cannot notice a mismatch.
template <class T> T read(const SqlRow &row, int index)
{
    return ColumnTraits<T>::fromSql(row.at(index));
}

// Meant to be nested in another statement. It brings one placeholder, so the caller binds the
// session uuid once, and its filter must match the one in paidOrders or lines and payments would
// belong to other orders than the totals.
const QString &paidOrdersOfSession()
{
    static const QString sql =
        QStringLiteral("SELECT uuid FROM local_orders WHERE session_uuid = ? AND state = 'paid'");
    return sql;
}

std::vector<PaidOrder> paidOrders(AppDatabase &store, const QString &sessionUuid)
{
    std::vector<PaidOrder> orders;
    for (const SqlRow &row : store.rawSelect(QStringLiteral("SELECT uuid, amount_total, amount_tax, amount_return "
                                                            "FROM local_orders WHERE session_uuid = ? AND "
                                                            "state = 'paid' ORDER BY rowid"),
                                             {toSqlValue(sessionUuid)}))
        orders.push_back({read<QString>(row, 0), read<double>(row, 1), read<double>(row, 2), read<double>(row, 3)});
    return orders;
}

// In storage order. One statement with the order selection inside it, so a long session costs one pass and no
// list of bound uuids.
std::vector<SoldLine> soldLines(AppDatabase &store, const QString &sessionUuid)
{
    std::vector<SoldLine> lines;
    for (const SqlRow &row :
         store.rawSelect(QStringLiteral("SELECT order_uuid, product_id, product_name, qty, price_unit, discount, "
                                        "tax_ids, subtotal, subtotal_incl FROM local_order_lines WHERE order_uuid IN "
                                        "(%1) ORDER BY rowid")
                             .arg(paidOrdersOfSession()),
                         {toSqlValue(sessionUuid)})) {
        lines.push_back({read<QString>(row, 0), read<std::int64_t>(row, 1), read<QString>(row, 2), read<double>(row, 3),
                         read<double>(row, 4), read<double>(row, 5), read<QString>(row, 6), read<double>(row, 7),
                         read<double>(row, 8)});
    }
    return lines;
}

// The row order matters: the first cash payment decides which method the change is taken from, and
// methods with equal amounts are listed as they first came up.
std::vector<Payment> payments(AppDatabase &store, const QString &sessionUuid)
{
    std::vector<Payment> payments;
    for (const SqlRow &row : store.rawSelect(
             QStringLiteral("SELECT order_uuid, payment_method_id, method_name, is_cash, amount FROM local_payments "
                            "WHERE order_uuid IN (%1) ORDER BY rowid")
                 .arg(paidOrdersOfSession()),
             {toSqlValue(sessionUuid)})) {
        payments.push_back({read<QString>(row, 0), read<std::int64_t>(row, 1), read<QString>(row, 2),
                            read<bool>(row, 3), read<double>(row, 4)});
    }
    return payments;
}

// Reads the whole table once, so that later lookups need no query per line.
template <class R> std::map<std::int64_t, QString> namesById(AppDatabase &store)
{
    std::map<std::int64_t, QString> names;
    for (const R &row : store.select<R>())
        names.emplace(row.id, row.name);
    return names;
}

// Joins the names in the order of the ids, giving one label for the whole combination. An id
// without a name still shows: 3 and 7, with only 3 known as "VAT", give "VAT + #7".
QString taxKey(const std::vector<std::int64_t> &ids, const std::map<std::int64_t, QString> &names)
{
    QStringList parts;
    for (const std::int64_t id : ids) {
        const auto found = names.find(id);
        parts << (found != names.end() ? found->second : QStringLiteral("#%1").arg(id));
    }
    return parts.join(QStringLiteral(" + "));
}

} // namespace

// Rounds the decimal digits of x and not its binary value, which for a number such as 1.005 lies
// slightly off the written one.
double SessionSummary::roundMoney(double x)
{
    return cents().round(Pricing::dec(x)).toDouble();
}

// cashSales already has the change taken off. Opening 100, sales 250.50, 20 put in and 30 taken
// out give 340.50.
double SessionSummary::expectedCash() const
{
    const Decimal expected =
        Pricing::dec(session.openingCash) + Pricing::dec(cashSales) + Pricing::dec(cashIn) - Pricing::dec(cashOut);
    return cents().round(expected).toDouble();
}

// Nothing when the drawer was not counted, which is not the same as a difference of 0. Negative
// means cash is short: 338.00 counted against 340.50 expected gives -2.50.
std::optional<double> SessionSummary::difference() const
{
    if (!session.countedCash)
        return std::nullopt;
    return cents().round(Pricing::dec(*session.countedCash) - Pricing::dec(expectedCash())).toDouble();
}

SessionSummary SessionReportService::summary(const QString &sessionUuid) const
{
    const Pricing &pricing = cents();
    Decimals dec;
    SessionSummary summary;
    summary.session = m_store.selectSingle<LocalSession>(Query().eq(QStringLiteral("uuid"), sessionUuid));

    const std::vector<PaidOrder> orders = paidOrders(m_store, sessionUuid);
    std::vector<SoldLine> lines;
    std::vector<Payment> orderPayments;
    // Without paid orders both queries would come back empty, so they are skipped. Cash moves and
    // voids do not depend on orders and are read either way.
    if (!orders.empty()) {
        lines = soldLines(m_store, sessionUuid);
        orderPayments = payments(m_store, sessionUuid);
    }
    std::vector<LocalCashMove> moves =
        m_store.select<LocalCashMove>(Query().eq(QStringLiteral("session_uuid"), sessionUuid));
    // Two columns of a catalogue that may hold thousands of products.
    std::unordered_map<std::int64_t, QString> productCategories;
    // The category lists stay as text here; only those of products that were sold get parsed
    // below.
    for (const SqlRow &row : m_store.rawSelect(QStringLiteral("SELECT id, pos_categ_ids FROM products")))
        productCategories.emplace(read<std::int64_t>(row, 0), read<QString>(row, 1));
    const std::map<std::int64_t, QString> categoryNames = namesById<PosCategory>(m_store);
    const std::map<std::int64_t, QString> taxNames = namesById<Taxe>(m_store);
    const std::set<std::int64_t> accountMethods = customerAccountMethodIds(m_store);

    // Being in this set is what makes an order a sale: it decides both the order count and the
    // side on which an account payment is booked.
    std::unordered_set<QString> ordersWithLines;
    for (const SoldLine &line : lines)
        ordersWithLines.insert(line.orderUuid);

    // Payments by method name as recorded, cash, and customer-account movements.
    Sums byPayment;
    Decimal cashTotal;
    Decimal creditSales;
    Decimal creditReceived;
    std::optional<QString> firstCashMethod;
    for (const Payment &payment : orderPayments) {
        const Decimal &amount = dec.of(payment.amount);
        byPayment.add(payment.methodName, amount);
        // Counts cash from settlements as well as from sales, since both end up in the drawer.
        if (payment.isCash) {
            cashTotal += amount;
            if (!firstCashMethod)
                firstCashMethod = payment.methodName;
        }
        // A sale of 30 put on account adds 30 to creditSales. A later settlement stores -30 on the
        // account method, and subtracting that makes creditReceived 30.
        if (accountMethods.count(payment.methodId)) {
            // A settlement has no lines; its account side is stored negative.
            if (ordersWithLines.count(payment.orderUuid))
                creditSales += amount;
            else
                creditReceived -= amount;
        }
    }

    // Totals run over all paid orders, while only those with lines raise the count. The change
    // comes off the cash row: 50.00 handed over for 42.30 stores 7.70 as change, which leaves
    // 42.30.
    Decimal change;
    Decimal total;
    Decimal tax;
    for (const PaidOrder &order : orders) {
        change += dec.of(order.amountReturn);
        total += dec.of(order.amountTotal);
        tax += dec.of(order.amountTax);
        if (ordersWithLines.count(order.uuid))
            ++summary.orderCount;
    }
    // Change leaves the drawer, whichever cash method took the payment it came from.
    if (firstCashMethod)
        byPayment.subtract(*firstCashMethod, change);

    Sums byTax;
    Sums byCategory;
    Sums byProduct;
    Decimal discounts;
    // Lines repeat a few tax lists and products many times over: each list and each product is decoded once.
    std::unordered_map<QString, std::optional<QString>> taxKeys;
    std::unordered_map<std::int64_t, QString> categoryOf;
    const QString noCategory = QStringLiteral("—");
    for (const SoldLine &line : lines) {
        const Decimal &incl = dec.of(line.subtotalIncl);
        // The tax is the gap between the two stored amounts, not worked out again from a rate:
        // 12.00 with tax and 10.00 without give 2.00.
        const Decimal lineTax = incl - dec.of(line.subtotal);
        auto taxKeyOf = taxKeys.find(line.taxIds);
        if (taxKeyOf == taxKeys.end()) {
            // A list without ids is remembered as no label, so it too is parsed once and adds no
            // tax row.
            const std::vector<std::int64_t> taxIds = parseIdList(line.taxIds, "tax_ids of an order line");
            taxKeyOf =
                taxKeys.emplace(line.taxIds, taxIds.empty() ? std::nullopt : std::optional(taxKey(taxIds, taxNames)))
                    .first;
        }
        // Tax of a line with several taxes goes undivided to their joint label. Lines without tax
        // are passed over, so they create no empty row.
        if (taxKeyOf->second && !lineTax.isZero())
            byTax.add(*taxKeyOf->second, lineTax);

        auto category = categoryOf.find(line.productId);
        if (category == categoryOf.end()) {
            // The dash stands for a product missing from the catalogue, one without categories,
            // and one whose first category is unknown.
            QString name = noCategory;
            const auto product = productCategories.find(line.productId);
            if (product != productCategories.end()) {
                const std::vector<std::int64_t> categoryIds =
                    parseIdList(product->second, "pos_categ_ids of product " + std::to_string(line.productId));
                // Only the first category counts, so a line's amount lands in exactly one row and
                // the rows add up to the sum of the lines.
                if (!categoryIds.empty()) {
                    const auto known = categoryNames.find(categoryIds.front());
                    if (known != categoryNames.end())
                        name = known->second;
                }
            }
            category = categoryOf.emplace(line.productId, name).first;
        }
        byCategory.add(category->second, incl);

        const Decimal &quantity = dec.of(line.qty);
        // Grouped by the recorded name: two products sold under one name share a row, and one
        // renamed during the session gets two.
        byProduct.add(line.productName, incl, quantity);

        if (line.discount > 0) {
            // Multiplies first and divides once at the end. 3 units at 9.99 with 10 percent give
            // 299.70, then 2.997, rounded to 3.00. The rounding is done per line, before adding.
            const Decimal given = dec.of(line.priceUnit) * quantity * dec.of(line.discount);
            discounts += pricing.round(given.divide(Decimal(100)));
        }
    }

    // Voids are selected by session, not through a paid order. They carry a quantity and no
    // amount, which is why they are listed by quantity.
    Sums voided;
    for (const KitchenVoid &item : m_store.select<KitchenVoid>(Query().eq(QStringLiteral("session_uuid"), sessionUuid)))
        voided.add(item.productName, Decimal(), dec.of(item.qty));

    // Oldest first; moves with the same time stamp keep the order the store returned them in.
    std::stable_sort(moves.begin(), moves.end(), [](const LocalCashMove &a, const LocalCashMove &b) {
        return a.createdAt.microsSinceEpoch() < b.createdAt.microsSinceEpoch();
    });
    Decimal cashIn;
    Decimal cashOut;
    for (const LocalCashMove &move : moves) {
        const bool in = move.type == u"in";
        if (in)
            cashIn += dec.of(move.amount);
        else if (move.type == u"out")
            cashOut += dec.of(move.amount);
        // The sign appears twice, as a label and in the amount: 20 taken out gives a minus sign
        // and -20. The reason and the employee are given joined for display and also separately.
        summary.cashMoves.push_back(
            {in ? QStringLiteral("+") : QStringLiteral("\u2212"), in ? move.amount : -move.amount, std::nullopt,
             move.reason + QStringLiteral(" · ") + move.employeeName, move.reason, move.employeeName});
    }

    summary.currencySymbol = currencySymbol(m_store);
    summary.total = pricing.round(total).toDouble();
    summary.tax = pricing.round(tax).toDouble();
    // Taken from the unrounded sums, so the rounding of total and tax does not add up in it.
    summary.net = pricing.round(total - tax).toDouble();
    summary.discounts = pricing.round(discounts).toDouble();
    summary.byPayment = byPayment.byAmount(false);
    summary.byTax = byTax.byAmount(false);
    summary.byCategory = byCategory.byAmount(false);
    summary.byProduct = byProduct.byAmount(true);
    // The same change that was taken off the cash row, here off all cash methods together.
    summary.cashSales = pricing.round(cashTotal - change).toDouble();
    summary.cashIn = cashIn.toDouble();
    summary.cashOut = cashOut.toDouble();
    summary.creditSales = pricing.round(creditSales).toDouble();
    summary.creditReceived = pricing.round(creditReceived).toDouble();
    summary.voidedItems = voided.byQuantity();
    return summary;
}

} // namespace zarvo
