#include "root_till.h"

#include "data/query.h"
#include "data/sales_tables.h"
#include "sync/channel_worker.h"
#include "sync/device_control.h"
#include "ui/admin/admin_section.h"

#include <QHostAddress>

#include <functional>
#include <vector>

namespace zarvo {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

// Every page the till pushes has a way back a person can see and use, and using it shows the page below again.
// The till runs from its real root page with the manager signed in and a session open; every page is reached and
// left through the controls on screen.
class WayBack : public test::RootTill {};

TEST_F(WayBack, EveryPushedPageHasAVisibleWayBackToThePageBelow)
{
    startAsManager();

    const auto orderInFront = [&] { return usable(u"order.back"_qs) && pages()->depth() >= 2; };
    const auto openOrdersInFront = [&] { return usable(u"openOrders.close"_qs); };
    const auto refunds = [&] { return db().select<LocalOrder>(Query().isNotNull(u"refund_of_uuid"_qs)); };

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
                          ASSERT_TRUE(waitUntil([&] { return refunds().size() == 1; })) << "no draft of the refund";
                      },
                      u"pay.back"_qs,
                      // Back at home, the abandoned refund has left no draft behind.
                      [&] { return atHome() && refunds().empty(); },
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
    // Last of the pushed pages: the back office stays away until the stale-sync screen below.
    const quint16 backOfficePort = backOffice().port();
    pushed.push_back({u"loader of a reload that failed"_qs,
                      [&] {
                          clickWhenUsable(u"sell.admin"_qs);
                          clickWhenUsable(u"admin.nav.device"_qs);
                          // While the data loads there is no way back: the loader ends by itself.
                          backOffice().holdAnswersTo(u"/load"_qs);
                          clickWhenUsable(u"device.sync"_qs);
                          ASSERT_TRUE(waitUntil([&] { return shown(u"loader.progress"_qs); }));
                          EXPECT_FALSE(usable(u"loader.back"_qs));
                          EXPECT_FALSE(usable(u"admin.back"_qs));
                          // The reload fails, which offers one; the back office then stays away.
                          backOffice().answer(u"/load"_qs, 503, Json::object());
                          backOffice().releaseAnswersTo(u"/load"_qs);
                          stopBackOffice();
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
        // Shown by the same gate as the paused till; its one action is a sync that succeeds. Two days after the
        // last load the back office is reachable again: its answer to the till's poll ends the pause and sets
        // the offline limit to one day.
        {u"stale-sync screen"_qs, u"stands until a sync succeeds"_qs,
         [&] {
             backOffice().server().listen(QHostAddress::LocalHost, backOfficePort);
             clock().advance(48h);
             backOffice().queueChannelAnswer({{"control", {{"version", 1}, {"frozen", false}, {"message", ""}}},
                                              {"settings", {{"max_offline_days", 1}}}});
             finish(scope().channelWorker().runOnce(0));
             ASSERT_TRUE(waitUntil([&] { return !shown(u"frozen"_qs); }));
         },
         u"stale_sync"_qs},
    };
    for (const Stop &stop : stops) {
        SCOPED_TRACE(QString(stop.name + u": "_qs + stop.why).toStdString());
        stop.reach();
        ASSERT_TRUE(waitUntil([&] { return shown(stop.shows); }));
        for (const QString &way : ways)
            EXPECT_FALSE(shown(way)) << way.toStdString();
    }
}

} // namespace
} // namespace zarvo
