#pragma once

#include <QString>

#include <stdexcept>
#include <string>

namespace zarvo {

// The sales rule that refused an operation. The text of each code is what screens and the back-office
// command channel match on, so it never changes.
enum class SellCode {
    NotDraft,
    EmptyOrder,
    NotPaid,
    ChangeNeedsCash,
    CustomerRequired,
    NoCreditMethod,
    MethodNotAllowed,
    AmountRequired,
    NegativeAmount,
    DiscountsOff,
    BadDiscount,
    RefundLocked,
    NotRefundable,
    NothingToRefund,
    RefundTooMuch,
    NothingToSplit,
    SplitTooMuch,
    SplitAll,
    SplitPaid,
    SameTable,
    TableNotFound,
    UnknownTable,
    SessionNotOpen,
    SessionNotFound,
    SessionAlreadyOpen,
    OpenOrders,
    BadType,
    ReasonRequired,
    // Raised by the back-office command executor.
    NoProfile,
    Offline,
    NotFound,
    BadArgs,
};

// "not_draft", "open_orders", ...
QString sellCodeText(SellCode code);

// A sales rule failure: its code and, for the codes that name a value (an amount, an order name, a
// payment method), that value as text.
class SellException : public std::runtime_error {
public:
    explicit SellException(SellCode code, QString message = {});

    SellCode kind() const { return m_kind; }
    QString code() const { return sellCodeText(m_kind); }
    const QString &message() const { return m_message; }
    // SellException(not_draft), SellException(open_orders: Z1-00042)
    QString toString() const;

private:
    SellCode m_kind;
    QString m_message;
};

} // namespace zarvo
