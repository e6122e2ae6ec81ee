#pragma once

#include "admin/admin_fixture.h"

#include "data/master_data_repository.h"
#include "ui/admin/admin_page.h"
#include "ui/admin/device_page.h"
#include "ui/admin/key_capture_dialog.h"
#include "ui/admin/shortcuts_page.h"
#include "ui/gates/app_gate.h"
#include "ui/login/login_screen.h"
#include "ui/widgets/navigator.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <memory>

namespace zarvo::test {

// The admin fixture with the shortcuts and device pages at hand, and a till as the program stacks it: a window
// whose navigator has the start gate as its first route (the login screen until the till is set up, then a plain
// till page keyed "till.home"), with the admin panel pushed above it.
class DeviceFixture : public AdminFixture {
protected:
    ~DeviceFixture() override { m_window.reset(); }

    ShortcutsPage *openShortcuts()
    {
        openPanel(AdminSection::shortcuts);
        return qobject_cast<ShortcutsPage *>(panel()->page());
    }
    DevicePage *openDevice(QSize size = {1280, 800})
    {
        openPanel(AdminSection::device, size);
        return qobject_cast<DevicePage *>(panel()->page());
    }

    // The till window with the panel pushed on its navigator, on the section given.
    AdminPanel *openTillPanel(AdminSection section)
    {
        hostScreen();
        m_window = std::make_unique<QWidget>();
        m_window->setObjectName(u"till.window"_qs);
        m_window->resize(1280, 800);
        auto *layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        m_navigator = new Navigator(
            [this](QWidget *parent) -> QWidget * {
                const auto makeLogin = [this](QWidget *loginParent) -> QWidget * {
                    LoginServices services{auth(), db(),
                                           []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
                                           [] {}, [](std::int64_t) { return nullptr; }};
                    return new LoginScreen(std::move(services), loginParent);
                };
                const auto makeTill = [](QWidget *tillParent) -> QWidget * {
                    auto *till = new QWidget(tillParent);
                    till->setObjectName(u"till.home"_qs);
                    return till;
                };
                return new AppGate(*scope().profile(), makeLogin, makeTill, parent);
            },
            m_window.get());
        layout->addWidget(m_navigator);
        auto *panel = new AdminPanel(scope(), section);
        m_navigator->push(panel);
        m_window->show();
        QApplication::setActiveWindow(m_window.get());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        QCoreApplication::processEvents();
        return panel;
    }
    Navigator *navigator() { return m_navigator; }

    // A key pressed and released in the front window, as the keyboard sends it.
    static void press(QWidget *window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QPointer<QWidget> target(window);
        QTest::keyPress(window->windowHandle(), key, modifiers);
        // A press that closed the dialog leaves the release to the window in front by then.
        if (target && target->isVisible())
            QTest::keyRelease(target->windowHandle(), key, modifiers);
        else if (QWindow *front = QGuiApplication::focusWindow())
            QTest::keyRelease(front, key, modifiers);
    }

    // "Change" on the action's row, then the capture dialog it opens.
    KeyCaptureDialog *capture(ShortcutAction action)
    {
        click(u"shortcut."_qs + shortcutActionName(action) + u".change"_qs);
        auto *dialog = qobject_cast<KeyCaptureDialog *>(waitForDialog(u"shortcuts.capture"_qs));
        EXPECT_NE(dialog, nullptr);
        if (dialog) {
            QApplication::setActiveWindow(dialog);
            QCoreApplication::processEvents();
        }
        return dialog;
    }
    // Captures the key for the action through the dialog and lets the page store it.
    void bind(ShortcutAction action, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        KeyCaptureDialog *dialog = capture(action);
        ASSERT_NE(dialog, nullptr);
        press(dialog, key, modifiers);
        EXPECT_TRUE(waitForDialogGone(u"shortcuts.capture"_qs));
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
    }
    QString chip(ShortcutAction action) { return textOf(u"shortcut."_qs + shortcutActionName(action) + u".key"_qs); }

    void setEmployee(std::int64_t id, const char *name, const char *role)
    {
        MasterDataRepository(db()).upsertRecord(u"hr.employee"_qs,
                                                Json{{"id", id}, {"name", name}, {"_role", role}, {"_pin", nullptr}});
    }
    // Leaves only the waiter: nobody can unlock the till but with the device PIN.
    void onlyTheWaiter() { db().remove<Employee>(Query().ne(u"id"_qs, kWaiter)); }
    void forgetLastLoad()
    {
        ServerProfilesCompanion profile = db().getProfile()->toCompanion(false);
        profile.lastLoadAt = std::optional<DateTime>();
        db().saveProfile(profile);
    }

private:
    std::unique_ptr<QWidget> m_window;
    Navigator *m_navigator = nullptr;
};

} // namespace zarvo::test
