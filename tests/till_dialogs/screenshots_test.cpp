/*
 * Drives the till's refund, cash move, orders and consumption dialogs into chosen states and hands
 * each one to saveScreens under a picture name. One test builds up a single session's orders, and
 * every picture is taken from that growing data, so the order of the steps decides what a list can
 * show. The fixture holds one dialog flow at a time: opening the next picture first ends the one
 * before.
 */
#include "till_fixture.h"

#include "ui/till_dialogs/cash_move_dialog.h"
#include "ui/till_dialogs/consumption_dialog.h"
#include "ui/till_dialogs/orders_dialog.h"
#include "ui/till_dialogs/refund_dialog.h"

namespace zarvo {
namespace {

using test::waitUntil;

class TillDialogScreens : public test::TillDialogFixture {
protected:
    // Opens a dialog for one picture; the one of the picture before is closed first.
    template <class Flow> QWidget *shot(const QString &key, Flow open)
    {
        closeLast();
        // Kept so that closeLast can find this same dialog again by its key.
        m_key = key;
        m_flow.emplace(open());
        QDialog *dialog = waitForDialog(key);
        QCoreApplication::processEvents();
        return dialog;
    }

    void closeLast()
    {
        if (!m_flow)
            return;
        // The dialog is rejected before the wait below, since the flow ends only once its dialog
        // has closed; one that is already gone is simply skipped.
        if (QDialog *dialog = find<QDialog>(m_key))
            dialog->reject();
        finish(std::move(*m_flow));
        m_flow.reset();
    }

    void TearDown() override
    {
        // The last picture has no successor to close it, so its flow is ended here, while the base
        // fixture is still up.
        closeLast();
        QFuture<SyncReport> pass = syncWorker().run();
        EXPECT_TRUE(waitUntil([&pass] { return pass.isFinished(); }));
        TillDialogFixture::TearDown();
    }

    QString m_key;
    std::optional<QCoro::Task<>> m_flow;
};

// Lets a flow with a bool result fit m_flow, which holds a task without one. The task is taken by
// value so that it lives in this coroutine's frame while it is awaited.
QCoro::Task<> dropResult(QCoro::Task<bool> task)
{
    co_await std::move(task);
}

TEST_F(TillDialogScreens, Pictures)
{
    const LocalOrder sale = paidSale({{kEspressoId, 2}, {2, 1.5}, {19, 1}});
    paidSale({{8, 1}, {14, 2}});
    // Returns 1 of the first line's quantity, so the sale is already partly refunded when the
    // refund pictures open it.
    const LocalOrder refund =
        sell().createRefund(till(), m_session.uuid, sale.uuid, {{sell().linesOf(sale.uuid).front().uuid, 1.0}});
    sell().addPayment(refund.uuid, methodById(kCashMethodId), refund.amountTotal);
    sell().validate(refund.uuid);
    // Set before the pass runs, so that the pass meets the refusal.
    backOffice().refuseRecord(refund.uuid, u"bad_refund"_qs, u"The refund is too old"_qs);
    QFuture<SyncReport> pass = syncWorker().run();
    ASSERT_TRUE(waitUntil([&pass] { return pass.isFinished(); }));
    // Paid after the awaited pass has finished, so that pass cannot have sent it.
    paidSale({{4, 1}});
    sell().draftFor(till(), m_session.uuid, {.newBill = true, .tableId = 3});

    saveScreens(u"till_refund_list"_qs,
                [&] { return shot(u"refund"_qs, [&] { return showRefundDialog(home(), m_session); }); });
    saveScreens(u"till_refund_lines"_qs, [&] {
        QWidget *dialog = shot(u"refund"_qs, [&] { return showRefundDialog(home(), m_session, sale); });
        // The sale holds 1.5 of product 2, less than two whole units.
        click(u"refund.add.2"_qs);
        click(u"refund.add.2"_qs);
        click(u"refund.add.19"_qs);
        return dialog;
    });
    saveScreens(u"till_cash_move"_qs, [&] {
        QWidget *dialog = shot(u"cash"_qs, [&] { return dropResult(showCashMoveDialog(home(), m_session.uuid)); });
        type(u"cash.amount"_qs, u"50"_qs);
        click(u"cash.save"_qs);
        return dialog;
    });
    // A product scanned into the amount: the sentence and "Clear" under it, the other controls in place.
    saveScreens(u"till_cash_move_scan"_qs, [&] {
        QWidget *dialog = shot(u"cash"_qs, [&] { return dropResult(showCashMoveDialog(home(), m_session.uuid)); });
        type(u"cash.amount"_qs, u"50"_qs);
        // Puts a second between the typed 50 and the scan's quick keys.
        clock().advance(std::chrono::seconds(1));
        scan(u"6281006282001"_qs, std::chrono::milliseconds(5));
        return dialog;
    });
    // An amount whose Enter came at a scanner's pace: the sentence under it that the next Enter saves it.
    saveScreens(u"till_cash_move_pace"_qs, [&] {
        QWidget *dialog = shot(u"cash"_qs, [&] { return dropResult(showCashMoveDialog(home(), m_session.uuid)); });
        click(u"cash.amount"_qs);
        clock().advance(std::chrono::seconds(1));
        strokes(personKeys(u"25050\n"_qs, {0, 30, 30, 30, 30, 30}));
        return dialog;
    });
    saveScreens(u"till_orders"_qs,
                [&] { return shot(u"orders"_qs, [&] { return showOrdersDialog(home(), m_session.uuid); }); });
    // A long day: the list scrolls.
    for (int i = 0; i < 40; ++i)
        paidSale({{std::int64_t(1 + i % 20), 1}});
    // Taken after the short list because the 40 sales stay in the session; 1 + i % 20 goes through
    // products 1 to 20 twice.
    saveScreens(u"till_orders_long"_qs,
                [&] { return shot(u"orders"_qs, [&] { return showOrdersDialog(home(), m_session.uuid); }); });
    saveScreens(u"till_consumption"_qs, [&] {
        return shot(u"consumption.dialog"_qs, [&] { return showConsumptionDialog(home(), m_session.uuid); });
    });
}

} // namespace
} // namespace zarvo
