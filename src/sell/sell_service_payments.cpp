/*
 * Decides which payment methods a till configuration allows, keeps the payments of a draft, and
 * turns a settled draft into a paid order. Adding, changing or removing a payment ends in
 * recomputePaid, which stores the sum on the order; due and validate read that stored sum, so a
 * payment written any other way must refresh it too. Customer accounts are kept apart from the
 * ordinary methods and need an order with a customer. Payments carry the sign of the order's
 * total, so those of a refund are negative.
 */
#include "sell/sell_service.h"

#include "base/json.h"
#include "data/master_tables.h"
#include "sell/credit_ledger.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace zarvo {

namespace {

// The method ids a till configuration offers, as its back-office record lists them; none without a record.
std::vector<std::int64_t> configMethodIds(AppDatabase &store, std::int64_t configId)
{
    std::vector<std::int64_t> ids;
    const std::optional<MasterRecord> record = store.selectOptional<MasterRecord>(
        Query().eq(QStringLiteral("model"), QStringLiteral("pos.config")).eq(QStringLiteral("id"), configId));
    if (!record)
        return ids;
    // Text that does not parse becomes a null value, which the object test below turns into an
    // empty list, the same result as a missing record.
    const nlohmann::ordered_json json = parseJson(record->data).value_or(nlohmann::ordered_json());
    if (!json.is_object())
        return ids;
    const auto listed = json.find("payment_method_ids");
    if (listed == json.end() || !listed->is_array())
        return ids;
    for (const auto &id : *listed) {
        // Entries of another kind are skipped, not fatal: [3, "x", 4] gives 3 and 4.
        if (id.is_number_integer())
            ids.push_back(id.get<std::int64_t>());
    }
    return ids;
}

// The configuration's listed methods by sequence, each with whether it is a customer account.
std::vector<std::pair<PaymentMethod, bool>> listedMethods(AppDatabase &store, std::int64_t configId,
                                                          const std::set<std::int64_t> &accountIds)
{
    const std::vector<std::int64_t> ids = configMethodIds(store, configId);
    std::vector<std::pair<PaymentMethod, bool>> result;
    if (ids.empty())
        return result;
    // The order comes from this query, not from the configuration's list, and a listed id without
    // a stored method drops out. creditMethod and addPayment rely on this order when they take the
    // first account.
    for (PaymentMethod &method : store.select<PaymentMethod>(Query().orderBy(QStringLiteral("sequence")))) {
        if (std::find(ids.begin(), ids.end(), method.id) == ids.end())
            continue;
        const bool account = accountIds.contains(method.id);
        result.emplace_back(std::move(method), account);
    }
    return result;
}

Decimal sumOfAmounts(const std::vector<LocalPayment> &payments)
{
    // Added as decimals because doubles drift: 0.1 + 0.2 gives 0.30000000000000004, and such a
    // remainder would upset the exact comparisons in validate. No payments give zero.
    Decimal sum;
    for (const LocalPayment &payment : payments)
        sum += Pricing::dec(payment.amount);
    return sum;
}

} // namespace

std::set<std::int64_t> SellService::customerRequiredMethods()
{
    return customerAccountMethodIds(m_store);
}

std::vector<PaymentMethod> SellService::paymentMethods(std::int64_t configId)
{
    std::vector<PaymentMethod> offered;
    for (auto &[method, account] : listedMethods(m_store, configId, customerRequiredMethods())) {
        if (!account)
            offered.push_back(std::move(method));
    }
    return offered;
}

// With several accounts listed, the one lowest in sequence wins; the others are neither returned
// here nor offered by paymentMethods.
std::optional<PaymentMethod> SellService::creditMethod(std::int64_t configId)
{
    for (auto &[method, account] : listedMethods(m_store, configId, customerRequiredMethods())) {
        if (account)
            return std::move(method);
    }
    return std::nullopt;
}

