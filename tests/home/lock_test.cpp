#include "home_fixture.h"
#include "waiter_phone.h"

#include "ui/lock/lock_screen.h"
#include "ui/order/order_screen.h"
#include "ui/payment/payment_screen.h"
#include "ui/till_dialogs/cash_move_dialog.h"
#include "ui/widgets/dialog_flow.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>

namespace zarvo {
namespace {

using namespace std::chrono_literals;

class HomeLocks : public test::HomeFixture {
protected:
    void SetUp() override
    {
        signIn(kCashierA);
        m_session = openSession();
        startHome();
    }

    std::vector<QWidget *> visibleDialogs() const
    {
        std::vector<QWidget *> shown;
        for (QWidget *window : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog *>(window) && window->isVisible())
                shown.push_back(window);
        return shown;
    }
    int snackBars()
    {
        int count = 0;
        for (QFrame *bar : hostScreen().findChildren<QFrame *>(QString(), Qt::FindDirectChildrenOnly))
            if (bar->isVisible() && bar->property("kind").toString() == u"snackBar"_qs)
                ++count;
        return count;
    }
    // A waiter's order for table 7 from his phone, announced in a snack bar.
    void waiterOrder()
    {
        if (!m_phone) {
            m_phone = test::WaiterPhone::switchOn(scope());
            ASSERT_TRUE(m_phone->signIn(kWaiter, u"3333"_qs));
        }
        ASSERT_EQ(m_phone->sendOrder(7, Json::array({Json{{"product_id", kEspressoId}, {"qty", 1}}})).first, 200);
        ASSERT_TRUE(test::waitUntil([&] { return snackBars() > 0; }));
    }
    void expectOnlyTheLockScreen()
    {
        settle();
        EXPECT_EQ(m_home->showing(), SellScreen::Showing::lock);
        EXPECT_EQ(m_stack->depth(), 1);
        EXPECT_TRUE(visibleDialogs().empty());
        EXPECT_EQ(snackBars(), 0);
        EXPECT_NE(m_home->findChild<LockScreen *>(), nullptr);
    }

    enum class Cause { cashier, autoLock, backOffice };
    void before(Cause cause)
    {
        if (cause == Cause::autoLock) {
            scope().autoLock().set(2);
            press(u"sell.title"_qs);
        }
    }
    void lock(Cause cause)
    {
        switch (cause) {
        case Cause::cashier:
            cashier().lock();
            break;
        case Cause::autoLock:
            EXPECT_EQ(fire(std::chrono::minutes(2)), 1);
            break;
        case Cause::backOffice:
            backOffice().queueChannelAnswer({{"control", {{"version", ++m_controlVersion}, {"command", "lock"}}}});
            finish(scope().channelWorker().runOnce(0));
            break;
        }
    }

