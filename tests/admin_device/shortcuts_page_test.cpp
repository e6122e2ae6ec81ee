/*
 * Works the admin panel's shortcuts page through simulated clicks and key presses, and compares up
 * to three views of a binding: the chip on the action's row, the live settings in scope(), and the
 * text kept in the database. A key travels from the row's change button through a
 * KeyCaptureDialog, which closes with a combination or stays open with a refusal, into the live
 * settings and from there into storage. The page has to be open before capture or bind is used,
 * and a dialog has to be gone before the next one is opened. The last test puts a real order
 * screen behind the panel to show that an open screen picks up the new key too.
 */
#include "admin_device/device_fixture.h"

#include "ui/order/order_screen.h"
#include "ui/payment/payment_screen.h"

#include <QShortcut>

namespace zarvo::test {
namespace {

class ShortcutsPageTest : public DeviceFixture {
protected:
    ShortcutSettings settings() { return scope().shortcuts().state(); }
    // Parses the saved text afresh on each call, so a change that reached only the live state
    // shows up as a difference from settings(). A missing value is replaced before parsing, so the
    // test can ask before anything has been saved.
    ShortcutSettings stored() { return ShortcutSettings::fromStored(db().getValue(u"shortcuts"_qs).value_or(u""_qs)); }
};

TEST_F(ShortcutsPageTest, ListsTheTenActionsWithTheirDefaults)
{
    ASSERT_NE(openShortcuts(), nullptr);
    EXPECT_TRUE(find<SettingSwitch>(u"shortcuts.enabled"_qs)->isChecked());
    const std::pair<ShortcutAction, const char *> expected[] = {
        {ShortcutAction::newSale, "F2"},      {ShortcutAction::search, "F3"},
        {ShortcutAction::pay, "F4"},          {ShortcutAction::validatePayment, "F12"},
        {ShortcutAction::printReceipt, "F8"}, {ShortcutAction::sendToKitchen, "F6"},
        {ShortcutAction::orders, "F5"},       {ShortcutAction::cashInOut, "F7"},
        {ShortcutAction::refund, "Ctrl+R"},   {ShortcutAction::lock, "Ctrl+L"},
    };
    // Starts below zero so that even a first row at y = 0 counts as lower than its predecessor.
    int previousY = -1;
    for (const auto &[action, label] : expected) {
        const QString key = u"shortcut."_qs + shortcutActionName(action);
        EXPECT_EQ(chip(action), QString::fromLatin1(label));
        EXPECT_EQ(textOf(key + u".label"_qs), shortcutActionLabel(action, AppLocalizationsEn()));
        EXPECT_TRUE(enabled(key + u".change"_qs));
        EXPECT_TRUE(enabled(key + u".remove"_qs));
        // In the enumeration's order, top to bottom.
        const int y = find(key)->mapTo(panel(), QPoint()).y();
        // The positions were mapped into the panel, so rows compare correctly whatever containers
        // they sit in. The strict comparison also fails when two rows share a height, which
        // happens if they have not been laid out yet.
        EXPECT_GT(y, previousY) << key.toStdString();
        previousY = y;
    }
}

// What the dialog makes of one key press: the combination it closes with, or the refusal it shows.
struct CaptureCase {
    const char *name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    // Empty means that the dialog must refuse the key; chip is then null and is not read.
    std::optional<KeyCombo> captured;
    const char *chip;
};

TEST_F(ShortcutsPageTest, CapturesValidCombinationsAndRefusesTheRest)
{
    const CaptureCase cases[] = {
        {"a letter", Qt::Key_K, Qt::NoModifier, std::nullopt, nullptr},
        {"Shift and a letter", Qt::Key_K, Qt::ShiftModifier, std::nullopt, nullptr},
        {"Enter", Qt::Key_Return, Qt::NoModifier, std::nullopt, nullptr},
        {"Tab", Qt::Key_Tab, Qt::NoModifier, std::nullopt, nullptr},
        {"F5", Qt::Key_F5, Qt::NoModifier, KeyCombo{Qt::Key_F5}, "F5"},
        {"Shift and F5", Qt::Key_F5, Qt::ShiftModifier, KeyCombo{Qt::Key_F5, false, true}, "Shift+F5"},
        {"Ctrl and a letter", Qt::Key_K, Qt::ControlModifier, KeyCombo{Qt::Key_K, true}, "Ctrl+K"},
        {"Alt and a letter", Qt::Key_K, Qt::AltModifier, KeyCombo{Qt::Key_K, false, false, true}, "Alt+K"},
        {"Ctrl, Alt and Shift", Qt::Key_F9, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier,
         KeyCombo{Qt::Key_F9, true, true, true}, "Ctrl+Alt+Shift+F9"},
        // Meta is never recorded.
        {"Meta and F9", Qt::Key_F9, Qt::MetaModifier, KeyCombo{Qt::Key_F9}, "F9"},
    };
    ASSERT_NE(openShortcuts(), nullptr);
    const QString refusal = u"Use a function key (F1–F12) or a combination with Ctrl or Alt."_qs;
    for (const CaptureCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Puts "Pay" back on F4 before each case. The refusal branch relies on it when it expects
        // F4 afterwards, and a combination captured by an earlier case can't make a later one
        // pass.
        scope().shortcuts().resetAll();
        KeyCaptureDialog *dialog = capture(ShortcutAction::pay);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), u"Pay"_qs);
        EXPECT_EQ(textOf(u"shortcuts.capture.prompt"_qs), u"Press the new key or combination (Esc to cancel)."_qs);
        // Checked before the press, so that a refusal seen afterwards must come from this key.
        EXPECT_FALSE(shown(u"shortcuts.capture.error"_qs));
        press(dialog, c.key, c.modifiers);
        if (c.captured) {
            EXPECT_TRUE(waitForDialogGone(u"shortcuts.capture"_qs));
            // Polled rather than read once, so the test does not depend on the assignment being
            // complete at the moment the dialog goes.
            EXPECT_TRUE(waitUntil([&] { return settings().of(ShortcutAction::pay) == c.captured; }));
            EXPECT_EQ(chip(ShortcutAction::pay), QString::fromLatin1(c.chip));
            // Compares the parsed storage as well: a modifier lost in writing or reading would
            // show here though the chip is right.
            EXPECT_EQ(stored().of(ShortcutAction::pay), c.captured);
        } else {
            EXPECT_EQ(textOf(u"shortcuts.capture.error"_qs), refusal);
            EXPECT_TRUE(shown(u"shortcuts.capture"_qs));
            // Escape cancels even while the refusal shows.
            press(dialog, Qt::Key_Escape);
            EXPECT_TRUE(waitForDialogGone(u"shortcuts.capture"_qs));
            // The next check expects that nothing changed, so pending events run first; a late
            // assignment would otherwise go unnoticed.
            QCoreApplication::processEvents();
            EXPECT_EQ(settings().of(ShortcutAction::pay), KeyCombo{Qt::Key_F4});
        }
    }
}

