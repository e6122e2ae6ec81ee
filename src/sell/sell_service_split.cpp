/*
 * Moves chosen lines of a draft bill to a new bill, or the whole bill to another table, and
 * compares bills with what the kitchen was sent. Sent quantities are not tied to single lines but
 * to a key of product and note, so lines with an equal key share one quantity. A split checks the
 * bill and the request before it writes anything, creates the target bill, then moves lines and
 * sent quantities and recomputes both bills in one transaction.
 */
#include "sell/sell_service.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace zarvo {

namespace {

Query byOrder(const QString &orderUuid)
{
    return Query().eq(QStringLiteral("order_uuid"), orderUuid);
}

} // namespace

// Product 12 with the note "no ice" gives "12|no ice"; a missing note and an empty one both give
// "12|". Stored kitchen rows are looked up by this text, so a change of format would no longer
// match them.
QString SellService::kitchenLineKey(std::int64_t productId, const std::optional<QString> &note)
{
    return QString::number(productId) + QLatin1Char('|') + note.value_or(QString());
}

// Returns the draft so that splitOrder need not load it again. One payment is enough to refuse the
// split.
LocalOrder SellService::checkSplittable(const QString &orderUuid)
{
    const LocalOrder source = ensureDraft(orderUuid);
    if (source.refundOfUuid)
        throw SellException(SellCode::RefundLocked);
    if (!m_store.select<LocalPayment>(byOrder(orderUuid).limit(1)).empty())
        throw SellException(SellCode::SplitPaid);
    return source;
}

LocalOrder SellService::splitOrder(const QString &orderUuid, const SplitRequest &request, const Cashier &cashier)
{
    const LocalOrder source = checkSplittable(orderUuid);

    // The service charge line cannot be moved by request, nor does it count as something left on
    // the source. Without a configured charge the comparison matches no line.
    const std::optional<std::int64_t> chargeId = PosSettings::load(m_store).serviceChargeProductId;
    std::vector<LocalOrderLine> candidates = linesOf(orderUuid);
    std::erase_if(candidates, [&chargeId](const LocalOrderLine &line) { return line.productId == chargeId; });

    SplitRequest kept;
    for (const auto &[lineUuid, qty] : request) {
        if (qty > 0)
            kept.emplace(lineUuid, qty);
    }
    if (kept.empty())
        throw SellException(SellCode::NothingToSplit);

    // At least one quantity must stay behind. With lines of 2 and 1, moving 2 leaves 1 and is
    // allowed, while moving all 3 throws SplitAll.
    double candidateTotal = 0;
    for (const LocalOrderLine &line : candidates)
        candidateTotal += line.qty;
    double keptTotal = 0;
    for (const auto &[lineUuid, qty] : kept) {
        const auto found = std::ranges::find(candidates, lineUuid, &LocalOrderLine::uuid);
        if (found == candidates.end() || qty > found->qty + kQtyTolerance)
            throw SellException(SellCode::SplitTooMuch);
        keptTotal += qty;
    }
    if (!(candidateTotal - keptTotal > kQtyTolerance))
        throw SellException(SellCode::SplitAll);

    // Committed on its own: a failed move leaves an empty bill, which closing the session clears.
    const LocalOrder target =
        newOrder(cashier, source.sessionUuid, {.guests = 1, .refundOf = {}, .tableId = source.tableId});
    const std::vector<KitchenSentData> sent = m_store.select<KitchenSentData>(byOrder(orderUuid));
    // The moved lines and both bills' new totals are one commit, so no bill is ever seen or paid at the
    // total it had before the move.
    m_store.transaction([&] {
        moveSplitLines(target.uuid, candidates, kept, sent);
        recompute(orderUuid);
        recompute(target.uuid);
    });
    return order(target.uuid);
}

