#include "order_fixture.h"

#include "support/direction_marks.h"

#include "home/root_till.h"
#include "sell/approval_codes.h"
#include "ui/widgets/screen_flow.h"

#include <QLineEdit>

namespace zarvo {
namespace {

using test::waitUntil;

using namespace std::chrono_literals;

// The till from its real root page, over the session Amal opened before it started.
class OrderScenario : public test::RootTillOn<test::OrderFixture> {
protected:
    // The till starts locked: nobody is signed in when it starts.
    OrderScenario() { cashier().lock(); }

    // Validation starts an upload pass that nobody awaits; it ends before the till goes.
    void TearDown() override
    {
        QFuture<SyncReport> pass = syncWorker().run();
        EXPECT_TRUE(waitUntil([&pass] { return pass.isFinished(); }));
        RootTillOn::TearDown();
    }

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

    // Finds the product by name in the order screen's search and taps its tile; the search is emptied again.
    void tap(std::int64_t productId, const QString &name)
    {
        type(u"order.search"_qs, name);
        clickWhenUsable(QStringLiteral("product.%1").arg(productId));
        find<QLineEdit>(u"order.search"_qs)->clear();
    }

    void sendToKitchen()
    {
        hideSnack(&hostScreen());
        click(u"order.kitchen"_qs);
        EXPECT_TRUE(waitUntil([&] { return snackText() == u"Sent to the kitchen"_qs; })) << snackText().toStdString();
    }

    void editLine(std::int64_t productId, const QString &field, const QString &text)
    {
        click(QStringLiteral("line.%1").arg(productId));
        ASSERT_TRUE(waitForDialog(u"line.edit"_qs));
        find<QLineEdit>(field)->clear();
        type(field, text);
        click(u"line.save"_qs);
    }
};

// Table 4 orders two burgers and a scanned soft drink; the burgers get a note and go to the kitchen; a dessert
// follows alone; a supervisor allows 10 % off the drink; the bill is paid in cash and the receipt prints.
TEST_F(OrderScenario, FromFirstTapToTheReceipt)
{
    ASSERT_NO_FATAL_FAILURE(startAsAmal());
    clickWhenUsable(u"table.4"_qs);
    ASSERT_TRUE(waitUntil([this] { return usable(u"order.search"_qs); }));
    auto *screen = dynamic_cast<OrderScreen *>(pages()->top());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->orderUuid(), m_order) << "table 4's open bill";
    tap(kBurger, u"Burger"_qs);
    tap(kBurger, u"Burger"_qs);
    clock().advance(1s);
    scan(barcodeOf(kCola));
    EXPECT_EQ(items(), (std::vector<std::pair<std::int64_t, double>>{{kBurger, 2}, {kCola, 1}}));

    editLine(kBurger, u"line.note"_qs, u"no onions"_qs);
    EXPECT_TRUE(waitUntil([&] { return lineOf(kBurger).note == std::optional(u"no onions"_qs); }));
    EXPECT_TRUE(approvals().empty()) << "a note asks nobody";
    EXPECT_EQ(textOf(u"line.8.note"_qs), u"✎ no onions"_qs);

    sendToKitchen();
    ASSERT_TRUE(kitchenPrinter().waitForJobs(1));
    const QString first = QString::fromUtf8(kitchenPrinter().jobs()[0]);
    EXPECT_TRUE(first.contains(u"Burger"_qs) && first.contains(u"no onions"_qs) && first.contains(u"Lemonade"_qs))
        << first.toStdString();
    EXPECT_FALSE(shown(u"line.unsent.8"_qs) || shown(u"line.unsent.7"_qs));

    tap(kKunafa, u"Kunafa"_qs);
    EXPECT_TRUE(shown(u"line.unsent.16"_qs));
    sendToKitchen();
    ASSERT_TRUE(kitchenPrinter().waitForJobs(2));
    const QString second = QString::fromUtf8(kitchenPrinter().jobs()[1]);
    EXPECT_TRUE(second.contains(u"Kunafa"_qs)) << second.toStdString();
    EXPECT_FALSE(second.contains(u"Burger"_qs) || second.contains(u"Lemonade"_qs)) << second.toStdString();

    editLine(kCola, u"line.discount"_qs, u"10"_qs);
    ASSERT_TRUE(waitForDialog(u"approve"_qs));
    EXPECT_EQ(test::withoutDirectionMarks(textOf(u"approve.detail"_qs)), u"Lemonade: −10%"_qs);
    type(u"approve.pin"_qs, kManagerPin);
    pressEnter(u"approve.pin"_qs);
    EXPECT_TRUE(waitUntil([&] { return lineOf(kCola).discount == 10.0; }));
    ASSERT_EQ(approvals().size(), 1u);
    EXPECT_EQ(approvals().front().action, approvalCode(PosAction::discount));
    EXPECT_EQ(approvals().front().approvedBy, u"Majid"_qs);
    EXPECT_EQ(approvals().front().requestedBy, u"Amal"_qs);

