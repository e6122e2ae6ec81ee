/*
 * Opens, looks up and closes sessions, and changes the cashier of an open one. A config is meant
 * to have one opened session at a time: starting a second is refused, and the same query defines
 * what counts as open for the check and for watching. Closing first clears empty drafts, then
 * stores the counted cash and the Z number in one transaction. Changes end by reading the session
 * back, so callers get the stored row.
 */
#include "sell/sell_service.h"

namespace zarvo {

namespace {

const QString kZSeqKey = QStringLiteral("sell.z_seq");

// If several sessions of a config are opened, the one opened last is returned.
Query openSessionQuery(std::int64_t configId)
{
    return Query()
        .eq(QStringLiteral("config_id"), configId)
        .eq(QStringLiteral("state"), QStringLiteral("opened"))
        .orderBy(QStringLiteral("opened_at"), true)
        .limit(1);
}

} // namespace

LocalSession SellService::startSession(const Cashier &cashier, std::int64_t configId,
                                       const std::optional<QString> &notes, double openingCash)
{
    // Checked after rounding, the value that is stored.
    const Decimal cash = money(openingCash);
    if (cash.isNegative())
        throw SellException(SellCode::NegativeAmount);
    if (openSession(configId))
        throw SellException(SellCode::SessionAlreadyOpen);

    LocalSessionsCompanion row = LocalSessionsCompanion::insert(newUuid(), configId, now());
    row.openingCash = cash.toDouble();
    row.openingNotes = notes;
    // Keeps the name of whoever opened the session. changeCashier later replaces the two cashier
    // fields but not this one.
    row.openedBy = cashier.name;
    row.cashierEmployeeId = cashier.employeeId;
    row.cashierName = cashier.name;
    m_store.insert(row);
    return session(row.uuid.value());
}

// The order table is listed as well, although the query reads only sessions. The callback captures
// this, so the service must outlive the returned pointer.
LivePtr<std::optional<LocalSession>> SellService::watchOpenSession(std::int64_t configId)
{
    return m_store.watchComputed<std::optional<LocalSession>>(
        {LocalSession::table().name(), LocalOrder::table().name()},
        [this, configId] { return m_store.selectOptional<LocalSession>(openSessionQuery(configId)); });
}

std::optional<LocalSession> SellService::openSession(std::int64_t configId)
{
    return m_store.selectOptional<LocalSession>(openSessionQuery(configId));
}

// Orders of every state are included, newest first. The callback holds its own copy of the query
// but reaches the store through this, so the service must outlive it.
LivePtr<std::vector<LocalOrder>> SellService::watchSessionOrders(const QString &sessionUuid)
{
    const Query query =
        Query().eq(QStringLiteral("session_uuid"), sessionUuid).orderBy(QStringLiteral("created_at"), true);
    return m_store.watchComputed<std::vector<LocalOrder>>({LocalSession::table().name(), LocalOrder::table().name()},
                                                          [this, query] { return m_store.select<LocalOrder>(query); });
}

LocalSession SellService::closeSession(const QString &sessionUuid, const std::optional<QString> &notes,
                                       double countedCash)
{
    const LocalSession current = session(sessionUuid);
    if (current.state != u"opened")
        throw SellException(SellCode::SessionNotOpen);
    const Decimal counted = money(countedCash);

    const std::vector<LocalOrder> drafts = m_store.select<LocalOrder>(
        Query().eq(QStringLiteral("session_uuid"), sessionUuid).eq(QStringLiteral("state"), QStringLiteral("draft")));
    // Runs before the close transaction, so a draft with lines or payments stops the close while
    // the session is still opened. Empty drafts met earlier in the loop have been deleted by then.
    for (const LocalOrder &draft : drafts) {
        const Query byOrder = Query().eq(QStringLiteral("order_uuid"), draft.uuid).limit(1);
        // A draft emptied after money was taken still holds that money: it must be settled, not deleted.
        if (!m_store.select<LocalOrderLine>(byOrder).empty() || !m_store.select<LocalPayment>(byOrder).empty())
            throw SellException(SellCode::OpenOrders, draft.name);
        deleteOrder(draft.uuid);
    }

    // The Z number is taken together with the close, so a failed close uses no number.
    m_store.transaction([&] {
        LocalSessionsCompanion change;
        change.state = QStringLiteral("closed");
        change.closedAt = std::optional<DateTime>(now());
        change.countedCash = std::optional<double>(counted.toDouble());
        change.closingNotes = notes;
        change.zNumber = std::optional<std::int64_t>(takeNextNumber(kZSeqKey));
        // Only a session whose opening has been synced moves on to pending_close. One still at
        // pending_open keeps that state, although it is now closed.
        if (current.syncState == u"open_synced")
            change.syncState = QStringLiteral("pending_close");
        m_store.update(change, Query().eq(QStringLiteral("uuid"), sessionUuid));
    });
    return session(sessionUuid);
}

LocalSession SellService::changeCashier(const QString &sessionUuid, const Cashier &cashier)
{
    const LocalSession current = session(sessionUuid);
    if (current.state != u"opened")
        throw SellException(SellCode::SessionNotOpen);
    LocalSessionsCompanion change;
    change.cashierEmployeeId = cashier.employeeId;
    change.cashierName = cashier.name;
    m_store.update(change, Query().eq(QStringLiteral("uuid"), sessionUuid));
    return session(sessionUuid);
}

} // namespace zarvo