    LocalSession m_session;
    std::unique_ptr<test::WaiterPhone> m_phone;
    int m_controlVersion = 0;
};

// Whatever locks the till, every screen, dialog and snack bar above the home closes and the flows waiting on them
// write nothing: the payment screen over the order screen, and the approval dialog over the cash dialog.
TEST_F(HomeLocks, ALockClosesEverythingAboveTheHome)
{
    const std::vector<std::pair<const char *, Cause>> causes{
        {"cashier locks", Cause::cashier}, {"auto-lock", Cause::autoLock}, {"back office", Cause::backOffice}};
    Policies policies;
    policies.rules.set(PosAction::cashOut, Rule::approval);
    setPolicies(policies);
    for (const auto &cause : causes) {
        SCOPED_TRACE(cause.first);
        if (!cashier().state())
            signIn(kCashierA);
        settle();
        ASSERT_EQ(m_home->showing(), SellScreen::Showing::home);
        before(cause.second);

        // The payment screen over the order screen, with a waiter's snack bar.
        sell().addProduct(
            sell().draftFor(Cashier{kCashierA, u"Amal"_qs, false}, m_session.uuid, DraftOptions{1, false, 4}).uuid,
            product(kEspressoId));
        click(u"table.4"_qs);
        ASSERT_TRUE(test::waitUntil([&] { return qobject_cast<OrderScreen *>(front()) != nullptr; }));
        click(u"order.pay"_qs);
        ASSERT_TRUE(test::waitUntil([&] { return dynamic_cast<PaymentScreen *>(front()) != nullptr; }));
        waiterOrder();
        ASSERT_EQ(snackBars(), 1);
        lock(cause.second);
        expectOnlyTheLockScreen();

        // The approval dialog over the cash dialog: nothing is written after the lock.
        signIn(kCashierA);
        settle();
        before(cause.second);
        const std::size_t moves = db().select<LocalCashMove>().size();
        const std::size_t approvals = db().select<ApprovalLog>().size();
        QCoro::Task<bool> flow = showCashMoveDialog(m_home, m_session.uuid);
        ASSERT_NE(waitForDialog(u"cash"_qs), nullptr);
        type(u"cash.amount"_qs, u"30"_qs);
        type(u"cash.reason"_qs, u"Bank"_qs);
        click(u"cash.save"_qs);
        ASSERT_NE(waitForDialog(u"approve"_qs), nullptr);
        lock(cause.second);
        EXPECT_FALSE(finish(std::move(flow)));
        expectOnlyTheLockScreen();
        EXPECT_EQ(db().select<LocalCashMove>().size(), moves);
        EXPECT_EQ(db().select<ApprovalLog>().size(), approvals);
    }
}

// Ctrl+L locks from the home; the snack bar on screen goes with it.
TEST_F(HomeLocks, ControlLLocksFromTheHome)
{
    waiterOrder();
    ASSERT_EQ(snackBars(), 1);
    QTest::keyClick(hostScreen().windowHandle(), Qt::Key_L, Qt::ControlModifier);
    EXPECT_FALSE(cashier().state());
    expectOnlyTheLockScreen();
}

// The session bar's lock and its change of cashier lock the till the same way.
TEST_F(HomeLocks, TheSessionBarLocks)
{
    waiterOrder();
    click(u"sell.lockSession"_qs);
    expectOnlyTheLockScreen();

    signIn(kManager);
    settle();
    waiterOrder();
    click(u"sell.changeCashier"_qs);
    ASSERT_NE(waitForDialog(u"cashier.pick"_qs), nullptr);
    click(u"cashier.pick.%1"_qs.arg(kCashierB));
    ASSERT_TRUE(test::waitUntil([&] { return !cashier().state(); }));
    expectOnlyTheLockScreen();
    EXPECT_EQ(sell().openSession(kConfigId)->cashierName, u"Badr"_qs);
}

// The auto-lock timer starts with a press on the home only; it locks even with the order screen in front; 0 never
// locks.
TEST_F(HomeLocks, AutoLock)
{
    scope().autoLock().set(2);
    settle();
    EXPECT_FALSE(m_home->autoLockRunning()) << "no press, no timer";

    fire(std::chrono::minutes(2));
    EXPECT_TRUE(cashier().state());
    press(u"table.4"_qs);
    ASSERT_TRUE(test::waitUntil([&] { return qobject_cast<OrderScreen *>(front()) != nullptr; }));
    ASSERT_EQ(running(2min).size(), 1u);
    // Presses on the order screen do not restart it.
    press(u"order.title"_qs);
    EXPECT_EQ(running(2min).size(), 1u);
    fire(2min);
    EXPECT_FALSE(cashier().state());
    expectOnlyTheLockScreen();

    signIn(kCashierA);
    settle();
    press(u"sell.title"_qs);
    ASSERT_TRUE(m_home->autoLockRunning());
    scope().autoLock().set(0);
    press(u"sell.title"_qs);
    EXPECT_FALSE(m_home->autoLockRunning()) << "0: a press cancels the timer and starts none";
    EXPECT_TRUE(running(2min).empty());
}

} // namespace
} // namespace zarvo
