/*
 * Drives the payment screen through its own buttons and keypad and checks three things against
 * each other: what the screen shows, which payments the sales engine holds for the order, and what
 * then reaches the printer and the back office. Widgets are found by object name, so those names
 * are part of what is tested. Most tests make an order or a refund, open it with openPayment, type
 * or press methods, and compare payments() with the labels. Pressing a method writes to the draft
 * at once, while validating moves on to the receipt screen, and printing and upload follow in the
 * background, so those results are waited for.
 */
#include "payment_fixture.h"

#include "support/artefacts.h"
#include "support/fake_network_printer.h"
#include "support/ink_contrast.h"
#include "support/run_task.h"

#include "ui/widgets/app_style.h"
#include "ui/widgets/common_controls.h"

#include "sync/master_data_loader.h"

#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace zarvo {
namespace {

using test::waitUntil;

using namespace std::chrono_literals;

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class PaymentScreens : public test::PaymentFixture {};

// The number at the end is the payment method's id. Payment rows use the same number, so a payment
// made with pay.method.2 shows as pay.line.2, and two payments by one method give two rows with
// the same object name.
const QString kCash = u"pay.method.1"_qs;
const QString kCard = u"pay.method.2"_qs;
const QString kAccount = u"pay.method.3"_qs;

// Each key typed with a payment selected rewrites that payment at once; an entry that reads as 0 or nothing
// leaves it.
TEST_F(PaymentScreens, TypingRewritesTheSelectedPayment)
{
    // amounts runs parallel to presses and is read by the same index without a check, so a new
    // case needs one amount for each press.
    struct Case {
        const char *name;
        QStringList presses;
        std::vector<double> amounts; // the payment after each press
    };
    // The second case traces the entry backwards: 12.5 loses its 5 and reads as 12, loses the
    // point and is still 12, becomes 1, then is empty, which leaves the payment at 1. In the
    // third, "." and ".0" give no amount, so the 100 stays until ".05" makes it 0.05.
    const Case cases[] = {
        {"digits and a point", {"1", "2", ".", "5"}, {1, 12, 12, 12.5}},
        {"back key down to empty", {"1", "2", ".", "5", "⌫", "⌫", "⌫", "⌫"}, {1, 12, 12, 12.5, 12, 12, 1, 1}},
        {"a leading point and a zero", {".", "0", "5"}, {100, 100, 0.05}},
        {"the third decimal is refused", {"1", ".", "2", "5", "9"}, {1, 1, 1.2, 1.25, 1.25}},
    };
    // Each case gets an order of its own, so the payment rewritten by one case is not there for
    // the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString order = orderOf(100.0);
        openPayment(order, true);
        // With nothing typed, a method takes the whole due and its payment becomes the selected
        // one. That selection is what makes the keys below rewrite this payment instead of
        // starting a new entry.
        click(kCash); // the due, selected
        ASSERT_EQ(payments(order).size(), 1u);
        EXPECT_DOUBLE_EQ(payments(order).front().amount, 100.0);
        for (qsizetype i = 0; i < c.presses.size(); ++i) {
            keys({c.presses[i]});
            EXPECT_DOUBLE_EQ(payments(order).front().amount, c.amounts[std::size_t(i)]) << "after press " << i;
        }
        // Still one payment: the keys changed its amount and added no others.
        EXPECT_EQ(payments(order).size(), 1u);
    }
}

// A quick-cash chip reads "+5" in Arabic as in English: the same picture, sign first.
TEST_F(PaymentScreens, QuickCashChipsKeepTheirSignInFrontInArabic)
{
    const QString order = orderOf(100.0);
    openPayment(order);
    QWidget *chip = find(u"pay.quick.5"_qs);
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->accessibleName(), u"+5"_qs);
    // The chip is compared as pixels because its accessible name would read the same even if
    // right-to-left layout drew the sign behind the number.
    const QImage english = chip->grab().toImage();
    setLanguage(u"ar"_qs);
    QCoreApplication::processEvents();
    // Looked up again, so the test does not depend on the chip's widget surviving the language
    // change.
    chip = find(u"pay.quick.5"_qs);
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->grab().toImage(), english);
    setLanguage(u"en"_qs);
}

