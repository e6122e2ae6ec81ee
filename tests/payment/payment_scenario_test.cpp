#include "payment_fixture.h"

#include "sell/policies.h"

#include <QTest>

namespace zarvo {
namespace {

using test::waitUntil;

class PaymentScenario : public test::PaymentFixture {};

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

    openPayment(draft.uuid);
    click(u"pay.splitEqually"_qs);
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
    QList<QPushButton *> cardLines = stack().findChildren<QPushButton *>(u"pay.line.2"_qs);
    cardLines.removeIf([](QPushButton *line) { return !line->isVisible(); });
    ASSERT_EQ(cardLines.size(), 2);
    QTest::mouseClick(cardLines.back(), Qt::LeftButton);
    keys({"5", "0"});
    click(u"pay.method.1"_qs);
    EXPECT_EQ(plain(u"pay.change"_qs), u"SR32.70"_qs);
    click(u"pay.validate"_qs);

    ASSERT_TRUE(waitUntil([&] { return dynamic_cast<ReceiptScreen *>(front()) != nullptr; }));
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
