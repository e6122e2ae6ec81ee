/*
 * Books a customer's payment towards their account as an order without lines that is paid at once.
 * Its two payments cancel out: settling 50.00 in cash stores +50.00 on the cash method and -50.00
 * on the credit method. Amount and methods are checked before anything is written; the order, its
 * payments and its paid state then go in one transaction.
 */
#include "sell/sell_service.h"

#include <algorithm>

namespace zarvo {

LocalOrder SellService::settleCredit(const Cashier &cashier, const QString &sessionUuid, std::int64_t customerId,
                                     const PaymentMethod &method, double amount)
{
    // Tested as stored: an amount that rounds to 0 would record a settlement of nothing.
    const Decimal rounded = money(amount);
    if (!(rounded > Decimal(0)))
        throw SellException(SellCode::AmountRequired);
    const LocalSession owner = session(sessionUuid);
    const std::optional<PaymentMethod> credit = creditMethod(owner.configId);
    if (!credit)
        throw SellException(SellCode::NoCreditMethod);
    if (method.id == credit->id)
        throw SellException(SellCode::MethodNotAllowed, method.name);
    // This list leaves out customer accounts, so an account cannot be settled from another
    // account.
    const std::vector<PaymentMethod> offered = paymentMethods(owner.configId);
    if (std::none_of(offered.begin(), offered.end(),
                     [&method](const PaymentMethod &candidate) { return candidate.id == method.id; }))
        throw SellException(SellCode::MethodNotAllowed, method.name);

    const double paid = rounded.toDouble();
    // The order is made with its payments, so a failed write leaves no empty settlement behind.
    const QString settlementUuid = m_store.transaction([&] {
        // newOrder tests that the session is opened; if it throws, this transaction ends with
        // nothing written.
        const LocalOrder settlement = newOrder(cashier, sessionUuid);
        const DateTime at = now();
        m_store.insert(LocalPaymentsCompanion::insert(newUuid(), settlement.uuid, method.id, method.name, paid, at,
                                                      method.isCashCount));
        m_store.insert(LocalPaymentsCompanion::insert(newUuid(), settlement.uuid, credit->id, credit->name, -paid, at,
                                                      credit->isCashCount));
        LocalOrdersCompanion change;
        change.partnerId = std::optional<std::int64_t>(customerId);
        // Set directly, since validate refuses an order without lines.
        change.state = QStringLiteral("paid");
        change.paidAt = std::optional<DateTime>(at);
        change.syncState = QStringLiteral("pending");
        m_store.update(change, Query().eq(QStringLiteral("uuid"), settlement.uuid));
        return settlement.uuid;
    });
    return order(settlementUuid);
}

} // namespace zarvo