// Follows one order through both states of the keypad. With no payment selected the keys build an
// entry for the next method pressed; with a row selected they rewrite that row's payment. A
// payment made from a typed amount is not selected, one made from the due is.
TEST_F(PaymentScreens, LinesSelectTypedPaymentsAreNotSelectedAndChipsAdd)
{
    const QString order = orderOf(100.0);
    openPayment(order);
    // With nothing typed the entry shows what is still due, formatted with two decimals; once
    // typing starts it shows the digits as typed, such as SR12.5.
    EXPECT_EQ(plain(u"pay.entry"_qs), u"SR100.00"_qs);
    keys({"1", "2", ".", "5"});
    EXPECT_EQ(textOf(u"pay.entry"_qs), u"SR12.5"_qs);
    // 12.5 plus 20 is 32.5, yet the entry becomes 33: the chip leaves a whole amount. The card
    // payment below is recorded as 33.0, so the entry itself has changed and not just its text.
    click(u"pay.quick.20"_qs);
    EXPECT_EQ(textOf(u"pay.entry"_qs), u"SR33"_qs);
    click(kCard); // the typed amount, not selected
    ASSERT_EQ(payments(order).size(), 1u);
    EXPECT_DOUBLE_EQ(payments(order).front().amount, 33.0);
    EXPECT_EQ(plain(u"pay.remaining"_qs), u"SR67.00"_qs);
    keys({"5"});
    EXPECT_DOUBLE_EQ(payments(order).front().amount, 33.0) << "nothing is selected";
    // The 5 typed above must not survive the selection. If it did, the 4 and 0 that follow would
    // read as 540 instead of 40.
    click(u"pay.line.2"_qs); // selecting clears the entry
    EXPECT_EQ(plain(u"pay.entry"_qs), u"SR67.00"_qs);
    // A QPointer turns null when its widget is deleted, so the comparisons below fail if the row
    // is rebuilt, even if the new row happened to get the old one's address.
    const QPointer<QPushButton> cardLine = find<QPushButton>(u"pay.line.2"_qs);
    keys({"4", "0"});
    EXPECT_DOUBLE_EQ(payments(order).front().amount, 40.0);
    // The keys change the selected row's texts; the row stays.
    EXPECT_EQ(find<QPushButton>(u"pay.line.2"_qs), cardLine.data());
    EXPECT_EQ(plain(u"pay.line.2.amount"_qs), u"SR40.00"_qs);
    EXPECT_TRUE(cardLine->isChecked());
    expectKeysAndNames(front());
    expectLeftToRight(find(u"pay.total"_qs));

    // A second payment takes the selection; the one removed takes its row, the other keeps its own and its amount.
    click(kCash);
    ASSERT_EQ(payments(order).size(), 2u);
    EXPECT_EQ(find<QPushButton>(u"pay.line.2"_qs), cardLine.data());
    EXPECT_FALSE(cardLine->isChecked());
    EXPECT_TRUE(find<QPushButton>(u"pay.line.1"_qs)->isChecked());
    click(u"pay.line.1.remove"_qs);
    ASSERT_EQ(payments(order).size(), 1u);
    EXPECT_FALSE(shown(u"pay.line.1"_qs));
    EXPECT_EQ(find<QPushButton>(u"pay.line.2"_qs), cardLine.data());
    EXPECT_EQ(plain(u"pay.line.2.amount"_qs), u"SR40.00"_qs);

    click(u"pay.line.2.remove"_qs);
    EXPECT_TRUE(payments(order).empty());
    EXPECT_EQ(plain(u"pay.remaining"_qs), u"SR100.00"_qs);
}

// Fourteen cash payments, more than the list shows at once, each of a typed amount of its own (1 to 14): after every
// press the payment it added shows whole in the list's view, at its bottom once the list is longer than the view.
TEST_F(PaymentScreens, TheListShowsThePaymentJustAdded)
{
    // The amounts 1 to 14 add up to 105, so an order of 500 still has something due at every
    // press.
    const QString order = orderOf(500.0);
    openPayment(order);
    QScrollBar *bar = nullptr;
    for (int n = 1; n <= 14; ++n) {
        SCOPED_TRACE(n);
        QStringList digits;
        for (const QChar digit : QString::number(n))
            digits << QString(digit);
        // The payment before this was typed and so is not selected; these digits start a new entry
        // and leave that payment alone.
        keys(digits);
        click(kCash);
        ASSERT_EQ(payments(order).size(), std::size_t(n));
        // The newest payment's amount, wholly in the list's view.
        QLabel *newest = nullptr;
        // All the cash rows share one object name, so the newest is told apart by its text, which
        // is why every amount must differ. The two characters removed are Unicode direction
        // isolates, which would make the comparison fail.
        for (QLabel *amount : front()->findChildren<QLabel *>(u"pay.line.1.amount"_qs)) {
            QString text = amount->text();
            text.remove(QChar(0x2066));
            text.remove(QChar(0x2069));
            if (amount->isVisible() && text == QStringLiteral("SR%1.00").arg(n))
                newest = amount;
        }
        ASSERT_NE(newest, nullptr) << "the newest payment has its row";
        QWidget *row = newest->parentWidget();
        // The climb goes from amount label to row, to the list's content, to the scroll area's
        // viewport and then to the scroll area. It holds only for this nesting, so a widget added
        // in between has to be added here too.
        QWidget *view = row->parentWidget()->parentWidget();
        bar = qobject_cast<QScrollArea *>(view->parentWidget())->verticalScrollBar();
        EXPECT_TRUE(view->rect().contains(QRect(row->mapTo(view, QPoint()), row->size())))
            << "the newest payment shows";
    }
    ASSERT_NE(bar, nullptr);
    // Without this check the next one could pass with nothing to scroll, where value and maximum
    // are both 0.
    EXPECT_GT(bar->value(), 0) << "fourteen payments are more than the view holds";
    EXPECT_EQ(bar->value(), bar->maximum()) << "the newest is the last";
}

