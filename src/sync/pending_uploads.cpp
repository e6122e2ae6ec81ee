/*
 * Lists what this device still has to upload, with a reason why each record is waiting. `list`
 * reads sessions, paid orders, cash moves, approvals and refused kitchen cancellations from the
 * local database and appends them in that order, so the result is not sorted by time as a whole. A
 * record with an error gets its reason from the code at the start of the error text; otherwise the
 * connection and the state of its session decide. The items can then be turned into JSON for the
 * server.
 */
#include "sync/pending_uploads.h"

#include "base/wire_time.h"
#include "data/app_database.h"
#include "data/device_tables.h"
#include "data/sales_tables.h"
#include "sync/upload_refusals.h"
#include "sync/waiting_uploads.h"

#include <algorithm>
#include <map>

namespace zarvo {

namespace {

// Matches the code before the first colon: "close_failed: some text" gives closeFailed. Unknown
// codes and a missing or empty error fall to `refused`.
PendingReason reasonForError(const std::optional<QString> &lastError)
{
    const QString code = PendingItem::codeOf(lastError);
    if (code == QLatin1String("session_not_synced"))
        return PendingReason::sessionNotSynced;
    if (code == QLatin1String("refund_original_missing"))
        return PendingReason::refundOriginalMissing;
    if (code == QLatin1String("access_denied"))
        return PendingReason::accessDenied;
    if (code == QLatin1String("close_failed"))
        return PendingReason::closeFailed;
    return PendingReason::refused;
}

} // namespace

// The table is indexed by the enum's value, so its order has to follow the enum. A new kind needs
// an entry at the same place here and in serverName, or the lookup gives a wrong name or reads
// past the end.
QString toString(PendingKind kind)
{
    static const char *const names[] = {"order",  "refund",  "sessionOpen", "sessionClose",
                                        "cashIn", "cashOut", "approval",    "kitchenVoid"};
    return QStringLiteral("PendingKind.") + QLatin1String(names[int(kind)]);
}

// Indexed like the table above: keep it in step with PendingReason.
QString toString(PendingReason reason)
{
    static const char *const names[] = {"offline", "sessionNotSynced", "refundOriginalMissing", "closeWaitsForRecords",
                                        "refused", "accessDenied",     "closeFailed",           "nextSync"};
    return QStringLiteral("PendingReason.") + QLatin1String(names[int(reason)]);
}

// These spellings go to the server in toServerJson, so they differ from toString and should not be
// changed for display.
QString serverName(PendingKind kind)
{
    static const char *const names[] = {"order",   "refund",   "session_open", "session_close",
                                        "cash_in", "cash_out", "approval",     "kitchen_void"};
    return QLatin1String(names[int(kind)]);
}

bool reportedToServer(PendingKind kind)
{
    return kind != PendingKind::kitchenVoid;
}

// "access_denied: No rights" gives "access_denied". A text without a colon is returned whole, and
// no error gives an empty code.
QString PendingItem::codeOf(const std::optional<QString> &lastError)
{
    const QString text = lastError.value_or(QString());
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    return (colon < 0 ? text : text.left(colon)).trimmed();
}

// Splits at a colon followed by a space, unlike codeOf, which needs only the colon. "a: b" gives
// "b", but "a:b" has the code "a" and the whole text as its message.
QString PendingItem::message() const
{
    if (!lastError)
        return QString();
    const qsizetype separator = lastError->indexOf(QLatin1String(": "));
    return separator < 0 ? *lastError : lastError->mid(separator + 2);
}

Json PendingItem::toServerJson() const
{
    // A missing amount is sent as 0 and a missing error as an empty text, so the members are there
    // for every item. The reason is not sent.
    return Json{{"uuid", uuid},
                {"kind", serverName(kind)},
                {"name", name},
                {"amount", amount ? Json(*amount) : Json(0)},
                {"time", wireTime(time)},
                {"is_error", isError},
                {"last_error", lastError.value_or(QString())}};
}

// Has no co_await, and QCoro starts a task at once, so the list is complete when the call returns.
// The database reads therefore run on the calling thread.
QCoro::Task<std::vector<PendingItem>> PendingUploads::list(bool online)
{
    std::vector<PendingItem> items;
    // Holds every session, not just the waiting ones, so that an order or cash move can look up
    // the state of its own.
    std::map<QString, QString> sessionStates;
    const std::vector<LocalSession> sessions = m_database.select<LocalSession>();
    for (const LocalSession &session : sessions)
        sessionStates.emplace(session.uuid, session.syncState);

    // An error outranks being offline, and being offline outranks an unopened session. When
    // online, a record of a session still in "pending_open" waits for that session; one with no
    // session or an unknown one goes with the next sync.
    const auto reasonFor = [online, &sessionStates](bool isError, const std::optional<QString> &lastError,
                                                    const std::optional<QString> &sessionUuid) {
        if (isError)
            return reasonForError(lastError);
        if (!online)
            return PendingReason::offline;
        if (sessionUuid) {
            const auto it = sessionStates.find(*sessionUuid);
            if (it != sessionStates.end() && it->second == QLatin1String("pending_open"))
                return PendingReason::sessionNotSynced;
        }
        return PendingReason::nextSync;
    };
    // The same test as the upload worker's before it sends a closing.
    const auto blocked = [this](const QString &sessionUuid) {
        return sessionHoldsUnsyncedRecords(m_database, sessionUuid);
    };

    for (const LocalSession &session : sessions) {
        // Sessions in any other state have nothing to send and are skipped.
        const bool opening = session.syncState == QLatin1String("pending_open");
        if (!opening && session.syncState != QLatin1String("pending_close"))
            continue;
        PendingItem item;
        item.uuid = session.uuid;
        item.kind = opening ? PendingKind::sessionOpen : PendingKind::sessionClose;
        item.name = session.serverName.value_or(session.cashierName);
        item.amount = opening ? std::optional<double>(session.openingCash) : session.countedCash;
        // A closing without a closing time falls back to the opening time.
        item.time = opening ? session.openedAt : session.closedAt.value_or(session.openedAt);
        // For a session any stored error text marks the item as failed, whereas orders and cash
        // moves go by their sync state.
        item.isError = session.lastError.has_value();
        item.lastError = session.lastError;
        // The database test for blocked closings comes late on purpose: it runs only when online,
        // for a closing without an error.
        if (item.isError)
            item.reason = reasonForError(session.lastError);
        else if (!online)
            item.reason = PendingReason::offline;
        else if (!opening && blocked(session.uuid))
            item.reason = PendingReason::closeWaitsForRecords;
        else
            item.reason = PendingReason::nextSync;
        items.push_back(std::move(item));
    }

    // Failed records stay listed next to those not yet tried.
    const std::vector<QString> waiting = {QStringLiteral("pending"), QStringLiteral("error")};
    for (const LocalOrder &order :
         m_database.select<LocalOrder>(Query()
                                           .eq(QStringLiteral("state"), QStringLiteral("paid"))
                                           .in(kSyncState, waiting)
                                           .orderBy(QStringLiteral("paid_at")))) {
        PendingItem item;
        item.uuid = order.uuid;
        item.kind = order.refundOfUuid ? PendingKind::refund : PendingKind::order;
        item.name = order.name;
        item.amount = order.amountTotal;
        item.time = order.paidAt.value_or(order.createdAt);
        // An order back in "pending" may still carry an old error text. It is copied to the item,
        // but reasonFor ignores it because `isError` is false.
        item.isError = order.syncState == QLatin1String("error");
        item.lastError = order.lastError;
        item.reason = reasonFor(item.isError, order.lastError, order.sessionUuid);
        items.push_back(std::move(item));
    }

    for (const LocalCashMove &move :
         m_database.select<LocalCashMove>(Query().in(kSyncState, waiting).orderBy(QStringLiteral("created_at")))) {
        const bool in = move.type == QLatin1String("in");
        PendingItem item;
        item.uuid = move.uuid;
        item.kind = in ? PendingKind::cashIn : PendingKind::cashOut;
        item.name = move.reason;
        // Money taken out is shown as negative: a move of 20 out gives -20. Any type but "in"
        // counts as out.
        item.amount = in ? move.amount : -move.amount;
        item.time = move.createdAt;
        item.isError = move.syncState == QLatin1String("error");
        item.lastError = move.lastError;
        item.reason = reasonFor(item.isError, move.lastError, move.sessionUuid);
        items.push_back(std::move(item));
    }

    // Keyed by record uuid. Approvals and kitchen cancellations are read only in state "pending",
    // so a refusal is recognised by an entry here and not by their sync state.
    const std::map<QString, QString> refusals = UploadRefusals::load(m_database);
    for (const ApprovalLog &approval : m_database.select<ApprovalLog>(
             Query().eq(kSyncState, QStringLiteral("pending")).orderBy(QStringLiteral("created_at")))) {
        PendingItem item;
        item.uuid = approval.uuid;
        item.kind = PendingKind::approval;
        item.name =
            approval.orderName ? approval.action + QStringLiteral(" · ") + *approval.orderName : approval.action;
        item.time = approval.createdAt;
        const auto refusal = refusals.find(approval.uuid);
        if (refusal != refusals.end()) {
            item.isError = true;
            item.lastError = refusal->second;
            item.reason = reasonForError(item.lastError);
        } else {
            item.reason = online ? PendingReason::nextSync : PendingReason::offline;
        }
        items.push_back(std::move(item));
    }

    // Kitchen cancellations wait unseen, unless the back office refused them.
    if (!refusals.empty()) {
        // The refusals also cover approvals; the query below keeps only uuids that are kitchen
        // cancellations still pending.
        std::vector<QString> refused;
        for (const auto &entry : refusals)
            refused.push_back(entry.first);
        std::vector<KitchenVoid> voids;
        forEachInSlice(refused, [&](const std::vector<QString> &slice) {
            const std::vector<KitchenVoid> rows = m_database.select<KitchenVoid>(
                Query().in(QStringLiteral("uuid"), slice).eq(kSyncState, QStringLiteral("pending")));
            voids.insert(voids.end(), rows.begin(), rows.end());
        });
        // Sorted after all slices are joined, since an order within each query would not hold
        // across them.
        std::sort(voids.begin(), voids.end(), [](const KitchenVoid &a, const KitchenVoid &b) {
            return a.voidedAt.microsSinceEpoch() < b.voidedAt.microsSinceEpoch();
        });
        for (const KitchenVoid &record : voids) {
            PendingItem item;
            item.uuid = record.uuid;
            item.kind = PendingKind::kitchenVoid;
            item.name = record.productName + QStringLiteral(" · ") + record.orderName;
            item.time = record.voidedAt;
            item.isError = true;
            // `at` finds its entry because the rows were selected by the keys of this map.
            item.lastError = refusals.at(record.uuid);
            item.reason = reasonForError(item.lastError);
            items.push_back(std::move(item));
        }
    }
    co_return items;
}

} // namespace zarvo
