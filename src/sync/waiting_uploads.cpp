/*
 * Counts the records that still wait for upload, or gives them up by moving them to dropped
 * states. count() and drop() select through the same query helpers, so both cover the same kinds
 * and states, and dropped rows no longer match afterwards. sessionHoldsUnsyncedRecords() asks
 * about one session and goes by "not synced" instead, so a dropped order or cash move still counts
 * there.
 */
#include "sync/waiting_uploads.h"

#include "data/app_database.h"
#include "data/device_tables.h"
#include "data/sales_tables.h"

namespace zarvo {

namespace {

// The waiting rows of each kind, as the upload worker picks them.
Query waitingSessions(const QString &state)
{
    return Query().eq(kSyncState, state);
}

// Refused orders, in state "error", count as waiting too; an order that is not paid is left out
// whatever its upload state.
Query waitingOrders()
{
    return Query()
        .eq(QStringLiteral("state"), QStringLiteral("paid"))
        .in(kSyncState, std::vector{QStringLiteral("pending"), QStringLiteral("error")});
}

Query waitingMoves()
{
    return Query().in(kSyncState, std::vector{QStringLiteral("pending"), QStringLiteral("error")});
}

Query pendingOnly()
{
    return Query().eq(kSyncState, QStringLiteral("pending"));
}

// Loads the matching rows in full only to count them, so the cost grows with the backlog.
template <class R> int rowsOf(AppDatabase &database, const Query &query)
{
    return int(database.select<R>(query).size());
}

} // namespace

WaitingUploads WaitingUploads::count(AppDatabase &database)
{
    WaitingUploads waiting;
    // A session has a single upload state, so the two counts never overlap: one waiting to open
    // and two waiting to close give 3.
    waiting.sessions = rowsOf<LocalSession>(database, waitingSessions(QStringLiteral("pending_open"))) +
                       rowsOf<LocalSession>(database, waitingSessions(QStringLiteral("pending_close")));
    waiting.orders = rowsOf<LocalOrder>(database, waitingOrders());
    waiting.cashMoves = rowsOf<LocalCashMove>(database, waitingMoves());
    waiting.kitchenVoids = rowsOf<KitchenVoid>(database, pendingOnly());
    waiting.approvals = rowsOf<ApprovalLog>(database, pendingOnly());
    return waiting;
}

WaitingUploads WaitingUploads::drop(AppDatabase &database)
{
    // One transaction covers all the kinds, so a failure part way does not leave some dropped and
    // others waiting.
    return database.transaction([&database] {
        WaitingUploads dropped;
        LocalSessionsCompanion openDropped;
        openDropped.syncState = QStringLiteral("open_dropped");
        dropped.sessions = database.update(openDropped, waitingSessions(QStringLiteral("pending_open")));
        LocalSessionsCompanion closeDropped;
        closeDropped.syncState = QStringLiteral("close_dropped");
        // Sessions dropped just above are now "open_dropped", which this query does not match, so
        // none is counted twice in the sum.
        dropped.sessions += database.update(closeDropped, waitingSessions(QStringLiteral("pending_close")));
        LocalOrdersCompanion order;
        order.syncState = QStringLiteral("dropped");
        dropped.orders = database.update(order, waitingOrders());
        LocalCashMovesCompanion move;
        move.syncState = QStringLiteral("dropped");
        dropped.cashMoves = database.update(move, waitingMoves());
        KitchenVoidsCompanion kitchenVoid;
        kitchenVoid.syncState = QStringLiteral("dropped");
        dropped.kitchenVoids = database.update(kitchenVoid, pendingOnly());
        ApprovalLogsCompanion approval;
        approval.syncState = QStringLiteral("dropped");
        dropped.approvals = database.update(approval, pendingOnly());
        return dropped;
    });
}

bool sessionHoldsUnsyncedRecords(AppDatabase &database, const QString &sessionUuid)
{
    const QString session = QStringLiteral("session_uuid");
    // One matching row settles the answer, hence the limit; unpaid orders do not hold the session
    // back.
    const Query orders = Query()
                             .eq(session, sessionUuid)
                             .eq(QStringLiteral("state"), QStringLiteral("paid"))
                             .ne(kSyncState, QStringLiteral("synced"))
                             .limit(1);
    if (!database.select<LocalOrder>(orders).empty())
        return true;
    const Query moves = Query().eq(session, sessionUuid).ne(kSyncState, QStringLiteral("synced")).limit(1);
    return !database.select<LocalCashMove>(moves).empty();
}

} // namespace zarvo
