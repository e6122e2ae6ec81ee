#include "admin_device/device_fixture.h"

#include "support/manual_frame_clock.h"
#include "ui/order/order_screen.h"
#include "ui/payment/payment_screen.h"
#include "ui/payment/receipt_screen.h"
#include "ui/widgets/app_style.h"

namespace zarvo::test {
namespace {

// At opening time the manager finds F2 clashing with the barcode scanner's setup key: he moves "New sale /
// takeaway" to F9 and "Pay" to Ctrl+P, sets auto-lock to 5 minutes and the Midnight theme for the evening; back
// at the till, once items are in, Ctrl+P opens the payment, and after it F9 (not F2) starts the next sale.
class OpeningTimeScenario : public DeviceFixture {
protected:
    ~OpeningTimeScenario() override { applyAppTheme(AppThemeChoice::sunshine); }
};

TEST_F(OpeningTimeScenario, TheManagerRebindsKeysSetsAutoLockAndTheEveningTheme)
{
    ManualFrameClock frames;
    ThemeApplier applier(scope().theme(), &frames);
    signIn(kManager);
    const LocalSession session = openSession(kManager);

    AdminPanel *adminPanel = openTillPanel(AdminSection::dashboard);
    click(u"admin.nav.shortcuts"_qs);
    QCoreApplication::processEvents();
    ASSERT_NE(qobject_cast<ShortcutsPage *>(adminPanel->page()), nullptr);
    EXPECT_EQ(chip(ShortcutAction::newSale), u"F2"_qs);
    bind(ShortcutAction::newSale, Qt::Key_F9);
    bind(ShortcutAction::pay, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(chip(ShortcutAction::newSale), u"F9"_qs);
    EXPECT_EQ(chip(ShortcutAction::pay), u"Ctrl+P"_qs);
    // F2 is free for the scanner: no action has it.
    for (ShortcutAction action : allShortcutActions())
        EXPECT_NE(scope().shortcuts().state().of(action), KeyCombo{Qt::Key_F2});

    click(u"admin.nav.device"_qs);
    QCoreApplication::processEvents();
    ASSERT_NE(qobject_cast<DevicePage *>(adminPanel->page()), nullptr);
    click(u"autolock.5"_qs);
    click(u"theme.midnight"_qs);
    frames.advance(100);
    frames.advance(120);
    EXPECT_EQ(currentAppTheme(), AppThemeChoice::midnight);
    click(u"admin.back"_qs);
    QCoreApplication::processEvents();
    EXPECT_EQ(navigator()->depth(), 1);

    // What the till reads at its next start.
    EXPECT_EQ(ShortcutSettings::fromStored(*db().getValue(u"shortcuts"_qs)).of(ShortcutAction::newSale),
              KeyCombo{Qt::Key_F9});
    EXPECT_EQ(AutoLockNotifier(db()).state(), 5);
    EXPECT_EQ(ThemeChoiceNotifier(db()).state(), AppThemeChoice::midnight);

    // Back at the till: a takeaway with items, and Ctrl+P opens its payment.
    const Cashier majid{kManager, u"Majid"_qs, true};
    const LocalOrder order = sell().draftFor(majid, session.uuid, {.newBill = true});
    sell().addProduct(order.uuid, product(kEspressoId));
    sell().addProduct(order.uuid, product(kEspressoId + 1));
    QWidget &host = hostScreen();
    auto *stack = new Navigator([](QWidget *parent) { return new QWidget(parent); }, &host);
    stack->setGeometry(host.rect());
    stack->show();
    stack->push(new OrderScreen(scope(), order.uuid, u"Takeaway"_qs));
    QApplication::setActiveWindow(&host);
    QCoreApplication::processEvents();
    EXPECT_EQ(textOf(u"order.pay"_qs), u"Pay  (Ctrl+P)"_qs);
    press(&host, Qt::Key_P, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return dynamic_cast<PaymentScreen *>(stack->top()) != nullptr; }));
    EXPECT_EQ(dynamic_cast<PaymentScreen *>(stack->top())->objectName(), u"pay"_qs);

    // Paid: on the receipt, F2 now belongs to the scanner and F9 starts the next sale.
    click(QStringLiteral("pay.method.%1").arg(kCashMethodId));
    click(u"pay.validate"_qs);
    ASSERT_TRUE(waitUntil([&] { return dynamic_cast<ReceiptScreen *>(stack->top()) != nullptr; }));
    EXPECT_EQ(sell().order(order.uuid).state, u"paid"_qs);
    press(&host, Qt::Key_F2);
    QCoreApplication::processEvents();
    EXPECT_EQ(stack->depth(), 3);
    press(&host, Qt::Key_F9);
    EXPECT_TRUE(waitUntil([&] { return stack->depth() == 1; }));
}

} // namespace
} // namespace zarvo::test
