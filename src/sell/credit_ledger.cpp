#include "sell/credit_ledger.h"

#include "base/json.h"
#include "data/master_tables.h"
#include "domain/pricing.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace zarvo {

namespace {

// "?, ?, ?" for an IN list of that many bound values.
QString placeholders(std::size_t count)
{
    QString text;
    text.reserve(qsizetype(count) * 3);
    for (std::size_t i = 0; i < count; ++i)
        text += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
    return text;
}

nlohmann::ordered_json decodeRecord(const QString &data)
{
    // A record that is not JSON reads as one without members.
    return parseJson(data).value_or(nlohmann::ordered_json());
}

std::optional<QString> textMember(const nlohmann::ordered_json &record, const char *name)
{
    if (!record.is_object())
        return std::nullopt;
    const auto found = record.find(name);
    if (found == record.end() || !found->is_string())
        return std::nullopt;
    return QString::fromStdString(found->get<std::string>());
}

// "phone" when it has a value, else "mobile"; a value that is not a text gives none.
std::optional<QString> phoneOf(const nlohmann::ordered_json &record)
{
    if (!record.is_object())
        return std::nullopt;
    const auto phone = record.find("phone");
    const bool hasPhone = phone != record.end() && !phone->is_null();
    return textMember(record, hasPhone ? "phone" : "mobile");
}

} // namespace

void CreditLedger::ExactSum::add(double amount)
{
    // Below 10^13 a number of cents has at most 15 digits, and a double tells every such decimal apart from
    // all others: when the cents read back as the amount, they are its shortest text.
    if (std::fabs(amount) < 1e13) {
        const std::int64_t cents = std::llround(amount * 100);
        std::int64_t sum = 0;
        if (double(cents) / 100 == amount && !__builtin_add_overflow(m_cents, cents, &sum)) {
            m_cents = sum;
            return;
        }
    }
    m_rest += Pricing::dec(amount);
    m_inexact = true;
}

Decimal CreditLedger::ExactSum::value() const
{
    Decimal total = Decimal::fromUnscaled(Decimal(m_cents).unscaled(), 2);
    total += m_rest;
    return total;
}

std::set<std::int64_t> customerAccountMethodIds(AppDatabase &store)
{
    std::set<std::int64_t> ids;
    for (const MasterRecord &record :
         store.select<MasterRecord>(Query().eq(QStringLiteral("model"), QStringLiteral("pos.payment.method")))) {
        const nlohmann::ordered_json json = decodeRecord(record.data);
        if (!json.is_object())
            continue;
        const auto flag = json.find("split_transactions");
        if (flag != json.end() && flag->is_boolean() && flag->get<bool>())
            ids.insert(record.id);
    }
    return ids;
}

std::vector<SqlRow> CreditLedger::readAccountPayments(const QString &columns, std::optional<std::int64_t> partnerId)
{
    const std::set<std::int64_t> methodIds = creditMethodIds();
    if (methodIds.empty())
        return {};
    std::vector<SqlValue> arguments;
    if (partnerId)
        arguments.emplace_back(*partnerId);
    arguments.insert(arguments.end(), methodIds.begin(), methodIds.end());
    // For one customer the customer's orders lead, each one's payments found by order. For all customers
    // the payments on account lead, in the order of their index, each one's order found in the small index
    // of the orders with a customer: the read then moves through both in order instead of jumping about
    // the store.
    const QString sql =
        (partnerId ? QStringLiteral("SELECT %1 FROM local_orders AS o CROSS JOIN local_payments AS p "
                                    "ON p.order_uuid = o.uuid WHERE o.partner_id = ? AND ")
                   : QStringLiteral("SELECT %1 FROM local_payments AS p CROSS JOIN local_orders AS o "
                                    "ON o.uuid = p.order_uuid WHERE o.partner_id IS NOT NULL AND "))
            .arg(columns) +
        QStringLiteral("o.state = 'paid' AND p.payment_method_id IN (%1)").arg(placeholders(methodIds.size()));
    return m_store.rawSelect(sql, arguments);
}

std::vector<CreditLedger::Movement> CreditLedger::movements(std::int64_t partnerId, std::vector<SqlRow> &rows)
{
    rows = readAccountPayments(QStringLiteral("o.*, p.amount"), partnerId);
    const auto &table = LocalOrder::table();
    const QString uuidName = QStringLiteral("uuid");
    const QString paidAtName = QStringLiteral("paid_at");
    // The order's own columns come first, in the file's order.
    const int uuidColumn = table.columnIndex(uuidName);
    const int paidAtColumn = table.columnIndex(paidAtName);
    // An order with several payments on account comes once per payment; it is one movement. Only the
    // reckoning's columns are read here: the uuid, the paid time and the amount (last).
    std::vector<Movement> found;
    found.reserve(rows.size());
    std::unordered_map<QString, std::size_t> byUuid;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const SqlRow &row = rows[i];
        const double amount = ColumnTraits<double>::fromSql(row.at(row.size() - 1));
        const SqlValue *uuid = row.find(uuidName, uuidColumn);
        const auto [slot, added] =
            byUuid.try_emplace(uuid ? ColumnTraits<QString>::fromSql(*uuid) : QString(), found.size());
        if (added) {
            Movement movement;
            movement.row = i;
            const SqlValue *paidAt = row.find(paidAtName, paidAtColumn);
            if (paidAt && !isNull(*paidAt))
                movement.paidAt = ColumnTraits<DateTime>::fromSql(*paidAt).microsSinceEpoch();
            found.push_back(std::move(movement));
        }
        found[slot->second].amount.add(amount);
    }
    // Oldest paid first, compared as instants: stored times may carry different offsets.
    std::vector<std::pair<std::int64_t, std::size_t>> byPaidAt;
    byPaidAt.reserve(found.size());
    for (std::size_t i = 0; i < found.size(); ++i)
        byPaidAt.emplace_back(found[i].paidAt, i);
    std::sort(byPaidAt.begin(), byPaidAt.end());
    std::vector<Movement> result;
    result.reserve(found.size());
    for (const auto &[paidAt, index] : byPaidAt)
        result.push_back(std::move(found[index]));
    return result;
}

