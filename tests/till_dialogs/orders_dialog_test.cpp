/*
 * Drives the dialog that lists a session's orders: what each row shows, how the list follows
 * orders and uploads while it is open, and how a receipt is printed again by click or by key. Each
 * test opens the dialog through the fixture and keeps the returned coroutine task while it works
 * on the widgets, then cancels the dialog and hands the task to finish. Orders are made through
 * the same selling service the dialog reads from, and the test clock is moved by hand to put known
 * gaps between them.
 */
#include "till_fixture.h"

#include "ui/till_dialogs/lazy_rows.h"
#include "ui/till_dialogs/orders_dialog.h"

#include <QScrollBar>

namespace zarvo {
namespace {

using test::waitUntil;

class OrdersDialogs : public test::TillDialogFixture {
protected:
    // Returns once the dialog is on screen, with the flow still waiting for it to close. The
    // caller must keep the task and, after closing the dialog, move it into finish.
    QCoro::Task<> open()
    {
        QCoro::Task<> flow = showOrdersDialog(home(), m_session.uuid);
        waitForDialog(u"orders"_qs);
        return flow;
    }

    // The row's texts, top to bottom, without the isolation marks.
    QStringList rowTexts(const QString &name)
    {
        // A missing row gives an empty list, so a comparison fails with a readable difference
        // instead of a crash. The texts come in the order findChildren returns the labels, which
        // the expected lists rely on.
        QStringList texts;
        QWidget *row = find(u"orders."_qs + name);
        if (!row)
            return texts;
        for (QLabel *label : row->findChildren<QLabel *>()) {
            QString text = label->text();
            // U+2066 and U+2069 open and close a left-to-right isolate. They are invisible, so
            // leaving them in would make texts that look equal differ.
            text.remove(QChar(0x2066));
            text.remove(QChar(0x2069));
            // Tested after the marks are removed, so a label that holds nothing but marks is
            // dropped along with the empty ones.
            if (!text.isEmpty())
                texts << text;
        }
        return texts;
    }

    // Null while the dialog is closed or when the widget found is of another type, so call it only
    // after open.
    LazyRowList *rowList() { return dynamic_cast<LazyRowList *>(find(u"orders.list"_qs)); }

    // The payment time if there is one, otherwise the creation time, in local time. Hours and
    // minutes are zero-padded, so within one day these texts sort like the times they stand for.
    QString time(const LocalOrder &order)
    {
        return order.paidAt.value_or(order.createdAt).toLocal().toQDateTime().toString(u"HH:mm"_qs);
    }

