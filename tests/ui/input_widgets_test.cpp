/*
 * Sends key presses to the two wrappers that listen around a screen's content: one turns key
 * combinations into actions, the other gathers scanned characters into a code. Both depend on
 * keyboard focus, so a window is shown and made active before keys are sent. The shortcut tests
 * share a screen that records the name of each action fired, and the scanner test runs on a clock
 * moved by hand.
 */
#include "ui/widgets/barcode_listener.h"
#include "ui/widgets/pos_shortcuts.h"

#include "support/manual_clock.h"
#include "support/run_task.h"
#include "support/temp_store.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace zarvo {
namespace {

using namespace std::chrono_literals;

// The settings are built from the store, so the store must stay declared before them. The
// callbacks hold this object's address, so it has to stay in place while the window lives.
struct ShortcutScreen {
    test::TempStore store;
    ShortcutsNotifier settings{store.db()};
    QStringList fired;
    QWidget window;
    QLineEdit *field = nullptr;
    PosShortcuts *shortcuts = nullptr;

    ShortcutScreen()
    {
        auto *content = new QWidget;
        field = new QLineEdit(content);
        field->setObjectName(u"search.field"_qs);
        (new QVBoxLayout(content))->addWidget(field);
        PosShortcuts::Callbacks callbacks;
        for (ShortcutAction action :
             {ShortcutAction::newSale, ShortcutAction::pay, ShortcutAction::refund, ShortcutAction::lock})
            callbacks[action] = [this, action] { fired << shortcutActionName(action); };
        // An action that is present but has no callback: pressing its key must do nothing and must
        // not call an empty function.
        callbacks[ShortcutAction::orders] = nullptr;
        shortcuts = new PosShortcuts(settings, callbacks, content);
        (new QVBoxLayout(&window))->addWidget(shortcuts);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        QCoreApplication::processEvents();
    }

    // Sends the key to the widget with the focus, as a keyboard would, and falls back to the
    // window when nothing has it.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, key, modifiers);
    }
};

TEST(PosShortcuts, CombinationsFireTheirActionsWithExactModifiers)
{
    ShortcutScreen screen;
    EXPECT_TRUE(screen.shortcuts->hasFocus());
    screen.press(Qt::Key_F2);
    screen.press(Qt::Key_R, Qt::ControlModifier);
    // One modifier too many: Ctrl+Shift+R must not count as Ctrl+R, nor Meta+F2 as F2.
    screen.press(Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    screen.press(Qt::Key_F2, Qt::MetaModifier);
    screen.press(Qt::Key_F5); // offered without a callback
    EXPECT_EQ(screen.fired, (QStringList{u"newSale"_qs, u"refund"_qs}));

    screen.settings.assign(ShortcutAction::lock, std::nullopt);
    // F2 belonged to newSale. Giving it to pay takes it from there, and pay's former F4 stops
    // working, so of the three presses below one fires, as pay.
    screen.settings.assign(ShortcutAction::pay, KeyCombo{Qt::Key_F2});
    screen.fired.clear();
    screen.press(Qt::Key_L, Qt::ControlModifier);
    screen.press(Qt::Key_F2);
    screen.press(Qt::Key_F4);
    EXPECT_EQ(screen.fired, QStringList{u"pay"_qs});

    screen.settings.setEnabled(false);
    screen.press(Qt::Key_F2);
    EXPECT_EQ(screen.fired, QStringList{u"pay"_qs});
}

TEST(PosShortcuts, TextFieldKeepsFocusAndShortcutsReturnAfterADialog)
{
    ShortcutScreen screen;
    screen.field->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(screen.field->hasFocus());
    screen.press(Qt::Key_F2); // the field is inside the screen: its shortcuts still work
    EXPECT_EQ(screen.fired, QStringList{u"newSale"_qs});

    {
        // A dialog is a window of its own, so F2 pressed in it must not reach the screen behind:
        // the count stays at 1.
        QDialog dialog(&screen.window);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        QCoreApplication::processEvents();
        QTest::keyClick(&dialog, Qt::Key_F2);
        EXPECT_EQ(screen.fired.size(), 1);
        dialog.close();
    }
    QApplication::setActiveWindow(&screen.window);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    screen.press(Qt::Key_F2);
    EXPECT_EQ(screen.fired.size(), 2);
}

// A control outside the screen (a message's action floating over it) pressed through the window, held while the
// event loop turns, then released, is clicked; the wrapper has the keyboard back after the release.
TEST(PosShortcuts, AHeldPressOutsideTheScreenClicksAndTheKeysComeBack)
{
    ShortcutScreen screen;
    screen.window.resize(400, 300);
    // A child of the window and not of the wrapper, so pressing it is a press outside the screen.
    auto *outside = new QPushButton(u"Open"_qs, &screen.window);
    outside->setObjectName(u"notice.open"_qs);
    outside->setGeometry(20, 200, 120, 40);
    outside->show();
    outside->raise();
    int clicks = 0;
    QObject::connect(outside, &QPushButton::clicked, [&clicks] { ++clicks; });
    QCoreApplication::processEvents();
    ASSERT_TRUE(screen.shortcuts->hasFocus());

    const QPoint at = outside->geometry().center();
    // Sent to the native window, so Qt finds the target itself and moves the focus as with a real
    // mouse. The button is a direct child, so its centre, (79, 219), is already in window
    // coordinates.
    QTest::mousePress(screen.window.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    // Whatever the press has queued runs now, with the button still down; taking the focus back at
    // this point must not cost the click.
    QTest::qWait(100);
    QTest::mouseRelease(screen.window.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(clicks, 1);

    ASSERT_TRUE(test::waitUntil([&] { return screen.shortcuts->hasFocus(); }));
    screen.press(Qt::Key_F2);
    EXPECT_EQ(screen.fired, QStringList{u"newSale"_qs});
}

TEST(BarcodeListener, ListensOnceShownAndCharactersStillReachTheField)
{
    test::ManualClock clock(0);
    QStringList codes;
    auto *field = new QLineEdit;
    QWidget window;
    auto *listener = new BarcodeListener([&](const QString &code) { codes << code; }, field, clock.function());
    (new QVBoxLayout(&window))->addWidget(listener);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    // Keys come 10 ms apart by the manual clock, however slowly the test runs, and Return follows
    // at 70 ms. Capitals carry Shift, as from a real keyboard. Return ends the code without
    // becoming part of it.
    for (char ch : std::string("ABC123")) {
        clock.advance(10ms);
        QTest::keyClick(window.windowHandle(), ch, ch >= 'A' && ch <= 'Z' ? Qt::ShiftModifier : Qt::NoModifier);
    }
    clock.advance(10ms);
    QTest::keyClick(window.windowHandle(), Qt::Key_Return);
    EXPECT_EQ(codes, QStringList{u"ABC123"_qs});
    EXPECT_EQ(field->text(), u"ABC123"_qs);
}

} // namespace
} // namespace zarvo
