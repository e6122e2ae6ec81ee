/*
 * Checks selling on a customer's account: settlements written by the sell service, and the
 * balances and open sales that CreditLedger works out from stored orders and payments. A sale on
 * account raises the balance, a settlement or a refund to the account lowers it, and such
 * reductions pay off sales from the oldest paid onward. The early tests go through the service, so
 * its checks and rounding apply. The later ones insert paid orders and payments directly, to reach
 * volumes, time offsets and amounts that test the ledger's arithmetic. Expected amounts are
 * compared exactly, not within a tolerance.
 */
#include "support/sell_payments_fixture.h"

#include "data/master_tables.h"
#include "sell/credit_ledger.h"

#include <gtest/gtest.h>

namespace zarvo {
namespace {

using test::SellPaymentsFixture;

class SellCreditTest : public SellPaymentsFixture {
protected:
    void SetUp() override { m_session = openTill(); }

    // A sale of `cakes` cakes (10 each) wholly on the customer's account.
    LocalOrder onAccount(int cakes, std::int64_t customerId = kCustomerId)
    {
        return paidSale(m_session.uuid, std::vector<std::int64_t>(std::size_t(cakes), kCakeId), customerId,
                        10.0 * cakes);
    }
    // Settles in cash; tests of other methods or sessions call settleCredit themselves.
    LocalOrder settle(double amount, std::int64_t customerId = kCustomerId)
    {
        return sell().settleCredit(cashier(), m_session.uuid, customerId, method(kCashId), amount);
    }
    // Reduces the ledger's open orders to pairs of uuid and open amount, keeping their order, so
    // that one comparison checks which sales are open, how much of each, and their sequence.
    std::vector<std::pair<QString, double>> open(std::int64_t customerId = kCustomerId)
    {
        std::vector<std::pair<QString, double>> result;
        for (const OpenCreditOrder &entry : m_ledger.openOrders(customerId))
            result.emplace_back(entry.order.uuid, entry.openAmount);
        return result;
    }

