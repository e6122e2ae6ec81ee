/*
 * Drives the sell service through taking, changing and removing payments and through closing an
 * order with them. The setup opens a till session, the tests build a draft on it, and money goes
 * in by addPayment or payOnAccount before validate turns the draft into a paid order. Refusals are
 * checked by code and message, and several are bracketed by two equal sales snapshots to show that
 * nothing was written. Amounts are compared exactly, which works because the service stores them
 * rounded to cents.
 */
#include "support/sell_payments_fixture.h"

#include "data/master_tables.h"

#include <gtest/gtest.h>

namespace zarvo {
namespace {

using test::SellPaymentsFixture;

// Keeps the order of the methods, so comparing the result checks their sequence as well as which
// ones are present.
std::vector<std::int64_t> idsOf(const std::vector<PaymentMethod> &methods)
{
    std::vector<std::int64_t> ids;
    for (const PaymentMethod &method : methods)
        ids.push_back(method.id);
    return ids;
}

// GoogleTest builds a new fixture object for each test, so the session opened here is not shared
// between tests.
class SellPaymentsTest : public SellPaymentsFixture {
protected:
    void SetUp() override { m_session = openTill(); }

    // Gives an open draft, not a closed sale: nothing is paid yet, and a test that needs a paid
    // order calls validate itself.
    LocalOrder sale(const std::vector<std::int64_t> &productIds) { return draftWith(m_session.uuid, productIds); }
    // A refund draft of one cake: total -10.
    LocalOrder refundOfCake()
    {
        // The cake has to be sold and paid first, because createRefund takes lines of a paid sale.
        // The quantity is given as a positive 1.0 and turns negative in the draft.
        const LocalOrder sold = paidSale(m_session.uuid, {kCakeId});
        return sell().createRefund(cashier(), m_session.uuid, sold.uuid, {{sell().linesOf(sold.uuid)[0].uuid, 1.0}});
    }
    // Drops the uuid that addPayment returns, so a test that later changes or removes the payment
    // calls addPayment directly.
    void pay(const LocalOrder &order, std::int64_t methodId, double amount)
    {
        sell().addPayment(order.uuid, method(methodId), amount);
    }