// A split only proposes amounts: each method press pays one share and moves on to the next person.
// 100.00 among three gives 33.33 each, 99.99 together, so a cent is left over. A fourth press pays
// that 0.01, and the label stays at person 3 of 3 instead of counting a fourth.
TEST_F(PaymentScreens, SplitEquallyPaysSharesAndTheRest)
{
    const QString order = orderOf(100.0);
    openPayment(order);
    EXPECT_FALSE(shown(u"pay.person"_qs));
    click(u"pay.splitEqually"_qs);
    waitForDialog(u"split"_qs);
    EXPECT_EQ(textOf(u"split.people"_qs), u"2"_qs);
    // Two people is the fewest a bill can be split between, and the dialog starts there.
    EXPECT_FALSE(enabled(u"split.people.remove"_qs));
    click(u"split.people.add"_qs);
    click(u"split.equal.confirm"_qs);
    waitForDialogGone(u"split"_qs);
    EXPECT_EQ(textOf(u"pay.splitEqually"_qs), u"Split equally (3)"_qs);
    EXPECT_TRUE(payments(order).empty()) << "splitting writes nothing";
    EXPECT_EQ(plain(u"pay.share"_qs), u"Per person: SR33.33"_qs);
    for (int person = 1; person <= 3; ++person) {
        EXPECT_EQ(textOf(u"pay.person"_qs), QStringLiteral("Person %1 of 3").arg(person));
        click(kCash);
    }
    std::vector<double> amounts;
    for (const LocalPayment &payment : payments(order))
        amounts.push_back(payment.amount);
    EXPECT_EQ(amounts, (std::vector<double>{33.33, 33.33, 33.33}));
    EXPECT_EQ(plain(u"pay.remaining"_qs), u"SR0.01"_qs);
    EXPECT_EQ(textOf(u"pay.person"_qs), u"Person 3 of 3"_qs);
    click(kCash);
    EXPECT_DOUBLE_EQ(payments(order).back().amount, 0.01);
    EXPECT_EQ(textOf(u"pay.person"_qs), u"Person 3 of 3"_qs);
    EXPECT_TRUE(enabled(u"pay.validate"_qs));

    // Cancel turns splitting off; Escape changes nothing.
    click(u"pay.splitEqually"_qs);
    waitForDialog(u"split"_qs);
    // Opened again, the dialog starts from the split in force and not from 2.
    EXPECT_EQ(textOf(u"split.people"_qs), u"3"_qs);
    pressEscape();
    waitForDialogGone(u"split"_qs);
    EXPECT_EQ(textOf(u"pay.splitEqually"_qs), u"Split equally (3)"_qs);
    click(u"pay.splitEqually"_qs);
    waitForDialog(u"split"_qs);
    click(u"split.cancel"_qs);
    waitForDialogGone(u"split"_qs);
    EXPECT_EQ(textOf(u"pay.splitEqually"_qs), u"Split equally"_qs);
    EXPECT_FALSE(shown(u"pay.person"_qs));
}

