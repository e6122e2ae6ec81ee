#include "admin_device/device_fixture.h"
#include "home/root_till.h"

#include "ui/payment/receipt_screen.h"
#include "ui/widgets/app_style.h"

namespace zarvo::test {
namespace {

// At opening time the manager finds F2 clashing with the barcode scanner's setup key: he moves "New sale /
// takeaway" to F9 and "Pay" to Ctrl+P, sets auto-lock to 5 minutes and the Midnight theme for the evening; back
// at the till, once items are in, Ctrl+P opens the payment, and after it F9 (not F2) starts the next sale.
class OpeningTimeScenario : public RootTillOn<DeviceFixture> {
protected:
    ~OpeningTimeScenario() override { applyAppTheme(AppThemeChoice::sunshine); }
};

TEST_F(OpeningTimeScenario, TheManagerRebindsKeysSetsAutoLockAndTheEveningTheme)
{
    ASSERT_NO_FATAL_FAILURE(startAsManager());
    clickWhenUsable(u"sell.admin"_qs);
    clickWhenUsable(u"admin.nav.shortcuts"_qs);
    ASSERT_TRUE(waitUntil([this] { return usable(u"shortcut.newSale.change"_qs); }));
    EXPECT_EQ(chip(ShortcutAction::newSale), u"F2"_qs);
    bind(ShortcutAction::newSale, Qt::Key_F9);
    bind(ShortcutAction::pay, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(chip(ShortcutAction::newSale), u"F9"_qs);
    EXPECT_EQ(chip(ShortcutAction::pay), u"Ctrl+P"_qs);
    // F2 is free for the scanner: no action has it.
    for (ShortcutAction action : allShortcutActions())
        EXPECT_NE(scope().shortcuts().state().of(action), KeyCombo{Qt::Key_F2});

    clickWhenUsable(u"admin.nav.device"_qs);
    clickWhenUsable(u"autolock.5"_qs);
    clickWhenUsable(u"theme.midnight"_qs);
    EXPECT_EQ(currentAppTheme(), AppThemeChoice::midnight);
    click(u"admin.back"_qs);
    ASSERT_TRUE(waitUntil([this] { return atHome(); }));

    // What the till reads at its next start.
    EXPECT_EQ(ShortcutSettings::fromStored(*db().getValue(u"shortcuts"_qs)).of(ShortcutAction::newSale),
              KeyCombo{Qt::Key_F9});
    EXPECT_EQ(AutoLockNotifier(db()).state(), 5);
    EXPECT_EQ(ThemeChoiceNotifier(db()).state(), AppThemeChoice::midnight);

    // Back at the till: a takeaway with items, and Ctrl+P opens its payment.
    QWidget &window = hostScreen();
    clickWhenUsable(u"sell.takeaway"_qs);
    addBurger();
    clickWhenUsable(u"product.8"_qs);
    ASSERT_TRUE(waitUntil([this] { return usable(u"order.pay"_qs); }));
    EXPECT_EQ(textOf(u"order.pay"_qs), u"Pay  (Ctrl+P)"_qs);
    press(&window, Qt::Key_P, Qt::ControlModifier);
    const QString cash = QStringLiteral("pay.method.%1").arg(kCashMethodId);
    ASSERT_TRUE(waitUntil([&] { return usable(cash); }));

    // Paid: on the receipt, F2 now belongs to the scanner and F9 starts the next sale.
    click(cash);
    clickWhenUsable(u"pay.validate"_qs);
    ASSERT_TRUE(waitUntil([this] { return usable(u"receipt.done"_qs); }));
    auto *receipt = dynamic_cast<ReceiptScreen *>(pages()->top());
    ASSERT_NE(receipt, nullptr);
    EXPECT_EQ(sell().order(receipt->orderUuid()).state, u"paid"_qs);
    const int depth = pages()->depth();
    press(&window, Qt::Key_F2);
    QCoreApplication::processEvents();
    EXPECT_EQ(pages()->depth(), depth);
    EXPECT_TRUE(usable(u"receipt.done"_qs));
    press(&window, Qt::Key_F9);
    EXPECT_TRUE(waitUntil([this] { return atHome(); }));
}

} // namespace
} // namespace zarvo::test