// Tested on the stored (rounded) amount: 0.004 would otherwise pass as "not zero" and be stored as a payment
// of 0, and a sale's only payment could then be an empty one.
Decimal SellService::paymentAmount(const LocalOrder &order, double amount) const
{
    const Decimal rounded = money(amount);
    const bool refund = order.amountTotal < 0;
    // The sign must match the order: with a total of -20, a payment of -5 passes and 5 is refused.
    // A total of exactly 0 counts as a sale, so only positive amounts pass.
    if (rounded.isZero() || (refund ? rounded.sign() > 0 : rounded.sign() < 0))
        throw SellException(SellCode::AmountRequired);
    return rounded;
}

QString SellService::addPayment(const QString &orderUuid, const PaymentMethod &method, double amount)
{
    const LocalOrder draft = ensureDraft(orderUuid);
    const Decimal rounded = paymentAmount(draft, amount);
    const LocalSession owner = session(draft.sessionUuid);

    // An offered method, or the credit method (the first customer account) when the order has a customer.
    const std::vector<std::pair<PaymentMethod, bool>> listed =
        listedMethods(m_store, owner.configId, customerRequiredMethods());
    // Must pick the same account as creditMethod, or payOnAccount would hand over a method that is
    // refused here.
    const auto credit = std::find_if(listed.begin(), listed.end(), [](const auto &entry) { return entry.second; });
    const bool allowed =
        std::any_of(listed.begin(), listed.end(),
                    [&method](const auto &entry) { return !entry.second && entry.first.id == method.id; }) ||
        (draft.partnerId && credit != listed.end() && credit->first.id == method.id);
    if (!allowed)
        throw SellException(SellCode::MethodNotAllowed, method.name);

    const QString uuid = newUuid();
    // The payment and the order's paid amount are one commit: validation reads the paid amount.
    m_store.transaction([&] {
        m_store.insert(LocalPaymentsCompanion::insert(uuid, orderUuid, method.id, method.name, rounded.toDouble(),
                                                      now(), method.isCashCount));
        recomputePaid(orderUuid);
    });
    return uuid;
}

void SellService::setPaymentAmount(const QString &paymentUuid, double amount)
{
    const Query byUuid = Query().eq(QStringLiteral("uuid"), paymentUuid);
    const LocalPayment payment = m_store.selectSingle<LocalPayment>(byUuid);
    const LocalOrder draft = ensureDraft(payment.orderUuid);
    LocalPaymentsCompanion change;
    // Same rounding and sign rule as for a new payment. Zero is refused, so dropping a payment
    // goes through removePayment.
    change.amount = paymentAmount(draft, amount).toDouble();
    m_store.transaction([&] {
        m_store.update(change, byUuid);
        recomputePaid(payment.orderUuid);
    });
}

void SellService::removePayment(const QString &paymentUuid)
{
    const Query byUuid = Query().eq(QStringLiteral("uuid"), paymentUuid);
    const LocalPayment payment = m_store.selectSingle<LocalPayment>(byUuid);
    ensureDraft(payment.orderUuid);
    m_store.transaction([&] {
        m_store.remove<LocalPayment>(byUuid);
        recomputePaid(payment.orderUuid);
    });
}

QString SellService::payOnAccount(const QString &orderUuid, std::optional<std::int64_t> customerId, double amount)
{
    // The customer is stored before the draft is read, because both the test below and addPayment
    // look for it on the stored order.
    if (customerId)
        setCustomer(orderUuid, *customerId);
    const LocalOrder draft = ensureDraft(orderUuid);
    if (!draft.partnerId)
        throw SellException(SellCode::CustomerRequired);
    if (!(Pricing::dec(draft.amountTotal) > Decimal(0)))
        throw SellException(SellCode::AmountRequired);
    const LocalSession owner = session(draft.sessionUuid);
    const std::optional<PaymentMethod> credit = creditMethod(owner.configId);
    if (!credit)
        throw SellException(SellCode::NoCreditMethod);
    // Asks only that something is still owed; the amount is not held to that remainder. With 10
    // due, 15 on account is accepted here, and validate then treats the extra 5 as change.
    if (!(due(draft) > Decimal(0)))
        throw SellException(SellCode::AmountRequired);
    return addPayment(orderUuid, *credit, amount);
}

