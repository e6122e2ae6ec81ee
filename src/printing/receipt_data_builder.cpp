/*
 * Turns one stored order into the tree of texts and flags that a receipt template prints. order()
 * reads the order, its lines, payments, taxes and table, takes the shared sections from common(),
 * then inserts its own sections into that same map. Tax sums are kept in Decimal by a small
 * grouping helper and become formatted money only when its rows are written out. The QR text comes
 * last because it reads the company name and VAT number back from the finished company section.
 */
#include "printing/receipt_data_builder.h"

#include "data/app_database.h"
#include "data/catalog_tables.h"
#include "domain/money.h"
#include "domain/pricing.h"
#include "printing/receipt_data_records.h"
#include "printing/receipt_labels.h"
#include "printing/zatca_qr.h"
#include "sell/pos_settings.h"

#include <QVariantList>

#include <map>
#include <utility>

namespace zarvo {

namespace {

QString orEmpty(const std::optional<QString> &text)
{
    return text.value_or(QString());
}

// Tax groups of a receipt, in the order the lines first name them. Lines group by the names of their taxes
// in the line's order, so two taxes with one name are one group and a reordered list is another.
class TaxGroups {
public:
    // Takes the id-to-name map by value and moves it in, so a caller that moves its own map must
    // not read it afterwards.
    explicit TaxGroups(std::map<std::int64_t, QString> names) : m_names(std::move(names)) {}

    // Books the whole tax of a line under one group, without splitting it between the line's
    // taxes. A line with taxes A and B, subtotal 100 and subtotalIncl 115 adds 15 to the group "A
    // + B".
    void add(const LocalOrderLine &line)
    {
        const std::vector<std::int64_t> ids =
            parseIdList(line.taxIds, "tax_ids of order line " + line.uuid.toStdString());
        // An untaxed line has to leave here: joining no names would open a group with an empty
        // name.
        if (ids.empty())
            return;
        QStringList names;
        for (const std::int64_t id : ids) {
            // A tax id without a stored tax still gets a readable name, such as "#7" for id 7, so
            // its amount is not dropped from the receipt.
            const auto found = m_names.find(id);
            names << (found != m_names.end() ? found->second : QStringLiteral("#%1").arg(id));
        }
        const QString key = names.join(QStringLiteral(" + "));
        // The size before the append is the position the new group will take, so the third
        // distinct key is stored with 2. For a known key try_emplace changes nothing and the slot
        // holds the earlier position, which is why the append below depends on `added`.
        const auto [slot, added] = m_index.try_emplace(key, m_groups.size());
        if (added)
            m_groups.emplace_back(key, Decimal());
        // Both amounts become Decimal before the subtraction, so the running sum of many lines
        // stays in Decimal; rows() converts it to double once, for formatting.
        m_groups[slot->second].second += Pricing::dec(line.subtotalIncl) - Pricing::dec(line.subtotal);
    }

