/*
 * Takes refunds from choosing a sale, through quantities and approval, to the payment screen, and
 * checks what is left in the database after each way out. The fixture opens the dialog either on a
 * given sale or on the list of the session's sales, and hands back a task that the test finishes
 * once the dialog or the payment screen has gone. A draft refund counts against its sale as soon
 * as it exists, so many checks count the refunds of a sale: one after a completed refund, none
 * after an abandoned one.
 */
#include "till_fixture.h"

#include "support/direction_marks.h"

#include "ui/till_dialogs/refund_dialog.h"

namespace zarvo {
namespace {

using test::waitUntil;

// Product ids. They also end the object names of a product's row, so this one is reached as
// "refund.add.2" and the cake below as "refund.qty.19".
constexpr std::int64_t kCappuccino = 2;
constexpr std::int64_t kCheesecake = 19;

class RefundDialogs : public test::TillDialogFixture {
protected:
    // With an order the dialog starts on that sale's lines; without one it starts on the list and
    // the search field. The returned task is still running and has to be moved into finish.
    QCoro::Task<> open(std::optional<LocalOrder> order = std::nullopt)
    {
        QCoro::Task<> flow = showRefundDialog(home(), m_session, std::move(order));
        waitForDialog(u"refund"_qs);
        return flow;
    }