TEST_F(ShortcutsPageTest, ModifiersAloneKeyUpsAndRepeatsAreIgnored)
{
    ASSERT_NE(openShortcuts(), nullptr);
    KeyCaptureDialog *dialog = capture(ShortcutAction::search);
    ASSERT_NE(dialog, nullptr);
    // Ctrl pressed and released: the dialog waits, without a refusal.
    press(dialog, Qt::Key_Control, Qt::ControlModifier);
    // Each modifier arrives as a key of its own before the key it modifies. Refusing it would show
    // the error to anyone on the way to a combination such as Ctrl+Shift+F9.
    press(dialog, Qt::Key_Shift, Qt::ShiftModifier);
    press(dialog, Qt::Key_Meta, Qt::MetaModifier);
    EXPECT_TRUE(shown(u"shortcuts.capture"_qs));
    EXPECT_FALSE(shown(u"shortcuts.capture.error"_qs));
    // A key held down: its repeats are not presses.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_F9, Qt::NoModifier, QString(), true);
    // The final true in the constructor marks the event as an auto-repeat. F9 is otherwise a valid
    // choice, so the dialog would close if it looked only at the key.
    QApplication::sendEvent(dialog, &repeat);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_F10, Qt::NoModifier);
    QApplication::sendEvent(dialog, &release);
    // The dialog swallows the repeat instead of ignoring it.
    EXPECT_TRUE(repeat.isAccepted());
    EXPECT_TRUE(shown(u"shortcuts.capture"_qs));
    EXPECT_FALSE(dialog->captured());
    // "Cancel" closes it with nothing.
    click(u"shortcuts.capture.cancel"_qs);
    EXPECT_TRUE(waitForDialogGone(u"shortcuts.capture"_qs));
    QCoreApplication::processEvents();
    // Cancelling leaves the defaults in force and writes no value at all, so storage does not even
    // gain a copy of the defaults.
    EXPECT_EQ(settings(), ShortcutSettings());
    EXPECT_FALSE(db().getValue(u"shortcuts"_qs));
}

