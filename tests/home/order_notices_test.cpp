#include "home_fixture.h"
#include "waiter_phone.h"

#include "support/artefacts.h"

#include "data/catalog_tables.h"
#include "data/device_tables.h"
#include "ui/order/order_screen.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QTextDocument>

namespace zarvo {
namespace {

using namespace std::chrono_literals;

// Orders from elsewhere reach the till as they do in the shop: a waiter's phone posts to the waiter service on
// loopback, and the back office answers the till's poll of the control channel with orders from the menu.
class OrderNotices : public test::HomeFixture {
protected:
    void SetUp() override
    {
        signIn(kCashierA);
        m_session = openSession();
        startHome();
        // Waiters' orders go to the kitchen as they come.
        scope().waiterSettings().update(std::nullopt, std::nullopt, true);
        m_phone = test::WaiterPhone::switchOn(scope());
        ASSERT_TRUE(m_phone->signIn(kWaiter, u"3333"_qs));
    }

    // Walid's phone sends these lines for table 7; gives the order it landed on, none when the till refused it.
    std::optional<QString> fromTheWaiter(const Json &lines)
    {
        const auto [status, answer] = m_phone->sendOrder(7, lines);
        if (status != 200)
            return std::nullopt;
        const QString name = QString::fromStdString(answer.value("order", ""));
        return db().selectSingle<LocalOrder>(Query().eq(u"name"_qs, name)).uuid;
    }
    // The back office answers the till's next poll with this order from the menu; gives the order it was imported
    // into, if any.
    std::optional<QString> fromTheMenu(Json order)
    {
        const std::string uuid = "menu-" + std::to_string(++m_menuOrders);
        order["uuid"] = uuid;
        backOffice().queueChannelAnswer(
            {{"control", backOffice().channelState()["control"]}, {"orders", Json::array({std::move(order)})}});
        finish(scope().channelWorker().runOnce(0));
        const std::optional<RemoteInboxData> row =
            db().selectOptional<RemoteInboxData>(Query().eq(u"remote_uuid"_qs, QString::fromStdString(uuid)));
        return row ? row->orderUuid : std::nullopt;
    }
    QFrame *bar(const QString &key)
    {
        for (QFrame *frame : hostScreen().findChildren<QFrame *>(key, Qt::FindDirectChildrenOnly))
            if (frame->isVisible())
                return frame;
        return nullptr;
    }

    LocalSession m_session;
    std::unique_ptr<test::WaiterPhone> m_phone;
    int m_menuOrders = 0;
};

Json line(Json productId, double qty = 1)
{
    return Json{{"product_id", std::move(productId)}, {"qty", qty}};
}

struct NoticeCase {
    const char *name;
    bool waiter;
    // What the phone or the back office sends.
    Json order;
    bool kitchenDown;
    QString text;
    // The title of the order screen its "Open" shows; empty when there is no order.
    QString title;
};

// The snack bar of each order from elsewhere: its lines, and "Open" when there is an order.
TEST_F(OrderNotices, TextsAndOpen)
{
    const Json espresso = line(kEspressoId);
    const std::vector<NoticeCase> cases{
        {"waiter", true, Json::array({espresso}), false, u"Walid sent an order for Table 7"_qs, u"Table 7"_qs},
        {"waiter, skipped and kitchen failure", true, Json::array({espresso, line(42), line(nullptr)}), true,
         u"Walid sent an order for Table 7\nUnknown items skipped: #42, #null\nPrinting failed: "_qs, u"Table 7"_qs},
        {"menu with note", false,
         Json{{"table_id", 5},
              {"table_name", "T5"},
              {"note", "No sugar"},
              {"lines", Json::array({espresso, line(909)})}},
         false, u"New order from the menu: T5\nNo sugar\nUnknown items skipped: #909"_qs, u"T5"_qs},
        {"menu takeaway", false, Json{{"lines", Json::array({espresso})}}, false,
         u"New order from the menu: Takeaway"_qs, u"Takeaway"_qs},
        {"menu without known items",
         false,
         Json{{"lines", Json::array({line(901)})}},
         false,
         u"An order from the menu for Takeaway had no known items."_qs,
         {}},
    };
    for (const NoticeCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString key = c.waiter ? u"waiter.notice"_qs : u"remote.notice"_qs;
        QString expected = c.text;
        if (c.kitchenDown) {
            kitchenPrinter().stop();
            // Worded as the till's own kitchen sends are, as the phone reads it too.
            expected += QStringLiteral("Kitchen: Cannot connect to the printer at 127.0.0.1:%1: Connection refused")
                            .arg(kitchenPrinter().port());
        }
        const std::optional<QString> order = c.waiter ? fromTheWaiter(c.order) : fromTheMenu(c.order);
        ASSERT_EQ(order.has_value(), !c.title.isEmpty());
        ASSERT_TRUE(test::waitUntil([&] { return bar(key) != nullptr; }));
        settle();
        QFrame *snack = bar(key);
        ASSERT_NE(snack, nullptr);
        EXPECT_EQ(snack->accessibleName().toStdString(), expected.toStdString());
        EXPECT_EQ(shown(key + u".open"_qs), order.has_value());
        ASSERT_EQ(running(10s).size(), 1u) << "one snack bar at a time, each for 10 seconds";
        if (order) {
            click(key + u".open"_qs);
            settle();
            auto *screen = qobject_cast<OrderScreen *>(front());
            ASSERT_NE(screen, nullptr);
            EXPECT_EQ(screen->title(), c.title);
            EXPECT_EQ(screen->orderUuid(), *order);
            click(u"order.back"_qs);
            settle();
        } else {
            fire(10s);
            settle();
            EXPECT_EQ(bar(key), nullptr) << "gone after its 10 seconds";
        }
    }
}

// A waiter's name and a menu's table and note are drawn as typed: markup in them is text, not formatting.
TEST_F(OrderNotices, OutsideNamesAreDrawnAsTyped)
{
    // Every visible label that shows `text`, and every one that would draw its text as markup.
    const auto labels = [](const QString &text, QList<QLabel *> *drawingMarkup) {
        QList<QLabel *> showing;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (!window->isVisible())
                continue;
            for (QLabel *label : window->findChildren<QLabel *>()) {
                if (!label->isVisible())
                    continue;
                if (label->text() == text)
                    showing << label;
                // A label that asks for rich text escapes what it shows itself.
                if (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()))
                    *drawingMarkup << label;
            }
        }
        return showing;
    };
    const auto expectDrawnAsTyped = [&](const QString &text) {
        QList<QLabel *> drawingMarkup;
        const QList<QLabel *> showing = labels(text, &drawingMarkup);
        ASSERT_FALSE(showing.isEmpty()) << text.toStdString();
        for (QLabel *label : showing)
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << text.toStdString();
        for (QLabel *label : drawingMarkup)
            ADD_FAILURE() << "drawn as markup: " << label->text().toStdString();
    };

