#include "root_till.h"

#include "data/catalog_tables.h"
#include "data/sales_tables.h"
#include "printing/print_service.h"
#include "ui/order/order_screen.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/press_guard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QStringList>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace zarvo {
namespace {

using test::waitUntil;

// The till from its real root page, pressed as the windowing layer hands presses to the window: each with its own
// stamp, the widget under the point found as it is delivered. The screens' frames are stamped with the test's
// clock, which reads the stamp of the newest press or release: the program takes no time, so a new screen's first
// frame comes as early as it can, at the release that asked for it.
class PressesOnNewScreens : public test::RootTill {
protected:
    void SetUp() override
    {
        test::RootTill::SetUp();
        PressGuard::setClock([this] { return m_now; });
    }
    void TearDown() override
    {
        // Tests after this one in the same program press with QTest's counter, which goes on past these stamps.
        QTest::lastMouseTimestamp = std::max(QTest::lastMouseTimestamp, static_cast<int>(m_now) + 1000);
        PressGuard::setClock(&PressGuard::newestStamp);
        test::RootTill::TearDown();
    }

    // The floor plan in front, with a bill on the table of each number of `withBill` (one line of the first product
    // each; a number twice, two bills).
    void startWithBills(const std::vector<std::int64_t> &withBill)
    {
        startAsManager();
        const std::optional<LocalSession> session = sell().openSession(kConfigId);
        ASSERT_TRUE(session);
        const std::optional<Cashier> manager = cashier().state();
        ASSERT_TRUE(manager);
        for (const std::int64_t number : withBill) {
            for (const RestaurantTable &table : tables()) {
                if (table.tableNumber != number)
                    continue;
                DraftOptions options;
                options.tableId = table.id;
                options.newBill = true;
                const LocalOrder bill = sell().draftFor(*manager, session->uuid, options);
                sell().addProduct(bill.uuid, product(kEspressoId));
            }
        }
        ASSERT_TRUE(waitUntil([&] { return atHome() && drawn(pages()->top()); }));
        // The presses the test makes come well after those that brought the till here.
        m_now = static_cast<std::uint64_t>(QTest::lastMouseTimestamp) + 10000;
    }
    std::vector<RestaurantTable> tables()
    {
        return db().select<RestaurantTable>(Query().eq(u"floor_id"_qs, kMainHall));
    }

    QWindow *window() const { return m_root->window()->windowHandle(); }
    QPoint centreOf(const QString &key)
    {
        QWidget *widget = find(key);
        return widget ? widget->mapTo(widget->window(), widget->rect().center()) : QPoint();
    }
    void send(QEvent::Type type, QPoint at, std::uint64_t stamp)
    {
        m_now = stamp;
        const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        qt_handleMouseEvent(window(), at, window()->mapToGlobal(at), held, Qt::LeftButton, type, Qt::NoModifier,
                            static_cast<int>(stamp));
    }
    // A finger's tap: down at `stamp`, up 40 ms later.
    void tap(QPoint at, std::uint64_t stamp)
    {
        send(QEvent::MouseButtonPress, at, stamp);
        send(QEvent::MouseButtonRelease, at, stamp + 40);
    }
    static bool drawn(const QWidget *widget)
    {
        return widget && PressGuard::running() && PressGuard::running()->inViewSince(widget).has_value();
    }
    // The button the window would hand a press at `at` to, else null.
    QAbstractButton *buttonAt(QPoint at) const
    {
        for (QWidget *w = m_root->window()->childAt(at); w; w = w->isWindow() ? nullptr : w->parentWidget())
            if (auto *button = qobject_cast<QAbstractButton *>(w))
                return button;
        return nullptr;
    }
    OrderScreen *orderInFront() const { return pages() ? qobject_cast<OrderScreen *>(pages()->top()) : nullptr; }
    // The orders and their lines, a line of text each.
    std::string stored()
    {
        QStringList all;
        for (const LocalOrder &order : db().select<LocalOrder>())
            all << u"order %1 %2 table %3"_qs.arg(order.uuid, order.state).arg(order.tableId.value_or(0));
        for (const LocalOrderLine &line : db().select<LocalOrderLine>())
            all << u"line %1 of %2: %3 x %4"_qs.arg(line.uuid, line.orderUuid).arg(line.productId).arg(line.qty);
        all.sort();
        return all.join(u'\n').toStdString();
    }
    // From an order screen in front, its way back, pressed a while after the screen came.
    void backToTheFloor()
    {
        m_now += 1000;
        tap(centreOf(u"order.back"_qs), m_now);
        ASSERT_TRUE(waitUntil([&] { return atHome() && drawn(pages()->top()); }));
        m_now += 1000;
    }