    LocalSession m_session;
};

TEST_F(SellPaymentsTest, OffersListedMethodsBySequenceAndTheFirstAccountMethodAsCredit)
{
    // Customer account methods are left out of the ordinary list and reachable only through
    // creditMethod.
    EXPECT_EQ(idsOf(sell().paymentMethods(kConfigId)), (std::vector<std::int64_t>{kCardId, kCashId}));
    EXPECT_EQ(sell().creditMethod(kConfigId), method(kAccountId));

    // With the first account method no longer listed, the credit role passes to the next one that
    // is.
    listMethods({kCashId, kSecondAccountId});
    EXPECT_EQ(idsOf(sell().paymentMethods(kConfigId)), (std::vector<std::int64_t>{kCashId}));
    EXPECT_EQ(sell().creditMethod(kConfigId), method(kSecondAccountId));

    // Only JSON true marks a customer account.
    for (const char *flag : {"1", "\"true\"", "null"}) {
        // The flag is JSON text, so these parse as a number, a string and null. None equals true,
        // and the account method then turns into an ordinary payment method.
        setSplitTransactions(kAccountId, QString::fromUtf8(flag));
        setSplitTransactions(kSecondAccountId, QString::fromUtf8(flag));
        listMethods({kAccountId});
        EXPECT_EQ(idsOf(sell().paymentMethods(kConfigId)), (std::vector<std::int64_t>{kAccountId})) << flag;
        EXPECT_EQ(sell().creditMethod(kConfigId), std::nullopt) << flag;
    }

    // An id without a configuration gives empty answers rather than an exception.
    EXPECT_TRUE(sell().paymentMethods(77).empty());
    EXPECT_EQ(sell().creditMethod(77), std::nullopt);
}

TEST_F(SellPaymentsTest, ValidatesTheWorkedSaleOfTwelve)
{
    // An empty failure means the order must validate and change is compared; otherwise the code
    // and message are compared and change is not read.
    struct Case {
        const char *name;
        std::vector<std::pair<std::int64_t, double>> payments;
        std::optional<SellCode> failure;
        const char *message;
        double change;
    };
    // The total is 12. Card 10 and cash 5 make 15, and the change of 3 fits in the 5 of cash. Card
    // 13 and cash 2 also make 15, but 3 cannot come out of 2, so validation is refused. For an
    // underpaid order the message carries the missing amount without trailing zeros: 12 - 9.5
    // gives "2.5".
    const std::vector<Case> cases = {
        {"card 10 + cash 5", {{kCardId, 10}, {kCashId, 5}}, {}, "", 3},
        {"card 13 + cash 2", {{kCardId, 13}, {kCashId, 2}}, SellCode::ChangeNeedsCash, "", 0},
        {"cash 15", {{kCashId, 15}}, {}, "", 3},
        {"card 11", {{kCardId, 11}}, SellCode::NotPaid, "1", 0},
        {"card 9.5", {{kCardId, 9.5}}, SellCode::NotPaid, "2.5", 0},
        {"card 9 + cash 3", {{kCardId, 9}, {kCashId, 3}}, {}, "", 0},
        {"card 12 + cash 0.5 (change equals cash)", {{kCardId, 12}, {kCashId, 0.5}}, {}, "", 0.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A refused case leaves its draft open, so each case needs an order of its own; on a
        // shared one the payments would add up.
        const LocalOrder order = sale({kPlatterId});
        for (const auto &[id, amount] : c.payments)
            pay(order, id, amount);
        if (c.failure) {
            // Taken after the payments, so that the comparison covers validate alone.
            const QString before = salesSnapshot();
            EXPECT_SELL_REFUSAL(sell().validate(order.uuid), *c.failure, c.message);
            EXPECT_EQ(salesSnapshot(), before);
        } else {
            const LocalOrder paid = sell().validate(order.uuid);
            EXPECT_EQ(paid.state, u"paid");
            EXPECT_EQ(paid.amountReturn, c.change);
            // The paid amount includes the change: 15 for the first case, of which amountReturn
            // gives back 3.
            EXPECT_EQ(paid.amountPaid, 12.0 + c.change);
            EXPECT_EQ(paid.syncState, u"pending");
            // Asserted because the next line dereferences it.
            ASSERT_TRUE(paid.paidAt.has_value());
            EXPECT_TRUE(paid.paidAt->isUtc());
        }
    }
}

TEST_F(SellPaymentsTest, KeepsThePaidAmountAsTheExactSumOfThePayments)
{
    const LocalOrder order = sale({kPlatterId});
    // Never seen with a payment its paid amount does not count.
    watchTotals();
    // As doubles, 0.1 + 0.2 is slightly more than 0.3, so the exact comparisons below hold only if
    // the sum is not left to plain double addition.
    const QString first = sell().addPayment(order.uuid, method(kCardId), 0.1);
    const QString second = sell().addPayment(order.uuid, method(kCashId), 0.2);
    EXPECT_EQ(sell().order(order.uuid).amountPaid, 0.3);
    EXPECT_EQ(sell().due(sell().order(order.uuid)), Decimal::parse("11.7"));

    // Half a cent rounds up to 7.01, and with the other payment of 0.20 the order's paid amount
    // becomes 7.21.
    sell().setPaymentAmount(first, 7.005);
    const std::vector<LocalPayment> payments = sell().paymentsOf(order.uuid);
    ASSERT_EQ(payments.size(), 2U);
    // Picked by uuid, so the test does not depend on the order in which payments are returned.
    const LocalPayment &changed = payments[0].uuid == first ? payments[0] : payments[1];
    EXPECT_EQ(changed.amount, 7.01);
    EXPECT_EQ(changed.methodName, u"Card");
    EXPECT_FALSE(changed.isCash);
    EXPECT_EQ(sell().order(order.uuid).amountPaid, 7.21);

    // Taking away both payments must come back to exactly 0.0, with no rounding residue.
    sell().removePayment(first);
    sell().removePayment(second);
    EXPECT_EQ(sell().order(order.uuid).amountPaid, 0.0);
    EXPECT_TRUE(sell().paymentsOf(order.uuid).empty());
    // Holds what watchTotals caught from the first payment to the last removal; the entries are
    // joined into the failure text.
    EXPECT_TRUE(m_unbalanced.isEmpty()) << m_unbalanced.join(QLatin1Char(' ')).toStdString();
}

TEST_F(SellPaymentsTest, RecordsTheMethodAsItWasWhenPaid)
{
    const LocalOrder order = sale({kPlatterId});
    const QString uuid = sell().addPayment(order.uuid, method(kCashId), 12.345);
    // Only the name is set, so the update leaves the method's other columns alone. The payment
    // must still say Cash, which shows that it carries its own copy of the name.
    PaymentMethodsCompanion rename;
    rename.name = QStringLiteral("Banknotes");
    db().update(rename, Query().eq(QStringLiteral("id"), kCashId));
    const LocalPayment payment = sell().paymentsOf(order.uuid).at(0);
    EXPECT_EQ(payment.uuid, uuid);
    EXPECT_EQ(payment.orderUuid, order.uuid);
    EXPECT_EQ(payment.paymentMethodId, kCashId);
    EXPECT_EQ(payment.methodName, u"Cash");
    EXPECT_TRUE(payment.isCash);
    EXPECT_EQ(payment.amount, 12.35);
    EXPECT_TRUE(payment.createdAt.isUtc());
}

TEST_F(SellPaymentsTest, RefusesAmountsOfNothingOrOfTheWrongSign)
{
    const LocalOrder order = sale({kPlatterId});
    // Gives setPaymentAmount a valid payment to work on, so the amount is the only ground for
    // refusal.
    const QString payment = sell().addPayment(order.uuid, method(kCashId), 5);
    const QString before = salesSnapshot();
    // Tested as stored: 0.004 rounds to a payment of nothing.
    for (const double amount : {0.0, -1.0, 0.004, -0.004}) {
        SCOPED_TRACE(amount);
        EXPECT_SELL_REFUSAL(sell().addPayment(order.uuid, method(kCashId), amount), SellCode::AmountRequired, "");
        EXPECT_SELL_REFUSAL(sell().setPaymentAmount(payment, amount), SellCode::AmountRequired, "");
    }
    EXPECT_EQ(salesSnapshot(), before);
    // The smallest amount that still counts: 0.005 rounds to 0.01, and 5 + 0.01 gives 5.01.
    sell().addPayment(order.uuid, method(kCashId), 0.005);
    EXPECT_EQ(sell().order(order.uuid).amountPaid, 5.01);

    // A sale whose total is 0 takes positive amounts and validates without any.
    const LocalOrder free = sell().draftFor(cashier(), m_session.uuid);
    sell().addProduct(free.uuid, product(kServiceChargeId));
    EXPECT_SELL_REFUSAL(sell().addPayment(free.uuid, method(kCashId), -1), SellCode::AmountRequired, "");
    // The order has a line, so it is not refused as empty, and with a total of 0 no payment is
    // missing.
    const LocalOrder paid = sell().validate(free.uuid);
    EXPECT_EQ(paid.amountReturn, 0.0);
    EXPECT_EQ(paid.state, u"paid");
}

TEST_F(SellPaymentsTest, AdmitsTheCreditMethodOnlyOnAnOrderWithACustomer)
{
    const LocalOrder order = sale({kPlatterId});
    // The refusal names the method, so the message can be shown with it.
    EXPECT_SELL_REFUSAL(pay(order, kAccountId, 5), SellCode::MethodNotAllowed, "Customer Account");
    sell().setCustomer(order.uuid, kCustomerId);
    pay(order, kAccountId, 5);
    // The second account method the configuration lists is never its credit method.
    EXPECT_SELL_REFUSAL(pay(order, kSecondAccountId, 5), SellCode::MethodNotAllowed, "House Account");

    // A method the configuration no longer lists is refused, even though its own row still exists.
    listMethods({kCardId});
    EXPECT_SELL_REFUSAL(pay(order, kCashId, 5), SellCode::MethodNotAllowed, "Cash");
    // Without the configuration record no method counts as listed, so even the card is refused.
    db().remove<MasterRecord>(Query().eq(QStringLiteral("model"), QStringLiteral("pos.config")));
    EXPECT_SELL_REFUSAL(pay(order, kCardId, 5), SellCode::MethodNotAllowed, "Card");
}

TEST_F(SellPaymentsTest, RefusesCustomerAccountPaymentsWithoutACustomerBeforeAnyAmountTest)
{
    const LocalOrder order = sale({kPlatterId});
    sell().setCustomer(order.uuid, kCustomerId);
    // Pays the whole 12, which leaves the missing customer as the only thing that can be wrong.
    pay(order, kAccountId, 12);
    LocalOrdersCompanion noCustomer;
    // An empty optional assigned to the field writes null, while a field left unset is not part of
    // the update. The row is changed directly, behind the service's back.
    noCustomer.partnerId = std::optional<std::int64_t>();
    db().update(noCustomer, Query().eq(QStringLiteral("uuid"), order.uuid));
    EXPECT_SELL_REFUSAL(sell().validate(order.uuid), SellCode::CustomerRequired, "Customer Account");
}

TEST_F(SellPaymentsTest, RefusesValidatingEmptyOrPaidOrders)
{
    const LocalOrder empty = sell().draftFor(cashier(), m_session.uuid);
    EXPECT_SELL_REFUSAL(sell().validate(empty.uuid), SellCode::EmptyOrder, "");

    const LocalOrder order = sale({kPlatterId});
    const QString payment = sell().addPayment(order.uuid, method(kCashId), 12);
    sell().validate(order.uuid);
    const QString before = salesSnapshot();
    EXPECT_SELL_REFUSAL(sell().validate(order.uuid), SellCode::NotDraft, "");
    EXPECT_SELL_REFUSAL(pay(order, kCashId, 1), SellCode::NotDraft, "");
    EXPECT_SELL_REFUSAL(sell().setPaymentAmount(payment, 13), SellCode::NotDraft, "");
    EXPECT_SELL_REFUSAL(sell().removePayment(payment), SellCode::NotDraft, "");
    // Customer and amount would both be acceptable, so this shows the state being checked too.
    EXPECT_SELL_REFUSAL(sell().payOnAccount(order.uuid, kCustomerId, 1), SellCode::NotDraft, "");
    EXPECT_EQ(salesSnapshot(), before);
    // An unknown uuid throws as well, but the kind of exception is deliberately left open.
    EXPECT_ANY_THROW(sell().removePayment(QStringLiteral("no-such-payment")));
}

TEST_F(SellPaymentsTest, PaysARefundBackInParts)
{
    const LocalOrder refund = refundOfCake();
    ASSERT_EQ(refund.amountTotal, -10.0);
    // The sign has to follow the total: a refund takes negative amounts only.
    EXPECT_SELL_REFUSAL(pay(refund, kCashId, 5), SellCode::AmountRequired, "");

    const QString back = sell().addPayment(refund.uuid, method(kCashId), -4);
    // Of 10 to give back, 4 are covered, and the missing 6 is reported without a sign.
    EXPECT_SELL_REFUSAL(sell().validate(refund.uuid), SellCode::NotPaid, "6");
    // Changing the payment to more than the total is accepted; the upper bound is applied when the
    // refund is validated.
    sell().setPaymentAmount(back, -12);
    EXPECT_SELL_REFUSAL(sell().validate(refund.uuid), SellCode::RefundTooMuch, "");
    sell().setPaymentAmount(back, -4);
    // Together with the -4 in cash this makes exactly -10, so a refund may be split over methods.
    pay(refund, kCardId, -6);
    const LocalOrder paid = sell().validate(refund.uuid);
    EXPECT_EQ(paid.state, u"paid");
    EXPECT_EQ(paid.amountPaid, -10.0);
    EXPECT_EQ(paid.amountReturn, 0.0);
}

TEST_F(SellPaymentsTest, PaysWhatIsDueOnTheCustomersAccount)
{
    const LocalOrder order = sale({kPlatterId});
    // Neither the call nor the order names a customer.
    EXPECT_SELL_REFUSAL(sell().payOnAccount(order.uuid, {}, 12), SellCode::CustomerRequired, "");

    const QString uuid = sell().payOnAccount(order.uuid, kCustomerId, 20);
    EXPECT_EQ(sell().order(order.uuid).partnerId, kCustomerId);
    const LocalPayment payment = sell().paymentsOf(order.uuid).at(0);
    EXPECT_EQ(payment.uuid, uuid);
    EXPECT_EQ(payment.paymentMethodId, kAccountId);
    EXPECT_EQ(payment.amount, 20.0); // not capped at what is due
    // The customer set by the first call now serves for the missing one, so the refusal moves on
    // to the amount: 12 - 20 leaves nothing due.
    EXPECT_SELL_REFUSAL(sell().payOnAccount(order.uuid, {}, 1), SellCode::AmountRequired, "");

    const LocalOrder other = sale({kPlatterId});
    EXPECT_SELL_REFUSAL(sell().payOnAccount(other.uuid, kCustomerId, 0.004), SellCode::AmountRequired, "");
    listMethods({kCashId, kCardId});
    const LocalOrder third = sale({kPlatterId});
    EXPECT_SELL_REFUSAL(sell().payOnAccount(third.uuid, kCustomerId + 1, 5), SellCode::NoCreditMethod, "");
    // The customer stays on the order although the payment was refused.
    EXPECT_EQ(sell().order(third.uuid).partnerId, kCustomerId + 1);

    const LocalOrder free = sell().draftFor(cashier(), m_session.uuid);
    EXPECT_SELL_REFUSAL(sell().payOnAccount(free.uuid, kCustomerId, 5), SellCode::AmountRequired, "");
}

TEST_F(SellPaymentsTest, WatchesTheOrdersPayments)
{
    const LocalOrder order = sale({kPlatterId});
    // The returned object has to stay alive, since both the signal and the current value come from
    // it.
    const auto watched = sell().watchPayments(order.uuid);
    int changes = 0;
    QObject::connect(watched.get(), &LiveBase::changed, [&changes] { ++changes; });
    pay(order, kCashId, 5);
    pay(order, kCardId, 7);
    // A lower bound, so additional notifications for one payment do not fail the test.
    EXPECT_GE(changes, 2);
    EXPECT_EQ(watched->value().size(), 2U);
}

} // namespace
} // namespace zarvo