Decimal SellService::due(const LocalOrder &order) const
{
    // Positive while a sale is still owed, negative once it is overpaid: 20 with 25 paid gives -5.
    // For a refund the signs turn round: -20 with -15 paid gives -5 still to give back. The order
    // passed in must have been read after the last payment change.
    return Pricing::dec(order.amountTotal) - Pricing::dec(order.amountPaid);
}

void SellService::recomputePaid(const QString &orderUuid)
{
    LocalOrdersCompanion change;
    // Summed afresh from the stored rows, so it has to run after the payment's own write and
    // inside the same transaction.
    change.amountPaid = sumOfAmounts(paymentsOf(orderUuid)).toDouble();
    m_store.update(change, Query().eq(QStringLiteral("uuid"), orderUuid));
}

std::vector<LocalPayment> SellService::paymentsOf(const QString &orderUuid)
{
    return m_store.select<LocalPayment>(Query().eq(QStringLiteral("order_uuid"), orderUuid));
}

LivePtr<std::vector<LocalPayment>> SellService::watchPayments(const QString &orderUuid)
{
    return m_store.watch<LocalPayment>(Query().eq(QStringLiteral("order_uuid"), orderUuid));
}

// Closes a draft: it needs at least one line, a customer if an account was used, and payments that
// settle the total. Every test comes before the single update, so a refused order stays as it was.
LocalOrder SellService::validate(const QString &orderUuid)
{
    const LocalOrder current = order(orderUuid);
    if (current.state != u"draft")
        throw SellException(SellCode::NotDraft);
    if (linesOf(orderUuid).empty())
        throw SellException(SellCode::EmptyOrder);

    const std::vector<LocalPayment> payments = paymentsOf(orderUuid);
    if (!current.partnerId) {
        const std::set<std::int64_t> accountIds = customerRequiredMethods();
        for (const LocalPayment &payment : payments) {
            if (accountIds.contains(payment.paymentMethodId))
                throw SellException(SellCode::CustomerRequired, payment.methodName);
        }
    }

    const Decimal outstanding = due(current);
    Decimal change;
    // A total of 0 takes this branch and passes without any payment.
    if (!Pricing::dec(current.amountTotal).isNegative()) {
        if (outstanding > Decimal(0))
            throw SellException(SellCode::NotPaid, outstanding.normalized().toQString());
        // A sale of 18.50 paid with 20.00 leaves -1.50 outstanding, so the change is 1.50.
        change = -outstanding;
        if (change > Decimal(0)) {
            Decimal cash;
            for (const LocalPayment &payment : payments) {
                if (payment.isCash)
                    cash += Pricing::dec(payment.amount);
            }
            // Change may not exceed the cash taken: for a sale of 18, card 10 and cash 10 can
            // return 2, but card 20 alone cannot.
            if (cash < change)
                throw SellException(SellCode::ChangeNeedsCash);
        }
    } else {
        // A refund must match exactly. For -20, payments of -15 leave -5 and are refused as 5 not
        // paid, while -25 leaves 5 and is too much. The change stays zero.
        if (outstanding < Decimal(0))
            throw SellException(SellCode::NotPaid, (-outstanding).normalized().toQString());
        if (outstanding > Decimal(0))
            throw SellException(SellCode::RefundTooMuch);
    }

    LocalOrdersCompanion paid;
    paid.state = QStringLiteral("paid");
    paid.paidAt = std::optional<DateTime>(now());
    // The paid amount keeps what was handed over, so what the till retained is that amount less
    // this one.
    paid.amountReturn = change.toDouble();
    paid.syncState = QStringLiteral("pending");
    m_store.update(paid, Query().eq(QStringLiteral("uuid"), orderUuid));
    return order(orderUuid);
}

} // namespace zarvo
