#include "admin_orders/orders_fixture.h"

#include "sell/credit_ledger.h"
#include "ui/gates/navigator.h"
#include "ui/payment/receipt_screen.h"

#include <QLineEdit>

namespace zarvo::test {
namespace {

class AdminOrdersScenario : public OrdersFixture {
protected:
    ~AdminOrdersScenario() override { delete m_stack.data(); }

    // The till's page stack on its window, with the admin panel pushed above the till home as the till does it.
    AdminPanel &panelOnStack(AdminSection first)
    {
        QWidget &host = hostScreen();
        host.resize(1280, 800);
        m_stack = new Navigator(
            [](QWidget *parent) {
                auto *home = new QWidget(parent);
                home->setObjectName(QStringLiteral("home"));
                return home;
            },
            &host);
        m_stack->setGeometry(host.rect());
        m_stack->show();
        auto *panel = new AdminPanel(scope(), first);
        m_stack->push(panel);
        QCoreApplication::processEvents();
        return *panel;
    }

    QPointer<Navigator> m_stack;
};

// A regular eats on account twice; two days later he pays part of it in cash on the customer accounts page, gets his
// statement and the settlement reaches the back office; the manager then finds his first meal on the orders page
// and prints its receipt again, then gives one of its two dishes back onto his account.
TEST_F(AdminOrdersScenario, ARegularPaysPartOfHisAccount)
{
    // Lunch: two dishes at 21.00.
    const LocalOrder lunchDraft = draftOf(21.0);
    sell().setQty(sell().linesOf(lunchDraft.uuid).front().uuid, 2);
    sell().payOnAccount(lunchDraft.uuid, kRami, 42.0);
    const LocalOrder lunch = sell().validate(lunchDraft.uuid);
    clock().advance(std::chrono::hours(7));
    const LocalOrder dinner = onAccount(kRami, 18.5);
    clock().advance(std::chrono::hours(41));
    signIn(kManager);

    AdminPanel &panel = panelOnStack(AdminSection::credit);
    EXPECT_EQ(plain(u"credit.customer.501.balance"_qs), sr(60.5));
    click(u"credit.pick"_qs);
    waitForDialog(u"customer"_qs);
    type(u"customer.search"_qs, u"rami"_qs);
    click(u"customer.501"_qs);
    ASSERT_TRUE(waitUntil([this] { return shown(u"credit.name"_qs); }));
    EXPECT_EQ(plain(u"credit.balance"_qs), sr(60.5));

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
    EXPECT_EQ(plain(u"credit.balance"_qs), sr(10.5));
    EXPECT_EQ(plain(u"credit.customer.501.balance"_qs), sr(10.5));
    EXPECT_FALSE(shown(u"credit.open."_qs + lunch.name));
    EXPECT_EQ(plain(u"credit.open."_qs + dinner.name + u".amount"_qs), sr(10.5));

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

    // The manager looks the lunch up and prints it again.
    click(u"admin.nav.orders"_qs);
    ASSERT_NE(dynamic_cast<OrdersPage *>(panel.page()), nullptr);
    // Two meals and the settlement, which adds nothing to the total.
    EXPECT_EQ(textOf(u"orders.stat.orders"_qs), u"3"_qs);
    EXPECT_EQ(plain(u"orders.stat.total"_qs), sr(60.5));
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
    ASSERT_TRUE(waitUntil([this, &panel] { return m_stack->top() != &panel; }));
    click(u"pay.method.3"_qs);
    click(u"pay.validate"_qs);
    ASSERT_TRUE(waitUntil([this] { return dynamic_cast<ReceiptScreen *>(m_stack->top()) != nullptr; }));
    const LocalOrder refund = sell().order(dynamic_cast<ReceiptScreen *>(m_stack->top())->orderUuid());
    EXPECT_EQ(refund.refundOfUuid, lunch.uuid);
    EXPECT_DOUBLE_EQ(refund.amountTotal, -21.0);
    EXPECT_EQ(refund.sessionUuid, session().uuid);
    EXPECT_DOUBLE_EQ(CreditLedger(db()).balance(kRami), -10.5);
    bool logged = false;
    for (const ApprovalLog &record : db().select<ApprovalLog>())
        logged = logged || (record.action == u"refund"_qs && record.orderName == lunch.name);
    EXPECT_TRUE(logged);

    // Done goes back to the till home, as after every payment; back on the orders page the refund counts apart and
    // lowers the total.
    click(u"receipt.done"_qs);
    ASSERT_TRUE(waitUntil([this] { return m_stack->depth() == 1 && m_stack->top()->objectName() == u"home"_qs; }));
    delete m_stack.data();
    panelOnStack(AdminSection::orders);
    ASSERT_TRUE(waitUntil([this] { return shown(u"orders.stat.refunds"_qs); }));
    EXPECT_EQ(textOf(u"orders.stat.refunds"_qs), u"1"_qs);
    EXPECT_EQ(plain(u"orders.stat.total"_qs), sr(39.5));
}

} // namespace
} // namespace zarvo::test
