#include "home_fixture.h"

#include "ui/order/order_screen.h"

#include <QFrame>
#include <QLabel>

namespace zarvo {
namespace {

using namespace std::chrono_literals;

class OrderNotices : public test::HomeFixture {
protected:
    void SetUp() override
    {
        signIn(kCashierA);
        m_session = openSession();
        startHome();
    }

    RemoteImport waiterImport(std::int64_t tableId)
    {
        const Employee walid = employee(kWaiter);
        return sell().addWaiterOrder(std::nullopt, Json::array({Json{{"product_id", kEspressoId}, {"qty", 1}}}),
                                     m_session.uuid, tableId, Cashier{walid.id, walid.name, false});
    }
    QFrame *bar(const QString &key)
    {
        for (QFrame *frame : hostScreen().findChildren<QFrame *>(key, Qt::FindDirectChildrenOnly))
            if (frame->isVisible())
                return frame;
        return nullptr;
    }

    LocalSession m_session;
};

struct NoticeCase {
    const char *name;
    bool waiter;
    bool withOrder;
    QString note;
    QString tableName;
    QStringList skipped;
    std::optional<QString> kitchenError;
    QString text;
    QString title;
};

// The snack bar of each order from elsewhere: its lines, and "Open" when there is an order.
TEST_F(OrderNotices, TextsAndOpen)
{
    const std::vector<NoticeCase> cases{
        {"waiter", true, true, {}, {}, {}, {}, u"Walid sent an order for Table 7"_qs, u"Table 7"_qs},
        {"waiter, skipped and kitchen failure",
         true,
         true,
         {},
         {},
         {u"#42"_qs, u"null"_qs},
         u"Printer offline"_qs,
         u"Walid sent an order for Table 7\nUnknown items skipped: #42, null\nPrinting failed: Printer offline"_qs,
         u"Table 7"_qs},
        {"menu with note",
         false,
         true,
         u"No sugar"_qs,
         u"T5"_qs,
         {u"#9"_qs},
         {},
         u"New order from the menu: T5\nNo sugar\nUnknown items skipped: #9"_qs,
         u"T5"_qs},
        {"menu takeaway", false, true, {}, {}, {}, {}, u"New order from the menu: Takeaway"_qs, u"Takeaway"_qs},
        {"menu without known items",
         false,
         false,
         {},
         {},
         {u"#1"_qs},
         {},
         u"An order from the menu for Takeaway had no known items."_qs,
         {}},
    };
    for (const NoticeCase &c : cases) {
        SCOPED_TRACE(c.name);
        const RemoteImport imported = waiterImport(7);
        const QString key = c.waiter ? u"waiter.notice"_qs : u"remote.notice"_qs;
        if (c.waiter) {
            WaiterOrderEvent event;
            event.result = imported;
            event.result.skipped = c.skipped;
            event.waiterName = u"Walid"_qs;
            event.tableNumber = 7;
            event.kitchenError = c.kitchenError;
            Q_EMIT scope().waiterService().orderReceived(event);
        } else {
            RemoteOrderEvent event;
            if (c.withOrder)
                event.result.order = imported.order;
            event.result.skipped = c.skipped;
            event.note = c.note;
            event.tableName = c.tableName;
            Q_EMIT scope().channelWorker().remoteOrderImported(event);
        }
        settle();
        QFrame *snack = bar(key);
        ASSERT_NE(snack, nullptr);
        EXPECT_EQ(snack->accessibleName(), c.text);
        EXPECT_EQ(shown(key + u".open"_qs), c.withOrder);
        ASSERT_EQ(running(10s).size(), 1u) << "one snack bar at a time, each for 10 seconds";
        if (c.withOrder) {
            click(key + u".open"_qs);
            settle();
            auto *screen = qobject_cast<OrderScreen *>(front());
            ASSERT_NE(screen, nullptr);
            EXPECT_EQ(screen->title(), c.title);
            EXPECT_EQ(screen->orderUuid(), imported.order->uuid);
            click(u"order.back"_qs);
            settle();
        } else {
            fire(10s);
            settle();
            EXPECT_EQ(bar(key), nullptr) << "gone after its 10 seconds";
        }
    }
}

// While the till is locked the snack bar shows without "Open"; a waiter event without an order shows nothing.
TEST_F(OrderNotices, LockedHasNoOpen)
{
    cashier().lock();
    settle();
    WaiterOrderEvent event;
    event.result = waiterImport(7);
    event.waiterName = u"Walid"_qs;
    event.tableNumber = 7;
    Q_EMIT scope().waiterService().orderReceived(event);
    ASSERT_NE(bar(u"waiter.notice"_qs), nullptr);
    EXPECT_FALSE(shown(u"waiter.notice.open"_qs));
    fire(10s);
    settle();

    event.result.order.reset();
    Q_EMIT scope().waiterService().orderReceived(event);
    EXPECT_EQ(bar(u"waiter.notice"_qs), nullptr);
}

} // namespace
} // namespace zarvo
