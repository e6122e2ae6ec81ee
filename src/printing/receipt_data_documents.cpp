// The documents other than the customer receipt: kitchen tickets, statements, session and consumption reports
// and test pages.
#include "printing/receipt_data_builder.h"

#include "data/app_database.h"
#include "data/catalog_tables.h"
#include "domain/money.h"
#include "domain/pricing.h"
#include "printing/consumption_service.h"
#include "printing/receipt_data_records.h"
#include "printing/receipt_labels.h"
#include "printing/session_report_service.h"
#include "sell/credit_ledger.h"

#include <QVariantList>

namespace zarvo {

namespace {

// Gives added and cancelled items the same row shape; an item without a note gets an empty one.
QVariantList kitchenRows(const std::vector<KitchenItem> &items)
{
    QVariantList rows;
    for (const KitchenItem &item : items)
        rows << QVariantMap{{QStringLiteral("qty"), qty(item.qty)},
                            {QStringLiteral("name"), item.name},
                            {QStringLiteral("note"), item.note.value_or(QString())}};
    return rows;
}

// The name a report gives a session: the back office's name once it has one, else the start of the uuid.
QString sessionName(const LocalSession &session)
{
    // An empty server name counts as no name. A session with the uuid "3f2a91c4-77d0-..." then
    // appears as "3f2a91c4".
    if (session.serverName && !session.serverName->isEmpty())
        return *session.serverName;
    return session.uuid.left(8);
}

// Keeps the order of the summary's rows. The tax, payment and category sections of report() share
// this shape, so a change here reaches all three.
QVariantList namedAmounts(const std::vector<AmountRow> &rows, const QString &symbol)
{
    QVariantList list;
    for (const AmountRow &row : rows)
        list << QVariantMap{{QStringLiteral("name"), row.label}, {QStringLiteral("amount"), money(row.amount, symbol)}};
    return list;
}

// The spaces are part of the separator, so a middle dot inside a word does not split a detail. It
// has to equal the text that joins reason and person where the cash move details are made, or
// report() puts the whole detail into the reason.
const QString &detailSeparator()
{
    static const QString separator = QStringLiteral(" · ");
    return separator;
}

} // namespace

// Prints the order and items exactly as the caller passes them and does not read them again, so
// the ticket matches what the caller is sending. The store is read only for the common sections
// and the table. No logo is passed on, so the company logo is an empty text.
QVariantMap ReceiptDataBuilder::kitchen(const LocalOrder &order, const std::vector<KitchenItem> &added,
                                        const std::vector<KitchenItem> &cancelled, const QString &languageCode,
                                        const QString &printerName) const
{
    QVariantMap data = common(languageCode);
    const ReceiptLabels &t = ReceiptLabels::of(languageCode);
    std::optional<RestaurantTable> table;
    // As on the receipt, a missing table id and an id that finds no table both lead to the
    // takeaway label.
    if (order.tableId)
        table = m_store.selectOptional<RestaurantTable>(Query().eq(QStringLiteral("id"), *order.tableId));
    data.insert(QStringLiteral("printer"), QVariantMap{{QStringLiteral("name"), printerName}});
    data.insert(
        QStringLiteral("order"),
        QVariantMap{
            {QStringLiteral("name"), order.name},
            // The time of sending: the kitchen cooks from when the ticket comes out.
            {QStringLiteral("time"), timeText(m_clock())},
            {QStringLiteral("table_label"),
             table ? t.text(u"table") + QLatin1Char(' ') + QString::number(table->tableNumber) : t.text(u"takeaway")},
            {QStringLiteral("guests"), QString::number(order.customerCount)},
            {QStringLiteral("cashier"), order.employeeName},
        });
    // Both lists are inserted even when one is empty, so a template finds the two keys on every
    // ticket.
    data.insert(QStringLiteral("added"), kitchenRows(added));
    data.insert(QStringLiteral("cancelled"), kitchenRows(cancelled));
    return data;
}

// Builds one of two documents under the same keys: the open orders of one customer, or one row for
// each customer balance. In both cases a row has a name, a detail and an amount; the detail is a
// date in the first and a phone number in the second.
QVariantMap ReceiptDataBuilder::statement(std::optional<std::int64_t> customerId, const QString &languageCode,
                                          const std::optional<QString> &logo) const
{
    QVariantMap data = common(languageCode, logo);
    const ReceiptLabels &t = ReceiptLabels::of(languageCode);
    CreditLedger ledger(m_store);
    const QString symbol = currencySymbol();
    QVariantList rows;

    if (customerId) {
        // A customer without a record yields an empty object here, not an error, so the statement
        // still prints with "#42" as the name of customer 42.
        const Json partner = receipt_records::partner(m_store, *customerId);
        const QString name =
            receipt_records::text(partner, "name").value_or(QLatin1Char('#') + QString::number(*customerId));
        // Takes the phone number, else the mobile number, else an empty text.
        const QString phone = receipt_records::text(partner, "phone")
                                  .value_or(receipt_records::text(partner, "mobile").value_or(QString()));
        // The amount of a row is the ledger's open amount for that order, not the order's total.
        // The date is the payment time, or the creation time when there is none.
        for (const OpenCreditOrder &open : ledger.openOrders(*customerId)) {
            rows << QVariantMap{
                {QStringLiteral("name"), open.order.name},
                {QStringLiteral("detail"), dateTimeText(open.order.paidAt.value_or(open.order.createdAt))},
                {QStringLiteral("amount"), money(open.openAmount, symbol)}};
        }
        // The total is asked from the ledger and not summed from the rows above, so the balance
        // follows the ledger's own rule.
        data.insert(QStringLiteral("statement"),
                    QVariantMap{{QStringLiteral("title"), t.text(u"statement")},
                                {QStringLiteral("customer"), name},
                                {QStringLiteral("phone"), phone},
                                {QStringLiteral("total"), money(ledger.balance(*customerId), symbol)}});
    } else {
        // Here the total is the sum of the printed rows. It runs in Decimal because adding doubles
        // drifts: 0.1 + 0.2 in binary is not exactly 0.3.
        Decimal total;
        for (const CustomerBalance &balance : ledger.balances()) {
            total += Pricing::dec(balance.balance);
            rows << QVariantMap{{QStringLiteral("name"), balance.name},
                                {QStringLiteral("detail"), balance.phone.value_or(QString())},
                                {QStringLiteral("amount"), money(balance.balance, symbol)}};
        }
        // The customer and phone keys are kept with empty texts, so a template can read the same
        // keys in both documents.
        data.insert(QStringLiteral("statement"),
                    QVariantMap{{QStringLiteral("title"), t.text(u"balances")},
                                {QStringLiteral("customer"), QString()},
                                {QStringLiteral("phone"), QString()},
                                {QStringLiteral("total"), money(total.toDouble(), symbol)}});
    }
    data.insert(QStringLiteral("rows"), rows);
    return data;
}

// Formats a summary that is already computed; apart from the common sections nothing is read from
// the store. X and Z reports differ here in the title, the "is_z" flag and the number.
QVariantMap ReceiptDataBuilder::report(const SessionSummary &summary, const QString &languageCode,
                                       const std::optional<QString> &logo, bool isZ) const
{
    QVariantMap data = common(languageCode, logo);
    const ReceiptLabels &t = ReceiptLabels::of(languageCode);
    const LocalSession &session = summary.session;
    // The symbol comes from the summary and not from a fresh read, so every amount of the report
    // is printed with the one the summary was given.
    const QString &symbol = summary.currencySymbol;
    const auto amount = [&symbol](double value) { return money(value, symbol); };
    // Hides only an exact zero: a negative value is still printed. The discounts below use another
    // test and are empty for negative values too.
    const auto amountUnlessZero = [&amount](double value) { return value != 0 ? amount(value) : QString(); };

    // Pads the number to at least four digits: 7 becomes "0007", while 12345 stays whole. An X
    // report leaves the number empty even if the session already has one.
    const QString number =
        isZ && session.zNumber ? QStringLiteral("%1").arg(*session.zNumber, 4, 10, QLatin1Char('0')) : QString();
    // Absent when the summary has no difference to give; the text is then empty, which keeps it
    // apart from a real difference of zero.
    const std::optional<double> difference = summary.difference();
    const QString creditSales = amountUnlessZero(summary.creditSales);
    const QString creditPaid = amountUnlessZero(summary.creditReceived);
    // Cash out is negated, so an amount of 50 prints as minus 50. "has_credit" is derived from the
    // two credit texts, so it is true exactly when at least one of them has something to print.
    // The closing time and the counted cash are empty while the session lacks them.
    data.insert(QStringLiteral("report"),
                QVariantMap{
                    {QStringLiteral("title"), t.text(isZ ? u"z_title" : u"x_title")},
                    {QStringLiteral("is_z"), isZ},
                    {QStringLiteral("number"), number},
                    {QStringLiteral("session"), sessionName(session)},
                    {QStringLiteral("opened_at"), dateTimeText(session.openedAt)},
                    {QStringLiteral("opened_by"), session.openedBy},
                    {QStringLiteral("closed_at"), session.closedAt ? dateTimeText(*session.closedAt) : QString()},
                    {QStringLiteral("printed_at"), dateTimeText(m_clock())},
                    {QStringLiteral("orders"), QString::number(summary.orderCount)},
                    {QStringLiteral("subtotal"), amount(summary.net)},
                    {QStringLiteral("taxes"), amount(summary.tax)},
                    {QStringLiteral("discounts"), summary.discounts > 0 ? amount(summary.discounts) : QString()},
                    {QStringLiteral("total"), amount(summary.total)},
                    {QStringLiteral("opening_cash"), amount(session.openingCash)},
                    {QStringLiteral("cash_sales"), amount(summary.cashSales)},
                    {QStringLiteral("cash_in"), amount(summary.cashIn)},
                    {QStringLiteral("cash_out"), amount(-summary.cashOut)},
                    {QStringLiteral("expected_cash"), amount(summary.expectedCash())},
                    {QStringLiteral("counted_cash"), session.countedCash ? amount(*session.countedCash) : QString()},
                    {QStringLiteral("difference"), difference ? amount(*difference) : QString()},
                    {QStringLiteral("credit_sales"), creditSales},
                    {QStringLiteral("credit_paid"), creditPaid},
                    {QStringLiteral("has_credit"), !creditSales.isEmpty() || !creditPaid.isEmpty()},
                });

    data.insert(QStringLiteral("tax_lines"), namedAmounts(summary.byTax, symbol));
    data.insert(QStringLiteral("payments"), namedAmounts(summary.byPayment, symbol));
    data.insert(QStringLiteral("categories"), namedAmounts(summary.byCategory, symbol));

    QVariantList products;
    // A row without a quantity prints as zero.
    for (const AmountRow &row : summary.byProduct)
        products << QVariantMap{{QStringLiteral("qty"), qty(row.qty.value_or(0.0))},
                                {QStringLiteral("name"), row.label},
                                {QStringLiteral("amount"), amount(row.amount)}};
    data.insert(QStringLiteral("products"), products);

    QVariantList moves;
    for (const AmountRow &row : summary.cashMoves) {
        // The detail is "<reason> · <person>": the reason ends at the first separator and the rest is the person.
        const QStringList parts = row.detail ? row.detail->split(detailSeparator()) : QStringList();
        // A detail of "Bank · Sam" gives the reason "Bank" and the person "Sam". Without a
        // separator the whole detail is the reason and the person is empty. A move with no detail
        // gives an empty list, for which value(0) and mid(1) return empty results instead of
        // failing, as at(0) would.
        moves << QVariantMap{{QStringLiteral("amount"), amount(row.amount)},
                             {QStringLiteral("reason"), parts.value(0)},
                             {QStringLiteral("who"), parts.mid(1).join(QString())}};
    }
    data.insert(QStringLiteral("cash_moves"), moves);

    QVariantList voided;
    // Voided items carry a quantity and a name but no amount.
    for (const AmountRow &row : summary.voidedItems)
        voided << QVariantMap{{QStringLiteral("qty"), qty(row.qty.value_or(0.0))}, {QStringLiteral("name"), row.label}};
    data.insert(QStringLiteral("voided_kitchen"), voided);
    return data;
}

QVariantMap ReceiptDataBuilder::consumption(const QString &sessionUuid, const QString &languageCode) const
{
    // Read first, so that an unknown uuid throws before the consumption is worked out.
    const LocalSession session = m_store.selectSingle<LocalSession>(Query().eq(QStringLiteral("uuid"), sessionUuid));
    QVariantList rows;
    // The rows keep the order in which the service returns them; the unit of measure is a separate
    // text, so the quantity has no unit in it.
    for (const ConsumptionRow &row : ConsumptionService(m_store).rows(sessionUuid))
        rows << QVariantMap{{QStringLiteral("name"), row.name},
                            {QStringLiteral("qty"), qty(row.qty)},
                            {QStringLiteral("uom"), row.uom}};
    QVariantMap data = common(languageCode);
    data.insert(QStringLiteral("consumption"),
                QVariantMap{{QStringLiteral("session"), sessionName(session)},
                            {QStringLiteral("opened_at"), dateTimeText(session.openedAt)}});
    data.insert(QStringLiteral("rows"), rows);
    return data;
}

// Describes the printer from the caller's record, which need not be stored yet because it is not
// looked up. The paper width becomes a text, while the drawer setting is passed on unformatted for
// a template to test.
QVariantMap ReceiptDataBuilder::test(const LocalPrinter &printer, const QString &languageCode) const
{
    QVariantMap data = common(languageCode);
    data.insert(QStringLiteral("printer"), QVariantMap{{QStringLiteral("name"), printer.name},
                                                       {QStringLiteral("width"), QString::number(printer.paperWidth)},
                                                       {QStringLiteral("drawer"), printer.cashDrawer}});
    return data;
}

} // namespace zarvo
