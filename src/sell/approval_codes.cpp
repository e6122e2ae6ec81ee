/*
 * Turns each guarded action into the text its approval records carry, and lists those texts
 * together with the three that have no action. The list calls approvalCode() for each action, so
 * both always agree.
 */
#include "sell/approval_codes.h"

namespace zarvo {

QString approvalCode(PosAction action)
{
    switch (action) {
    case PosAction::priceChange:
        return QStringLiteral("price");
    case PosAction::discount:
        return QStringLiteral("discount");
    case PosAction::removeLine:
        return QStringLiteral("remove");
    case PosAction::removeSentLine:
        return QStringLiteral("remove_sent");
    case PosAction::cancelOrder:
        return QStringLiteral("cancel_order");
    case PosAction::refund:
        return QStringLiteral("refund");
    case PosAction::cashIn:
        return QStringLiteral("cash_in");
    case PosAction::cashOut:
        return QStringLiteral("cash_out");
    case PosAction::noSale:
        return QStringLiteral("no_sale");
    case PosAction::reprint:
        return QStringLiteral("reprint");
    case PosAction::xReport:
        return QStringLiteral("x_report");
    case PosAction::closeSession:
        return QStringLiteral("close_session");
    case PosAction::moveTable:
        return QStringLiteral("move_table");
    }
    // Reached only by a value without a case above; a new action needs its case, or an empty code
    // enters the list.
    return {};
}

const QStringList &allApprovalCodes()
{
    // Built on the first call and shared by reference afterwards; the language makes this
    // initialisation thread-safe.
    static const QStringList codes = [] {
        QStringList all;
        for (const PosAction action : allPosActions())
            all << approvalCode(action);
        all << ApprovalCode::changeCashier << ApprovalCode::supervisorUnlock << ApprovalCode::openOverride;
        return all;
    }();
    return codes;
}

} // namespace zarvo
