#pragma once

#include "sell/policies.h"

#include <QString>
#include <QStringList>

namespace zarvo {

// The action codes approval records carry: one per guarded action, and three written outside the gate.
// The back office and the approvals page match on them, so they never change.
namespace ApprovalCode {
inline const QString changeCashier = QStringLiteral("change_cashier");
inline const QString supervisorUnlock = QStringLiteral("supervisor_unlock");
inline const QString openOverride = QStringLiteral("open_override");
} // namespace ApprovalCode

// "price", "discount", "remove", ... for the guarded actions.
QString approvalCode(PosAction action);
// All 16 codes: the guarded actions in their order, then the three above.
const QStringList &allApprovalCodes();

} // namespace zarvo
