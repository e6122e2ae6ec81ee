#include "order_fixture.h"

#include "sell/approval_codes.h"
#include "ui/payment/payment_screen.h"
#include "ui/payment/receipt_screen.h"
#include "ui/widgets/screen_flow.h"

#include <QLineEdit>

namespace zarvo {
namespace {

using test::waitUntil;

using namespace std::chrono_literals;

class OrderScenario : public test::OrderFixture {
protected:
    // Validation starts an upload pass that nobody awaits; it ends before the till goes.
    void TearDown() override
    {
        QFuture<SyncReport> pass = syncWorker().run();
        EXPECT_TRUE(waitUntil([&pass] { return pass.isFinished(); }));
        OrderFixture::TearDown();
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
    openOrder();
    tap(kBurger);
    tap(kBurger);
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

    tap(kKunafa);
    EXPECT_TRUE(shown(u"line.unsent.16"_qs));
    sendToKitchen();
    ASSERT_TRUE(kitchenPrinter().waitForJobs(2));
    const QString second = QString::fromUtf8(kitchenPrinter().jobs()[1]);
    EXPECT_TRUE(second.contains(u"Kunafa"_qs)) << second.toStdString();
    EXPECT_FALSE(second.contains(u"Burger"_qs) || second.contains(u"Lemonade"_qs)) << second.toStdString();

    editLine(kCola, u"line.discount"_qs, u"10"_qs);
    ASSERT_TRUE(waitForDialog(u"approve"_qs));
    EXPECT_EQ(textOf(u"approve.detail"_qs), u"Lemonade: \u2066−10%\u2069"_qs);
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
    ASSERT_TRUE(waitUntil([&] { return dynamic_cast<PaymentScreen *>(front()) != nullptr; }));
    click(u"pay.method.1"_qs);
    click(u"pay.validate"_qs);
    ASSERT_TRUE(waitUntil([&] { return dynamic_cast<ReceiptScreen *>(front()) != nullptr; }));
    EXPECT_EQ(sell().order(m_order).state, u"paid"_qs);
    EXPECT_TRUE(receiptPrinter().waitForJobs(1));
}

} // namespace
} // namespace zarvo