// Two checks stand between a payment and the receipt. The button is enabled once the payments
// cover the total; the rules about the kind of payment and about empty orders are applied on the
// press, and a refusal leaves the order a draft with the reason on the screen.
TEST_F(PaymentScreens, SaleValidationCases)
{
    // total without a value makes the order without lines, which is not the same as a total of 0.
    // amountKey names the label to read: the change once the total is covered, the remaining
    // amount before that.
    struct Case {
        const char *name;
        std::optional<double> total;
        std::vector<std::pair<QString, QStringList>> presses; // a method after typing these keys
        bool canValidate;
        QString amountKey, amountText, error; // error empty: the receipt screen follows
    };
    // Card 50 and card 40 plus cash 10 both come to 50 against 42.50, a change of 7.50. The first
    // is refused because no cash was paid to give change from; the second passes. Four cases end
    // in a paid sale (total 0, paid exactly, cash over, card then cash), which is the number of
    // print jobs awaited at the end, so a new successful case raises that number.
    const Case cases[] = {
        {"total 0 without payment", 0.0, {}, true, u"pay.change"_qs, u"SR0.00"_qs, {}},
        {"no lines", std::nullopt, {}, true, u"pay.change"_qs, u"SR0.00"_qs, u"The order is empty."_qs},
        {"paid exactly", 42.5, {{kCash, {}}}, true, u"pay.change"_qs, u"SR0.00"_qs, {}},
        {"cash over the total", 42.5, {{kCash, {"5", "0"}}}, true, u"pay.change"_qs, u"SR7.50"_qs, {}},
        {"card over the total",
         42.5,
         {{kCard, {"5", "0"}}},
         true,
         u"pay.change"_qs,
         u"SR7.50"_qs,
         u"Only cash can be paid over the total (change)."_qs},
        {"card then cash over the rest",
         42.5,
         {{kCard, {"4", "0"}}, {kCash, {"1", "0"}}},
         true,
         u"pay.change"_qs,
         u"SR7.50"_qs,
         {}},
        {"part paid", 42.5, {{kCash, {"4", "0"}}}, false, u"pay.remaining"_qs, u"SR2.50"_qs, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString order = orderOf(c.total);
        openPayment(order, true);
        // The keys come before the method, since the method press is what turns the entry into a
        // payment. An empty list pays the due.
        for (const auto &[method, typed] : c.presses) {
            keys(typed);
            click(method);
        }
        EXPECT_EQ(plain(c.amountKey), c.amountText);
        EXPECT_EQ(enabled(u"pay.validate"_qs), c.canValidate);
        if (!c.canValidate)
            continue;
        click(u"pay.validate"_qs);
        if (c.error.isEmpty()) {
            ASSERT_TRUE(waitUntil([&] { return dynamic_cast<ReceiptScreen *>(front()) != nullptr; }));
            EXPECT_EQ(sell().order(order).state, u"paid"_qs);
        } else {
            EXPECT_EQ(textOf(u"pay.error"_qs), c.error);
            EXPECT_EQ(sell().order(order).state, u"draft"_qs);
            EXPECT_TRUE(dynamic_cast<PaymentScreen *>(front()));
        }
    }
    // Every validated sale prints its receipt by itself; the test ends once they are all out.
    EXPECT_TRUE(receiptPrinter().waitForJobs(4));
}

// The methods follow the loaded master data: after a load that lists a new method and no longer lists Card, the
// screen in front offers the new one (which the sales engine takes) and no longer offers Card.
TEST_F(PaymentScreens, MethodsFollowAMasterDataLoad)
{
    const QString order = orderOf(42.5);
    openPayment(order);
    EXPECT_TRUE(shown(u"pay.method.2"_qs));
    EXPECT_FALSE(shown(u"pay.method.4"_qs));

    // Card goes because the config's payment_method_ids become 1 and 4. This test adds method 4 to
    // the list of methods and takes nothing out of it, so the config decides what is offered.
    Json load = test::FakeBackOffice::loadAnswer(kConfigId, 3);
    Json &data = load["data"];
    data["pos.payment.method"]["data"].push_back({{"id", 4}, {"name", "Mada"}, {"is_cash_count", false}});
    data["pos.config"] = {{"data", Json::array({{{"id", kConfigId},
                                                 {"name", "Main bar"},
                                                 {"payment_method_ids", {1, 4}},
                                                 {"module_pos_restaurant", true}}})},
                          {"fields", {"id", "name", "payment_method_ids", "module_pos_restaurant"}},
                          {"relations", Json::object()},
                          {"error", nullptr}};
    backOffice().answer(u"/load"_qs, 200, load);
    // The loader writes to the same database the till reads, and nothing here tells the screen to
    // refresh: it has to notice the load by itself.
    const MasterDataLoader loader(OdooApi(backOffice().address(), backOffice().credentials().deviceToken), db());
    const std::unique_ptr<LoadRun> run = loader.run(kConfigId);
    test::runTask(run->ended());
    ASSERT_EQ(run->outcome(), ProgressRun::Outcome::done);

    // Waited for, because the screen may catch up only after the run has ended. Once the new
    // method shows, the old one is expected to be gone in the same update.
    EXPECT_TRUE(waitUntil([&] { return shown(u"pay.method.4"_qs); }));
    EXPECT_FALSE(shown(u"pay.method.2"_qs));
    EXPECT_TRUE(shown(u"pay.method.1"_qs));
    EXPECT_EQ(textOf(u"pay.method.4"_qs), u"Mada"_qs);
    click(u"pay.method.4"_qs);
    ASSERT_EQ(payments(order).size(), 1u);
    EXPECT_EQ(payments(order).front().paymentMethodId, 4);
    EXPECT_FALSE(shown(u"pay.error"_qs));
    expectKeysAndNames(front());
}

// On a refund the cashier types positive amounts and the payments are stored negative. Of 15.00, 5
// is paid back first, then the remaining 10, which is selected and so can be retyped as 8. That
// makes 13, leaves 2.00 to refund, and the button stays disabled while anything is left.
TEST_F(PaymentScreens, RefundPaysBackWithoutSaleControls)
{
    const QString refund = refundOf(15.0, kCashMethodId);
    openPayment(refund);
    EXPECT_TRUE(textOf(u"pay.title"_qs).startsWith(u"Refund  ·  "_qs));
    for (const QString &absent : {u"pay.customer"_qs, u"pay.splitEqually"_qs, u"pay.quick.5"_qs, kAccount})
        EXPECT_FALSE(shown(absent)) << absent.toStdString();
    EXPECT_EQ(plain(u"pay.toRefund"_qs), u"SR15.00"_qs);
    EXPECT_FALSE(enabled(u"pay.validate"_qs));
    keys({"5"});
    click(kCash);
    EXPECT_DOUBLE_EQ(payments(refund).back().amount, -5.0);
    EXPECT_EQ(plain(u"pay.toRefund"_qs), u"SR10.00"_qs);
    EXPECT_FALSE(enabled(u"pay.validate"_qs));
    click(kCash); // the rest, selected
    EXPECT_DOUBLE_EQ(payments(refund).back().amount, -10.0);
    keys({"8"});
    EXPECT_DOUBLE_EQ(payments(refund).back().amount, -8.0);
    EXPECT_EQ(plain(u"pay.toRefund"_qs), u"SR2.00"_qs);
    EXPECT_FALSE(enabled(u"pay.validate"_qs));
}

// One press pays back all 15.00 and enables the button. The receipt screen then says "Paid", as
// there is no change to give.
TEST_F(PaymentScreens, RefundOfTheWholeDueAndValidate)
{
    const QString refund = refundOf(15.0, kCashMethodId);
    openPayment(refund);
    click(kCash);
    ASSERT_EQ(payments(refund).size(), 1u);
    EXPECT_DOUBLE_EQ(payments(refund).front().amount, -15.0);
    EXPECT_TRUE(enabled(u"pay.validate"_qs));
    click(u"pay.validate"_qs);
    ASSERT_TRUE(waitUntil([&] { return dynamic_cast<ReceiptScreen *>(front()) != nullptr; }));
    EXPECT_EQ(textOf(u"receipt.change"_qs), u"Paid"_qs);
}

// Paying on account needs a customer on the order, so the press opens the customer dialog first.
// Cancelling writes neither payment nor customer; choosing one sets the customer and completes the
// same press, without the method being pressed again.
TEST_F(PaymentScreens, OnAccountAsksForTheCustomerFirst)
{
    addCustomer(7, Json{{"name", "Huda"}, {"phone", "0500000007"}});
    const QString order = orderOf(20.0);
    openPayment(order);
    EXPECT_EQ(textOf(u"pay.customer"_qs), u"Customer"_qs);
    click(kAccount);
    waitForDialog(u"customer"_qs);
    click(u"customer.cancel"_qs);
    waitForDialogGone(u"customer"_qs);
    EXPECT_TRUE(payments(order).empty());
    EXPECT_FALSE(sell().order(order).partnerId);

    click(kAccount);
    waitForDialog(u"customer"_qs);
    click(u"customer.7"_qs);
    waitForDialogGone(u"customer"_qs);
    // The dialog may be gone before the payment is recorded, so the payment is waited for.
    ASSERT_TRUE(waitUntil([&] { return payments(order).size() == 1; }));
    EXPECT_EQ(payments(order).front().paymentMethodId, kAccountMethodId);
    EXPECT_DOUBLE_EQ(payments(order).front().amount, 20.0);
    EXPECT_EQ(sell().order(order).partnerId, 7);
    EXPECT_EQ(textOf(u"pay.customer"_qs), u"Huda"_qs);

    // A customer set before the screen opened shows by number.
    const QString other = orderOf(5.0, 7);
    openPayment(other, true);
    EXPECT_EQ(textOf(u"pay.customer"_qs), u"Customer #7"_qs);
}

// Leaving the screen is not a cancellation: the customer and the payments are already written to
// the draft, and the order stays open to be paid later.
TEST_F(PaymentScreens, ChosenCustomerStaysWhenLeavingUnpaid)
{
    addCustomer(8, Json{{"name", "Sami"}});
    const QString order = orderOf(20.0);
    openPayment(order);
    click(u"pay.customer"_qs);
    waitForDialog(u"customer"_qs);
    click(u"customer.8"_qs);
    waitForDialogGone(u"customer"_qs);
    ASSERT_TRUE(waitUntil([&] { return textOf(u"pay.customer"_qs) == u"Sami"_qs; }));
    // Back without paying: the arrow, and the keyboard's back action the second time.
    click(u"pay.back"_qs);
    ASSERT_TRUE(waitUntil([&] { return front()->objectName() == u"home"_qs; }));
    EXPECT_EQ(sell().order(order).partnerId, 8);
    EXPECT_EQ(sell().order(order).state, u"draft"_qs);
    openPayment(order);
    click(u"pay.method.1"_qs);
    // Qt sends key events and shortcuts to the active window, so the till's window is made active
    // before Escape is pressed.
    QApplication::setActiveWindow(&hostScreen());
    pressEscape();
    ASSERT_TRUE(waitUntil([&] { return front()->objectName() == u"home"_qs; }));
    EXPECT_EQ(payments(order).size(), 1u) << "the payments recorded so far stay with the draft";
    EXPECT_EQ(sell().order(order).state, u"draft"_qs);
}

// Two presses delivered in one turn of the event loop record one payment.
// Tendered cash takes the pad alone: a scanner's code on the keyboard pays nothing. A large amount typed on the pad
// (its whole part six digits or more) is paid, or set on a chosen payment, only on the cashier's tap on the
// large-amount question, which no key answers; answered no, the entry stays for the cashier to correct. A typed
// 99,999.99 is paid at once.
TEST_F(PaymentScreens, ALargeTenderedAmountIsPaidOnlyOnTheCashiersTap)
{
    // The dialog's object name; its two buttons are this name with .cancel and .confirm added.
    const QString question = u"money.large"_qs;
    {
        SCOPED_TRACE("typed, then paid in cash");
        const QString order = orderOf(100.0);
        openPayment(order, true);
        strokes(personKeys(u"70000000\n"_qs, {0, 27, 5, 4, 2078, 3, 4, 26, 91}));
        // Lets events still queued be delivered first, so that finding no payment means none was
        // made and not that none was made yet.
        QCoreApplication::processEvents();
        EXPECT_TRUE(payments(order).empty()) << "a scanner's code was paid";
        keys({"1", "0", "0", "0", "0", "0"});
        click(kCash);
        ASSERT_TRUE(waitForDialog(question));
        EXPECT_TRUE(largeQuestionText().contains(u"100,000.00"_qs)) << largeQuestionText().toStdString();
        strokes(personKeys(u"\n\t\n"_qs, {10, 5, 5}));
        QCoreApplication::processEvents();
        EXPECT_TRUE(shown(question)) << "a key answered the question";
        EXPECT_TRUE(payments(order).empty()) << "paid before the cashier's tap";
        click(question + u".cancel"_qs);
        ASSERT_TRUE(waitForDialogGone(question));
        EXPECT_TRUE(payments(order).empty()) << "paid when the cashier said no";
        EXPECT_EQ(textOf(u"pay.entry"_qs), u"SR100000"_qs);
        // The entry kept its 100000 after the no, so pressing the method again asks again without
        // retyping.
        click(kCash);
        ASSERT_TRUE(waitForDialog(question));
        click(question + u".confirm"_qs);
        ASSERT_TRUE(waitForDialogGone(question));
        ASSERT_TRUE(waitUntil([&] { return payments(order).size() == 1u; }));
        EXPECT_DOUBLE_EQ(payments(order).front().amount, 100000.0);
    }
    {
        SCOPED_TRACE("typed over a chosen payment");
        const QString order = orderOf(100.0);
        openPayment(order, true);
        click(kCash); // the due, chosen
        ASSERT_EQ(payments(order).size(), 1u);
        // Five digits are set on the payment at once; the sixth makes it 100000 and brings up the
        // question, with the payment still at 10000.
        keys({"1", "0", "0", "0", "0"});
        EXPECT_DOUBLE_EQ(payments(order).front().amount, 10000.0);
        keys({"0"});
        ASSERT_TRUE(waitForDialog(question));
        EXPECT_DOUBLE_EQ(payments(order).front().amount, 10000.0) << "set before the cashier's tap";
        click(question + u".cancel"_qs);
        ASSERT_TRUE(waitForDialogGone(question));
        EXPECT_DOUBLE_EQ(payments(order).front().amount, 10000.0);
        EXPECT_EQ(textOf(u"pay.entry"_qs), u"SR100000"_qs);
        // Back takes the entry from 100000 to 10000 and the 5 makes it 100005, again six digits,
        // so it asks once more and the payment waits at 10000 for the answer.
        keys({"⌫", "5"});
        EXPECT_DOUBLE_EQ(payments(order).front().amount, 10000.0);
        ASSERT_TRUE(waitForDialog(question));
        click(question + u".confirm"_qs);
        ASSERT_TRUE(waitForDialogGone(question));
        ASSERT_TRUE(waitUntil([&] { return payments(order).front().amount == 100005.0; }));
    }
    {
        SCOPED_TRACE("99,999.99");
        const QString order = orderOf(100.0);
        openPayment(order, true);
        // Eight keys but only five digits before the point: the length of the whole part counts,
        // not the number of presses.
        keys({"9", "9", "9", "9", "9", ".", "9", "9"});
        click(kCash);
        QCoreApplication::processEvents();
        EXPECT_FALSE(shown(question));
        ASSERT_EQ(payments(order).size(), 1u);
        EXPECT_DOUBLE_EQ(payments(order).front().amount, 99999.99);
    }
}

// The large-amount question, in both languages and both themes.
TEST_F(PaymentScreens, LargeAmountQuestionScreens)
{
    // The function given to saveScreens can run more than once, so it first closes the question
    // left by the run before and then starts from a new order. Otherwise the open dialog would
    // cover the payment screen.
    saveScreens(u"money_large_question"_qs, [&] {
        if (shown(u"money.large"_qs))
            pressEscape();
        EXPECT_TRUE(waitForDialogGone(u"money.large"_qs));
        openPayment(orderOf(100.0), true);
        keys({"7", "0", "0", "0", "0", "0", "0", "0"});
        click(kCash);
        return static_cast<QWidget *>(waitForDialog(u"money.large"_qs));
    });
    pressEscape();
    EXPECT_TRUE(waitForDialogGone(u"money.large"_qs));
}

// Covers both ways of paying, since the due leaves its payment selected and a typed amount does
// not; a second press must add nothing in either.
TEST_F(PaymentScreens, DoublePressRecordsOnePayment)
{
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "typed 50" : "the due");
        const QString order = orderOf(50.0);
        openPayment(order, true);
        if (typed)
            keys({"5", "0"});
        QWidget *cash = find(kCash);
        ASSERT_NE(cash, nullptr);
        const QPoint centre = cash->rect().center();
        for (int press = 0; press < 2; ++press) {
            // Posted rather than sent, so both presses are already queued when processEvents runs
            // and the second arrives before the screen has had a turn of its own. The event queue
            // takes ownership of the events, hence the plain new.
            QCoreApplication::postEvent(cash,
                                        new QMouseEvent(QEvent::MouseButtonPress, centre, cash->mapToGlobal(centre),
                                                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
            QCoreApplication::postEvent(cash,
                                        new QMouseEvent(QEvent::MouseButtonRelease, centre, cash->mapToGlobal(centre),
                                                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        }
        QCoreApplication::processEvents();
        ASSERT_EQ(payments(order).size(), 1u);
        EXPECT_DOUBLE_EQ(payments(order).front().amount, 50.0);
        EXPECT_EQ(plain(u"pay.change"_qs), u"SR0.00"_qs);
    }
}

// The balance goes from 30 to 0: the sale on account put 30 on customer 7, and the refund's
// payment of -30 takes it off. The account is offered because the original sale was paid that way;
// having a customer is not enough, as the cash sale below shows.
TEST_F(PaymentScreens, RefundOfAnAccountSaleGoesBackOnTheAccount)
{
    addCustomer(7, Json{{"name", "Huda"}});
    CreditLedger ledger(db());
    const QString refund = refundOf(30.0, kAccountMethodId, 7);
    EXPECT_DOUBLE_EQ(ledger.balance(7), 30.0);
    openPayment(refund);
    ASSERT_TRUE(shown(kAccount));
    click(kAccount);
    ASSERT_EQ(payments(refund).size(), 1u);
    EXPECT_EQ(payments(refund).front().paymentMethodId, kAccountMethodId);
    EXPECT_DOUBLE_EQ(payments(refund).front().amount, -30.0);
    click(u"pay.validate"_qs);
    ASSERT_TRUE(waitUntil([&] { return dynamic_cast<ReceiptScreen *>(front()) != nullptr; }));
    EXPECT_DOUBLE_EQ(ledger.balance(7), 0.0);

    // A cash sale's refund offers no account, even with a customer.
    const QString cashRefund = refundOf(10.0, kCashMethodId, 7);
    openPayment(cashRefund, true);
    EXPECT_FALSE(shown(kAccount));
    EXPECT_TRUE(shown(kCash));
}

TEST_F(PaymentScreens, ValidatePrintsUploadsAndShowsTheReceipt)
{
    const QString order = orderOf(42.5);
    openPayment(order);
    keys({"5", "0"});
    click(kCash);
    click(u"pay.validate"_qs);
    ASSERT_TRUE(waitUntil([&] { return dynamic_cast<ReceiptScreen *>(front()) != nullptr; }));
    EXPECT_EQ(plain(u"receipt.change"_qs), u"Change: SR7.50"_qs);
    ASSERT_TRUE(receiptPrinter().waitForJobs(1));
    EXPECT_TRUE(receiptPrinter().jobs().front().contains(QByteArray("\x1B\x70", 2))) << "the drawer opens for cash";
    ASSERT_TRUE(waitUntil([&] { return !backOffice().requestsTo(u"/orders"_qs).empty(); }));
    const Json sent = backOffice().requestsTo(u"/orders"_qs).front().json();
    EXPECT_NE(sent.dump().find(sell().order(order).name.toStdString()), std::string::npos);
    EXPECT_TRUE(snackText().isEmpty());
}

// The printer is stopped before the sale, so the automatic print has to fail. The sale stands
// regardless: the receipt screen is in front and the message names the printer.
TEST_F(PaymentScreens, AutomaticPrintFailuresShowOverTheReceiptScreen)
{
    receiptPrinter().stop();
    const QString order = orderOf(10.0);
    openPayment(order);
    click(kCash);
    click(u"pay.validate"_qs);
    ASSERT_TRUE(waitUntil([&] { return !snackText().isEmpty(); }));
    EXPECT_TRUE(snackText().startsWith(u"Printing failed: Counter: "_qs)) << snackText().toStdString();
    EXPECT_TRUE(dynamic_cast<ReceiptScreen *>(front()));
}

// Both automatic printing and the cash drawer are turned off on every printer, as either could
// give the printer something to do. The upload is waited for before looking for jobs and messages,
// which gives an unwanted one time to appear.
TEST_F(PaymentScreens, NoAutomaticPrinterNoSnackBar)
{
    for (const LocalPrinter &printer : scope().printers().all()) {
        LocalPrintersCompanion change;
        change.id = printer.id;
        change.autoPrint = false;
        change.cashDrawer = false;
        scope().printers().save(change);
    }
    const QString order = orderOf(10.0);
    openPayment(order);
    click(kCard);
    click(u"pay.validate"_qs);
    ASSERT_TRUE(waitUntil([&] { return dynamic_cast<ReceiptScreen *>(front()) != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return !backOffice().requestsTo(u"/orders"_qs).empty(); }));
    EXPECT_TRUE(snackText().isEmpty());
    EXPECT_TRUE(receiptPrinter().jobs().empty());
}

// The payment the cashier just made is selected (the next key or chip changes it): its method, amount and remove
// mark read on the selected line in all five themes, in English and in Arabic.
TEST_F(PaymentScreens, TheSelectedLineReadsInEveryTheme)
{
    for (const char *language : {"en", "ar"}) {
        setLanguage(QString::fromLatin1(language));
        for (const AppThemeChoice theme : allThemeChoices()) {
            const std::string name = themeChoiceName(theme).toStdString() + " " + language;
            applyAppTheme(theme);
            const QString order = orderOf(100.0);
            QWidget *screen = openPayment(order, true);
            click(kCash); // the due, selected
            ASSERT_TRUE(waitUntil([&] { return shown(u"pay.line.1"_qs); })) << name;
            auto *line = find<QPushButton>(u"pay.line.1"_qs);
            ASSERT_NE(line, nullptr) << name;
            ASSERT_TRUE(line->isChecked()) << name;
            // The whole screen is grabbed, not just the line, so each part is measured on the
            // background it really has. The positions below are therefore mapped to the screen's
            // coordinates.
            const QImage shot = screen->grab().toImage();
            test::keepArtefact(
                shot, u"contrast"_qs,
                QStringLiteral("payment_%1_%2").arg(themeChoiceName(theme), QString::fromLatin1(language)));
            const QPoint origin = line->mapTo(screen, QPoint(0, 0));
            // The method's name, the amount and the remove mark (the method's icon is a picture of its own).
            std::vector<QWidget *> parts;
            // AppIcon is itself a label and is left out here, so exactly two labels must remain.
            // The remove mark is not one of them and is added by name.
            for (QLabel *label : line->findChildren<QLabel *>())
                if (!dynamic_cast<AppIcon *>(label))
                    parts.push_back(label);
            ASSERT_EQ(parts.size(), 2u) << name;
            parts.push_back(find(u"pay.line.1.remove"_qs));
            for (QWidget *part : parts) {
                // Two pixels are taken off each side, so that the part's edge and what lies next
                // to it do not count as ink or ground.
                const QRect area = QRect(part->mapTo(screen, QPoint(0, 0)), part->size()).adjusted(2, 2, -2, -2);
                ASSERT_TRUE(QRect(origin, line->size()).contains(area)) << name;
                const test::InkContrast seen = test::inkContrast(shot, area);
                // 4.5 to 1 is the least contrast WCAG asks for normal-sized text at level AA.
                EXPECT_GE(seen.ratio, 4.5)
                    << name << ": " << part->objectName().toStdString() << " " << seen.ink.name().toStdString()
                    << " on " << seen.ground.name().toStdString();
            }
        }
    }
    // Back to English and the light theme, as the language and theme set above apply to more than
    // this screen.
    setLanguage(u"en"_qs);
    setDarkTheme(false);
}

// Saves the screen in its main states. Payments are added straight through the sales engine, which
// leaves the sale with 60.00 to pay and the refund with 10.00 to give back. A split is not stored
// with the order, so its function sets it up again on every run.
TEST_F(PaymentScreens, Screenshots)
{
    const QString sale = orderOf(100.0);
    sell().addPayment(sale, methodById(kCardMethodId), 40.0);
    saveScreens(u"payment_sale"_qs, [&] { return static_cast<QWidget *>(openPayment(sale, true)); });
    const QString split = orderOf(100.0);
    saveScreens(u"payment_split"_qs, [&] {
        PaymentScreen *screen = openPayment(split, true);
        click(u"pay.splitEqually"_qs);
        waitForDialog(u"split"_qs);
        click(u"split.equal.confirm"_qs);
        waitForDialogGone(u"split"_qs);
        return static_cast<QWidget *>(screen);
    });
    const QString refund = refundOf(15.0, kCashMethodId);
    sell().addPayment(refund, methodById(kCashMethodId), -5.0);
    saveScreens(u"payment_refund"_qs, [&] { return static_cast<QWidget *>(openPayment(refund, true)); });
    saveScreens(u"payment_split_dialog"_qs, [&] {
        openPayment(split, true);
        click(u"pay.splitEqually"_qs);
        return static_cast<QWidget *>(waitForDialog(u"split"_qs));
    });
    // Closes the split dialog that the last picture left open.
    pressEscape();
}

} // namespace
} // namespace zarvo
