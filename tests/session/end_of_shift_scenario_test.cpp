#include "session_fixture.h"

#include "home/root_till.h"

#include <QLineEdit>

namespace zarvo {
namespace {

using test::waitUntil;

// The till from its real root page, over Amal's open session.
class EndOfShift : public test::RootTillOn<test::SessionFixture> {
protected:
    // Amal comes back to the till: the lock screen asks for her PIN and her open session takes her to the till home.
    void startAsCashier()
    {
        db().setValue(CashierNotifier::lastEmployeeKey(), QString::number(kCashierA));
        startRoot();
        ASSERT_TRUE(waitUntil([&] { return usable(u"lock.unlock"_qs) || atHome(); }));
        if (!atHome()) {
            pressKeys(kPinA);
            click(u"lock.unlock"_qs);
        }
        ASSERT_TRUE(waitUntil([&] { return atHome() && usable(u"sell.close"_qs); }));
    }
};

// The drawer is 5.00 short when she counts it. A tab paid in cash from the open-orders dialog puts 18.00 more in
// it: the close waits for a new count rather than close with the old one, and the Z report tells the true
// shortage.
TEST_F(EndOfShift, AForgottenTabIsPaidFromTheDialogAndTheSessionClosesOnANewCount)
{
    paidSale(25.0);
    const LocalOrder tab = draft(18.0, 5);
    const LocalOrder forgotten = draft(6.0);
    ASSERT_NO_FATAL_FAILURE(startAsCashier());

    // The X report from the bar: printed and saved.
    click(u"sell.xreport"_qs);
    ASSERT_TRUE(receiptPrinter().waitForJobs(1));
    ASSERT_TRUE(waitUntil([&] { return savedReports().size() == 1; }));

    // She counts the drawer and closes; the bar tab nobody paid blocks the close.
    click(u"sell.close"_qs);
    ASSERT_TRUE(waitUntil([&] { return shown(u"close.counted"_qs); }));
    EXPECT_EQ(plain(u"close.expected"_qs), u"SR125.00"_qs);
    type(u"close.counted"_qs, u"120"_qs);
    EXPECT_EQ(plain(u"close.difference"_qs), u"Difference: -SR5.00"_qs);
    type(u"close.notes"_qs, u"Coins short"_qs);
    click(u"close.submit"_qs);
    ASSERT_NE(waitForDialog(u"openOrders"_qs), nullptr);
    ASSERT_EQ(scope().blocks().state().size(), 1u);
    EXPECT_EQ(scope().blocks().state().front().detail, tab.name);

    // She opens it from the dialog and takes its payment in cash.
    click(u"openOrder."_qs + tab.name + u".open"_qs);
    ASSERT_TRUE(waitUntil([&] { return shown(u"order.pay"_qs); }));
    EXPECT_FALSE(shown(u"openOrders"_qs));
    EXPECT_TRUE(textOf(u"order.title"_qs).startsWith(u"Table 5"_qs)) << textOf(u"order.title"_qs).toStdString();
    click(u"order.pay"_qs);
    ASSERT_TRUE(waitUntil([&] { return shown(u"pay.validate"_qs); }));
    click(u"pay.method.1"_qs);
    click(u"pay.validate"_qs);
    ASSERT_TRUE(waitUntil([&] { return shown(u"receipt.done"_qs); }));
    click(u"receipt.done"_qs);

    // Back at the dialog, she deletes the last one.
    ASSERT_TRUE(waitUntil([&] { return usable(u"openOrder."_qs + forgotten.name + u".delete"_qs); }));
    click(u"openOrder."_qs + forgotten.name + u".delete"_qs);
    ASSERT_NE(waitForDialog(u"openOrders.confirm"_qs), nullptr);
    click(u"openOrders.confirm.confirm"_qs);
    ASSERT_NE(waitForDialog(u"approve"_qs), nullptr);
    type(u"approve.pin"_qs, kManagerPin);
    pressEnter(u"approve.pin"_qs);

    // Nothing left: the dialog closes itself, and the close screen asks for the count again.
    ASSERT_TRUE(waitUntil([&] { return shown(u"openOrders.done"_qs); }));
    ASSERT_TRUE(fireSelfClose());
    ASSERT_TRUE(waitForDialogGone(u"openOrders"_qs));
    ASSERT_TRUE(waitUntil([&] { return shown(u"close.error"_qs); }));
    EXPECT_EQ(session().state, u"opened"_qs);
    EXPECT_EQ(plain(u"close.expected"_qs), u"SR143.00"_qs);
    EXPECT_EQ(textOf(u"close.counted"_qs), QString());
    EXPECT_EQ(textOf(u"close.notes"_qs), u"Coins short"_qs);
    EXPECT_FALSE(enabled(u"close.submit"_qs));
    // The back office still sees the close blocked: the session is open until the new count closes it.
    ASSERT_EQ(scope().blocks().state().size(), 1u);
    EXPECT_EQ(scope().blocks().state().front().code, u"open_orders"_qs);

    // The drawer holds the tab's 18.00 more than she counted before.
    type(u"close.counted"_qs, u"138"_qs);
    EXPECT_EQ(plain(u"close.difference"_qs), u"Difference: -SR5.00"_qs);
    click(u"close.submit"_qs);
    // The till asks for the next session to be opened.
    ASSERT_TRUE(waitUntil([&] { return pages()->depth() == 1 && usable(u"open.submit"_qs); }));
    EXPECT_EQ(session().state, u"closed"_qs);
    EXPECT_EQ(session().closingNotes, std::optional<QString>(u"Coins short"_qs));
    EXPECT_TRUE(scope().blocks().state().empty());
    // The Z report's difference is the drawer's.
    const SessionSummary z = SessionReportService(db()).summary(m_session.uuid);
    EXPECT_DOUBLE_EQ(z.expectedCash(), 143.0);
    EXPECT_EQ(z.difference(), std::optional<double>(-5.0));

    // The Z report printed (after the X report and the tab's receipt) and was saved.
    EXPECT_TRUE(receiptPrinter().waitForJobs(3));
    EXPECT_TRUE(waitUntil([&] {
        const QStringList saved = savedReports();
        return saved.size() == 2 && saved.front().startsWith(u"X_"_qs) && saved.back().startsWith(u"Z-0001_"_qs);
    })) << savedReports().join(u", "_qs).toStdString();

    // The back office has the tab's payment and the closed session.
    EXPECT_TRUE(waitUntil([&] { return backOffice().held(u"/session/close"_qs).count(m_session.uuid) == 1; }));
    EXPECT_TRUE(waitUntil([&] { return backOffice().held(u"/orders"_qs).count(tab.uuid) == 1; }));
}

TEST_F(EndOfShift, AnOrderPaidFromTheDialogLeavesTheList)
{
    const LocalOrder first = draft(9.0, 2);
    const LocalOrder second = draft(4.0);
    ASSERT_NO_FATAL_FAILURE(startAsCashier());
    click(u"sell.close"_qs);
    ASSERT_TRUE(waitUntil([&] { return usable(u"close.counted"_qs); }));
    type(u"close.counted"_qs, u"100"_qs);
    click(u"close.submit"_qs);
    ASSERT_NE(waitForDialog(u"openOrders"_qs), nullptr);
    click(u"openOrder."_qs + first.name + u".open"_qs);
    ASSERT_TRUE(waitUntil([&] { return shown(u"order.pay"_qs); }));
    click(u"order.pay"_qs);
    ASSERT_TRUE(waitUntil([&] { return shown(u"pay.validate"_qs); }));
    click(u"pay.method.1"_qs);
    click(u"pay.validate"_qs);
    ASSERT_TRUE(waitUntil([&] { return shown(u"receipt.done"_qs); }));
    click(u"receipt.done"_qs);
    ASSERT_TRUE(waitUntil([&] { return shown(u"openOrders"_qs) && shown(u"openOrder."_qs + second.name); }));
    EXPECT_FALSE(shown(u"openOrder."_qs + first.name));
    EXPECT_EQ(pages()->depth(), 2);

    // Leaving the order screen by its back arrow comes back to the dialog too, with the order still listed.
    click(u"openOrder."_qs + second.name + u".open"_qs);
    ASSERT_TRUE(waitUntil([&] { return shown(u"order.back"_qs); }));
    click(u"order.back"_qs);
    ASSERT_TRUE(waitUntil([&] { return shown(u"openOrder."_qs + second.name); }));
    EXPECT_EQ(session().state, u"opened"_qs);
}

// The till home under the close-session screen: a lock there takes every page above it away, the order's screens
// and the dialog's flow included, and the lock screen is what shows.
TEST_F(EndOfShift, ALockWhileAnOrderIsOpenEndsTheDialogsFlow)
{
    const LocalOrder tab = draft(7.0);
    // The till locks itself after five idle minutes; the idle time counts from the last press on the till home.
    scope().autoLock().set(5);
    ASSERT_NO_FATAL_FAILURE(startAsCashier());
    click(u"sell.close"_qs);
    ASSERT_TRUE(waitUntil([&] { return shown(u"close.submit"_qs); }));
    QPointer<QWidget> screen = pages()->top();
    type(u"close.counted"_qs, u"100"_qs);
    click(u"close.submit"_qs);
    ASSERT_NE(waitForDialog(u"openOrders"_qs), nullptr);
    click(u"openOrder."_qs + tab.name + u".open"_qs);
    ASSERT_TRUE(waitUntil([&] { return shown(u"order.pay"_qs); }));
    // The cashier walks away; five minutes later the till locks by itself.
    ASSERT_EQ(fireScopeTimer(ScopeTimer::tillHome, std::chrono::minutes(5)), 1);
    ASSERT_TRUE(waitUntil([&] { return usable(u"lock.unlock"_qs) && pages()->depth() == 1; }));
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_TRUE(screen.isNull()) << "the close-session screen went with the lock";
    EXPECT_FALSE(shown(u"openOrders"_qs));
    EXPECT_FALSE(shown(u"order.pay"_qs));
    EXPECT_EQ(session().state, u"opened"_qs);
    EXPECT_EQ(sell().order(tab.uuid).state, u"draft"_qs);
}

} // namespace
} // namespace zarvo