TEST_F(ShortcutsPageTest, KeysPressedInTheDialogReachNothingBehindIt)
{
    ASSERT_NE(openShortcuts(), nullptr);
    // Shortcuts of the application and of the panel's window stand for the till behind the dialog.
    int fired = 0;
    // The sequences match the two keys pressed below, Ctrl+K and F7, so either press would raise
    // the count if it got past the dialog. The panel is the parent and owns the shortcuts.
    for (const QKeySequence &sequence : {QKeySequence(Qt::CTRL | Qt::Key_K), QKeySequence(Qt::Key_F7)}) {
        auto *shortcut = new QShortcut(sequence, panel());
        // The default context would tie the shortcut to the panel's own window being active. The
        // application context drops that condition, which makes a count of 0 say more.
        shortcut->setContext(Qt::ApplicationShortcut);
        QObject::connect(shortcut, &QShortcut::activated, [&fired] { ++fired; });
    }
    KeyCaptureDialog *dialog = capture(ShortcutAction::lock);
    ASSERT_NE(dialog, nullptr);
    press(dialog, Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(waitForDialogGone(u"shortcuts.capture"_qs));
    dialog = capture(ShortcutAction::refund);
    ASSERT_NE(dialog, nullptr);
    press(dialog, Qt::Key_F7);
    EXPECT_TRUE(waitForDialogGone(u"shortcuts.capture"_qs));
    QCoreApplication::processEvents();
    // Read only after the event queue has been drained, so an activation still waiting there would
    // be counted.
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(chip(ShortcutAction::lock), u"Ctrl+K"_qs);
    EXPECT_EQ(chip(ShortcutAction::refund), u"F7"_qs);
    // F7 was "Cash in / out"'s: that action is now unbound.
    EXPECT_EQ(chip(ShortcutAction::cashInOut), u"None"_qs);
}

TEST_F(ShortcutsPageTest, BindingsTakeKeysAwayRemoveAndReset)
{
    ASSERT_NE(openShortcuts(), nullptr);
    // Another action's key: that one is left unbound, and says so.
    bind(ShortcutAction::pay, Qt::Key_F5);
    EXPECT_EQ(chip(ShortcutAction::pay), u"F5"_qs);
    EXPECT_EQ(chip(ShortcutAction::orders), u"None"_qs);
    EXPECT_FALSE(enabled(u"shortcut.orders.remove"_qs));
    EXPECT_TRUE(enabled(u"shortcut.orders.change"_qs));
    // An override without a key means unbound, while a missing override means the default. Without
    // the stored entry, "orders" would come back on F5 at the next load and share it with "Pay".
    EXPECT_EQ(stored().overrides.at(ShortcutAction::orders), std::nullopt);

    // An action's own default drops its override.
    bind(ShortcutAction::pay, Qt::Key_F4);
    EXPECT_EQ(chip(ShortcutAction::pay), u"F4"_qs);
    // F4 is the default of "Pay", so no entry is needed for the chip to read F4.
    EXPECT_FALSE(stored().overrides.contains(ShortcutAction::pay));

    // "Remove" on a default binding stores an explicit unbinding.
    click(u"shortcut.search.remove"_qs);
    EXPECT_EQ(chip(ShortcutAction::search), u"None"_qs);
    // Looks at the raw text, because the difference between a null entry and no entry is what
    // keeps the removal after a reload.
    EXPECT_TRUE(db().getValue(u"shortcuts"_qs)->contains(u"\"search\":null"_qs));
    EXPECT_FALSE(enabled(u"shortcut.search.remove"_qs));

    // Off: the rows and their buttons are disabled, reset still works and keeps shortcuts off.
    click(u"shortcuts.enabled"_qs);
    EXPECT_FALSE(settings().enabled);
    EXPECT_FALSE(stored().enabled);
    for (ShortcutAction action : allShortcutActions()) {
        const QString key = u"shortcut."_qs + shortcutActionName(action);
        EXPECT_FALSE(find(key)->isEnabled());
        EXPECT_FALSE(enabled(key + u".change"_qs));
        EXPECT_FALSE(enabled(key + u".remove"_qs));
    }
    click(u"shortcuts.reset"_qs);
    // The first member is the switch and the second the overrides: reset empties the overrides,
    // including the null ones of "search" and "orders", and leaves the switch as it was.
    EXPECT_EQ(settings(), (ShortcutSettings{false, {}}));
    EXPECT_EQ(stored(), (ShortcutSettings{false, {}}));
    EXPECT_EQ(chip(ShortcutAction::search), u"F3"_qs);
    EXPECT_EQ(chip(ShortcutAction::orders), u"F5"_qs);
    click(u"shortcuts.enabled"_qs);
    EXPECT_TRUE(settings().enabled);
    EXPECT_TRUE(enabled(u"shortcut.search.change"_qs));
    // The remove button needs both the switch on and a key to remove. "search" has F3 again after
    // the reset; still unbound, its button would stay disabled.
    EXPECT_TRUE(enabled(u"shortcut.search.remove"_qs));
}

TEST_F(ShortcutsPageTest, FollowsTheLanguage)
{
    ASSERT_NE(openShortcuts(), nullptr);
    // Unbinds through the notifier, without the page's buttons, so that one row shows the
    // translated word for no key.
    scope().shortcuts().assign(ShortcutAction::lock, std::nullopt);
    setLanguage(u"ar"_qs);
    EXPECT_EQ(textOf(u"shortcut.lock.key"_qs), u"بدون"_qs);
    EXPECT_EQ(textOf(u"shortcut.pay.change"_qs), u"تغيير"_qs);
    EXPECT_EQ(textOf(u"shortcuts.reset"_qs), u"استعادة الافتراضي"_qs);
    EXPECT_EQ(find(u"shortcut.pay.remove"_qs)->toolTip(), u"إزالة"_qs);
    // Key names stay as they are.
    EXPECT_EQ(textOf(u"shortcut.refund.key"_qs), u"Ctrl+R"_qs);
    KeyCaptureDialog *dialog = capture(ShortcutAction::pay);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), u"الدفع"_qs);
    // A bare letter is refused, which brings up the translated error text.
    press(dialog, Qt::Key_A);
    EXPECT_EQ(textOf(u"shortcuts.capture.error"_qs), u"استخدم مفتاح F (F1–F12) أو تركيبة مع Ctrl أو Alt."_qs);
    press(dialog, Qt::Key_Escape);
    EXPECT_TRUE(waitForDialogGone(u"shortcuts.capture"_qs));
    setLanguage(u"en"_qs);
}

