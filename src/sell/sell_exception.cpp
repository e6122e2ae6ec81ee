/*
 * Gives each sales-rule code its fixed text and builds the readable form of the exception around
 * it. The constructor and toString both go through textForm, so what() and toString carry the same
 * wording. The code and the message are also kept apart, so that callers can act on the code
 * without taking the text to pieces.
 */
#include "sell/sell_exception.h"

namespace zarvo {

// The texts are written out rather than derived from the enumerators, so renaming an enumerator
// leaves what screens match on unchanged.
QString sellCodeText(SellCode code)
{
    // Without a default label, a compiler that checks switches over enums can point out an
    // enumerator that has no case. A new code needs its case here.
    switch (code) {
    case SellCode::NotDraft:
        return QStringLiteral("not_draft");
    case SellCode::EmptyOrder:
        return QStringLiteral("empty_order");
    case SellCode::NotPaid:
        return QStringLiteral("not_paid");
    case SellCode::ChangeNeedsCash:
        return QStringLiteral("change_needs_cash");
    case SellCode::CustomerRequired:
        return QStringLiteral("customer_required");
    case SellCode::NoCreditMethod:
        return QStringLiteral("no_credit_method");
    case SellCode::MethodNotAllowed:
        return QStringLiteral("method_not_allowed");
    case SellCode::AmountRequired:
        return QStringLiteral("amount_required");
    case SellCode::NegativeAmount:
        return QStringLiteral("negative_amount");
    case SellCode::DiscountsOff:
        return QStringLiteral("discounts_off");
    case SellCode::BadDiscount:
        return QStringLiteral("bad_discount");
    case SellCode::RefundLocked:
        return QStringLiteral("refund_locked");
    case SellCode::NotRefundable:
        return QStringLiteral("not_refundable");
    case SellCode::NothingToRefund:
        return QStringLiteral("nothing_to_refund");
    case SellCode::RefundTooMuch:
        return QStringLiteral("refund_too_much");
    case SellCode::NothingToSplit:
        return QStringLiteral("nothing_to_split");
    case SellCode::SplitTooMuch:
        return QStringLiteral("split_too_much");
    case SellCode::SplitAll:
        return QStringLiteral("split_all");
    case SellCode::SplitPaid:
        return QStringLiteral("split_paid");
    case SellCode::SameTable:
        return QStringLiteral("same_table");
    case SellCode::TableNotFound:
        return QStringLiteral("table_not_found");
    case SellCode::UnknownTable:
        return QStringLiteral("unknown_table");
    case SellCode::SessionNotOpen:
        return QStringLiteral("session_not_open");
    case SellCode::SessionNotFound:
        return QStringLiteral("session_not_found");
    case SellCode::SessionAlreadyOpen:
        return QStringLiteral("session_already_open");
    case SellCode::OpenOrders:
        return QStringLiteral("open_orders");
    case SellCode::BadType:
        return QStringLiteral("bad_type");
    case SellCode::ReasonRequired:
        return QStringLiteral("reason_required");
    case SellCode::NoProfile:
        return QStringLiteral("no_profile");
    case SellCode::Offline:
        return QStringLiteral("offline");
    case SellCode::NotFound:
        return QStringLiteral("not_found");
    case SellCode::BadArgs:
        return QStringLiteral("bad_args");
    }
    // Reached only by a value that has no case above, such as an integer cast to SellCode.
    return QStringLiteral("unknown");
}

namespace {

// TableNotFound with the message "12" gives "SellException(table_not_found: 12)"; with an empty
// message the colon is left out as well.
QString textForm(SellCode code, const QString &message)
{
    QString text = QStringLiteral("SellException(") + sellCodeText(code);
    if (!message.isEmpty())
        text += QStringLiteral(": ") + message;
    return text + QLatin1Char(')');
}

} // namespace

// The base class is initialized first, while message is still intact; only afterwards is it moved
// into m_message. what() holds the text as UTF-8.
SellException::SellException(SellCode code, QString message)
    : std::runtime_error(textForm(code, message).toStdString()), m_kind(code), m_message(std::move(message))
{
}

// Built afresh from the stored parts, so nothing is converted back from what().
QString SellException::toString() const
{
    return textForm(m_kind, m_message);
}

} // namespace zarvo
