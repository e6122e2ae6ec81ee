/*
 * Exercises the receipt page of the till: tests build an order through sell(), open the receipt
 * for it and read the widgets back by object name. The sale has to be validated before the receipt
 * opens, since the page shows the stored name, time and payments. The later tests look at the page
 * stack and at what a reprint does under different policies and printers. Snack bar texts are
 * shared state between the steps of the reprint test, so it clears them between outcomes.
 */
#include "payment_fixture.h"

#include "sell/policies.h"
#include "ui/widgets/screen_flow.h"

#include <QTest>

namespace zarvo {
namespace {

using test::waitUntil;

class ReceiptScreens : public test::PaymentFixture {
protected:
    void allowReprint() { setPolicies(Policies{PolicyRules{{PosAction::reprint, Rule::allow}}}); }

    // The payment has to be on the order before validate. The tests pass cash equal to the total,
    // so no change is due.
    QString paidSale(double total, double cash)
    {
        const QString order = orderOf(total);
        sell().addPayment(order, methodById(kCashMethodId), cash);
        sell().validate(order);
        return order;
    }

    // The preview's texts, top to bottom, without the isolation marks.
    QStringList previewTexts()
    {
        QStringList texts;
        // A missing preview gives an empty list, so the comparison in the test fails instead of a
        // null pointer being followed.
        QWidget *preview = find(u"receipt.preview"_qs);
        if (!preview)
            return texts;
        // findChildren follows the object tree and not the position on screen, so the order of the
        // texts depends on the order in which the preview adds its labels.
        for (QLabel *label : preview->findChildren<QLabel *>()) {
            QString text = label->text();
            // U+2066 opens a left-to-right isolate and U+2069 closes it. They are invisible in a
            // label but would make an exact comparison fail.
            text.remove(QChar(0x2066));
            text.remove(QChar(0x2069));
            if (!text.isEmpty())
                texts << text;
        }
        return texts;
    }
};

TEST_F(ReceiptScreens, PreviewOfASaleWithChange)
{
    const QString order = orderOf(std::nullopt);
    sell().addProduct(order, product(kEspressoId), u"extra hot"_qs, 2);
    // Read while the espresso is the only line added, so front() is the line that gets the
    // discount.
    const QString line = sell().linesOf(order).front().uuid;
    sell().setDiscount(line, 10);
    sell().addProduct(order, product(2), std::nullopt, 1.5); // Cappuccino 3.50
    sell().addPayment(order, methodById(kCashMethodId), 20.0);
    // The number and the payment time are made at run time, so the expected list takes them from
    // the order returned here.
    const LocalOrder paid = sell().validate(order);
    openReceipt(order);
    const QStringList texts = previewTexts();
    // Two espressos at 2.50 less 10% make 4.50, and 1.5 × 3.50 makes 5.25. The total is 9.75, and
    // 20.00 in cash leaves 10.25 in change. The whole list is compared, so an extra label or a
    // changed order fails too.
    const QStringList expected = {u"Café Nour"_qs,
                                  paid.name,
                                  paid.paidAt->toLocal().toQDateTime().toString(u"yyyy-MM-dd HH:mm"_qs),
                                  u"Amal"_qs,
                                  u"2 × Espresso"_qs,
                                  u"SR4.50"_qs,
                                  u"   −10%"_qs,
                                  u"   ✎ extra hot"_qs,
                                  u"1.5 × Cappuccino"_qs,
                                  u"SR5.25"_qs,
                                  u"Subtotal"_qs,
                                  u"SR9.75"_qs,
                                  u"Taxes"_qs,
                                  u"SR0.00"_qs,
                                  u"Total"_qs,
                                  u"SR9.75"_qs,
                                  u"Cash"_qs,
                                  u"SR20.00"_qs,
                                  u"Change"_qs,
                                  u"SR10.25"_qs};
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(plain(u"receipt.change"_qs), u"Change: SR10.25"_qs);
    EXPECT_EQ(textOf(u"receipt.done"_qs), u"Back to floor"_qs);
    expectLeftToRight(find<QLabel>(u"receipt.total"_qs));
}

TEST_F(ReceiptScreens, PaidExactlyRefundsAndMissingCompany)
{
    const QString exact = paidSale(12.0, 12.0);
    openReceipt(exact);
    EXPECT_EQ(textOf(u"receipt.change"_qs), u"Paid"_qs);
    EXPECT_FALSE(shown(u"receipt.changeRow"_qs));

    const QString sale = paidSale(15.0, 15.0);
    LineQuantities all{{sell().linesOf(sale).front().uuid, 1.0}};
    const QString refund = sell().createRefund(till(), m_session.uuid, sale, all).uuid;
    // Money goes back to the customer, so the payment is negative like the refund's total and
    // leaves no change.
    sell().addPayment(refund, methodById(kCashMethodId), -15.0);
    sell().validate(refund);
    // Has to come before the receipt opens, so that the page is built without a company record.
    db().remove<MasterRecord>(Query().eq(QStringLiteral("model"), QStringLiteral("res.company")));
    openReceipt(refund, true);
    const QStringList texts = previewTexts();
    EXPECT_TRUE(texts.contains(u"-1 × Espresso"_qs)) << texts.join(u" | "_qs).toStdString();
    EXPECT_TRUE(texts.contains(u"-SR15.00"_qs));
    EXPECT_EQ(textOf(u"receipt.change"_qs), u"Paid"_qs);
    EXPECT_EQ(textOf(u"receipt.company"_qs), QString());
}

TEST_F(ReceiptScreens, MissingOrderShowsProgressAndTheShortcutStillLeads)
{
    // Puts a page between the first one and the receipt, so reaching depth 1 takes more than
    // closing the receipt.
    openPayment(orderOf(5.0));
    openReceipt(u"no-such-order"_qs);
    EXPECT_TRUE(shown(u"receipt.progress"_qs));
    EXPECT_FALSE(shown(u"receipt.done"_qs));
    auto *keys = front()->findChild<QWidget *>(u"PosShortcuts"_qs);
    ASSERT_NE(keys, nullptr);
    keys->setFocus();
    QTest::keyClick(keys, Qt::Key_F2);
    EXPECT_TRUE(waitUntil([&] { return stack().depth() == 1; }));
}

TEST_F(ReceiptScreens, DoneGoesBackToTheFirstPage)
{
    const QString order = paidSale(10.0, 10.0);
    openPayment(orderOf(5.0));
    openReceipt(order);
    // First page, payment and receipt: Done has to drop two pages at once.
    ASSERT_EQ(stack().depth(), 3);
    expectKeysAndNames(front());
    click(u"receipt.done"_qs);
    EXPECT_TRUE(waitUntil([&] { return stack().depth() == 1; }));
    EXPECT_EQ(front()->objectName(), u"home"_qs);
}

TEST_F(ReceiptScreens, ReprintOutcomes)
{
    const QString order = paidSale(10.0, 10.0);

    // Deny for a cashier: nothing printed and no snack bar from the reprint.
    setPolicies(Policies{PolicyRules{{PosAction::reprint, Rule::deny}}});
    openReceipt(order);
    // Clears what opening the page may have shown, so the text read below comes from the reprint.
    hideSnack(&hostScreen());
    finish(reprintReceipt(front(), order));
    EXPECT_TRUE(receiptPrinter().jobs().empty());
    // The prefix covers both "Printed" and "Printing failed".
    EXPECT_FALSE(snackText().startsWith(u"Print"_qs));
    EXPECT_FALSE(snackText().startsWith(u"No printers"_qs));

    allowReprint();
    click(u"receipt.print"_qs);
    ASSERT_TRUE(waitUntil([&] { return snackText() == u"Printed"_qs; }));
    ASSERT_TRUE(receiptPrinter().waitForJobs(1));
    // ESC p is the ESC/POS command that opens the drawer. The length is given because QByteArray
    // is searched for exactly these two bytes.
    EXPECT_FALSE(receiptPrinter().jobs().front().contains(QByteArray("\x1B\x70", 2))) << "a reprint opens no drawer";

    // One of two receipt printers fails: its failure alone is told.
    test::FakeNetworkPrinter down;
    // The port is read while the fake printer still runs. After stop() nothing answers there, so
    // the printer saved as Bar fails.
    const quint16 port = down.port();
    down.stop();
    scope().printers().save(LocalPrintersCompanion::insert(
        u"Bar"_qs, {}, u"receipt"_qs, u"network"_qs, std::optional(u"127.0.0.1"_qs), std::int64_t(port), std::nullopt,
        std::int64_t(80), u"raster"_qs, false, u"[]"_qs, true, true));
    hideSnack(&hostScreen());
    finish(reprintReceipt(front(), order));
    EXPECT_TRUE(snackText().startsWith(u"Printing failed: Bar: "_qs)) << snackText().toStdString();
    EXPECT_FALSE(snackText().contains(u"Counter"_qs));

    // No active receipt printer.
    for (const LocalPrinter &printer : scope().printers().all()) {
        LocalPrintersCompanion change;
        change.id = printer.id;
        change.active = false;
        scope().printers().save(change);
    }
    // The snack bar needs no clearing here: the failure text left from before differs from the one
    // expected.
    finish(reprintReceipt(front(), order));
    EXPECT_EQ(snackText(), u"No printers yet. Add this computer's receipt printer and your kitchen printers."_qs);
}

TEST_F(ReceiptScreens, Screenshots)
{
    // Checks no texts: the order brings together a note, a discount, a fractional quantity, a
    // taxed product and two payment methods for the picture.
    const QString order = orderOf(std::nullopt);
    sell().addProduct(order, product(kEspressoId), u"extra hot"_qs, 2);
    sell().setDiscount(sell().linesOf(order).front().uuid, 10);
    sell().addProduct(order, product(8)); // Burger, with VAT
    sell().addProduct(order, product(16), std::nullopt, 1.5);
    sell().addPayment(order, methodById(kCardMethodId), 10.0);
    sell().addPayment(order, methodById(kCashMethodId), 50.0);
    sell().validate(order);
    saveScreens(u"receipt"_qs, [&] { return static_cast<QWidget *>(openReceipt(order, true)); });
}

} // namespace
} // namespace zarvo
