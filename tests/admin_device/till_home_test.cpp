#include "home/home_fixture.h"

#include "ui/admin/admin_panel.h"
#include "ui/admin/key_capture_dialog.h"
#include "ui/order/order_screen.h"
#include "ui/payment/payment_screen.h"

#include <QDialog>
#include <QGuiApplication>
#include <QWindow>

using namespace std::chrono_literals;

namespace zarvo::test {
namespace {

// The manager's changes on the shortcuts and device pages, and the till home that follows them at once.
class TillHomeFollowsTheAdminPages : public HomeFixture {
protected:
    void pressKey(QWidget *window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QPointer<QWidget> target(window);
        QTest::keyPress(window->windowHandle(), key, modifiers);
        if (target && target->isVisible())
            QTest::keyRelease(target->windowHandle(), key, modifiers);
        else if (QWindow *front = QGuiApplication::focusWindow())
            QTest::keyRelease(front, key, modifiers);
        QCoreApplication::processEvents();
    }
    void bind(ShortcutAction action, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        click(u"shortcut."_qs + shortcutActionName(action) + u".change"_qs);
        QDialog *dialog = waitForDialog(u"shortcuts.capture"_qs);
        ASSERT_NE(dialog, nullptr);
        QApplication::setActiveWindow(dialog);
        pressKey(dialog, key, modifiers);
        EXPECT_TRUE(waitForDialogGone(u"shortcuts.capture"_qs));
        settle();
    }
};

TEST_F(TillHomeFollowsTheAdminPages, NewKeysHintsAndAutoLockTakeEffectAtOnce)
{
    signIn(kManager);
    openSession(kManager);
    startHome();
    ASSERT_EQ(m_home->body(), SellScreen::Body::restaurant);
    EXPECT_EQ(textOf(u"sell.takeaway"_qs), u"Takeaway  (F2)"_qs);

    // The manager, in the panel: "New sale / takeaway" to F9, "Pay" to Ctrl+P, auto-lock after 5 minutes.
    auto panel = std::make_unique<AdminPanel>(scope(), AdminSection::shortcuts);
    panel->resize(1280, 800);
    panel->show();
    QApplication::setActiveWindow(panel.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    bind(ShortcutAction::newSale, Qt::Key_F9);
    bind(ShortcutAction::pay, Qt::Key_P, Qt::ControlModifier);
    click(u"admin.nav.device"_qs);
    settle();
    click(u"autolock.5"_qs);
    panel.reset();
    settle();

    // The home's button already reads the new key, and the keys work.
    EXPECT_EQ(textOf(u"sell.takeaway"_qs), u"Takeaway  (F9)"_qs);
    QWidget &host = hostScreen();
    QApplication::setActiveWindow(&host);
    settle();
    pressKey(&host, Qt::Key_F2);
    settle();
    EXPECT_EQ(front(), m_home.data());
    pressKey(&host, Qt::Key_F9);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<OrderScreen *>(front()) != nullptr; }));
    auto *order = qobject_cast<OrderScreen *>(front());
    sell().addProduct(order->orderUuid(), product(kEspressoId));
    settle();
    EXPECT_EQ(textOf(u"order.pay"_qs), u"Pay  (Ctrl+P)"_qs);
    pressKey(&host, Qt::Key_P, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return dynamic_cast<PaymentScreen *>(front()) != nullptr; }));

    // Auto-lock: five minutes after the last press on the home, the till locks. Back to the home by the way back.
    click(u"pay.back"_qs);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<OrderScreen *>(front()) != nullptr; }));
    click(u"order.back"_qs);
    ASSERT_TRUE(waitUntil([&] { return front() == m_home.data(); }));
    settle();
    press(u"sell.title"_qs);
    ASSERT_EQ(running(5min).size(), 1u);
    EXPECT_TRUE(cashier().state());
    fire(5min);
    EXPECT_FALSE(cashier().state());
}

} // namespace
} // namespace zarvo::test
