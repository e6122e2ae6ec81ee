#include "sell/credit_ledger.h"

#include "data/master_tables.h"
#include "domain/pricing.h"

#include <algorithm>
#include <unordered_map>

namespace zarvo {

namespace {

// Well below SQLite's limit on bound parameters in one statement (999 in older builds).
constexpr std::size_t kInChunk = 500;

nlohmann::ordered_json decodeRecord(const QString &data)
{
    return nlohmann::ordered_json::parse(data.toStdString(), nullptr, false);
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

std::vector<CreditLedger::Movement> CreditLedger::movements(std::optional<std::int64_t> partnerId)
{
    std::vector<Movement> result;
    const std::set<std::int64_t> methodIds = creditMethodIds();
    if (methodIds.empty())
        return result;

    std::unordered_map<QString, Decimal> sums;
    std::vector<QString> orderUuids;
    for (const LocalPayment &payment : m_store.select<LocalPayment>(Query().in(
             QStringLiteral("payment_method_id"), std::vector<std::int64_t>(methodIds.begin(), methodIds.end())))) {
        const auto [slot, added] = sums.try_emplace(payment.orderUuid);
        if (added)
            orderUuids.push_back(payment.orderUuid);
        slot->second += Pricing::dec(payment.amount);
    }
    if (orderUuids.empty())
        return result;

    for (std::size_t start = 0; start < orderUuids.size(); start += kInChunk) {
        const std::size_t end = std::min(orderUuids.size(), start + kInChunk);
        Query query;
        query.in(QStringLiteral("uuid"), std::vector<QString>(orderUuids.begin() + start, orderUuids.begin() + end))
            .eq(QStringLiteral("state"), QStringLiteral("paid"));
        if (partnerId)
            query.eq(QStringLiteral("partner_id"), *partnerId);
        else
            query.isNotNull(QStringLiteral("partner_id"));
        for (LocalOrder &order : m_store.select<LocalOrder>(query)) {
            Decimal amount = sums.at(order.uuid);
            result.push_back({std::move(order), std::move(amount)});
        }
    }
    // Each chunk comes back in its own order; the ledger needs them all oldest paid first.
    const auto paidMicros = [](const Movement &movement) {
        return movement.order.paidAt ? movement.order.paidAt->microsSinceEpoch() : std::int64_t(0);
    };
    std::stable_sort(result.begin(), result.end(),
                     [&paidMicros](const Movement &a, const Movement &b) { return paidMicros(a) < paidMicros(b); });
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
    Decimal sum;
    for (const Movement &movement : movements(partnerId))
        sum += movement.amount;
    return sum.toDouble();
}

std::vector<CustomerBalance> CreditLedger::balances()
{
    std::map<std::int64_t, Decimal> sums;
    for (const Movement &movement : movements())
        sums[*movement.order.partnerId] += movement.amount;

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
