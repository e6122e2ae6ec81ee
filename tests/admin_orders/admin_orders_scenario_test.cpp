#include "admin_orders/orders_fixture.h"
#include "home/root_till.h"

#include "sell/credit_ledger.h"
#include "ui/payment/receipt_screen.h"

#include <QLabel>
#include <QLineEdit>

namespace zarvo::test {
namespace {

// The till from its root page, over the sales made before it started.
class AdminOrdersScenario : public RootTillOn<OrdersFixture> {
protected:
    // Whether the label is shown and reads the text (without its direction marks). A page that rebuilds its body
    // shows the new labels a turn later: meanwhile none reads.
    bool reads(const QString &key, const QString &text)
    {
        const auto *label = find<QLabel>(key);
        return label && QString(label->text()).remove(QChar(0x2066)).remove(QChar(0x2069)) == text;
    }
};

// A regular eats on account twice; two days later he pays part of it in cash on the customer accounts page, gets his
// statement and the settlement reaches the back office; the manager then finds his first meal on the orders page
// and prints its receipt again, then gives one of its two dishes back onto his account.
TEST_F(AdminOrdersScenario, ARegularPaysPartOfHisAccount)
{
    // The manager's session, open since before lunch. Lunch: two dishes at 21.00.
    m_session = openSession(kManager);
    const LocalOrder lunchDraft = draftOf(21.0);
    sell().setQty(sell().linesOf(lunchDraft.uuid).front().uuid, 2);
    sell().payOnAccount(lunchDraft.uuid, kRami, 42.0);
    const LocalOrder lunch = sell().validate(lunchDraft.uuid);
    clock().advance(std::chrono::hours(7));
    const LocalOrder dinner = onAccount(kRami, 18.5);
    clock().advance(std::chrono::hours(41));

    // Two days later the manager unlocks the till and opens the customer accounts from the till home.
    ASSERT_NO_FATAL_FAILURE(startAsManager());
    clickWhenUsable(u"sell.admin"_qs);
    clickWhenUsable(u"admin.nav.credit"_qs);
    ASSERT_TRUE(waitUntil([this] { return reads(u"credit.customer.501.balance"_qs, sr(60.5)); }));
    click(u"credit.pick"_qs);
    waitForDialog(u"customer"_qs);
    type(u"customer.search"_qs, u"rami"_qs);
    click(u"customer.501"_qs);
    ASSERT_TRUE(waitUntil([this] { return shown(u"credit.name"_qs); }));
    EXPECT_TRUE(waitUntil([this] { return reads(u"credit.balance"_qs, sr(60.5)); }));

    click(u"credit.receive"_qs);
    waitForDialog(u"credit.payment"_qs);
    EXPECT_EQ(textOf(u"credit.amount"_qs), u"60.5"_qs);
    EXPECT_EQ(find<QComboBox>(u"credit.method"_qs)->currentText(), u"Cash"_qs);
    find<QLineEdit>(u"credit.amount"_qs)->clear();
    type(u"credit.amount"_qs, u"50"_qs);
    click(u"credit.receive.confirm"_qs);
    ASSERT_TRUE(waitUntil([this] { return snackText() == u"Payment recorded."_qs; }));

    // The oldest meal is paid off first.
    EXPECT_DOUBLE_EQ(CreditLedger(db()).balance(kRami), 10.5);
    EXPECT_TRUE(waitUntil([this] { return reads(u"credit.balance"_qs, sr(10.5)); }));
    EXPECT_TRUE(waitUntil([this] { return reads(u"credit.customer.501.balance"_qs, sr(10.5)); }));
    EXPECT_TRUE(waitUntil([&] { return reads(u"credit.open."_qs + dinner.name + u".amount"_qs, sr(10.5)); }));
    EXPECT_FALSE(shown(u"credit.open."_qs + lunch.name));

    click(u"credit.print"_qs);
    ASSERT_TRUE(receiptPrinter().waitForJobs(1));
    ASSERT_TRUE(waitUntil([this] { return snackText() == u"Printed"_qs; }));

    // The settlement: a paid order without lines, cash in and the same amount off the account.
    ASSERT_TRUE(waitUntil([this] {
        for (const RecordedRequest &request : backOffice().requestsTo(u"/orders"_qs)) {
            const std::string body = request.json().dump();
            if (body.find("\"amount\":-50") != std::string::npos && body.find("\"amount\":50") != std::string::npos)
                return true;
        }
        return false;
    }));

    // The manager looks the lunch up and prints it again. Two meals and the settlement, which adds nothing to the
    // total.
    click(u"admin.nav.orders"_qs);
    ASSERT_TRUE(waitUntil([this] { return reads(u"orders.stat.orders"_qs, u"3"_qs); }));
    ASSERT_TRUE(waitUntil([this] { return reads(u"orders.stat.total"_qs, sr(60.5)); }));
    ASSERT_TRUE(waitUntil([this, &lunch] { return usable(u"admin.order."_qs + lunch.name); }));
    details(lunch);
    EXPECT_TRUE(shown(u"admin.order.refund"_qs));
    click(u"admin.order.print"_qs);
    ASSERT_TRUE(receiptPrinter().waitForJobs(2));
    ASSERT_TRUE(waitUntil([this] { return snackText() == u"Printed"_qs; }));

    // One dish goes back: the refund is paid back onto his account, which is now in his favour.
    click(u"admin.order.refund"_qs);
    ASSERT_TRUE(waitForDialogGone(u"admin.order"_qs));
    waitForDialog(u"refund"_qs);
    click(QStringLiteral("refund.add.%1").arg(kEspressoId));
    click(u"refund.confirm"_qs);
    clickWhenUsable(u"pay.method.3"_qs);
    clickWhenUsable(u"pay.validate"_qs);
    ASSERT_TRUE(waitUntil([this] { return usable(u"receipt.done"_qs); }));
    auto *receipt = dynamic_cast<ReceiptScreen *>(pages()->top());
    ASSERT_NE(receipt, nullptr);
    const LocalOrder refund = sell().order(receipt->orderUuid());
    EXPECT_EQ(refund.refundOfUuid, lunch.uuid);
    EXPECT_DOUBLE_EQ(refund.amountTotal, -21.0);
    EXPECT_EQ(refund.sessionUuid, session().uuid);
    EXPECT_DOUBLE_EQ(CreditLedger(db()).balance(kRami), -10.5);
    bool logged = false;
    for (const ApprovalLog &record : db().select<ApprovalLog>())
        logged = logged || (record.action == u"refund"_qs && record.orderName == lunch.name);
    EXPECT_TRUE(logged);

    // Done goes back to the till home, as after every payment; back on the orders page the refund counts apart and
    // lowers the total. "Back to selling" takes him to the till home again.
    click(u"receipt.done"_qs);
    ASSERT_TRUE(waitUntil([this] { return atHome(); }));
    clickWhenUsable(u"sell.admin"_qs);
    clickWhenUsable(u"admin.nav.orders"_qs);
    ASSERT_TRUE(waitUntil([this] { return reads(u"orders.stat.refunds"_qs, u"1"_qs); }));
    ASSERT_TRUE(waitUntil([this] { return reads(u"orders.stat.total"_qs, sr(39.5)); }));
    clickWhenUsable(u"admin.back"_qs);
    ASSERT_TRUE(waitUntil([this] { return atHome(); }));
}

} // namespace
} // namespace zarvo::test