TEST_F(ShortcutsPageTest, ANewBindingWorksAtOnceOnTheOrderScreen)
{
    // The order screen of a takeaway with an item, on the till's page stack.
    signIn(kCashierA);
    const LocalSession session = openSession();
    const Cashier amal{kCashierA, u"Amal"_qs};
    const LocalOrder order = sell().draftFor(amal, session.uuid, {.newBill = true});
    sell().addProduct(order.uuid, product(kEspressoId));
    QWidget &host = hostScreen();
    // The host is the navigator's parent and so owns it. The factory supplies a plain widget,
    // which leaves the order screen as the only real page pushed so far.
    auto *stack = new Navigator([](QWidget *parent) { return new QWidget(parent); }, &host);
    stack->setGeometry(host.rect());
    stack->show();
    auto *screen = new OrderScreen(scope(), order.uuid, u"Takeaway"_qs);
    stack->push(screen);
    QCoreApplication::processEvents();
    EXPECT_EQ(textOf(u"order.pay"_qs), u"Pay  (F4)"_qs);

    // The manager moves "Pay" to Ctrl+P while the order screen stays open behind the panel.
    ASSERT_NE(openShortcuts(), nullptr);
    bind(ShortcutAction::pay, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(chip(ShortcutAction::pay), u"Ctrl+P"_qs);
    closePanel();
    EXPECT_EQ(textOf(u"order.pay"_qs), u"Pay  (Ctrl+P)"_qs);

    // Key presses are meant for the till again, so its window is made active after the panel has
    // closed, and the activation is processed before the first press.
    QApplication::setActiveWindow(&host);
    QCoreApplication::processEvents();
    // The old key does nothing any more; the new one opens the payment.
    press(&host, Qt::Key_F4);
    QCoreApplication::processEvents();
    // Comes before the new key is tried: if F4 still opened the payment, the wait below would
    // succeed without Ctrl+P having done anything.
    EXPECT_EQ(stack->top(), screen);
    press(&host, Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return dynamic_cast<PaymentScreen *>(stack->top()) != nullptr; }));

    // Shortcuts off: no hints on the buttons.
    stack->popToFirst();
    QCoreApplication::processEvents();
    scope().shortcuts().setEnabled(false);
    // A second screen is built once shortcuts are off, so this covers the text a button gets on
    // creation; the earlier check covered the update of a screen already open.
    auto *again = new OrderScreen(scope(), order.uuid, u"Takeaway"_qs);
    stack->push(again);
    QCoreApplication::processEvents();
    EXPECT_EQ(textOf(u"order.pay"_qs), u"Pay"_qs);
}

} // namespace
} // namespace zarvo::test