    // Walks the vector and not the index, because the index is sorted by name and would lose the
    // order of first appearance.
    QVariantList rows(const QString &symbol) const
    {
        QVariantList rows;
        for (const auto &[name, sum] : m_groups)
            rows << QVariantMap{{QStringLiteral("name"), name},
                                {QStringLiteral("amount"), money(sum.toDouble(), symbol)}};
        return rows;
    }

private:
    std::map<std::int64_t, QString> m_names;
    // Group name to position in m_groups. Positions stay valid because groups are only appended.
    std::map<QString, std::size_t> m_index;
    std::vector<std::pair<QString, Decimal>> m_groups;
};

} // namespace

// With no currency record first() gives an empty object, text() then finds nothing, and amounts
// are formatted with an empty symbol.
QString currencySymbol(AppDatabase &store)
{
    const Json currency = receipt_records::first(store, QStringLiteral("res.currency"));
    return orEmpty(receipt_records::text(currency, "symbol"));
}

// The store is kept by reference, so it must outlive the builder.
ReceiptDataBuilder::ReceiptDataBuilder(AppDatabase &store, Clock clock) : m_store(store), m_clock(std::move(clock)) {}

// Converts to local time before formatting, so a stored time in another zone prints as the wall
// clock shows it. In the pattern "MM" is the month and "mm" the minute.
QString ReceiptDataBuilder::dateTimeText(const DateTime &time)
{
    return time.toLocal().toQDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString ReceiptDataBuilder::timeText(const DateTime &time)
{
    return time.toLocal().toQDateTime().toString(QStringLiteral("HH:mm"));
}

QString ReceiptDataBuilder::currencySymbol() const
{
    // The qualifier is needed: inside the class the plain name finds this member, which takes no
    // argument.
    return zarvo::currencySymbol(m_store);
}

QVariantMap ReceiptDataBuilder::common(const QString &languageCode, const std::optional<QString> &logo) const
{
    const Json company = receipt_records::first(m_store, QStringLiteral("res.company"));
    // Every company member goes through the same path, so a missing record or a member that is not
    // a text ends as an empty text under its key.
    const auto companyText = [&company](const char *key) { return orEmpty(receipt_records::text(company, key)); };

    const std::optional<ServerProfile> profile = m_store.getProfile();
    // Both the profile and its configName may be absent; either case gives an empty name.
    const QString configName = profile && profile->configName ? profile->configName->trimmed() : QString();
    const PosSettings settings = PosSettings::load(m_store);

    return {
        {QStringLiteral("company"), QVariantMap{{QStringLiteral("name"), companyText("name")},
                                                {QStringLiteral("vat"), companyText("vat")},
                                                {QStringLiteral("phone"), companyText("phone")},
                                                {QStringLiteral("email"), companyText("email")},
                                                {QStringLiteral("logo"), orEmpty(logo)}}},
        {QStringLiteral("config"), QVariantMap{{QStringLiteral("name"), configName},
                                               {QStringLiteral("receipt_header"), settings.receiptHeader},
                                               {QStringLiteral("receipt_footer"), settings.receiptFooter}}},
        {QStringLiteral("t"), ReceiptLabels::of(languageCode).map()},
        {QStringLiteral("printed_at"), dateTimeText(m_clock())},
    };
}

QVariantMap ReceiptDataBuilder::order(const QString &orderUuid, const QString &languageCode,
                                      const std::optional<QString> &logo) const
{
    const LocalOrder order = m_store.selectSingle<LocalOrder>(Query().eq(QStringLiteral("uuid"), orderUuid));
    // The order of the lines matters twice: it is the order of the printed rows and it decides
    // which tax group comes first.
    const std::vector<LocalOrderLine> lines = m_store.select<LocalOrderLine>(
        Query().eq(QStringLiteral("order_uuid"), orderUuid).orderBy(QStringLiteral("position")));
    const std::vector<LocalPayment> payments =
        m_store.select<LocalPayment>(Query().eq(QStringLiteral("order_uuid"), orderUuid));
    std::map<std::int64_t, QString> taxNames;
    for (const Taxe &tax : m_store.select<Taxe>())
        taxNames.emplace(tax.id, tax.name);

    // Stays empty for an order without a table id and for an id that finds no table; both print
    // the takeaway label and an empty table number.
    std::optional<RestaurantTable> table;
    if (order.tableId)
        table = m_store.selectOptional<RestaurantTable>(Query().eq(QStringLiteral("id"), *order.tableId));

    const QString symbol = currencySymbol();
    QVariantMap data = common(languageCode, logo);
    const ReceiptLabels &t = ReceiptLabels::of(languageCode);
    const std::optional<std::int64_t> serviceChargeId = PosSettings::load(m_store).serviceChargeProductId;

    TaxGroups taxes(std::move(taxNames));
    for (const LocalOrderLine &line : lines)
        taxes.add(line);

    // The refunded order may be absent from the store. Then "is_refund" is still true, since it
    // looks at the uuid alone, while "refund_of" is empty.
    std::optional<LocalOrder> refunded;
    if (order.refundOfUuid)
        refunded = m_store.selectOptional<LocalOrder>(Query().eq(QStringLiteral("uuid"), *order.refundOfUuid));
    QString customer;
    if (order.partnerId)
        customer = orEmpty(receipt_records::text(receipt_records::partner(m_store, *order.partnerId), "name"));

    // The payment time, or the creation time for an order not yet paid. The printed date and the
    // QR text share this value, so they agree.
    const DateTime when = order.paidAt.value_or(order.createdAt);
    const QString tableNumber = table ? QString::number(table->tableNumber) : QString();
    const auto amount = [&symbol](double value) { return money(value, symbol); };
    // The subtotal is derived as total less tax in Decimal, for example 115 - 15 = 100. Change
    // that is zero or less becomes an empty text instead of a zero amount.
    data.insert(QStringLiteral("order"),
                QVariantMap{
                    {QStringLiteral("name"), order.name},
                    {QStringLiteral("date"), dateTimeText(when)},
                    {QStringLiteral("time"), timeText(when)},
                    {QStringLiteral("table"), tableNumber},
                    {QStringLiteral("table_label"),
                     table ? t.text(u"table") + QLatin1Char(' ') + tableNumber : t.text(u"takeaway")},
                    {QStringLiteral("guests"), QString::number(order.customerCount)},
                    {QStringLiteral("cashier"), order.employeeName},
                    {QStringLiteral("subtotal"),
                     amount((Pricing::dec(order.amountTotal) - Pricing::dec(order.amountTax)).toDouble())},
                    {QStringLiteral("tax"), amount(order.amountTax)},
                    {QStringLiteral("total"), amount(order.amountTotal)},
                    {QStringLiteral("paid"), amount(order.amountPaid)},
                    {QStringLiteral("change"), order.amountReturn > 0 ? amount(order.amountReturn) : QString()},
                    {QStringLiteral("is_refund"), order.refundOfUuid.has_value()},
                    {QStringLiteral("refund_of"), refunded ? refunded->name : QString()},
                    {QStringLiteral("customer"), customer},
                });

    QVariantList lineRows;
    const QString serviceChargeWords = QStringLiteral("Service charge");
    for (const LocalOrderLine &line : lines) {
        QString name = line.productName;
        if (serviceChargeId && line.productId == *serviceChargeId) {
            // Swaps only the first occurrence of the English words for the label and keeps the
            // rest of the name, so "Service charge 10%" still ends in " 10%". The search is
            // case-sensitive, and a name without these words prints unchanged.
            const qsizetype at = name.indexOf(serviceChargeWords);
            if (at >= 0)
                name.replace(at, serviceChargeWords.size(), t.text(u"service_charge"));
        }
        // The discount is formatted as a plain number without the currency symbol, and is empty
        // when there is none.
        lineRows << QVariantMap{
            {QStringLiteral("qty"), qty(line.qty)},
            {QStringLiteral("name"), name},
            {QStringLiteral("unit_price"), amount(line.priceUnit)},
            {QStringLiteral("total"), amount(line.subtotalIncl)},
            {QStringLiteral("discount"), line.discount > 0 ? qty(line.discount) : QString()},
            {QStringLiteral("note"), orEmpty(line.note)},
        };
    }
    data.insert(QStringLiteral("lines"), lineRows);
    data.insert(QStringLiteral("taxes"), taxes.rows(symbol));

    QVariantList paymentRows;
    for (const LocalPayment &payment : payments)
        paymentRows << QVariantMap{{QStringLiteral("name"), payment.methodName},
                                   {QStringLiteral("amount"), amount(payment.amount)}};
    data.insert(QStringLiteral("payments"), paymentRows);

    const QVariantMap company = data.value(QStringLiteral("company")).toMap();
    const QString vat = company.value(QStringLiteral("vat")).toString();
    // Without a VAT number there is no QR text, but the key stays with an empty value. The QR gets
    // the raw order amounts and time, not the formatted texts.
    data.insert(QStringLiteral("zatca_qr"), vat.isEmpty() ? QString()
                                                          : zatcaQr(company.value(QStringLiteral("name")).toString(),
                                                                    when, vat, order.amountTotal, order.amountTax));
    return data;
}

} // namespace zarvo
