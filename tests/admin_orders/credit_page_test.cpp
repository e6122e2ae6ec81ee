#include "admin_orders/orders_fixture.h"

#include "sell/credit_ledger.h"
#include "ui/widgets/screen_flow.h"

#include <QLineEdit>

#include <iostream>
#include <memory>

namespace zarvo::test {
namespace {

class CreditPageTest : public OrdersFixture {
protected:
    double balanceOf(std::int64_t customer) { return CreditLedger(db()).balance(customer); }

    // Opens the payment dialog from the customer's row and records `amount` (typed over the prefill).
    void receive(std::int64_t customer, const QString &amount)
    {
        hideSnack(panel());
        click(QStringLiteral("credit.customer.%1.pay").arg(customer));
        waitForDialog(u"credit.payment"_qs);
        find<QLineEdit>(u"credit.amount"_qs)->clear();
        type(u"credit.amount"_qs, amount);
        click(u"credit.receive.confirm"_qs);
        EXPECT_TRUE(waitForDialogGone(u"credit.payment"_qs));
        // The flow goes on once the dialog is gone, and always ends with a snack bar.
        EXPECT_TRUE(waitUntil([this] { return !snackText().isEmpty(); }));
    }
    // The amount received from the customer as a money form: the payment dialog opened from their row, confirmed, and
    // what their balance went down by (none while the dialog stays).
    MoneyForm receivingFrom(std::int64_t customer)
    {
        auto before = std::make_shared<double>(0);
        return MoneyForm{u"credit.amount"_qs,
                         [this, customer, before] {
                             *before = balanceOf(customer);
                             hideSnack(panel());
                             click(QStringLiteral("credit.customer.%1.pay").arg(customer));
                             waitForDialog(u"credit.payment"_qs);
                         },
                         [this] { click(u"credit.receive.confirm"_qs); },
                         [this, customer, before]() -> std::optional<double> {
                             QCoreApplication::processEvents();
                             if (shown(u"credit.payment"_qs))
                                 return std::nullopt;
                             EXPECT_TRUE(waitUntil([this] { return !snackText().isEmpty(); }));
                             return *before - balanceOf(customer);
                         }};
    }
};

TEST_F(CreditPageTest, ReceivingNeedsAnOpenSessionAndACashier)
{
    onAccount(kRami, 30.0);
    const struct {
        const char *what;
        bool closeSession;
    } cases[] = {{"locked till", false}, {"no session", true}};
    for (const auto &c : cases) {
        hideSnack(&hostScreen());
        cashier().lock();
        if (c.closeSession) {
            sell().closeSession(session().uuid, std::nullopt, 0);
            signIn(kManager);
        }
        openPanel(AdminSection::credit);
        click(QStringLiteral("credit.customer.%1.pay").arg(kRami));
        EXPECT_EQ(snackText(), u"Open a session first."_qs) << c.what;
        EXPECT_FALSE(shown(u"credit.payment"_qs)) << c.what;
    }
    EXPECT_DOUBLE_EQ(balanceOf(kRami), 30.0);
}

// The balances and the chosen customer's card follow a payment; a comma is a decimal point; what is not a number is
// refused as a missing amount; paying more than owed leaves the customer in credit and off the list.
TEST_F(CreditPageTest, PaymentsAndWhatTheyLeave)
{
    addCustomer(502, Json{{"name", "Lina"}, {"mobile", "0555"}});
    const LocalOrder first = onAccount(kRami, 30.0);
    clock().advance(std::chrono::minutes(5));
    const LocalOrder second = onAccount(kRami, 12.5);
    onAccount(502, 50.0);
    signIn(kManager);
    openPanel(AdminSection::credit);

    // Largest balance first, the total under them.
    EXPECT_EQ(plain(u"credit.customer.502.balance"_qs), sr(50.0));
    EXPECT_EQ(plain(u"credit.customer.501.balance"_qs), sr(42.5));
    EXPECT_EQ(plain(u"credit.customer.501.phone"_qs), u"+966 50 111 2222"_qs);
    EXPECT_EQ(plain(u"credit.customer.502.phone"_qs), u"0555"_qs);
    EXPECT_EQ(plain(u"credit.total"_qs), sr(92.5));
    EXPECT_LT(find(u"credit.customer.502"_qs)->y(), find(u"credit.customer.501"_qs)->y());

    click(u"credit.customer.501"_qs);
    EXPECT_EQ(textOf(u"credit.name"_qs), u"Rami Haddad"_qs);
    EXPECT_EQ(plain(u"credit.balance"_qs), sr(42.5));
    EXPECT_EQ(plain(u"credit.open."_qs + first.name + u".amount"_qs), sr(30.0));
    EXPECT_EQ(plain(u"credit.open."_qs + second.name + u".amount"_qs), sr(12.5));
    EXPECT_TRUE(find(u"credit.customer.501"_qs)->property("selected").toBool());

    receive(kRami, u"1,5"_qs);
    EXPECT_EQ(snackText(), u"Payment recorded."_qs);
    EXPECT_DOUBLE_EQ(balanceOf(kRami), 41.0);
    EXPECT_EQ(plain(u"credit.balance"_qs), sr(41.0));
    EXPECT_EQ(plain(u"credit.open."_qs + first.name + u".amount"_qs), sr(28.5));
    EXPECT_EQ(creditPage()->reloads(), 1);

    receive(kRami, u"1,000.00"_qs);
    EXPECT_EQ(snackText(), u"Enter an amount."_qs);
    EXPECT_DOUBLE_EQ(balanceOf(kRami), 41.0);
    EXPECT_EQ(creditPage()->reloads(), 1);

    receive(kRami, u" 50 "_qs);
    EXPECT_DOUBLE_EQ(balanceOf(kRami), -9.0);
    EXPECT_FALSE(shown(u"credit.customer.501"_qs));
    EXPECT_EQ(plain(u"credit.balance"_qs), u"-SR9.00"_qs);
    EXPECT_FALSE(shown(u"credit.open."_qs + first.name));
    EXPECT_FALSE(shown(u"credit.open."_qs + second.name));
    EXPECT_EQ(plain(u"credit.total"_qs), sr(50.0));

    // The last one who owes pays in full: nobody is listed.
    receive(502, u"50"_qs);
    EXPECT_EQ(textOf(u"credit.none"_qs), u"No customer owes anything."_qs);
}

// Typed quickly over the prefilled balance, which shows selected, an amount is received as typed, never the balance:
// at a person's rolled-over pace, and at a scanner's pace with its Enter (which saves nothing here) before Receive.
TEST_F(CreditPageTest, AQuickAmountOverThePrefilledBalanceIsReceivedAsTyped)
{
    onAccount(kRami, 100.0);
    signIn(kManager);
    openPanel(AdminSection::credit);
    const struct {
        const char *name;
        QString typed;
        std::vector<int> gaps;
        double left;
    } cases[] = {
        {"20.5 and Enter at 45 ms", u"20.5\n"_qs, {0, 45, 45, 45, 45}, 79.5},
        {"45.50 and Enter at 45 ms", u"45.50\n"_qs, {0, 45, 45, 45, 45, 45}, 34.0},
        {"45.50 and Enter at 30 ms", u"45.50\n"_qs, {0, 30, 30, 30, 30, 30}, -11.5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString balance = CreditPage::prefill(balanceOf(kRami));
        hideSnack(panel());
        click(QStringLiteral("credit.customer.%1.pay").arg(kRami));
        waitForDialog(u"credit.payment"_qs);
        EXPECT_EQ(find<QLineEdit>(u"credit.amount"_qs)->selectedText(), balance);
        clock().advance(std::chrono::seconds(1));
        strokes(personKeys(c.typed, c.gaps));
        QCoreApplication::processEvents();
        EXPECT_EQ(find<QLineEdit>(u"credit.amount"_qs)->text(), c.typed.trimmed());
        clock().advance(std::chrono::seconds(1));
        click(u"credit.receive.confirm"_qs);
        EXPECT_TRUE(waitForDialogGone(u"credit.payment"_qs));
        EXPECT_TRUE(waitUntil([this] { return !snackText().isEmpty(); }));
        EXPECT_DOUBLE_EQ(balanceOf(kRami), c.left);
    }
}

// Every money edit into the amount received: no code is ever received, each refusal says why under the amount, and
// the person's 150.75 is received once they have emptied the field and typed it. People's amounts with the "00" or
// "000" key rolled over the digit before are never held, and are received as typed.
TEST_F(CreditPageTest, NoMoneyEditEverReceivesACode)
{
    onAccount(kRami, 50000.0);
    signIn(kManager);
    openPanel(AdminSection::credit);
    const MoneyForm form = receivingFrom(kRami);
    const auto actions = runMoneyEdits(form);
    for (const auto &[edit, count] : actions)
        std::cout << "credit received, " << edit << ": " << count << " actions to the amount received\n";
    runPersonsAmounts(form, zerosKeyAmounts(), 15000.0);
}

// Codes whose keys' times cannot tell them from a person's, as an amount received: none is received without the
// person's tap on the large-amount question; a person's 99,999.99 is received as typed.
TEST_F(CreditPageTest, LargeCodesAreReceivedOnlyOnThePersonsTap)
{
    onAccount(kRami, 500000.0);
    signIn(kManager);
    openPanel(AdminSection::credit);
    const MoneyForm form = receivingFrom(kRami);
    EXPECT_EQ(runLargeCodes(form, 150000.0), int(largeCodes().size()));
}

TEST_F(CreditPageTest, ThePrefilledAmountAndMethod)
{
    const struct {
        double suggested;
        QString text;
    } cases[] = {{250, u"250"_qs}, {12.5, u"12.5"_qs}, {0, QString()}, {-3, QString()}};
    for (const auto &c : cases)
        EXPECT_EQ(CreditPage::prefill(c.suggested), c.text) << c.suggested;

    onAccount(kRami, 250.0);
    signIn(kManager);
    openPanel(AdminSection::credit);
    click(QStringLiteral("credit.customer.%1.pay").arg(kRami));
    waitForDialog(u"credit.payment"_qs);
    EXPECT_EQ(textOf(u"credit.amount"_qs), u"250"_qs);
    EXPECT_EQ(find<QComboBox>(u"credit.method"_qs)->currentText(), u"Cash"_qs);
    EXPECT_EQ(find<QComboBox>(u"credit.method"_qs)->count(), 2); // cash and card, never the account
    click(u"credit.receive.cancel"_qs);
    EXPECT_TRUE(waitForDialogGone(u"credit.payment"_qs));
    EXPECT_DOUBLE_EQ(balanceOf(kRami), 250.0);

    // A customer chosen from the picker who owes nothing: the field starts empty.
    addCustomer(503, Json{{"name", "Zaid"}});
    click(u"credit.pick"_qs);
    waitForDialog(u"customer"_qs);
    click(u"customer.503"_qs);
    ASSERT_TRUE(waitForDialogGone(u"customer"_qs));
    ASSERT_TRUE(waitUntil([this] { return shown(u"credit.name"_qs); }));
    EXPECT_EQ(textOf(u"credit.name"_qs), u"Zaid"_qs);
    EXPECT_EQ(plain(u"credit.balance"_qs), sr(0));
    click(u"credit.receive"_qs);
    waitForDialog(u"credit.payment"_qs);
    EXPECT_EQ(textOf(u"credit.amount"_qs), QString());
    click(u"credit.receive.cancel"_qs);
    EXPECT_TRUE(waitForDialogGone(u"credit.payment"_qs));
}

TEST_F(CreditPageTest, OnlyTheAccountMethodOpensNoDialog)
{
    onAccount(kRami, 20.0);
    db().insertOrReplace(MasterRecordsCompanion::insert(
        u"pos.config"_qs, kConfigId,
        QString::fromStdString(
            Json{{"id", kConfigId}, {"name", "Main bar"}, {"payment_method_ids", {kAccountMethodId}}}.dump())));
    signIn(kManager);
    openPanel(AdminSection::credit);
    click(QStringLiteral("credit.customer.%1.pay").arg(kRami));
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown(u"credit.payment"_qs));
    EXPECT_TRUE(snackText().isEmpty());
}

TEST_F(CreditPageTest, StatementOutcomes)
{
    onAccount(kRami, 20.0);
    openPanel(AdminSection::credit);

    click(QStringLiteral("credit.customer.%1.print").arg(kRami));
    ASSERT_TRUE(waitUntil([&] { return snackText() == u"Printed"_qs; }));
    ASSERT_TRUE(receiptPrinter().waitForJobs(1));
    // The printer takes the bytes before the job ends: the job's own snack says when it has.
    hideSnack(panel());
    click(u"credit.printAll"_qs);
    ASSERT_TRUE(receiptPrinter().waitForJobs(2));
    ASSERT_TRUE(waitUntil([&] { return snackText() == u"Printed"_qs; }));

    hideSnack(panel());
    receiptPrinter().stop();
    click(QStringLiteral("credit.customer.%1.print").arg(kRami));
    ASSERT_TRUE(waitUntil([&] { return !snackText().isEmpty(); }));
    EXPECT_TRUE(snackText().startsWith(u"Printing failed: Counter: "_qs)) << snackText().toStdString();

    for (const LocalPrinter &printer : scope().printers().all()) {
        LocalPrintersCompanion change;
        change.id = printer.id;
        change.active = false;
        scope().printers().save(change);
    }
    click(u"credit.printAll"_qs);
    ASSERT_TRUE(waitUntil([&] { return snackText().contains(u"No printers yet"_qs); }));
    EXPECT_EQ(snackText(),
              u"Printing failed: No printers yet. Add this computer's receipt printer and your kitchen printers."_qs);
}

// The back office sends false for a customer's empty fields: such a customer is still listed.
TEST_F(CreditPageTest, FalseForAnEmptyPhoneOrName)
{
    addCustomer(504, Json{{"name", false}, {"phone", false}, {"mobile", "0500"}});
    addCustomer(505, Json{{"name", "Huda"}, {"phone", false}});
    onAccount(504, 8.0);
    onAccount(505, 9.0);
    openPanel(AdminSection::credit);
    EXPECT_EQ(textOf(u"credit.customer.504.name"_qs), u"#504"_qs);
    EXPECT_FALSE(shown(u"credit.customer.504.phone"_qs));
    EXPECT_EQ(textOf(u"credit.customer.505.name"_qs), u"Huda"_qs);
    EXPECT_FALSE(shown(u"credit.customer.505.phone"_qs));
    EXPECT_EQ(plain(u"credit.total"_qs), sr(17.0));
}

} // namespace
} // namespace zarvo::test
