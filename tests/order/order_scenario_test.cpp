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

} // namespace
} // namespace zarvo
