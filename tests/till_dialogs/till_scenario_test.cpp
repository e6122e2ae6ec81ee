#include "till_fixture.h"

#include "ui/till_dialogs/cash_move_dialog.h"
#include "ui/till_dialogs/consumption_dialog.h"
#include "ui/till_dialogs/orders_dialog.h"
#include "ui/till_dialogs/refund_dialog.h"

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
// the receipt's scanned number and is paid back in cash; the orders list and the kitchen consumption follow.
TEST_F(TillScenario, FloatPettyCashAndAReturnedCoffee)
{
    Policies policies;
    policies.cashOutFreeUpTo = 20;
    setPolicies(policies);

    QCoro::Task<bool> floatIn = showCashMoveDialog(home(), m_session.uuid);
    waitForDialog(u"cash"_qs);
    click(u"cash.in"_qs);
    type(u"cash.amount"_qs, u"100.00"_qs);
    click(u"cash.quick.float"_qs);
    click(u"cash.save"_qs);
    EXPECT_TRUE(finish(std::move(floatIn)));

    QCoro::Task<bool> petty = showCashMoveDialog(home(), m_session.uuid);
    waitForDialog(u"cash"_qs);
    type(u"cash.amount"_qs, u"30.00"_qs);
    click(u"cash.quick.petty"_qs);
    click(u"cash.save"_qs);
    ASSERT_NE(waitForDialog(u"approve"_qs), nullptr);
    EXPECT_EQ(textOf(u"approve.detail"_qs), u"\u2066−30\u2069 · Petty cash"_qs);
    approveWithPin();
    EXPECT_TRUE(finish(std::move(petty)));
    const std::vector<LocalCashMove> moves = cashMoves();
    ASSERT_EQ(moves.size(), 2u);
    const std::vector<ApprovalLog> approvals = db().select<ApprovalLog>();
    ASSERT_EQ(approvals.size(), 1u);
    EXPECT_EQ(approvals[0].action, u"cash_out"_qs);
    EXPECT_EQ(approvals[0].approvedBy, u"Majid"_qs);

    // The guest's receipt: two coffees.
    const LocalOrder sale = paidSale({{kEspressoId, 2}});
    QCoro::Task<> refund = showRefundDialog(home(), m_session);
    waitForDialog(u"refund"_qs);
    scan(sale.name);
    ASSERT_TRUE(waitUntil([&] { return shown(u"refund.add.1"_qs); }));
    click(u"refund.add.1"_qs);
    click(u"refund.confirm"_qs);
    ASSERT_NE(waitForDialog(u"approve"_qs), nullptr);
    EXPECT_EQ(textOf(u"approve.detail"_qs), u"\u20661\u2069 × Espresso"_qs);
    approveWithPin();
    ASSERT_TRUE(waitUntil([&] { return dynamic_cast<PaymentScreen *>(front()) != nullptr; }));
    EXPECT_EQ(plain(u"pay.toRefund"_qs), u"SR2.50"_qs);
    click(u"pay.method.1"_qs);
    click(u"pay.validate"_qs);
    finish(std::move(refund));
    const std::vector<LocalOrder> refunds = refundsOf(sale.uuid);
    ASSERT_EQ(refunds.size(), 1u);
    EXPECT_EQ(refunds[0].state, u"paid"_qs);
    EXPECT_DOUBLE_EQ(refunds[0].amountTotal, -2.5);
    // The refund's receipt prints by itself.
    ASSERT_TRUE(receiptPrinter().waitForJobs(1));
    stack().popToFirst();

    // The orders list shows the refund, and "Uploaded" once a pass has sent it.
    QCoro::Task<> orders = showOrdersDialog(home(), m_session.uuid);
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
    finish(std::move(orders));
    EXPECT_EQ(db().select<LocalCashMove>(Query().eq(QStringLiteral("sync_state"), QStringLiteral("synced"))).size(),
              2u);

    // One coffee's beans: two sold, one back.
    QCoro::Task<> consumption = showConsumptionDialog(home(), m_session.uuid);
    waitForDialog(u"consumption.dialog"_qs);
    QString beans = textOf(u"consumption.qty.Coffee beans"_qs);
    beans.remove(QChar(0x2066));
    beans.remove(QChar(0x2069));
    EXPECT_EQ(beans, u"18 g"_qs);
    click(u"consumption.close"_qs);
    finish(std::move(consumption));
}

} // namespace
} // namespace zarvo
