#include "payment_fixture.h"

#include "home/root_till.h"
#include "sell/policies.h"

#include <QTest>

namespace zarvo {
namespace {

using test::waitUntil;

// The till from its real root page, over the session and the table's bill left open before it started.
class PaymentScenario : public test::RootTillOn<test::PaymentFixture> {
protected:
    // The till starts locked: nobody is signed in when it starts.
    PaymentScenario() { cashier().lock(); }

    // Amal, the last to work the till, unlocks it with her PIN: her session is open, so the floor plan is in front.
    void startAsAmal()
    {
        db().setValue(CashierNotifier::lastEmployeeKey(), QString::number(kCashierA));
        startRoot();
        ASSERT_TRUE(waitUntil([this] { return usable(u"lock.unlock"_qs); }));
        ASSERT_EQ(textOf(u"lock.title"_qs), u"Enter PIN for Amal"_qs);
        pressKeys(kPinA);
        click(u"lock.unlock"_qs);
        ASSERT_TRUE(waitUntil([this] { return atHome(); }));
    }
};

// A table of three splits the bill equally: two pay their share by card, the last in cash with 50.00 typed; the
// receipt screen shows the change, a reprint prints it again, and the order reaches the back office.
TEST_F(PaymentScenario, ThreeGuestsSplitTheBill)
{
    setPolicies(Policies{PolicyRules{{PosAction::reprint, Rule::allow}}});
    DraftOptions options;
    options.tableId = 3;
    options.guests = 3;
    const LocalOrder draft = sell().draftFor(till(), m_session.uuid, options);
    sell().addProduct(draft.uuid, product(8), std::nullopt, 3); // Burger 12.00 + VAT
    sell().addProduct(draft.uuid, product(2), std::nullopt, 3); // Cappuccino 3.50
    const double total = sell().order(draft.uuid).amountTotal;  // 3 × 13.80 + 10.50 = 51.90
    ASSERT_DOUBLE_EQ(total, 51.9);

    // Amal unlocks the till, opens table 3's bill from the floor plan and goes to pay it.
    ASSERT_NO_FATAL_FAILURE(startAsAmal());
    clickWhenUsable(u"table.3"_qs);
    ASSERT_TRUE(waitUntil([this] { return usable(u"order.pay"_qs); }));
    EXPECT_EQ(plain(u"order.total"_qs), u"SR51.90"_qs);
    click(u"order.pay"_qs);
    clickWhenUsable(u"pay.splitEqually"_qs);
    waitForDialog(u"split"_qs);
    click(u"split.equal.confirm"_qs); // 2
    waitForDialogGone(u"split"_qs);
    click(u"pay.splitEqually"_qs);
    waitForDialog(u"split"_qs);
    click(u"split.people.add"_qs);
    click(u"split.equal.confirm"_qs);
    waitForDialogGone(u"split"_qs);
    EXPECT_EQ(plain(u"pay.share"_qs), u"Per person: SR17.30"_qs);

    click(u"pay.method.2"_qs);
    click(u"pay.method.2"_qs);
    EXPECT_EQ(textOf(u"pay.person"_qs), u"Person 3 of 3"_qs);
    EXPECT_EQ(plain(u"pay.remaining"_qs), u"SR17.30"_qs);
    // The second card share is selected for correction: a tap on its line lets the next amount be typed anew.
    QList<QPushButton *> cardLines = pages()->top()->findChildren<QPushButton *>(u"pay.line.2"_qs);
    cardLines.removeIf([](QPushButton *line) { return !line->isVisible(); });
    ASSERT_EQ(cardLines.size(), 2);
    QTest::mouseClick(cardLines.back(), Qt::LeftButton);
    keys({"5", "0"});
    click(u"pay.method.1"_qs);
    EXPECT_EQ(plain(u"pay.change"_qs), u"SR32.70"_qs);
    click(u"pay.validate"_qs);

    ASSERT_TRUE(waitUntil([this] { return usable(u"receipt.print"_qs); }));
    EXPECT_EQ(plain(u"receipt.change"_qs), u"Change: SR32.70"_qs);
    ASSERT_TRUE(receiptPrinter().waitForJobs(1));
    click(u"receipt.print"_qs);
    ASSERT_TRUE(receiptPrinter().waitForJobs(2));
    ASSERT_TRUE(waitUntil([&] { return snackText() == u"Printed"_qs; }));

    ASSERT_TRUE(waitUntil([&] { return !backOffice().requestsTo(u"/orders"_qs).empty(); }));
    const std::string sent = backOffice().requestsTo(u"/orders"_qs).front().json().dump();
    EXPECT_NE(sent.find(draft.name.toStdString()), std::string::npos);
    for (const char *amount : {"17.3", "50"})
        EXPECT_NE(sent.find(amount), std::string::npos) << amount;
    EXPECT_EQ(sell().order(draft.uuid).state, u"paid"_qs);
    EXPECT_DOUBLE_EQ(sell().order(draft.uuid).amountReturn, 32.7);
}

} // namespace
} // namespace zarvo
