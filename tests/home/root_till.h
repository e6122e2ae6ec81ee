#pragma once

#include "home_fixture.h"

#include "app/app_start.h"
#include "ui/gates/pos_app.h"
#include "ui/splash/splash_gate.h"
#include "ui/splash/splash_view.h"

#include <QApplication>

#include <functional>

namespace zarvo::test {

// The till from its real root page (gates, till home, page stack), driven only through the controls on screen,
// over a screen fixture that seeds what the till finds when it starts.
template <class Base> class RootTillOn : public Base {
protected:
    void TearDown() override
    {
        delete m_root.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Base::TearDown();
    }

    // Makes the root page and shows it over the whole window (1366 x 800), past its splash.
    void startRoot()
    {
        QWidget &host = this->hostScreen();
        host.resize(1366, 800);
        m_root = AppStart::createRootPage(this->scope(), &host);
        m_app = qobject_cast<PosApp *>(m_root.data());
        ASSERT_NE(m_app, nullptr);
        m_root->setGeometry(host.rect());
        m_root->show();
        for (SplashGate *splash : m_root->findChildren<SplashGate *>())
            if (!splash->isFinished())
                splash->finish();
    }

    // Starts the root page at the window's size, unlocks with the manager's PIN and opens a session unless one was
    // left open: the floor plan is in front. `passing` hears "lock" and "openSession" as those views are in front.
    void startAsManager(const std::function<void(const QString &)> &passing = {})
    {
        this->db().setValue(CashierNotifier::lastEmployeeKey(), QString::number(Base::kManager));
        startRoot();
        ASSERT_TRUE(waitUntil([&] { return usable(u"lock.unlock"_qs); }));
        if (passing)
            passing(u"lock"_qs);
        pressKeys(Base::kManagerPin);
        this->click(u"lock.unlock"_qs);
        ASSERT_TRUE(waitUntil([&] { return usable(u"open.submit"_qs) || atHome(); }));
        if (!atHome()) {
            if (passing)
                passing(u"openSession"_qs);
            this->type(u"open.pin"_qs, Base::kManagerPin);
            this->click(u"open.submit"_qs);
        }
        ASSERT_TRUE(waitUntil([&] { return atHome(); }));
    }

    Navigator *pages() const { return m_app ? m_app->navigator() : nullptr; }
    bool atHome() const { return pages() && pages()->depth() == 1 && this->shown(u"table.1"_qs); }
    // Shown, enabled and in the front window.
    static bool usable(const QString &key)
    {
        QWidget *front = QApplication::activeModalWidget();
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (!window->isVisible() || (front && window != front))
                continue;
            for (QWidget *widget : window->findChildren<QWidget *>(key))
                if (widget->isVisible() && widget->isEnabled())
                    return true;
        }
        return false;
    }
    // The key of the first shown control in a shown window whose key starts and ends so, else empty.
    static QString firstKey(const QString &prefix, const QString &suffix = {})
    {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (!window->isVisible())
                continue;
            for (QWidget *widget : window->findChildren<QWidget *>()) {
                const QString key = widget->objectName();
                if (widget->isVisible() && key.startsWith(prefix) && key.endsWith(suffix))
                    return key;
            }
        }
        return {};
    }
    void clickWhenUsable(const QString &key)
    {
        ASSERT_TRUE(waitUntil([&] { return usable(key); })) << key.toStdString() << " is not reachable";
        this->click(key);
    }
    void pressKeys(const QString &keys)
    {
        for (const QChar key : keys)
            this->click(u"numpad."_qs + key);
    }
    // From an order screen in front: finds the burger and taps it.
    void addBurger()
    {
        this->type(u"order.search"_qs, u"Burger"_qs);
        clickWhenUsable(u"product.8"_qs);
    }

    QPointer<QWidget> m_root;
    QPointer<PosApp> m_app;
};

using RootTill = RootTillOn<HomeFixture>;

} // namespace zarvo::test
