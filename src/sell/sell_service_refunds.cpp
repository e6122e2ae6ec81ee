#include "sell/sell_service.h"

#include "sell/line_taxes.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

namespace zarvo {

namespace {

// What all refund lines, of drafts and paid refunds alike, took back from each of the sold lines.
std::unordered_map<QString, double> takenBack(AppDatabase &store, const std::vector<QString> &soldLineUuids)
{
    std::unordered_map<QString, double> taken;
    forEachInSlice(soldLineUuids, [&](const std::vector<QString> &slice) {
        for (const LocalOrderLine &refundLine :
             store.select<LocalOrderLine>(Query().in(QStringLiteral("refunded_line_uuid"), slice)))
            taken[*refundLine.refundedLineUuid] -= refundLine.qty;
    });
    return taken;
}

bool isRefundable(const LocalOrder &order)
{
    return order.state == u"paid" && (!order.refundOfUuid || order.refundOfUuid->isEmpty());
}

} // namespace

std::vector<LocalOrder> SellService::refundableOrders(const QString &sessionUuid)
{
    std::vector<LocalOrder> paid = m_store.select<LocalOrder>(Query()
                                                                  .eq(QStringLiteral("session_uuid"), sessionUuid)
                                                                  .eq(QStringLiteral("state"), QStringLiteral("paid"))
                                                                  .orderBy(QStringLiteral("paid_at"), true));
    // Filtered here rather than in the query so that an empty refund_of_uuid counts as none, as it does
    // for refundableLines.
    std::erase_if(paid, [](const LocalOrder &order) { return !isRefundable(order); });
    return paid;
}

std::optional<LocalOrder> SellService::findPaidOrder(const QString &name)
{
    return m_store.selectOptional<LocalOrder>(Query()
                                                  .eqNoCase(QStringLiteral("name"), name.trimmed())
                                                  .eq(QStringLiteral("state"), QStringLiteral("paid"))
                                                  .limit(1));
}

std::vector<RefundableLine> SellService::refundableLines(const QString &orderUuid)
{
    if (!isRefundable(order(orderUuid)))
        throw SellException(SellCode::NotRefundable);
    std::vector<LocalOrderLine> lines = linesOf(orderUuid);
    std::vector<QString> uuids;
    uuids.reserve(lines.size());
    for (const LocalOrderLine &sold : lines)
        uuids.push_back(sold.uuid);
    const std::unordered_map<QString, double> taken = takenBack(m_store, uuids);

    std::vector<RefundableLine> result;
    result.reserve(lines.size());
    for (LocalOrderLine &sold : lines) {
        const auto found = taken.find(sold.uuid);
        const double left = sold.qty - (found == taken.end() ? 0.0 : found->second);
        result.push_back({std::move(sold), std::max(left, 0.0)});
    }
    return result;
}

double SellService::refundAmount(const std::vector<RefundableLine> &lines, const LineQuantities &quantities)
{
    const TaxRulesById taxes = loadTaxRules(m_store);

    // Each chosen entry priced by itself, as createRefund makes one line of each, so the preview is the
    // draft's total to the cent.
    Decimal total;
    for (const RefundableLine &refundable : lines) {
        const LocalOrderLine &sold = refundable.line;
        for (const auto &[lineUuid, qty] : quantities) {
            if (lineUuid != sold.uuid || !(qty > 0))
                continue;
            total += m_pricing
                         .line(Pricing::dec(sold.discount), Pricing::dec(sold.priceUnit), Pricing::dec(qty),
                               taxRulesOf(sold.taxIds, taxes))
                         .subtotalIncl;
        }
    }
    return total.toDouble();
}

LocalOrder SellService::createRefund(const Cashier &cashier, const QString &sessionUuid, const QString &saleUuid,
                                     const LineQuantities &quantities)
{
    const std::vector<RefundableLine> refundable = refundableLines(saleUuid);
    std::unordered_map<QString, const RefundableLine *> byUuid;
    for (const RefundableLine &entry : refundable)
        byUuid.emplace(entry.line.uuid, &entry);

    LineQuantities chosen;
    for (const auto &entry : quantities) {
        if (entry.second > 0)
            chosen.push_back(entry);
    }
    if (chosen.empty())
        throw SellException(SellCode::NothingToRefund);

    // A line named twice is bounded by what both entries take together.
    std::unordered_map<QString, double> asked;
    for (const auto &[lineUuid, qty] : chosen) {
        const auto found = byUuid.find(lineUuid);
        if (found == byUuid.end())
            throw SellException(SellCode::RefundTooMuch);
        asked[lineUuid] += qty;
        if (asked[lineUuid] > found->second->refundableQty + kQtyTolerance)
            throw SellException(SellCode::RefundTooMuch);
    }

    const LocalOrder sale = order(saleUuid);
    // The draft, its lines and its totals are one commit: a failure part-way leaves no refund holding back
    // quantities of the sale, and no refund is ever seen without its total.
    const QString refundUuid = m_store.transaction([&] {
        const LocalOrder refund =
            newOrder(cashier, sessionUuid,
                     {.guests = static_cast<int>(sale.customerCount), .refundOf = sale.uuid, .tableId = std::nullopt});

        std::int64_t position = 0;
        for (const auto &[lineUuid, qty] : chosen) {
            const LocalOrderLine &sold = byUuid.at(lineUuid)->line;
            m_store.insert(LocalOrderLinesCompanion::insert(newUuid(), refund.uuid, ++position, sold.productId,
                                                            sold.productName, -qty, sold.priceUnit, sold.discount,
                                                            sold.note, sold.taxIds, {}, {}, std::optional(sold.uuid)));
        }
        LocalOrdersCompanion customer;
        customer.partnerId = sale.partnerId;
        m_store.update(customer, Query().eq(QStringLiteral("uuid"), refund.uuid));
        recompute(refund.uuid);
        return refund.uuid;
    });
    return order(refundUuid);
}

bool SellService::refundLineQtyRemoves(const LocalOrderLine &refundLine, double qty)
{
    if (qty >= 0)
        return true;
    const std::optional<LocalOrderLine> sold =
        m_store.selectOptional<LocalOrderLine>(Query().eq(QStringLiteral("uuid"), *refundLine.refundedLineUuid));
    if (!sold)
        throw SellException(SellCode::RefundTooMuch);
    // What the other refund lines of this sold line leave, this line's own quantity given back.
    const double others = takenBack(m_store, {sold->uuid})[sold->uuid] + refundLine.qty;
    if (-qty > sold->qty - others + kQtyTolerance)
        throw SellException(SellCode::RefundTooMuch);
    return false;
}

} // namespace zarvo