    std::uint64_t m_now = 0;
};

// A double tap on a table, free or with a bill, 80 ms between the presses: the second press comes to the order
// screen that the first opened, and is not taken, whatever lies under it.
TEST_F(PressesOnNewScreens, TheSecondPressOfADoubleTapOnATableChangesNothing)
{
    startWithBills({2, 4, 6});
    const std::vector<RestaurantTable> hall = tables();
    ASSERT_EQ(hall.size(), 6u);
    int onAControl = 0;
    for (const RestaurantTable &table : hall) {
        SCOPED_TRACE(table.tableNumber);
        const QString key = u"table."_qs + QString::number(table.tableNumber);
        const QPoint at = centreOf(key);
        ASSERT_FALSE(at.isNull()) << key.toStdString();
        const std::uint64_t first = m_now;
        tap(at, first);
        ASSERT_TRUE(waitUntil([&] { return drawn(orderInFront()); }));
        const std::string before = stored();
        if (QAbstractButton *under = buttonAt(at); under && under->isEnabled())
            ++onAControl;
        tap(at, first + 80);
        QCoreApplication::processEvents();
        EXPECT_EQ(stored(), before);
        ASSERT_NE(orderInFront(), nullptr);
        backToTheFloor();
    }
    // The second presses fell on controls that would have acted.
    EXPECT_GT(onAControl, 0);
}

// "New bill" pressed twice, 80 ms apart: the second press comes to the new bill's screen, where "New bill" stands
// at the same place, and is not taken: one bill more.
TEST_F(PressesOnNewScreens, NewBillPressedTwiceMakesOneBill)
{
    startWithBills({3});
    const std::int64_t tableId = [&] {
        for (const RestaurantTable &table : tables())
            if (table.tableNumber == 3)
                return table.id;
        return std::int64_t(0);
    }();
    const auto bills = [&] {
        return db().select<LocalOrder>(Query().eq(u"table_id"_qs, tableId).eq(u"state"_qs, u"draft"_qs)).size();
    };
    ASSERT_EQ(bills(), 1u);
    tap(centreOf(u"table.3"_qs), m_now);
    ASSERT_TRUE(waitUntil([&] { return drawn(orderInFront()); }));
    OrderScreen *first = orderInFront();
    m_now += 1000;
    const QPoint newBill = centreOf(u"order.newBill"_qs);
    ASSERT_FALSE(newBill.isNull());
    const std::uint64_t pressed = m_now;
    tap(newBill, pressed);
    ASSERT_TRUE(waitUntil([&] { return orderInFront() != first && drawn(orderInFront()); }));
    tap(newBill, pressed + 80);
    QCoreApplication::processEvents();
    EXPECT_EQ(bills(), 2u);
}

// Pay and then the payment screen's way back, each tapped twice 80 ms apart: each second press comes to the screen the
// first brought (the payment screen, then the bill's screen shown again) and is not taken.
TEST_F(PressesOnNewScreens, PayAndItsWayBackTappedTwiceGoOneStepEach)
{
    startWithBills({2});
    tap(centreOf(u"table.2"_qs), m_now);
    ASSERT_TRUE(waitUntil([&] { return drawn(orderInFront()); }));
    OrderScreen *order = orderInFront();
    const auto payInFront = [&] { return pages()->top() && pages()->top()->objectName() == u"pay"_qs; };

    m_now += 1000;
    const QPoint pay = centreOf(u"order.pay"_qs);
    ASSERT_FALSE(pay.isNull());
    std::uint64_t first = m_now;
    tap(pay, first);
    ASSERT_TRUE(waitUntil([&] { return payInFront() && drawn(pages()->top()); }));
    std::string before = stored();
    tap(pay, first + 80);
    QCoreApplication::processEvents();
    EXPECT_TRUE(payInFront());
    EXPECT_EQ(stored(), before);

    m_now += 1000;
    const QPoint back = centreOf(u"pay.back"_qs);
    ASSERT_FALSE(back.isNull());
    first = m_now;
    tap(back, first);
    ASSERT_TRUE(waitUntil([&] { return orderInFront() == order && drawn(order); }));
    before = stored();
    tap(back, first + 80);
    QCoreApplication::processEvents();
    EXPECT_EQ(orderInFront(), order);
    EXPECT_EQ(stored(), before);
}

// A bill whose espresso the kitchen has not had: Pay tapped twice 80 ms apart, the second press where the payment
// screen offers to send it, answers nothing: the offer stands, nothing goes to the kitchen.
TEST_F(PressesOnNewScreens, ASecondTapOnPayNeverAnswersTheKitchenOffer)
{
    startWithBills({2});
    tap(centreOf(u"table.2"_qs), m_now);
    ASSERT_TRUE(waitUntil([&] { return drawn(orderInFront()); }));
    const QString bill = orderInFront()->orderUuid();
    ASSERT_FALSE(print().owedToKitchen(bill).empty());

    m_now += 1000;
    const std::uint64_t first = m_now;
    tap(centreOf(u"order.pay"_qs), first);
    ASSERT_TRUE(waitUntil([&] { return pages()->top()->objectName() == u"pay"_qs && drawn(pages()->top()); }));
    ASSERT_TRUE(shown(u"pay.owed.send"_qs));
    tap(centreOf(u"pay.owed.send"_qs), first + 80);
    QCoreApplication::processEvents();
    EXPECT_EQ(textOf(u"pay.owed.send"_qs), u"Send to kitchen"_qs);
    EXPECT_FALSE(print().kitchenBusy(bill));
    EXPECT_FALSE(print().owedToKitchen(bill).empty());
    EXPECT_TRUE(kitchenPrinter().jobs().empty());
}

// A double tap on a table with two bills: the first press opens the choice of its bills, and the second, 80 ms
// after it, lands on the first bill of that dialog and is not taken: the dialog stays, nothing opens or changes.
TEST_F(PressesOnNewScreens, TheSecondPressOnTheBillsChoiceChoosesNothing)
{
    startWithBills({3, 3});
    const std::string before = stored();
    const std::uint64_t first = m_now;
    tap(centreOf(u"table.3"_qs), first);
    QWidget *choice = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        choice = QApplication::activeModalWidget();
        return choice && drawn(choice);
    }));
    QAbstractButton *bill = nullptr;
    for (QAbstractButton *button : choice->findChildren<QAbstractButton *>())
        if (button->objectName().startsWith(u"bill."_qs) && button->objectName() != u"bill.new"_qs && !bill)
            bill = button;
    ASSERT_NE(bill, nullptr);
    QWindow *dialogWindow = choice->windowHandle();
    const QPoint at = bill->mapTo(choice, bill->rect().center());
    m_now = first + 80;
    qt_handleMouseEvent(dialogWindow, at, dialogWindow->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                        QEvent::MouseButtonPress, Qt::NoModifier, static_cast<int>(m_now));
    m_now += 40;
    qt_handleMouseEvent(dialogWindow, at, dialogWindow->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                        QEvent::MouseButtonRelease, Qt::NoModifier, static_cast<int>(m_now));
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeModalWidget(), choice);
    EXPECT_EQ(orderInFront(), nullptr);
    EXPECT_EQ(stored(), before);
}

// On a screen in view for 0.7 s, quick taps are the person's: two taps on a product 150 ms apart add two of it.
TEST_F(PressesOnNewScreens, QuickTapsOnAScreenInViewAllCount)
{
    startWithBills({});
    tap(centreOf(u"table.1"_qs), m_now);
    ASSERT_TRUE(waitUntil([&] { return drawn(orderInFront()); }));
    const std::uint64_t since = PressGuard::running()->inViewSince(orderInFront()).value();
    const QString key = firstKey(u"product."_qs);
    ASSERT_FALSE(key.isEmpty());
    const QPoint at = centreOf(key);
    tap(at, since + 700);
    tap(at, since + 850);
    QCoreApplication::processEvents();
    const std::int64_t productId = key.mid(QStringLiteral("product.").size()).toLongLong();
    double added = 0;
    for (const LocalOrderLine &line : db().select<LocalOrderLine>(Query().eq(u"product_id"_qs, productId)))
        added += line.qty;
    EXPECT_EQ(added, 2.0);
}

} // namespace
} // namespace zarvo
