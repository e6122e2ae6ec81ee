/*
 * Answers the lookups and live queries on orders, lines and sessions, and supplies the guards,
 * clock, identifiers and counters that write operations build on. The lookups query the store on
 * each call and hand back rows as values; the watch methods give live results for the same kind of
 * query. A missing order or line surfaces as the store's own failure, whereas session and
 * ensureDraft turn their refusals into a SellException that callers can match by code.
 */
#include "sell/sell_service.h"

#include "data/device_tables.h"

#include <QUuid>

#include <stdexcept>

namespace zarvo {

DateTime SellService::systemClock()
{
    return systemTime();
}

QString SellService::randomUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The service keeps a reference to the store, which must outlive it. Amounts are priced to 2
// decimal places.
SellService::SellService(AppDatabase &store, Clock clock, UuidGenerator uuids)
    : m_store(store), m_pricing(2), m_clock(std::move(clock)), m_uuids(std::move(uuids))
{
}

DateTime SellService::now() const
{
    return m_clock().toUtc();
}

QString SellService::newUuid() const
{
    return m_uuids();
}

// ---- Lookups and watches -------------------------------------------------------------------------------

LocalOrder SellService::order(const QString &orderUuid)
{
    return m_store.selectSingle<LocalOrder>(Query().eq(QStringLiteral("uuid"), orderUuid));
}

LivePtr<LocalOrder> SellService::watchOrder(const QString &orderUuid)
{
    return m_store.watchSingle<LocalOrder>(Query().eq(QStringLiteral("uuid"), orderUuid));
}

std::vector<LocalOrderLine> SellService::linesOf(const QString &orderUuid)
{
    return m_store.select<LocalOrderLine>(
        Query().eq(QStringLiteral("order_uuid"), orderUuid).orderBy(QStringLiteral("position")));
}

LivePtr<std::vector<LocalOrderLine>> SellService::watchLines(const QString &orderUuid)
{
    return m_store.watch<LocalOrderLine>(
        Query().eq(QStringLiteral("order_uuid"), orderUuid).orderBy(QStringLiteral("position")));
}

std::vector<LocalOrder> SellService::openDrafts(const QString &sessionUuid)
{
    std::vector<LocalOrder> drafts =
        m_store.select<LocalOrder>(Query()
                                       .eq(QStringLiteral("session_uuid"), sessionUuid)
                                       .eq(QStringLiteral("state"), QStringLiteral("draft"))
                                       .orderBy(QStringLiteral("created_at")));
    // Lines are in another table, so each draft is checked with a query of its own. A draft that
    // holds payments but no lines is dropped here too, although openBillAt counts it as open.
    std::erase_if(drafts, [this](const LocalOrder &draft) { return linesOf(draft.uuid).empty(); });
    return drafts;
}

LivePtr<std::vector<LocalOrder>> SellService::watchDrafts(const QString &sessionUuid)
{
    // No order is requested, unlike in openDrafts, so a caller that needs one must sort.
    return m_store.watch<LocalOrder>(
        Query().eq(QStringLiteral("session_uuid"), sessionUuid).eq(QStringLiteral("state"), QStringLiteral("draft")));
}

// Refund drafts are left out, empty drafts are not. The sequence number settles the order of bills
// created at the same moment.
std::vector<LocalOrder> SellService::tableBills(const QString &sessionUuid, std::int64_t tableId)
{
    return m_store.select<LocalOrder>(Query()
                                          .eq(QStringLiteral("session_uuid"), sessionUuid)
                                          .eq(QStringLiteral("table_id"), tableId)
                                          .eq(QStringLiteral("state"), QStringLiteral("draft"))
                                          .isNull(QStringLiteral("refund_of_uuid"))
                                          .orderBy(QStringLiteral("created_at"))
                                          .orderBy(QStringLiteral("sequence_number")));
}

// The name is trimmed but its letters are not changed. If several drafts shared a name, the limit
// would give one of them, in no defined order.
std::optional<LocalOrder> SellService::findDraftOrder(const QString &name)
{
    return m_store.selectOptional<LocalOrder>(Query()
                                                  .eq(QStringLiteral("name"), name.trimmed())
                                                  .eq(QStringLiteral("state"), QStringLiteral("draft"))
                                                  .limit(1));
}

std::optional<LocalOrder> SellService::openBillAt(std::int64_t tableId)
{
    // Drafts live only in open sessions: a close deletes the empty ones and refuses the others.
    for (const LocalSession &session :
         m_store.select<LocalSession>(Query().eq(QStringLiteral("state"), QStringLiteral("opened")))) {
        // tableBills sorts by age, so the first match is the oldest in its session. The reference
        // is not const so that the match can be moved out of the temporary list instead of copied.
        for (LocalOrder &bill : tableBills(session.uuid, tableId)) {
            // One query serves both tables, since each has an order_uuid column; a single row is
            // enough to show that the bill is in use.
            const Query byOrder = Query().eq(QStringLiteral("order_uuid"), bill.uuid).limit(1);
            if (!m_store.select<LocalOrderLine>(byOrder).empty() || !m_store.select<LocalPayment>(byOrder).empty())
                return std::move(bill);
        }
    }
    return std::nullopt;
}

// ---- Shared frame ----------------------------------------------------------------------------------------

LocalOrder SellService::ensureDraft(const QString &orderUuid)
{
    LocalOrder found = order(orderUuid);
    // The row just read is returned, so the caller can go on with it without a second read.
    if (found.state != u"draft")
        throw SellException(SellCode::NotDraft);
    return found;
}

LocalOrderLine SellService::line(const QString &lineUuid)
{
    return m_store.selectSingle<LocalOrderLine>(Query().eq(QStringLiteral("uuid"), lineUuid));
}

LocalSession SellService::session(const QString &sessionUuid)
{
    std::optional<LocalSession> found =
        m_store.selectOptional<LocalSession>(Query().eq(QStringLiteral("uuid"), sessionUuid));
    if (!found)
        throw SellException(SellCode::SessionNotFound);
    // The return type differs from the optional, so without the move the row would be copied.
    return std::move(*found);
}

// Checks on an amount belong after this rounding: 0.004 is above 0 as entered but becomes 0.00.
Decimal SellService::money(double amount) const
{
    return m_pricing.round(Pricing::dec(amount));
}

// An absent counter starts at 1; a stored "41" becomes "42" and 42 is returned. Text that is no
// whole number, empty text included, throws before anything is written, because starting over from
// 0 would hand out numbers already used.
std::int64_t SellService::takeNextNumber(const QString &key)
{
    std::int64_t last = 0;
    if (const std::optional<QString> stored = m_store.getValue(key)) {
        bool ok = false;
        last = stored->toLongLong(&ok);
        if (!ok)
            throw std::invalid_argument(
                QStringLiteral("The counter %1 is not a whole number: \"%2\"").arg(key, *stored).toStdString());
    }
    const std::int64_t next = last + 1;
    m_store.setValue(key, QString::number(next));
    return next;
}

} // namespace zarvo
