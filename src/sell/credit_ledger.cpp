#include "sell/credit_ledger.h"

#include "core/json.h"
#include "data/master_tables.h"
#include "domain/pricing.h"

#include <algorithm>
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

CreditLedger::AccountSums CreditLedger::accountSums()
{
    AccountSums result;
    const std::set<std::int64_t> methodIds = creditMethodIds();
    if (methodIds.empty())
        return result;
    // Two columns read raw: the ledger reads every payment on account each time, and mapping whole rows
    // would cost more than the sums.
    std::vector<SqlValue> ids(methodIds.begin(), methodIds.end());
    const std::vector<SqlRow> rows = m_store.rawSelect(
        QStringLiteral("SELECT order_uuid, amount FROM local_payments WHERE payment_method_id IN (%1)")
            .arg(placeholders(ids.size())),
        ids);
    for (const SqlRow &row : rows) {
        const QString orderUuid = ColumnTraits<QString>::fromSql(row.at(0));
        const auto [slot, added] = result.sums.try_emplace(orderUuid);
        if (added)
            result.orderUuids.push_back(orderUuid);
        slot->second += Pricing::dec(ColumnTraits<double>::fromSql(row.at(1)));
    }
    return result;
}

std::vector<CreditLedger::Movement> CreditLedger::movements(std::optional<std::int64_t> partnerId)
{
    const AccountSums account = accountSums();
    std::vector<Movement> found;
    forEachInSlice(account.orderUuids, [&](const std::vector<QString> &slice) {
        Query query;
        query.in(QStringLiteral("uuid"), slice).eq(QStringLiteral("state"), QStringLiteral("paid"));
        if (partnerId)
            query.eq(QStringLiteral("partner_id"), *partnerId);
        else
            query.isNotNull(QStringLiteral("partner_id"));
        for (LocalOrder &order : m_store.select<LocalOrder>(query)) {
            Decimal amount = account.sums.at(order.uuid);
            found.push_back({std::move(order), std::move(amount)});
        }
    });
    // Each chunk comes back in its own order; the ledger needs them all oldest paid first.
    std::vector<std::pair<std::int64_t, std::size_t>> byPaidAt;
    byPaidAt.reserve(found.size());
    for (std::size_t i = 0; i < found.size(); ++i)
        byPaidAt.emplace_back(found[i].order.paidAt ? found[i].order.paidAt->microsSinceEpoch() : 0, i);
    std::sort(byPaidAt.begin(), byPaidAt.end());
    std::vector<Movement> result;
    result.reserve(found.size());
    for (const auto &[paidAt, index] : byPaidAt)
        result.push_back(std::move(found[index]));
    return result;
}

std::map<std::int64_t, Decimal> CreditLedger::partnerSums(std::optional<std::int64_t> partnerId)
{
    const AccountSums account = accountSums();
    std::map<std::int64_t, Decimal> result;
    forEachInSlice(account.orderUuids, [&](const std::vector<QString> &slice) {
        std::vector<SqlValue> arguments(slice.begin(), slice.end());
        QString sql = QStringLiteral("SELECT uuid, partner_id FROM local_orders WHERE state = 'paid' AND uuid IN (%1)")
                          .arg(placeholders(arguments.size()));
        if (partnerId) {
            sql += QStringLiteral(" AND partner_id = ?");
            arguments.emplace_back(*partnerId);
        } else {
            sql += QStringLiteral(" AND partner_id IS NOT NULL");
        }
        for (const SqlRow &row : m_store.rawSelect(sql, arguments))
            result[ColumnTraits<std::int64_t>::fromSql(row.at(1))] +=
                account.sums.at(ColumnTraits<QString>::fromSql(row.at(0)));
    });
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
    std::vector<Movement> own = movements(partnerId);
    Decimal pool;
    for (const Movement &movement : own) {
        if (movement.amount.isNegative())
            pool -= movement.amount;
    }
    std::vector<OpenCreditOrder> result;
    for (Movement &movement : own) {
        if (!(movement.amount > Decimal(0)))
            continue;
        const Decimal paidOff = std::min(pool, movement.amount);
        pool -= paidOff;
        const Decimal rest = movement.amount - paidOff;
        if (rest > Decimal(0))
            result.push_back({std::move(movement.order), rest.toDouble()});
    }
    return result;
}

} // namespace zarvo
