/*
 * Records cash put into or taken out of an opened session, and keeps a log of approved actions
 * with a live view of it. A cash move passes all its checks first, is then inserted, and is read
 * back by its uuid for the caller. Approvals are written as given, without checks.
 */
#include "sell/sell_service.h"

#include <cmath>

namespace zarvo {

LocalCashMove SellService::addCashMove(double amount, const Cashier &cashier, const QString &reason,
                                       const QString &sessionUuid, const QString &type)
{
    if (type != u"in" && type != u"out")
        throw SellException(SellCode::BadType);
    // Tested on the stored value: 0.004 would be kept as a move of 0.00.
    if (!std::isfinite(amount))
        throw SellException(SellCode::AmountRequired);
    const Decimal rounded = money(amount);
    // Direction lives in the type alone, so a negative amount is refused along with zero: taking
    // out 5 is "out" with 5.00, not "in" with -5.00.
    if (!(rounded > Decimal(0)))
        throw SellException(SellCode::AmountRequired);
    const QString trimmedReason = reason.trimmed();
    if (trimmedReason.isEmpty())
        throw SellException(SellCode::ReasonRequired);
    if (session(sessionUuid).state != u"opened")
        throw SellException(SellCode::SessionNotOpen);

    const QString uuid = newUuid();
    m_store.insert(LocalCashMovesCompanion::insert(uuid, sessionUuid, type, rounded.toDouble(), trimmedReason, now(),
                                                   cashier.name));
    return m_store.selectSingle<LocalCashMove>(Query().eq(QStringLiteral("uuid"), uuid));
}

void SellService::logApproval(const QString &action, const QString &approvedBy,
                              std::optional<std::int64_t> approverEmployeeId, const QString &detail,
                              const QString &requestedBy, const std::optional<QString> &sessionUuid,
                              const std::optional<QString> &orderName)
{
    // The insert takes its values in a different order from this method's parameters, and several
    // are strings, so a swap can compile unnoticed.
    m_store.insert(ApprovalLogsCompanion::insert(newUuid(), action, now(), sessionUuid, detail, orderName, requestedBy,
                                                 approvedBy, approverEmployeeId));
}

LivePtr<std::vector<ApprovalLog>> SellService::watchApprovals()
{
    return m_store.watch<ApprovalLog>(Query().orderBy(QStringLiteral("created_at"), true).limit(200));
}

} // namespace zarvo