    // Looks at the page on top of the stack. The cast gives null for another type of page, so this
    // can be polled while the pages change.
    bool onPaymentScreen() { return dynamic_cast<PaymentScreen *>(front()) != nullptr; }
    QDialog *dialog() { return find<QDialog>(u"refund"_qs); }
};

TEST_F(RefundDialogs, EverythingRefundedAlready)
{
    const LocalOrder sale = paidSale({{kEspressoId, 1}});
    // The refund is left as an unpaid draft on purpose: it takes up the one coffee sold, so
    // nothing is left to choose below.
    const LocalOrder refund =
        sell().createRefund(till(), m_session.uuid, sale.uuid, {{sell().linesOf(sale.uuid).front().uuid, 1.0}});
    QCoro::Task<> flow = open(sale);
    EXPECT_EQ(textOf(u"refund.error"_qs), u"Everything in this order was already refunded."_qs);
    EXPECT_FALSE(enabled(u"refund.add.1"_qs));
    EXPECT_FALSE(enabled(u"refund.confirm"_qs));
    expectKeysAndNames(dialog());
    click(u"refund.cancel"_qs);
    finish(std::move(flow));
    EXPECT_EQ(refundsOf(sale.uuid).size(), 1u) << "only the draft made before";
    // Compares the uuid as well as the count, so replacing the earlier draft with a new one would
    // be noticed.
    EXPECT_EQ(refundsOf(sale.uuid).front().uuid, refund.uuid);
}

TEST_F(RefundDialogs, RefundAllThenLessCakeNamesTheCoffeesOnly)
{
    const LocalOrder sale = paidSale({{kEspressoId, 2}, {kCheesecake, 1}});
    QCoro::Task<> flow = open();
    EXPECT_EQ(textOf(u"refund.title"_qs), u"Refund"_qs);
    click(u"refund.order."_qs + sale.name);
    EXPECT_EQ(plain(u"refund.title"_qs), u"Refund · "_qs + sale.name);
    click(u"refund.all"_qs);
    EXPECT_EQ(plain(u"refund.qty.1"_qs), u"2"_qs);
    // The cake costs 7.50 × 1.15 = 8.625 with tax, so with 5.00 for the coffees the total is
    // 13.625, which the button below shows rounded as 13.63.
    EXPECT_EQ(plain(u"refund.qty.19"_qs), u"1"_qs);
    EXPECT_EQ(plain(u"refund.confirm"_qs), u"Refund  SR13.63"_qs); // 5.00 + 7.50 × 1.15
    // Takes the cake from 1 to 0. A line at zero stays on screen but is left out of the refund, so
    // the approval text and the stored lines name the coffees alone.
    click(u"refund.remove.19"_qs);
    EXPECT_EQ(plain(u"refund.qty.19"_qs), u"0"_qs);
    EXPECT_FALSE(enabled(u"refund.remove.19"_qs));
    EXPECT_EQ(plain(u"refund.confirm"_qs), u"Refund  SR5.00"_qs);
    click(u"refund.confirm"_qs);

    // This test sets no policy of its own, and under the fixture's policies a refund needs a
    // supervisor.
    ASSERT_NE(waitForDialog(u"approve"_qs), nullptr);
    EXPECT_EQ(test::withoutDirectionMarks(textOf(u"approve.detail"_qs)), u"2 × Espresso"_qs);
    approveWithPin();
    ASSERT_TRUE(waitUntil([&] { return onPaymentScreen(); }));
    const std::vector<LocalOrder> refunds = refundsOf(sale.uuid);
    ASSERT_EQ(refunds.size(), 1u);
    // A refund is stored with negative amounts and quantities: two coffees back are -2 and -5.00.
    EXPECT_DOUBLE_EQ(refunds.front().amountTotal, -5.0);
    const std::vector<LocalOrderLine> lines = sell().linesOf(refunds.front().uuid);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_DOUBLE_EQ(lines.front().qty, -2.0);

    const std::vector<ApprovalLog> approvals =
        db().select<ApprovalLog>(Query().eq(QStringLiteral("action"), QStringLiteral("refund")));
    ASSERT_EQ(approvals.size(), 1u);
    // The approval is logged under the name of the sale being refunded, not under that of the
    // refund.
    EXPECT_EQ(approvals.front().orderName, std::optional(sale.name));

    // Paid back in cash: the refund stays.
    click(u"pay.method.1"_qs);
    click(u"pay.validate"_qs);
    finish(std::move(flow));
    EXPECT_EQ(sell().order(refunds.front().uuid).state, u"paid"_qs);
    EXPECT_TRUE(dynamic_cast<ReceiptScreen *>(front()) != nullptr);
    // The refund's receipt prints by itself; the till outlives that print.
    ASSERT_TRUE(receiptPrinter().waitForJobs(1));
}

TEST_F(RefundDialogs, FractionsAreHeldWithinWhatRemains)
{
    // With 1.5 sold the count goes 0, 1, 1.5: the second step is cut short at what remains.
    // Stepping down takes a whole unit off that, so it lands on 0.5 and not back on 1.
    const LocalOrder sale = paidSale({{kCappuccino, 1.5}});
    QCoro::Task<> flow = open(sale);
    EXPECT_EQ(plain(u"refund.title"_qs), u"Refund · "_qs + sale.name);
    EXPECT_FALSE(enabled(u"refund.remove.2"_qs));
    click(u"refund.add.2"_qs);
    EXPECT_EQ(plain(u"refund.qty.2"_qs), u"1"_qs);
    click(u"refund.add.2"_qs);
    EXPECT_EQ(plain(u"refund.qty.2"_qs), u"1.5"_qs);
    EXPECT_FALSE(enabled(u"refund.add.2"_qs));
    click(u"refund.remove.2"_qs);
    EXPECT_EQ(plain(u"refund.qty.2"_qs), u"0.5"_qs);
    click(u"refund.cancel"_qs);
    finish(std::move(flow));
    EXPECT_TRUE(refundsOf(sale.uuid).empty());
}

// A row shows the line's unit price as the bill and the receipt do ("1 × SR6.50"), whatever the discount and
// the taxes make of what one unit costs; the Refund button holds that.
TEST_F(RefundDialogs, ARowShowsTheLinesUnitPrice)
{
    // One cola back is 6.50 × 1.15 = 7.475, shown as 7.48, while its row keeps 6.50. The espresso
    // is 2.50 less 10 %, so 2.25, and the third product's tax is already inside its 4.00.
    Product cola = product(17); // 6.50, VAT 15 % added
    cola.displayName = u"Cola"_qs;
    const struct {
        Product product;
        double qty;
        double discount;
        // The full text of one label in the row, compared as a whole once the direction marks are
        // gone.
        QString row;
        // What the Refund button reads after a single press of the plus button, whatever quantity
        // was sold.
        QString oneBack;
    } cases[] = {
        {cola, 2, 0, u"Sold: 2 · Can refund: 2  ·  SR6.50"_qs, u"Refund  SR7.48"_qs},
        {product(kEspressoId), 3, 10, u"Sold: 3 · Can refund: 3  ·  SR2.50"_qs, u"Refund  SR2.25"_qs},
        {product(5), 2, 0, u"Sold: 2 · Can refund: 2  ·  SR4.00"_qs, u"Refund  SR4.00"_qs}, // 10 % included
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.product.displayName.toStdString());
        DraftOptions options;
        options.newBill = true;
        const LocalOrder draft = sell().draftFor(till(), m_session.uuid, options);
        sell().addProduct(draft.uuid, c.product, std::nullopt, c.qty);
        if (c.discount > 0)
            sell().setDiscount(sell().linesOf(draft.uuid).front().uuid, c.discount);
        // The total is read after the discount has been set, so the payment matches the reduced
        // amount and the order can be validated.
        sell().addPayment(draft.uuid, methodById(kCashMethodId), sell().order(draft.uuid).amountTotal);
        const LocalOrder sale = sell().validate(draft.uuid);

        QCoro::Task<> flow = open(sale);
        const QString id = QString::number(c.product.id);
        QStringList texts;
        for (QLabel *label : find(u"refund.line."_qs + id)->findChildren<QLabel *>())
            texts << test::withoutDirectionMarks(label->text());
        EXPECT_TRUE(texts.contains(c.row)) << texts.join(u" | "_qs).toStdString();
        click(u"refund.add."_qs + id);
        EXPECT_EQ(plain(u"refund.confirm"_qs), c.oneBack);
        click(u"refund.cancel"_qs);
        finish(std::move(flow));
    }
}

TEST_F(RefundDialogs, FindingByNumber)
{
    // An earlier session's sale: found by its number, not listed.
    const LocalOrder earlier = paidSale({{kEspressoId, 1}});
    sell().closeSession(m_session.uuid, std::nullopt, 100.0 + earlier.amountTotal);
    // The fixture's session must be replaced here, because open passes it to the dialog and the
    // sale below has to belong to the new session.
    m_session = openSession();
    const LocalOrder sale = paidSale({{kEspressoId, 3}});
    // Refunds one of the three coffees and pays it out, which leaves two for the end of this test
    // and gives a paid refund whose number the search must turn down.
    const LocalOrder refund =
        sell().createRefund(till(), m_session.uuid, sale.uuid, {{sell().linesOf(sale.uuid).front().uuid, 1.0}});
    sell().addPayment(refund.uuid, methodById(kCashMethodId), refund.amountTotal);
    sell().validate(refund.uuid);

    QCoro::Task<> flow = open();
    EXPECT_TRUE(shown(u"refund.order."_qs + sale.name));
    EXPECT_FALSE(shown(u"refund.order."_qs + earlier.name));
    EXPECT_FALSE(shown(u"refund.order."_qs + refund.name)) << "refunds are not offered";

    // Spaces around the number are left out of the message, but its case is kept as typed. The
    // first two entries name an order that exists and is paid, and is still refused because it is
    // a refund.
    const struct {
        QString typed;
        QString message;
    } misses[] = {
        {u"  "_qs + refund.name + u" "_qs, u"No paid order "_qs + refund.name + u" on this till."_qs},
        {refund.name.toLower(), u"No paid order "_qs + refund.name.toLower() + u" on this till."_qs},
        {u"Order 99999"_qs, u"No paid order Order 99999 on this till."_qs},
    };
    for (const auto &miss : misses) {
        type(u"refund.search"_qs, miss.typed);
        pressEnter(u"refund.search"_qs);
        EXPECT_EQ(textOf(u"refund.error"_qs), miss.message);
        EXPECT_EQ(find<QLineEdit>(u"refund.search"_qs)->text(), miss.typed) << "the field keeps the text";
        // Empties the field for the next entry, since the dialog leaves a number it could not find
        // standing there.
        find<QLineEdit>(u"refund.search"_qs)->clear();
    }

    // Typed as the cashier reads it off the receipt, in any case.
    type(u"refund.search"_qs, earlier.name.toLower());
    pressEnter(u"refund.search"_qs);
    // The quantity exists only once a sale has been picked, so reading 0 shows that the lower-case
    // number was found. The checks after it show that the last miss's message has gone.
    EXPECT_EQ(plain(u"refund.qty.1"_qs), u"0"_qs);
    EXPECT_FALSE(shown(u"refund.error"_qs));
    EXPECT_EQ(plain(u"refund.title"_qs), u"Refund · "_qs + earlier.name);

    // Back shows this session's list again; a scan picks a sale whatever has the focus.
    click(u"refund.back"_qs);
    EXPECT_TRUE(shown(u"refund.order."_qs + sale.name));
    scan(sale.name);
    // The scan is waited for, unlike Enter in the field, so the sale's lines may appear a little
    // after it.
    ASSERT_TRUE(waitUntil([&] { return shown(u"refund.qty.1"_qs); }));
    EXPECT_EQ(find<QLineEdit>(u"refund.search"_qs), nullptr);
    click(u"refund.add.1"_qs);
    click(u"refund.add.1"_qs);
    EXPECT_EQ(plain(u"refund.qty.1"_qs), u"2"_qs);
    // Three were sold and one was refunded, so the count stops at 2.
    EXPECT_FALSE(enabled(u"refund.add.1"_qs)) << "one of three was refunded before";
    click(u"refund.cancel"_qs);
    finish(std::move(flow));
}

TEST_F(RefundDialogs, CancelRefusalAndLockCreateNothing)
{
    const LocalOrder sale = paidSale({{kEspressoId, 1}});

    // Refused approval.
    QCoro::Task<> refused = open(sale);
    click(u"refund.add.1"_qs);
    click(u"refund.confirm"_qs);
    ASSERT_NE(waitForDialog(u"approve"_qs), nullptr);
    // Turning down the approval ends the whole flow: the test finishes it without pressing cancel
    // in the refund dialog.
    click(u"approve.cancel"_qs);
    finish(std::move(refused));
    EXPECT_TRUE(refundsOf(sale.uuid).empty());

    // The till locks while the dialog is open: the dialog goes and nobody is left to refund for.
    QCoro::Task<> locked = open(sale);
    click(u"refund.add.1"_qs);
    cashier().lock();
    // Nothing was pressed after the lock, so the flow has to end by itself when the dialog is
    // taken away.
    finish(std::move(locked));
    EXPECT_FALSE(shown(u"refund"_qs));
    EXPECT_TRUE(refundsOf(sale.uuid).empty());
    EXPECT_EQ(stack().depth(), 1);

    // A screen outside a page stack has nowhere to pay back: nothing is asked or made.
    signIn(kCashierA);
    // Signing in again is needed because the case before left the till locked. The host screen is
    // not in a page stack, so the dialog opens but has no place to show the payment screen.
    QCoro::Task<> nowhere = showRefundDialog(&hostScreen(), m_session, sale);
    waitForDialog(u"refund"_qs);
    click(u"refund.add.1"_qs);
    click(u"refund.confirm"_qs);
    finish(std::move(nowhere));
    // The missing stack is noticed before approval is sought, so no supervisor is asked for a
    // refund that could not be paid.
    EXPECT_FALSE(shown(u"approve"_qs));
    EXPECT_TRUE(refundsOf(sale.uuid).empty());
    // Covers all three cases at once: the cancelled approval left no log entry either.
    EXPECT_TRUE(db().select<ApprovalLog>().empty());
}

TEST_F(RefundDialogs, LeavingThePaymentScreenDeletesTheDraft)
{
    // Refunds are allowed outright here, so confirming goes to the payment screen with no approval
    // on the way.
    setPolicies(Policies{PolicyRules{{PosAction::refund, Rule::allow}}});
    const LocalOrder sale = paidSale({{kEspressoId, 2}});
    // Run after both ways of leaving. The sale was paid in cash and so is the refund, so exactly
    // one cash payment shows that the refund's own payment was deleted with it.
    const auto onlyTheSaleIsLeft = [&] {
        EXPECT_TRUE(refundsOf(sale.uuid).empty());
        EXPECT_TRUE(
            db().select<LocalPayment>(Query().eq(QStringLiteral("method_name"), QStringLiteral("Cash"))).size() == 1u)
            << "only the sale's payment is left";
    };

    // Left by its back arrow.
    QCoro::Task<> flow = open(sale);
    click(u"refund.all"_qs);
    click(u"refund.confirm"_qs);
    ASSERT_TRUE(waitUntil([&] { return onPaymentScreen(); }));
    // The draft is already stored when the payment screen opens, so leaving that screen has
    // something to delete.
    ASSERT_EQ(refundsOf(sale.uuid).size(), 1u);
    click(u"pay.method.1"_qs); // a payment made, then left: the refund goes with its payment
    click(u"pay.back"_qs);
    finish(std::move(flow));
    onlyTheSaleIsLeft();

    // Taken away by a lock: begun from the till home's session bar, which closes every page above it as it locks.
    startTillHome();
    click(u"sell.refund"_qs);
    waitForDialog(u"refund"_qs);
    ASSERT_TRUE(waitUntil([&] { return shown(u"refund.order."_qs + sale.name); }));
    click(u"refund.order."_qs + sale.name);
    click(u"refund.all"_qs);
    click(u"refund.confirm"_qs);
    ASSERT_TRUE(waitUntil([&] { return onPaymentScreen(); }));
    ASSERT_EQ(refundsOf(sale.uuid).size(), 1u);
    click(u"pay.method.1"_qs);
    cashier().lock(); // the till's idle lock
    ASSERT_TRUE(waitUntil([&] { return stack().depth() == 1 && shown(u"lock.unlock"_qs); }));
    // Waited for on its own: the pages may already be closed, with the lock on screen, before the
    // draft has been deleted.
    ASSERT_TRUE(waitUntil([&] { return refundsOf(sale.uuid).empty(); }));
    onlyTheSaleIsLeft();
    // Its lines no longer hold the sale back.
    EXPECT_DOUBLE_EQ(sell().refundableLines(sale.uuid).front().refundableQty, 2.0);
}

TEST_F(RefundDialogs, ASecondRefundTookTheItemsMeanwhile)
{
    setPolicies(Policies{PolicyRules{{PosAction::refund, Rule::allow}}});
    const LocalOrder sale = paidSale({{kEspressoId, 1}});
    QCoro::Task<> flow = open(sale);
    click(u"refund.all"_qs);
    // Made behind the open dialog, which still holds a choice of 1 while nothing remains. The
    // quantities therefore have to be checked again on confirming, and not only when the dialog is
    // filled.
    sell().createRefund(till(), m_session.uuid, sale.uuid, {{sell().linesOf(sale.uuid).front().uuid, 1.0}});
    click(u"refund.confirm"_qs);
    finish(std::move(flow));
    EXPECT_EQ(snackText(), u"That is more than can be refunded."_qs);
    // The one refund is the draft made above; the refused attempt added none and opened no payment
    // screen.
    EXPECT_EQ(refundsOf(sale.uuid).size(), 1u);
    EXPECT_EQ(stack().depth(), 1);
}

} // namespace
} // namespace zarvo
