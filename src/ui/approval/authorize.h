#pragma once

#include "domain/decimal.h"
#include "sell/policies.h"
#include "ui/approval/approval_services.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace zarvo {

// What a guarded action tells the gate besides its kind.
struct AuthorizeOptions {
    // The discount percentage with `discount`, the amount with `cashIn` and `cashOut`; only discounts and
    // cash-outs compare it with their free limit.
    std::optional<Decimal> amount;
    // What exactly is asked: shown in the dialog and kept in the record.
    QString detail;
    // The order concerned, kept in the record.
    std::optional<QString> orderName;
};

// The one gate of every guarded till action. Answers true when the action may go ahead and false when the
// caller must do nothing more. Reads the signed-in cashier, the till settings (for discounts) and the policies
// afresh; a rule of allow answers true without a record; a manager cashier goes ahead with a record naming
// them as requester and approver; a rule of approval asks a supervisor in the SupervisorApprovalDialog and, once
// approved, records the approval; a rule of deny says so in a snack bar. The record is written before the
// answer: a failed write ends the call with that failure and the action is not done. After every wait the gate
// answers false, showing nothing, when the asking screen is no longer shown or the till's cashier changed.
QCoro::Task<bool> authorize(QWidget *screen, ApprovalServices services, PosAction action,
                            AuthorizeOptions options = {});
// The same with the services of the till the screen belongs to (`AppScope::of`); a screen outside a till's window
// is a programming error (std::logic_error).
QCoro::Task<bool> authorize(QWidget *screen, PosAction action, AuthorizeOptions options = {});

} // namespace zarvo