// Must run inside the caller's transaction and after its checks, since it does not test the
// quantities again. The caller recomputes both bills afterwards.
void SellService::moveSplitLines(const QString &targetUuid, const std::vector<LocalOrderLine> &candidates,
                                 const SplitRequest &kept, const std::vector<KitchenSentData> &sent)
{
    std::map<QString, double> movedByKey;
    std::int64_t position = 0;
    for (const LocalOrderLine &line : candidates) {
        const auto entry = kept.find(line.uuid);
        if (entry == kept.end())
            continue;
        const double qty = entry->second;
        ++position;
        const Query byUuid = Query().eq(QStringLiteral("uuid"), line.uuid);
        // A line moved whole keeps its uuid and only changes bill. Otherwise the source line keeps
        // its uuid with the rest and the target gets a new line: moving 1 of 3 leaves 2 and adds
        // 1.
        if (std::abs(line.qty - qty) < kQtyTolerance) {
            LocalOrderLinesCompanion move;
            move.orderUuid = targetUuid;
            move.position = position;
            m_store.update(move, byUuid);
        } else {
            LocalOrderLinesCompanion rest;
            rest.qty = line.qty - qty;
            m_store.update(rest, byUuid);
            m_store.insert(LocalOrderLinesCompanion::insert(
                newUuid(), targetUuid, position, line.productId, line.productName, qty, line.priceUnit, line.discount,
                line.note, line.taxIds, line.subtotal, line.subtotalIncl, line.refundedLineUuid));
        }
        // Summed by key, because several moved lines may share one kitchen row.
        movedByKey[kitchenLineKey(line.productId, line.note)] += qty;
    }

    // Relies on one row per key, as the moved quantity is not reduced from one row to the next.
    for (const KitchenSentData &row : sent) {
        const auto moved = movedByKey.find(row.lineKey);
        if (moved == movedByKey.end())
            continue;
        // What the kitchen has goes with the moved quantity first.
        const double carried = std::min(moved->second, row.qty);
        const Query sourceRow = byOrder(row.orderUuid).eq(QStringLiteral("line_key"), row.lineKey);
        if (row.qty - carried > kQtyTolerance) {
            KitchenSentCompanion rest;
            rest.qty = row.qty - carried;
            m_store.update(rest, sourceRow);
        } else {
            m_store.remove<KitchenSentData>(sourceRow);
        }
        m_store.insert(
            KitchenSentCompanion::insert(targetUuid, row.lineKey, row.productId, row.productName, carried, row.note));
    }
}

// Only the order row changes, as lines and kitchen rows refer to the order's uuid. Payments are
// not checked here, unlike for a split.
LocalOrder SellService::moveOrderToTable(const QString &orderUuid, std::int64_t tableId)
{
    const LocalOrder current = ensureDraft(orderUuid);
    if (current.refundOfUuid)
        throw SellException(SellCode::RefundLocked);
    if (current.tableId == tableId)
        throw SellException(SellCode::SameTable);
    if (!m_store.selectOptional<RestaurantTable>(Query().eq(QStringLiteral("id"), tableId)))
        throw SellException(SellCode::TableNotFound);

    LocalOrdersCompanion change;
    change.tableId = std::optional<std::int64_t>(tableId);
    m_store.update(change, Query().eq(QStringLiteral("uuid"), orderUuid));
    return order(orderUuid);
}

bool SellService::hasSentItems(const QString &orderUuid)
{
    return !m_store.select<KitchenSentData>(byOrder(orderUuid).limit(1)).empty();
}

LivePtr<std::vector<KitchenSentData>> SellService::watchKitchenSent(const QString &orderUuid)
{
    return m_store.watch<KitchenSentData>(byOrder(orderUuid));
}

// Here qty is the line's intended new quantity, with a negative one taken as 0. With 3 sent,
// lowering this line to 1 beside an equal line of 1 leaves 2, so the answer is true. A product and
// note never sent give false.
bool SellService::takesBackSentItems(const QString &lineUuid, double qty)
{
    const LocalOrderLine changed = line(lineUuid);
    const std::optional<KitchenSentData> sent = m_store.selectOptional<KitchenSentData>(
        byOrder(changed.orderUuid).eq(QStringLiteral("line_key"), kitchenLineKey(changed.productId, changed.note)));
    if (!sent)
        return false;

    const QString note = changed.note.value_or(QString());
    double remaining = qty > 0 ? qty : 0.0;
    for (const LocalOrderLine &other : linesOf(changed.orderUuid)) {
        if (other.uuid != lineUuid && other.productId == changed.productId && other.note.value_or(QString()) == note)
            remaining += other.qty;
    }
    return remaining < sent->qty - kQtyTolerance;
}

// Hands the sent quantity to the lines in the order given, so that order decides which are
// reported. With 3 sent and equal lines of 2, 2 and 1, the first is covered and leaves 1; the
// second needs more, is unsent and uses up the remainder, so the third is unsent too.
QSet<QString> SellService::unsentLines(const std::vector<LocalOrderLine> &lines,
                                       const std::vector<KitchenSentData> &sent,
                                       std::optional<std::int64_t> serviceChargeProductId)
{
    QHash<QString, double> remaining;
    for (const KitchenSentData &row : sent)
        remaining[row.lineKey] += row.qty;

    QSet<QString> unsent;
    for (const LocalOrderLine &line : lines) {
        if (line.productId == serviceChargeProductId || !(line.qty > 0))
            continue;
        // A key that was never sent is created here with 0. The reference is used only within this
        // pass, before the next lookup can grow the hash.
        double &left = remaining[kitchenLineKey(line.productId, line.note)];
        if (line.qty <= left + kQtyTolerance) {
            left -= line.qty;
        } else {
            unsent.insert(line.uuid);
            left = 0;
        }
    }
    return unsent;
}

} // namespace zarvo