std::map<std::int64_t, Decimal> CreditLedger::partnerSums(std::optional<std::int64_t> partnerId)
{
    std::map<std::int64_t, ExactSum> sums;
    for (const SqlRow &row : readAccountPayments(QStringLiteral("o.partner_id, p.amount"), partnerId))
        sums[ColumnTraits<std::int64_t>::fromSql(row.at(0))].add(ColumnTraits<double>::fromSql(row.at(1)));
    std::map<std::int64_t, Decimal> result;
    for (const auto &[partner, sum] : sums)
        result.emplace_hint(result.end(), partner, sum.value());
    return result;
}

std::map<std::int64_t, nlohmann::ordered_json> CreditLedger::partners()
{
    std::map<std::int64_t, nlohmann::ordered_json> result;
    for (const MasterRecord &record :
         m_store.select<MasterRecord>(Query().eq(QStringLiteral("model"), QStringLiteral("res.partner"))))
        result.emplace(record.id, decodeRecord(record.data));
    return result;
}

double CreditLedger::balance(std::int64_t partnerId)
{
    return partnerSums(partnerId)[partnerId].toDouble();
}

std::vector<CustomerBalance> CreditLedger::balances()
{
    const std::map<std::int64_t, Decimal> sums = partnerSums();
    std::vector<CustomerBalance> result;
    const std::map<std::int64_t, nlohmann::ordered_json> records = partners();
    for (const auto &[partnerId, sum] : sums) {
        if (!(sum > Decimal(0)))
            continue;
        CustomerBalance entry;
        entry.partnerId = partnerId;
        entry.balance = sum.toDouble();
        const auto record = records.find(partnerId);
        if (record != records.end()) {
            entry.name = textMember(record->second, "name").value_or(QString());
            entry.phone = phoneOf(record->second);
        }
        if (record == records.end() || !textMember(record->second, "name"))
            entry.name = QLatin1Char('#') + QString::number(partnerId);
        result.push_back(std::move(entry));
    }
    std::stable_sort(result.begin(), result.end(),
                     [](const CustomerBalance &a, const CustomerBalance &b) { return a.balance > b.balance; });
    return result;
}

std::vector<OpenCreditOrder> CreditLedger::openOrders(std::int64_t partnerId)
{
    std::vector<SqlRow> rows;
    const std::vector<Movement> own = movements(partnerId, rows);
    std::vector<OpenCreditOrder> result;
    result.reserve(own.size());
    // Only the sales that stay open are read as whole orders.
    const auto &table = LocalOrder::table();
    // Settlements and refunds to the account pay off the oldest sales. In whole cents (what the till stores)
    // the sums are integers (each within a double's exact range, the pool without overflow); any other
    // amount makes the whole reckoning decimal.
    constexpr std::int64_t kExactInDouble = std::int64_t(1) << 53;
    bool inCents = true;
    std::int64_t centsPool = 0;
    for (const Movement &movement : own) {
        const std::int64_t cents = movement.amount.cents();
        if (!movement.amount.inCents() || cents >= kExactInDouble || cents <= -kExactInDouble ||
            (cents < 0 && __builtin_sub_overflow(centsPool, cents, &centsPool))) {
            inCents = false;
            break;
        }
    }
    if (inCents) {
        for (const Movement &movement : own) {
            const std::int64_t amount = movement.amount.cents();
            if (amount <= 0)
                continue;
            const std::int64_t paidOff = std::min(centsPool, amount);
            centsPool -= paidOff;
            if (amount - paidOff > 0)
                result.push_back({table.map(rows[movement.row]), double(amount - paidOff) / 100});
        }
        return result;
    }
    Decimal pool;
    for (const Movement &movement : own) {
        const Decimal amount = movement.amount.value();
        if (amount.isNegative())
            pool -= amount;
    }
    for (const Movement &movement : own) {
        const Decimal amount = movement.amount.value();
        if (!(amount > Decimal(0)))
            continue;
        const Decimal paidOff = std::min(pool, amount);
        pool -= paidOff;
        const Decimal rest = amount - paidOff;
        if (rest > Decimal(0))
            result.push_back({table.map(rows[movement.row]), rest.toDouble()});
    }
    return result;
}

} // namespace zarvo