    EmployeesCompanion renamed;
    renamed.name = u"<b>Yusuf"_qs;
    db().update(renamed, Query().eq(u"id"_qs, kWaiter));
    ASSERT_TRUE(m_phone->signIn(kWaiter, u"3333"_qs));
    ASSERT_TRUE(fromTheWaiter(Json::array({line(kEspressoId)})));
    ASSERT_TRUE(test::waitUntil([&] { return bar(u"waiter.notice"_qs) != nullptr; }));
    settle();
    expectDrawnAsTyped(u"<b>Yusuf sent an order for Table 7"_qs);
    fire(10s);
    settle();

    ASSERT_TRUE(fromTheMenu(Json{{"table_id", 5},
                                 {"table_name", "<i>T5</i>"},
                                 {"note", "<u>No sugar</u>"},
                                 {"lines", Json::array({line(kEspressoId)})}}));
    ASSERT_TRUE(test::waitUntil([&] { return bar(u"remote.notice"_qs) != nullptr; }));
    settle();
    expectDrawnAsTyped(u"New order from the menu: <i>T5</i>\n<u>No sugar</u>"_qs);
}

// While the till is locked the snack bar shows without "Open"; an order the till refuses shows nothing.
TEST_F(OrderNotices, LockedHasNoOpen)
{
    cashier().lock();
    settle();
    ASSERT_TRUE(fromTheWaiter(Json::array({line(kEspressoId)})));
    ASSERT_TRUE(test::waitUntil([&] { return bar(u"waiter.notice"_qs) != nullptr; }));
    EXPECT_FALSE(shown(u"waiter.notice.open"_qs));
    fire(10s);
    settle();

    EXPECT_FALSE(fromTheWaiter(Json::array({line(42)}))) << "no known items";
    settle();
    EXPECT_EQ(bar(u"waiter.notice"_qs), nullptr);
}

// A phone's order during a payment, in the two windows the till is used in: its notice stands clear of what is left
// to pay and of the way to validate.
TEST_F(OrderNotices, ANoticeDuringAPaymentLeavesTheAmountDueInSight)
{
    click(u"table.1"_qs);
    ASSERT_TRUE(test::waitUntil([&] { return shown(u"order.pay"_qs); }));
    click(u"order.category.1"_qs);
    click(u"product.3"_qs);
    click(u"order.pay"_qs);
    ASSERT_TRUE(test::waitUntil([&] { return shown(u"pay.remaining"_qs); }));
    for (const QSize size : {QSize(1366, 768), QSize(1024, 768)}) {
        SCOPED_TRACE(size.width());
        hostScreen().resize(size);
        settle();
        ASSERT_TRUE(fromTheWaiter(Json::array({line(kEspressoId)})));
        ASSERT_TRUE(test::waitUntil([&] { return bar(u"waiter.notice"_qs) != nullptr; }));
        settle();
        const QRect notice = bar(u"waiter.notice"_qs)->geometry();
        EXPECT_TRUE(hostScreen().rect().contains(notice));
        for (const QString &key : {u"pay.remaining"_qs, u"pay.validate"_qs}) {
            QWidget *needed = find(key);
            ASSERT_NE(needed, nullptr) << key.toStdString();
            EXPECT_FALSE(notice.intersects(QRect(needed->mapTo(&hostScreen(), QPoint(0, 0)), needed->size())))
                << key.toStdString() << " under the notice";
        }
        test::keepArtefact(hostScreen().grab().toImage(), u"notices"_qs, u"payment_%1"_qs.arg(size.width()));
        fire(10s);
        settle();
    }
}

} // namespace
} // namespace zarvo
