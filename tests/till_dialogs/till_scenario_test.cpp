#include "till_fixture.h"

#include "support/direction_marks.h"

namespace zarvo {
namespace {

using test::waitUntil;

class TillScenario : public test::TillDialogFixture {
protected:
    void TearDown() override
    {
        QFuture<SyncReport> pass = syncWorker().run();
        EXPECT_TRUE(waitUntil([&pass] { return pass.isFinished(); }));
        TillDialogFixture::TearDown();
    }
};

// A change float goes in, petty cash goes out with the supervisor's PIN, a guest returns one of two coffees by
// the receipt's scanned number and is paid back in cash; the orders list and the kitchen consumption follow. All
// of it from the till home's session bar.
TEST_F(TillScenario, FloatPettyCashAndAReturnedCoffee)
{
    Policies policies;
    policies.cashOutFreeUpTo = 20;
    setPolicies(policies);
    // The guest's receipt: two coffees.
    const LocalOrder sale = paidSale({{kEspressoId, 2}});
    startTillHome();

    click(u"sell.cash"_qs);
    waitForDialog(u"cash"_qs);
    click(u"cash.in"_qs);
    type(u"cash.amount"_qs, u"100.00"_qs);
    click(u"cash.quick.float"_qs);
    click(u"cash.save"_qs);
    EXPECT_TRUE(waitForDialogGone(u"cash"_qs));
    EXPECT_EQ(cashMoves().size(), 1u);

    click(u"sell.cash"_qs);
    waitForDialog(u"cash"_qs);
    type(u"cash.amount"_qs, u"30.00"_qs);
    click(u"cash.quick.petty"_qs);
    click(u"cash.save"_qs);
    ASSERT_NE(waitForDialog(u"approve"_qs), nullptr);
    EXPECT_EQ(test::withoutDirectionMarks(textOf(u"approve.detail"_qs)), u"−30 · Petty cash"_qs);
    approveWithPin();
    EXPECT_TRUE(waitForDialogGone(u"cash"_qs));
    const std::vector<LocalCashMove> moves = cashMoves();
    ASSERT_EQ(moves.size(), 2u);
    const std::vector<ApprovalLog> approvals = db().select<ApprovalLog>();
    ASSERT_EQ(approvals.size(), 1u);
    EXPECT_EQ(approvals[0].action, u"cash_out"_qs);
    EXPECT_EQ(approvals[0].approvedBy, u"Majid"_qs);

    click(u"sell.refund"_qs);
    waitForDialog(u"refund"_qs);
    scan(sale.name);
    ASSERT_TRUE(waitUntil([&] { return shown(u"refund.add.1"_qs); }));
    click(u"refund.add.1"_qs);
    click(u"refund.confirm"_qs);
    ASSERT_NE(waitForDialog(u"approve"_qs), nullptr);
    EXPECT_EQ(test::withoutDirectionMarks(textOf(u"approve.detail"_qs)), u"1 × Espresso"_qs);
    approveWithPin();
    ASSERT_TRUE(waitUntil([&] { return dynamic_cast<PaymentScreen *>(front()) != nullptr; }));
    EXPECT_EQ(plain(u"pay.toRefund"_qs), u"SR2.50"_qs);
    click(u"pay.method.1"_qs);
    click(u"pay.validate"_qs);
    ASSERT_TRUE(waitUntil([&] { return shown(u"receipt.done"_qs); }));
    const std::vector<LocalOrder> refunds = refundsOf(sale.uuid);
    ASSERT_EQ(refunds.size(), 1u);
    EXPECT_EQ(refunds[0].state, u"paid"_qs);
    EXPECT_DOUBLE_EQ(refunds[0].amountTotal, -2.5);
    // The refund's receipt prints by itself.
    ASSERT_TRUE(receiptPrinter().waitForJobs(1));
    click(u"receipt.done"_qs);
    ASSERT_TRUE(waitUntil([&] { return stack().depth() == 1 && shown(u"sell.orders"_qs); }));

    // The orders list shows the refund, and "Uploaded" once a pass has sent it.
    click(u"sell.orders"_qs);
    waitForDialog(u"orders"_qs);
    EXPECT_TRUE(shown(u"orders."_qs + refunds[0].name));
    // The pass the validation started may have begun before the refund was paid: the next one sends it.
    for (int passes = 0; passes < 2; ++passes) {
        QFuture<SyncReport> pass = syncWorker().run();
        ASSERT_TRUE(waitUntil([&pass] { return pass.isFinished(); }));
    }
    EXPECT_EQ(textOf(u"orders.status."_qs + refunds[0].name), u"Uploaded"_qs);
    EXPECT_EQ(textOf(u"orders.status."_qs + sale.name), u"Uploaded"_qs);
    click(u"orders.cancel"_qs);
    ASSERT_TRUE(waitForDialogGone(u"orders"_qs));
    EXPECT_EQ(db().select<LocalCashMove>(Query().eq(QStringLiteral("sync_state"), QStringLiteral("synced"))).size(),
              2u);

    // One coffee's beans: two sold, one back.
    click(u"sell.consumption"_qs);
    waitForDialog(u"consumption.dialog"_qs);
    QString beans = textOf(u"consumption.qty.Coffee beans"_qs);
    beans.remove(QChar(0x2066));
    beans.remove(QChar(0x2069));
    EXPECT_EQ(beans, u"18 g"_qs);
    click(u"consumption.close"_qs);
    EXPECT_TRUE(waitForDialogGone(u"consumption.dialog"_qs));
}

} // namespace
} // namespace zarvo
