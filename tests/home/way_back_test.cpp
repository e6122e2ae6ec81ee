#include "home_fixture.h"

#include "app/app_start.h"
#include "sync/device_control.h"
#include "ui/admin/admin_section.h"
#include "ui/gates/pos_app.h"
#include "ui/splash/splash_gate.h"
#include "ui/splash/splash_view.h"

#include <QApplication>
#include <QPushButton>

#include <functional>
#include <vector>

namespace zarvo {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

// Every page the till pushes has a way back a person can see and use, and using it shows the page below again.
// The till runs from its real root page with the manager signed in and a session open; every page is reached and
// left through the controls on screen.
class WayBack : public test::HomeFixture {
protected:
    void TearDown() override
    {
        delete m_root.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        HomeFixture::TearDown();
    }

    Navigator *pages() const { return m_app ? m_app->navigator() : nullptr; }
    bool atHome() const { return pages() && pages()->depth() == 1 && shown(u"table.1"_qs); }
    // Shown, enabled and in the front window.
    bool usable(const QString &key)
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
        click(key);
    }
    void pressKeys(const QString &keys)
    {
        for (const QChar key : keys)
            click(u"numpad."_qs + key);
    }
    // From an order screen in front: finds the burger and taps it.
    void addBurger()
    {
        type(u"order.search"_qs, u"Burger"_qs);
        clickWhenUsable(u"product.8"_qs);
    }

    QPointer<QWidget> m_root;
    QPointer<PosApp> m_app;
};