    LocalSession m_session;
    // Initialised while the fixture is constructed, before SetUp runs, so db() must already work
    // then. The same ledger is asked before and after writes and has to show the current state
    // each time.
    CreditLedger m_ledger{db()};
};

TEST_F(SellCreditTest, WritesASettlementAsAPaidOrderWithTwoOppositePayments)
{
    // Half a cent rounds up, so both payments carry 25.01, with opposite signs. They cancel out,
    // which is why the order's total and paid amount are zero.
    const LocalOrder settlement = settle(25.005);
    EXPECT_EQ(settlement.state, u"paid");
    EXPECT_EQ(settlement.partnerId, kCustomerId);
    EXPECT_EQ(settlement.syncState, u"pending");
    EXPECT_EQ(settlement.sessionUuid, m_session.uuid);
    EXPECT_EQ(settlement.customerCount, 1);
    EXPECT_EQ(settlement.employeeName, u"Mona");
    EXPECT_EQ(settlement.amountTotal, 0.0);
    EXPECT_EQ(settlement.amountPaid, 0.0);
    EXPECT_TRUE(sell().linesOf(settlement.uuid).empty());

    std::vector<LocalPayment> payments = sell().paymentsOf(settlement.uuid);
    ASSERT_EQ(payments.size(), 2U);
    // Both payments share one creation time, so their order is settled here by amount: cash
    // received first, the account's negative entry second.
    std::sort(payments.begin(), payments.end(),
              [](const LocalPayment &a, const LocalPayment &b) { return a.amount > b.amount; });
    EXPECT_EQ(payments[0].paymentMethodId, kCashId);
    EXPECT_EQ(payments[0].amount, 25.01);
    EXPECT_TRUE(payments[0].isCash);
    EXPECT_EQ(payments[1].paymentMethodId, kAccountId);
    EXPECT_EQ(payments[1].methodName, u"Customer Account");
    EXPECT_EQ(payments[1].amount, -25.01);
    EXPECT_EQ(payments[0].createdAt, payments[1].createdAt);
    EXPECT_EQ(settlement.paidAt, payments[0].createdAt);
    // The customer had bought nothing on account, so the settlement leaves a negative balance,
    // which is money in the customer's favour.
    EXPECT_EQ(m_ledger.balance(kCustomerId), -25.01);
}

TEST_F(SellCreditTest, RefusedSettlementsWriteNothing)
{
    const QString before = salesSnapshot();
    // Amounts are tested as stored: 0.004 is a settlement of nothing.
    for (const double amount : {0.0, -5.0, 0.004}) {
        SCOPED_TRACE(amount);
        EXPECT_SELL_REFUSAL(settle(amount), SellCode::AmountRequired, "");
    }
    // A debt cannot be settled with a method that is itself a customer account; the refusal
    // carries the method's name.
    EXPECT_SELL_REFUSAL(sell().settleCredit(cashier(), m_session.uuid, kCustomerId, method(kAccountId), 5),
                        SellCode::MethodNotAllowed, "Customer Account");
    EXPECT_SELL_REFUSAL(sell().settleCredit(cashier(), m_session.uuid, kCustomerId, method(kSecondAccountId), 5),
                        SellCode::MethodNotAllowed, "House Account");
    EXPECT_SELL_REFUSAL(sell().settleCredit(cashier(), QStringLiteral("nowhere"), kCustomerId, method(kCashId), 5),
                        SellCode::SessionNotFound, "");
    // Here the chosen method is missing from the listed ones. In the next case cash is listed but
    // no account method is, so the negative entry would have nowhere to go.
    listMethods({kCardId, kAccountId});
    EXPECT_SELL_REFUSAL(settle(5), SellCode::MethodNotAllowed, "Cash");
    listMethods({kCashId, kCardId});
    EXPECT_SELL_REFUSAL(settle(5), SellCode::NoCreditMethod, "");
    EXPECT_EQ(salesSnapshot(), before);

    // Cash and the account are listed again, so that the closed session is the one remaining
    // reason to refuse. Closing is itself a write and therefore comes after the snapshot
    // comparison.
    listMethods({kCashId, kAccountId});
    sell().closeSession(m_session.uuid, {}, 0);
    EXPECT_SELL_REFUSAL(settle(5), SellCode::SessionNotOpen, "");
}

TEST_F(SellCreditTest, AFailedSettlementLeavesNoOrderBehind)
{
    const QString before = salesSnapshot();
    // The trigger makes the payment insert fail. RAISE(ABORT) undoes just the failing statement,
    // so an order inserted before it disappears only if the whole settlement runs in one
    // transaction that is rolled back.
    db().rawStatement(QStringLiteral("CREATE TRIGGER no_payments BEFORE INSERT ON local_payments "
                                     "BEGIN SELECT RAISE(ABORT, 'full'); END;"));
    EXPECT_ANY_THROW(settle(5));
    EXPECT_EQ(salesSnapshot(), before);
}

TEST_F(SellCreditTest, SettlementsPayOffTheOldestSalesFirst)
{
    // The sales are worth 30 and 20. The settlement of 40 covers the first and 10 of the second,
    // and the later sale of 50 stays whole, which leaves 10 + 50 = 60.
    const LocalOrder first = onAccount(3);
    const LocalOrder second = onAccount(2);
    settle(40);
    const LocalOrder third = onAccount(5);
    onAccount(1, kCustomerId + 1);

    EXPECT_EQ(m_ledger.balance(kCustomerId), 60.0);
    // The settlement of 40, paid before the third sale, paid off the first sale and half the second.
    EXPECT_EQ(open(), (std::vector<std::pair<QString, double>>{{second.uuid, 10.0}, {third.uuid, 50.0}}));
    EXPECT_NE(open().front().first, first.uuid);

    settle(60);
    EXPECT_EQ(m_ledger.balance(kCustomerId), 0.0);
    EXPECT_TRUE(open().empty());
    // Paying 20 more than is owed takes the balance to -20, and no sale is open.
    settle(20);
    EXPECT_EQ(m_ledger.balance(kCustomerId), -20.0);
    EXPECT_TRUE(open().empty());

    // A customer in credit is left out of the list, so just the other customer, who owes 10,
    // remains.
    const std::vector<CustomerBalance> owing = m_ledger.balances();
    ASSERT_EQ(owing.size(), 1U);
    EXPECT_EQ(owing[0].partnerId, kCustomerId + 1);
}

TEST_F(SellCreditTest, CountsOnlyPaidOrdersAndTheirCustomerAccountPayments)
{
    // Half on account, half in cash.
    paidSale(m_session.uuid, {kCakeId, kCakeId}, kCustomerId, 10);
    // A draft holding a credit payment counts only once validated.
    const LocalOrder draft = draftWith(m_session.uuid, {kCakeId});
    // The payment is already stored with the draft, yet the balance stays at 10 until validate
    // makes the order paid.
    sell().payOnAccount(draft.uuid, kCustomerId, 10);
    EXPECT_EQ(m_ledger.balance(kCustomerId), 10.0);
    sell().validate(draft.uuid);
    EXPECT_EQ(m_ledger.balance(kCustomerId), 20.0);

    // Flags are read afresh: a method switched to an account counts its past sales from then on.
    paidSale(m_session.uuid, {kCoffeeId}, kCustomerId + 1);
    // The cash half of the first sale now counts as well, which takes the balance from 20 to 30,
    // and the other customer's coffee of 3.5 appears as a debt.
    setSplitTransactions(kCashId, QStringLiteral("true"));
    EXPECT_EQ(m_ledger.balance(kCustomerId), 30.0);
    EXPECT_EQ(m_ledger.balance(kCustomerId + 1), 3.5);
}

TEST_F(SellCreditTest, ARefundPaidBackToTheAccountLowersTheBalance)
{
    const LocalOrder sale = onAccount(3);
    const LocalOrder refund =
        sell().createRefund(cashier(), m_session.uuid, sale.uuid, {{sell().linesOf(sale.uuid).at(0).uuid, 1.0}});
    EXPECT_EQ(refund.partnerId, kCustomerId);
    // The refund's payment is negative, so it reduces the debt as a settlement does: 30 - 10
    // leaves 20 open on the original sale.
    sell().addPayment(refund.uuid, method(kAccountId), -10);
    sell().validate(refund.uuid);
    EXPECT_EQ(m_ledger.balance(kCustomerId), 20.0);
    EXPECT_EQ(open(), (std::vector<std::pair<QString, double>>{{sale.uuid, 20.0}}));
}

TEST_F(SellCreditTest, ListsWhoOwesWithNameAndPhone)
{
    struct Case {
        std::int64_t id;
        const char *record; // none: no record
        const char *name;
        std::optional<QString> phone;
    };
    // The mobile number stands in when phone is null or absent, but a phone of false gives no
    // number at all, even with a mobile present. Without a usable name or any record, the name
    // becomes "#" and the id.
    const std::vector<Case> cases = {
        {101, R"({"name": "Ali", "phone": "555-1", "mobile": "777"})", "Ali", QStringLiteral("555-1")},
        {102, R"({"name": "Badr", "phone": null, "mobile": "777-2"})", "Badr", QStringLiteral("777-2")},
        {103, R"({"name": "Dana", "mobile": "777-3"})", "Dana", QStringLiteral("777-3")},
        {104, R"({"name": "Eli", "phone": false, "mobile": "777-4"})", "Eli", std::nullopt},
        {105, R"({"name": false})", "#105", std::nullopt},
        {106, nullptr, "#106", std::nullopt},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (cases[i].record)
            setPartner(cases[i].id, QString::fromUtf8(cases[i].record));
        // Each customer owes 10 more than the one before, from 10 to 60, so the expected list is
        // the table reversed.
        onAccount(int(i) + 1, cases[i].id);
    }
    const std::vector<CustomerBalance> owing = m_ledger.balances();
    ASSERT_EQ(owing.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Largest balance first.
        const Case &c = cases[cases.size() - 1 - i];
        SCOPED_TRACE(c.id);
        EXPECT_EQ(owing[i].partnerId, c.id);
        EXPECT_EQ(owing[i].name, QString::fromUtf8(c.name));
        EXPECT_EQ(owing[i].phone, c.phone);
        EXPECT_EQ(owing[i].balance, 10.0 * double(cases.size() - i));
    }
}

TEST_F(SellCreditTest, ReadsMoreOrdersThanOneStatementCanBind)
{
    // Orders written straight into the store: enough to need several statements, a few settled.
    const int count = 1200;
    // One transaction spares a commit for each of the 2400 inserts.
    db().transaction([&] {
        for (int i = 0; i < count; ++i) {
            const QString uuid = QStringLiteral("bulk-%1").arg(i);
            // The paid time falls as i grows, so bulk-1199 is the oldest and bulk-0 the newest.
            // The customer is chosen by i % 3, which gives each of the three 400 orders.
            db().insert(LocalOrdersCompanion::insert(
                uuid, m_session.uuid, uuid, i + 1, DateTime::utc(kStartMicros), {}, std::int64_t(1),
                std::optional<std::int64_t>(kCustomerId + i % 3), {}, QStringLiteral("Mona"), QStringLiteral("paid"),
                std::optional(DateTime::utc(kStartMicros + std::int64_t(count - i) * 1000000))));
            // Each tenth order is a settlement of 0.1. The payments all share one time, so the
            // sequence of sales has to come from the orders' paid times.
            db().insert(LocalPaymentsCompanion::insert(QStringLiteral("pay-%1").arg(i), uuid, kAccountId,
                                                       QStringLiteral("Customer Account"), i % 10 == 0 ? -0.1 : 0.1,
                                                       DateTime::utc(kStartMicros)));
        }
    });
    // 400 movements per customer, 40 of them -0.1: exactly 32.
    EXPECT_EQ(m_ledger.balance(kCustomerId), 32.0);
    const std::vector<CustomerBalance> owing = m_ledger.balances();
    ASSERT_EQ(owing.size(), 3U);
    for (const CustomerBalance &entry : owing)
        EXPECT_EQ(entry.balance, 32.0);
    // Oldest paid first: the bulk orders were paid in reverse order of their numbers.
    const std::vector<OpenCreditOrder> open = m_ledger.openOrders(kCustomerId);
    // Guards open.back() below, which must not be called on an empty vector.
    ASSERT_FALSE(open.empty());
    for (std::size_t i = 1; i < open.size(); ++i)
        EXPECT_LT(open[i - 1].order.paidAt->microsSinceEpoch(), open[i].order.paidAt->microsSinceEpoch());
    // The pool of 4 paid off the 40 oldest sales of 0.1.
    EXPECT_EQ(open.size(), 320U);
    // The newest sale of this customer: bulk-0 is paid later but is a settlement, since 0 is a
    // multiple of 10, so the next multiple of 3 comes last.
    EXPECT_EQ(open.back().order.uuid, u"bulk-3");
}

TEST_F(SellCreditTest, ReckonsInPaidInstantsAndReadsEachOpenSaleWhole)
{
    // Paid times stored with different offsets, so their texts sort apart from their instants: the sale of 10
    // was paid first (09:00Z), the settlement of 12 next (09:30Z), the sale of 5 + 15 on account last (10:00Z).
    const std::int64_t customer = kCustomerId + 50;
    const std::int64_t hour = 3600LL * 1000000;
    struct Order {
        QString uuid;
        std::int64_t paidAt;
        int offsetSeconds; // -1: stored as UTC
        std::vector<double> amounts;
    };
    // As stored text the times read 10:00 for the late sale, 11:30 (+2 h) for the settlement and
    // 12:00 (+3 h) for the early sale, the exact reverse of their instants. Sorting by text would
    // pay off the late sale first and leave other amounts open.
    const std::vector<Order> orders = {
        {QStringLiteral("instant-late"), kStartMicros, -1, {5, 15}},
        {QStringLiteral("instant-settlement"), kStartMicros - hour / 2, 2 * 3600, {-12}},
        {QStringLiteral("instant-early"), kStartMicros - hour, 3 * 3600, {10}},
    };
    db().transaction([&] {
        for (std::size_t i = 0; i < orders.size(); ++i) {
            const Order &order = orders[i];
            const DateTime paid = DateTime::utc(order.paidAt);
            db().insert(LocalOrdersCompanion::insert(
                order.uuid, m_session.uuid, order.uuid, std::int64_t(i) + 1, paid, {}, std::int64_t(1),
                std::optional(customer), {}, QStringLiteral("Mona"), QStringLiteral("paid"), std::optional(paid)));
            for (std::size_t p = 0; p < order.amounts.size(); ++p)
                db().insert(LocalPaymentsCompanion::insert(QStringLiteral("%1-pay-%2").arg(order.uuid).arg(p),
                                                           order.uuid, kAccountId, QStringLiteral("Customer Account"),
                                                           order.amounts[p], paid));
            // The typed insert stores UTC, so the text with an offset is put in by a raw update.
            // It names the same instant, and only its spelling changes.
            if (order.offsetSeconds >= 0)
                db().rawStatement(
                    QStringLiteral("UPDATE local_orders SET paid_at = ? WHERE uuid = ?"),
                    {DateTime::local(order.paidAt).toStoredTextWithOffset(order.offsetSeconds), order.uuid});
        }
    });
    // The settlement paid off the earliest sale and 2 of the last; the last sale comes once with both payments.
    EXPECT_EQ(open(customer), (std::vector<std::pair<QString, double>>{{orders[0].uuid, 18.0}}));
    const std::vector<OpenCreditOrder> entries = m_ledger.openOrders(customer);
    ASSERT_EQ(entries.size(), 1U);
    // The entry must hold the complete stored order, with all its columns, and not just those
    // needed to work out the debt.
    EXPECT_EQ(entries[0].order, db().selectSingle<LocalOrder>(Query().eq(QStringLiteral("uuid"), orders[0].uuid)));
}

TEST_F(SellCreditTest, AddsStoredAmountsExactlyWhateverTheirPlaces)
{
    // Whole cents, which a double holds only approximately, a third decimal place, and amounts too large to
    // count in cents: each counts as the decimal of its shortest text.
    const std::vector<double> amounts = {0.1, 0.2, 0.005, -0.3, 12345678901234.5, -12345678901234.5, 7.35, -7.35};
    db().transaction([&] {
        for (std::size_t i = 0; i < amounts.size(); ++i) {
            const QString uuid = QStringLiteral("raw-%1").arg(i);
            db().insert(LocalOrdersCompanion::insert(
                uuid, m_session.uuid, uuid, std::int64_t(i) + 1, DateTime::utc(kStartMicros), {}, std::int64_t(1),
                std::optional<std::int64_t>(kCustomerId), {}, QStringLiteral("Mona"), QStringLiteral("paid"),
                std::optional(DateTime::utc(kStartMicros))));
            db().insert(LocalPaymentsCompanion::insert(QStringLiteral("raw-pay-%1").arg(i), uuid, kAccountId,
                                                       QStringLiteral("Customer Account"), amounts[i],
                                                       DateTime::utc(kStartMicros)));
        }
    });
    EXPECT_EQ(m_ledger.balance(kCustomerId), 0.005);
    // The list of balances must reach the same exact figure as the single balance, and a debt of
    // less than a cent still counts as owing.
    const std::vector<CustomerBalance> owing = m_ledger.balances();
    ASSERT_EQ(owing.size(), 1U);
    EXPECT_EQ(owing[0].balance, 0.005);
}

TEST_F(SellCreditTest, OpenAmountsAreExactWhateverTheAmountsPlaces)
{
    // Orders on account paid one second apart, each with one payment of the given amount; the sales left open.
    struct Case {
        std::vector<double> amounts;
        std::vector<std::pair<int, double>> open; // (order's place, open amount)
    };
    // Negative amounts form a pool spent on the oldest sales. In the second case the pool is 0.2:
    // it clears the sale of 0.1, which drops out of the list, and halves the sale of 0.2. In the
    // third, 10.1 - 0.305 leaves 9.795, which must not be rounded to cents.
    const std::vector<Case> cases = {
        {{10.1, 20.2, -0.3}, {{0, 9.8}, {1, 20.2}}},
        {{0.1, 0.2, -0.1, -0.1}, {{1, 0.1}}},
        // A third decimal place and an amount too large to count in cents are reckoned as decimals.
        {{10.1, 20.2, -0.305}, {{0, 9.795}, {1, 20.2}}},
        {{12345678901234.5, 7.35, -0.5}, {{0, 12345678901234.0}, {1, 7.35}}},
    };
    for (std::size_t c = 0; c < cases.size(); ++c) {
        // A customer of its own keeps each case's pool apart from the orders that earlier cases
        // left in the same store.
        const std::int64_t customer = kCustomerId + 10 + std::int64_t(c);
        std::vector<QString> uuids;
        db().transaction([&] {
            for (std::size_t i = 0; i < cases[c].amounts.size(); ++i) {
                const QString uuid = QStringLiteral("case-%1-%2").arg(c).arg(i);
                const DateTime paid = DateTime::utc(kStartMicros + std::int64_t(i) * 1000000);
                // The number 100 * c + i + 1 differs across cases as well as within one, as long
                // as a case has no more than 100 amounts.
                db().insert(LocalOrdersCompanion::insert(
                    uuid, m_session.uuid, uuid, std::int64_t(100 * c + i) + 1, paid, {}, std::int64_t(1),
                    std::optional(customer), {}, QStringLiteral("Mona"), QStringLiteral("paid"), std::optional(paid)));
                db().insert(LocalPaymentsCompanion::insert(uuid + QStringLiteral("-pay"), uuid, kAccountId,
                                                           QStringLiteral("Customer Account"), cases[c].amounts[i],
                                                           paid));
                uuids.push_back(uuid);
            }
        });
        std::vector<std::pair<QString, double>> expected;
        // Turns a place in the case's list into the uuid of the order written for it.
        for (const auto &[place, amount] : cases[c].open)
            expected.emplace_back(uuids[std::size_t(place)], amount);
        EXPECT_EQ(open(customer), expected) << "case " << c;
    }
}

} // namespace
} // namespace zarvo