    const double total = sell().order(m_order).amountTotal;
    EXPECT_EQ(plain(u"order.total"_qs), u"SR"_qs + QString::number(total, 'f', 2));
    click(u"order.pay"_qs);
    clickWhenUsable(u"pay.method.1"_qs);
    click(u"pay.validate"_qs);
    ASSERT_TRUE(waitUntil([this] { return usable(u"receipt.done"_qs); }));
    EXPECT_EQ(sell().order(m_order).state, u"paid"_qs);
    EXPECT_TRUE(receiptPrinter().waitForJobs(1));
}

// Burgers the kitchen already has get a note: the kitchen would get them back under the old note, so a supervisor
// is asked for taking sent items back, and the approval is logged; "−" on the new line then takes nothing more from
// the kitchen. Refused, the note stays as it was.
TEST_F(OrderScenario, ANoteOnSentItemsAsksForTakingThemBack)
{
    ASSERT_NO_FATAL_FAILURE(startAsAmal());
    clickWhenUsable(u"table.4"_qs);
    ASSERT_TRUE(waitUntil([this] { return usable(u"order.search"_qs); }));
    tap(kBurger, u"Burger"_qs);
    tap(kBurger, u"Burger"_qs);
    sendToKitchen();
    ASSERT_TRUE(kitchenPrinter().waitForJobs(1));

    // Refused: nothing is saved.
    editLine(kBurger, u"line.note"_qs, u"no onions"_qs);
    ASSERT_TRUE(waitForDialog(u"approve"_qs));
    EXPECT_EQ(textOf(u"approve.action"_qs), u"Remove or lower items already sent to the kitchen"_qs);
    EXPECT_EQ(test::withoutDirectionMarks(textOf(u"approve.detail"_qs)), u"2 → 0 × Burger"_qs);
    click(u"approve.cancel"_qs);
    waitForDialogGone(u"approve"_qs);
    EXPECT_EQ(lineOf(kBurger).note, std::nullopt);
    EXPECT_TRUE(approvals().empty());

    editLine(kBurger, u"line.note"_qs, u"no onions"_qs);
    ASSERT_TRUE(waitForDialog(u"approve"_qs));
    type(u"approve.pin"_qs, kManagerPin);
    pressEnter(u"approve.pin"_qs);
    ASSERT_TRUE(waitUntil([&] { return lineOf(kBurger).note == std::optional(u"no onions"_qs); }));
    ASSERT_EQ(approvals().size(), 1u);
    EXPECT_EQ(approvals().front().action, approvalCode(PosAction::removeSentLine));
    EXPECT_EQ(approvals().front().detail, u"2 → 0 × Burger"_qs);
    EXPECT_EQ(approvals().front().approvedBy, u"Majid"_qs);

    click(u"line.8.minus"_qs);
    EXPECT_TRUE(waitUntil([&] { return lineOf(kBurger).qty == 1.0; }));
    EXPECT_FALSE(shown(u"approve"_qs));
    EXPECT_EQ(approvals().size(), 1u);
}

// A card payment of 40 is taken on table 4's bill; "Split bill" is then refused with a sentence saying why and what
// to do, and the bill keeps its lines and its payment.
TEST_F(OrderScenario, ABillHoldingPaymentsIsNotSplit)
{
    ASSERT_NO_FATAL_FAILURE(startAsAmal());
    clickWhenUsable(u"table.4"_qs);
    ASSERT_TRUE(waitUntil([this] { return usable(u"order.search"_qs); }));
    for (int i = 0; i < 4; ++i)
        tap(kBurger, u"Burger"_qs);
    tap(kKunafa, u"Kunafa"_qs);
    const std::vector<std::pair<std::int64_t, double>> before = items();
    const double total = sell().order(m_order).amountTotal;
    click(u"order.pay"_qs);
    clickWhenUsable(u"numpad.4"_qs);
    click(u"numpad.0"_qs);
    click(u"pay.method.2"_qs);
    ASSERT_TRUE(waitUntil([&] { return sell().paymentsOf(m_order).size() == 1u; }));
    EXPECT_DOUBLE_EQ(sell().paymentsOf(m_order).front().amount, 40.0);
    click(u"pay.back"_qs);
    ASSERT_TRUE(waitUntil([this] { return usable(u"order.split"_qs); }));
    const std::size_t orders = db().select<LocalOrder>().size();

    click(u"order.split"_qs);
    ASSERT_TRUE(waitUntil([this] { return !snackText().isEmpty(); }));
    EXPECT_EQ(snackText(), u"This bill already holds payments, and a split would leave them on the wrong bill. Remove "
                           u"the payments on the payment screen first, then split the bill."_qs);
    EXPECT_FALSE(shown(u"splitBill"_qs));
    EXPECT_EQ(items(), before);
    EXPECT_DOUBLE_EQ(sell().order(m_order).amountTotal, total);
    EXPECT_EQ(sell().paymentsOf(m_order).size(), 1u);
    EXPECT_EQ(db().select<LocalOrder>().size(), orders);
}

} // namespace
} // namespace zarvo