    // Runs a sync pass to its end before the base class takes the fixture down, so that no upload
    // work is still going on while the objects it uses are destroyed.
    void TearDown() override
    {
        QFuture<SyncReport> pass = syncWorker().run();
        EXPECT_TRUE(waitUntil([&pass] { return pass.isFinished(); }));
        TillDialogFixture::TearDown();
    }
};

TEST_F(OrdersDialogs, RowsChipsAndTheLiveList)
{
    QCoro::Task<> flow = open();
    EXPECT_TRUE(rowList()->rowsInView().empty()) << "a session without orders";

    const LocalOrder sale = paidSale({{kEspressoId, 2}});
    clock().advance(std::chrono::minutes(7));
    // Gives back one of the two coffees. At 2.50 each the refund comes to -2.50, so the payment
    // below is negative too: money leaves the till.
    const LocalOrder refund =
        sell().createRefund(till(), m_session.uuid, sale.uuid, {{sell().linesOf(sale.uuid).front().uuid, 1.0}});
    sell().addPayment(refund.uuid, methodById(kCashMethodId), -2.5);
    const LocalOrder paidRefund = sell().validate(refund.uuid);
    clock().advance(std::chrono::minutes(3));
    // The cashier has neither an id nor a name, which is the case where a row shows its time
    // without an employee.
    const LocalOrder draft = sell().draftFor(Cashier{std::nullopt, QString()}, m_session.uuid, {.newBill = true});

    // Newest first, each added at once.
    auto *list = rowList();
    // Must hold before the rows are indexed below. The orders were made as sale, refund, draft, so
    // the draft is at 0 and the sale at 2.
    ASSERT_EQ(list->rowsInView().size(), 3u);
    EXPECT_EQ(list->rowsInView()[0]->objectName(), u"orders."_qs + draft.name);
    EXPECT_EQ(list->rowsInView()[2]->objectName(), u"orders."_qs + sale.name);

    EXPECT_EQ(rowTexts(draft.name), (QStringList{draft.name + u"  ·  SR0.00"_qs, time(draft), u"Open"_qs}))
        << "no employee: the time alone";
    EXPECT_FALSE(shown(u"orders.print."_qs + draft.name));
    EXPECT_EQ(rowTexts(paidRefund.name), (QStringList{paidRefund.name + u"  ·  -SR2.50"_qs,
                                                      time(paidRefund) + u"  ·  Amal"_qs, u"Waiting to upload"_qs}));
    EXPECT_TRUE(shown(u"orders.print."_qs + paidRefund.name));
    expectKeysAndNames(find<QDialog>(u"orders"_qs));

    // The back office refuses the refund and takes the sale: the chips change while the dialog is open.
    backOffice().refuseRecord(paidRefund.uuid, u"bad_refund"_qs, u"The refund is too old"_qs);
    // One pass brings both results: the refused refund gets its reason added to the time line, and
    // the sale turns to "Uploaded". The rows are read again without reopening the dialog.
    QFuture<SyncReport> pass = syncWorker().run();
    ASSERT_TRUE(waitUntil([&pass] { return pass.isFinished(); }));
    EXPECT_EQ(
        rowTexts(paidRefund.name),
        (QStringList{paidRefund.name + u"  ·  -SR2.50"_qs,
                     time(paidRefund) + u"  ·  Amal  ·  bad_refund: The refund is too old"_qs, u"Upload failed"_qs}));
    EXPECT_EQ(textOf(u"orders.status."_qs + sale.name), u"Uploaded"_qs);

    // A waiter's order for a table shows at once, with the tables icon.
    const Cashier waiter{kWaiter, u"Walid"_qs};
    const RemoteImport added = sell().addWaiterOrder(2, Json::array({Json{{"product_id", kEspressoId}, {"qty", 1}}}),
                                                     m_session.uuid, 3, waiter);
    ASSERT_TRUE(added.order);
    // There is no wait between adding the order and this count, so the list has to take the new
    // row in without one.
    EXPECT_EQ(list->rowsInView().size(), 4u);
    EXPECT_EQ(textOf(u"orders.status."_qs + added.order->name), u"Open"_qs);

    click(u"orders.cancel"_qs);
    finish(std::move(flow));
}

// Newest created first, whatever time each row shows: a bill opened first and paid last shows its payment time
// and stays below the orders created after it.
TEST_F(OrdersDialogs, RowsGoNewestCreatedFirstAndShowThePaymentTime)
{
    DraftOptions options;
    // With newBill each call to draftFor gives an order of its own, even for the same cashier and
    // session.
    options.newBill = true;
    const LocalOrder openedFirst = sell().draftFor(till(), m_session.uuid, options);
    sell().addProduct(openedFirst.uuid, product(kEspressoId));
    clock().advance(std::chrono::minutes(2));
    const LocalOrder paidFirst = paidSale({{kEspressoId, 1}});
    clock().advance(std::chrono::minutes(3));
    // Counted from the first bill, the sale falls at minute 2, this payment at minute 5 and the
    // draft below at minute 6. The list must then read 6, 2, 5 from the top: sorted by payment
    // time, the last two would change places.
    sell().addPayment(openedFirst.uuid, methodById(kCashMethodId), sell().order(openedFirst.uuid).amountTotal);
    const LocalOrder paidLast = sell().validate(openedFirst.uuid);
    clock().advance(std::chrono::minutes(1));
    const LocalOrder draft = sell().draftFor(till(), m_session.uuid, options);

    QCoro::Task<> flow = open();
    QStringList rows;
    QStringList times;
    for (QWidget *row : rowList()->rowsInView()) {
        rows << row->objectName();
        // The first 7 characters are the "orders." prefix that rowTexts adds again. The second
        // text is the time line, and its first 5 characters are the HH:mm before the employee's
        // name; value gives an empty string if that text is missing.
        times << rowTexts(row->objectName().mid(7)).value(1).left(5);
    }
    EXPECT_EQ(rows,
              (QStringList{u"orders."_qs + draft.name, u"orders."_qs + paidFirst.name, u"orders."_qs + paidLast.name}));
    EXPECT_EQ(times, (QStringList{time(draft), time(paidFirst), time(paidLast)}));
    EXPECT_GT(time(paidLast), time(paidFirst)) << "the bill opened first shows its later payment time";
    click(u"orders.cancel"_qs);
    finish(std::move(flow));
}

TEST_F(OrdersDialogs, PrintReprintsThePaidReceipt)
{
    // Reprinting is allowed outright, so the click leads to the printer without an approval dialog
    // in between.
    setPolicies(Policies{PolicyRules{{PosAction::reprint, Rule::allow}}});
    const LocalOrder sale = paidSale({{kEspressoId, 1}});
    QCoro::Task<> flow = open();
    click(u"orders.print."_qs + sale.name);
    ASSERT_TRUE(receiptPrinter().waitForJobs(1));
    EXPECT_TRUE(waitUntil([&] { return snackText() == u"Printed"_qs; }));
    click(u"orders.cancel"_qs);
    finish(std::move(flow));
}

// By keys: Tab reaches the list, whose first row (the newest order, a draft) has nothing to print; Down to the paid
// sale, Enter prints its receipt, and Space again.
TEST_F(OrdersDialogs, PrintByKeys)
{
    setPolicies(Policies{PolicyRules{{PosAction::reprint, Rule::allow}}});
    paidSale({{kEspressoId, 1}});
    sell().draftFor(till(), m_session.uuid, {.newBill = true});
    QCoro::Task<> flow = open();
    // A widget only has keyboard focus while its window is active, so without this hasFocus below
    // could stay false however often Tab is pressed.
    QApplication::setActiveWindow(find<QDialog>(u"orders"_qs));
    LazyRowList *list = rowList();
    ASSERT_NE(list, nullptr);
    // Bounded at 20 presses, so a list that Tab cannot reach fails the check below instead of
    // looping for ever.
    for (int tab = 0; tab < 20 && !list->hasFocus(); ++tab)
        pressKey(Qt::Key_Tab);
    ASSERT_TRUE(list->hasFocus()) << "Tab reaches the list";
    pressKey(Qt::Key_Return);
    EXPECT_TRUE(shown(u"orders"_qs)) << "a draft's row has nothing to print, and Enter does not close the dialog";
    EXPECT_TRUE(receiptPrinter().jobs().empty());
    pressKey(Qt::Key_Down);
    pressKey(Qt::Key_Return);
    ASSERT_TRUE(receiptPrinter().waitForJobs(1));
    EXPECT_TRUE(waitUntil([&] { return snackText() == u"Printed"_qs; }));
    pressKey(Qt::Key_Space);
    // The count includes the job that Enter printed, so 2 means that Space added exactly the next
    // one.
    ASSERT_TRUE(receiptPrinter().waitForJobs(2));
    click(u"orders.cancel"_qs);
    finish(std::move(flow));
}

TEST_F(OrdersDialogs, ALongListMakesRowsForWhatIsInView)
{
    for (int i = 0; i < 60; ++i)
        sell().draftFor(till(), m_session.uuid, {.newBill = true});
    QCoro::Task<> flow = open();
    auto *list = rowList();
    EXPECT_EQ(list->count(), 60);
    const std::size_t made = list->rowsInView().size();
    EXPECT_LT(made, 20u);
    // Together the two bounds limit the row height: fewer than 20 rows are allowed, and the
    // integer division must not ask for more than 19, so rowHeight has to be at least 25 (480 / 25
    // gives 19, 480 / 24 gives 20).
    EXPECT_GE(made, std::size_t(480 / OrdersDialog::rowHeight));
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    // The expected last row comes from the watched list itself, since the clock was not moved
    // between the 60 drafts and their times do not tell them apart.
    const std::vector<LocalOrder> orders = sell().watchSessionOrders(m_session.uuid)->value();
    EXPECT_EQ(list->rowsInView().back()->objectName(), u"orders."_qs + orders.back().name);
    click(u"orders.cancel"_qs);
    finish(std::move(flow));
}

} // namespace
} // namespace zarvo