TEST_F(WayBack, EveryPushedPageHasAVisibleWayBackToThePageBelow)
{
    db().setValue(CashierNotifier::lastEmployeeKey(), QString::number(kManager));
    QWidget &host = hostScreen();
    host.resize(1366, 800);
    m_root = AppStart::createRootPage(scope(), &host);
    m_app = qobject_cast<PosApp *>(m_root.data());
    ASSERT_NE(m_app, nullptr);
    m_root->setGeometry(host.rect());
    m_root->show();
    for (SplashGate *splash : m_root->findChildren<SplashGate *>())
        if (!splash->isFinished())
            splash->finish();
    ASSERT_TRUE(waitUntil([&] { return usable(u"lock.unlock"_qs); }));
    pressKeys(kManagerPin);
    click(u"lock.unlock"_qs);
    ASSERT_TRUE(waitUntil([&] { return usable(u"open.submit"_qs); }));
    type(u"open.pin"_qs, kManagerPin);
    click(u"open.submit"_qs);
    ASSERT_TRUE(waitUntil([&] { return atHome(); }));

    const auto orderInFront = [&] { return usable(u"order.back"_qs) && pages()->depth() >= 2; };
    const auto openOrdersInFront = [&] { return usable(u"openOrders.close"_qs); };

    // A page, reached from the till home through what the screen shows; its way back; what is in front once it is
    // used; and what takes the till home again after that (nothing when the way back already did).
    struct Page {
        QString name;
        std::function<void()> reach;
        QString way;
        std::function<bool()> below;
        std::function<void()> home;
    };
    std::vector<Page> pushed;
    for (AdminSection section : kAdminSections) {
        pushed.push_back({u"admin panel, "_qs + adminSectionName(section),
                          [&, section] {
                              clickWhenUsable(u"sell.admin"_qs);
                              clickWhenUsable(u"admin.nav."_qs + adminSectionName(section));
                          },
                          u"admin.back"_qs,
                          [&] { return atHome(); },
                          {}});
    }
    pushed.push_back({u"order screen of a table"_qs,
                      [&] { clickWhenUsable(u"table.1"_qs); },
                      u"order.back"_qs,
                      [&] { return atHome(); },
                      {}});
    pushed.push_back({u"order screen of a takeaway"_qs,
                      [&] { clickWhenUsable(u"sell.takeaway"_qs); },
                      u"order.back"_qs,
                      [&] { return atHome(); },
                      {}});
    pushed.push_back({u"payment screen of a sale"_qs,
                      [&] {
                          clickWhenUsable(u"table.1"_qs);
                          addBurger();
                          clickWhenUsable(u"order.pay"_qs);
                      },
                      u"pay.back"_qs, orderInFront, [&] { click(u"order.back"_qs); }});
    pushed.push_back({u"payment screen of a split-off bill"_qs,
                      [&] {
                          clickWhenUsable(u"table.2"_qs);
                          addBurger();
                          clickWhenUsable(u"product.8"_qs);
                          clickWhenUsable(u"order.split"_qs);
                          clickWhenUsable(u"split.add.8"_qs);
                          clickWhenUsable(u"split.confirm"_qs);
                      },
                      u"pay.back"_qs, orderInFront, [&] { click(u"order.back"_qs); }});
    // The receipt screen has no back arrow: its done button is its way out, back to the first route.
    pushed.push_back({u"receipt screen"_qs,
                      [&] {
                          clickWhenUsable(u"table.3"_qs);
                          addBurger();
                          clickWhenUsable(u"order.pay"_qs);
                          clickWhenUsable(u"pay.method.1"_qs);
                          clickWhenUsable(u"pay.validate"_qs);
                      },
                      u"receipt.done"_qs,
                      [&] { return atHome(); },
                      {}});
    pushed.push_back({u"payment screen of a refund"_qs,
                      [&] {
                          clickWhenUsable(u"sell.refund"_qs);
                          ASSERT_TRUE(waitUntil([] { return !firstKey(u"refund.order."_qs).isEmpty(); }));
                          click(firstKey(u"refund.order."_qs));
                          clickWhenUsable(u"refund.all"_qs);
                          clickWhenUsable(u"refund.confirm"_qs);
                      },
                      u"pay.back"_qs,
                      [&] { return atHome(); },
                      {}});
    pushed.push_back({u"close-session screen"_qs,
                      [&] { clickWhenUsable(u"sell.close"_qs); },
                      u"close.back"_qs,
                      [&] { return atHome(); },
                      {}});
    pushed.push_back({u"order screen opened from the open-orders dialog"_qs,
                      [&] {
                          clickWhenUsable(u"sell.close"_qs);
                          type(u"close.counted"_qs, u"0"_qs);
                          clickWhenUsable(u"close.submit"_qs);
                          ASSERT_TRUE(waitUntil(openOrdersInFront));
                          const QString open = firstKey(u"openOrder."_qs, u".open"_qs);
                          ASSERT_FALSE(open.isEmpty());
                          clickWhenUsable(open);
                      },
                      u"order.back"_qs, openOrdersInFront,
                      [&] {
                          click(u"openOrders.close"_qs);
                          clickWhenUsable(u"close.back"_qs);
                      }});
    // Last of the pushed pages: the back office stays away from here on.
    pushed.push_back({u"loader of a reload that failed"_qs,
                      [&] {
                          clickWhenUsable(u"sell.admin"_qs);
                          clickWhenUsable(u"admin.nav.device"_qs);
                          stopBackOffice();
                          clickWhenUsable(u"device.sync"_qs);
                      },
                      u"loader.back"_qs, [&] { return usable(u"admin.back"_qs); }, [&] { click(u"admin.back"_qs); }});

    for (const Page &page : pushed) {
        SCOPED_TRACE(page.name.toStdString());
        ASSERT_TRUE(atHome());
        page.reach();
        ASSERT_TRUE(waitUntil([&] { return usable(page.way); })) << "no way back in sight";
        click(page.way);
        ASSERT_TRUE(waitUntil(page.below)) << "the page below is not in front";
        if (page.home)
            page.home();
        ASSERT_TRUE(waitUntil([&] { return atHome(); }));
    }

    // What the till draws in place of everything has no way back: it is left only by what ends it.
    const QStringList ways{u"admin.back"_qs, u"order.back"_qs,  u"pay.back"_qs,
                           u"close.back"_qs, u"loader.back"_qs, u"receipt.done"_qs};
    struct Stop {
        QString name;
        QString why;
        std::function<void()> reach;
        QString shows;
    };
    const Stop stops[] = {
        {u"lock screen"_qs, u"left only by signing in; it takes the place of the till home"_qs,
         [&] { clickWhenUsable(u"sell.lock"_qs); }, u"lock.unlock"_qs},
        {u"paused till"_qs, u"stands until the back office ends the pause"_qs,
         [&] { db().setValue(DeviceControl::frozenKey(), u"1"_qs); }, u"frozen"_qs},
        // Shown by the same gate as the paused till; its one action is a sync that succeeds.
        {u"stale-sync screen"_qs, u"stands until a sync succeeds"_qs, {}, u"stale_sync"_qs},
    };
    for (const Stop &stop : stops) {
        SCOPED_TRACE(QString(stop.name + u": "_qs + stop.why).toStdString());
        if (!stop.reach)
            continue;
        stop.reach();
        ASSERT_TRUE(waitUntil([&] { return shown(stop.shows); }));
        for (const QString &way : ways)
            EXPECT_FALSE(shown(way)) << way.toStdString();
    }
}

} // namespace
} // namespace zarvo
