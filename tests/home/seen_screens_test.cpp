#include "root_till.h"
#include "waiter_phone.h"

#include "data/catalog_tables.h"
#include "data/sales_tables.h"
#include "printing/print_service.h"
#include "ui/lock/lock_screen.h"
#include "ui/order/order_screen.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/press_guard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QStringList>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zarvo {
namespace {

using namespace std::chrono_literals;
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

    std::int64_t tableId(std::int64_t number)
    {
        for (const RestaurantTable &table : tables())
            if (table.tableNumber == number)
                return table.id;
        return 0;
    }

    QWindow *window() const { return m_root->window()->windowHandle(); }
    QPoint centreOf(const QString &key)
    {
        QWidget *widget = find(key);
        return widget ? widget->mapTo(widget->window(), widget->rect().center()) : QPoint();
    }
    void send(QEvent::Type type, QPoint at, std::uint64_t stamp, QWindow *to = nullptr)
    {
        m_now = stamp;
        QWindow *target = to ? to : window();
        const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        qt_handleMouseEvent(target, at, target->mapToGlobal(at), held, Qt::LeftButton, type, Qt::NoModifier,
                            static_cast<int>(stamp));
    }
    // A finger's tap: down at `stamp`, up 40 ms later, on the main window or on `to`.
    void tap(QPoint at, std::uint64_t stamp, QWindow *to = nullptr)
    {
        send(QEvent::MouseButtonPress, at, stamp, to);
        send(QEvent::MouseButtonRelease, at, stamp + 40, to);
    }
    // A deliberate tap on the control of this key, after a pause: the person has looked at it.
    void tapKey(const QString &key)
    {
        ASSERT_TRUE(waitUntil([&] { return usable(key) && drawn(find(key)); })) << key.toStdString();
        QWidget *widget = find(key);
        m_now += 1500;
        tap(widget->mapTo(widget->window(), widget->rect().center()), m_now, widget->window()->windowHandle());
    }
    static bool drawn(const QWidget *widget)
    {
        return widget && PressGuard::running() && PressGuard::running()->inViewSince(widget).has_value();
    }
    // The button the window (the main one, else `in`) would hand a press at `at` to, else null.
    QAbstractButton *buttonAt(QPoint at, QWidget *in = nullptr) const
    {
        QWidget *top = in ? in : m_root->window();
        for (QWidget *w = top->childAt(at); w; w = w->isWindow() ? nullptr : w->parentWidget())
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
    // How many of the product the bills of the table hold.
    double qtyOn(std::int64_t table, std::int64_t productId)
    {
        double qty = 0;
        for (const LocalOrder &order : db().select<LocalOrder>(Query().eq(u"table_id"_qs, table)))
            for (const LocalOrderLine &line :
                 db().select<LocalOrderLine>(Query().eq(u"order_uuid"_qs, order.uuid).eq(u"product_id"_qs, productId)))
                qty += line.qty;
        return qty;
    }
    static std::int64_t productOf(const QString &key)
    {
        return key.mid(QStringLiteral("product.").size()).toLongLong();
    }
    // The lock screen in view, else null.
    LockScreen *lockInView() const
    {
        for (LockScreen *lock : m_root->findChildren<LockScreen *>())
            if (lock->isVisible())
                return lock;
        return nullptr;
    }
    // From the floor plan, the till locked by its app bar's button: the PIN pad of the session's cashier in view.
    void lockTheTill()
    {
        tapKey(u"sell.lock"_qs);
        ASSERT_TRUE(
            waitUntil([&] { return lockInView() && usable(u"lock.unlock"_qs) && drawn(find(u"lock.unlock"_qs)); }));
    }
    void typePin(const QString &pin)
    {
        for (const QChar digit : pin)
            tapKey(u"numpad."_qs + digit);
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

// A dish on table 1's screen tapped every 350 ms at one spot while a waiter's order for table 2 arrives, its notice
// coming up with "Open" under that spot: the taps before it add the dish, those after it go nowhere. No other bill
// opens and no dish reaches table 2.
TEST_F(PressesOnNewScreens, ADishTappedInRhythmAsAnOrdersNoticeComesUnderItStaysOnItsBill)
{
    startWithBills({});
    // A screen a little lower than the others, where the notice comes up over a row of dishes.
    hostScreen().resize(1366, 640);
    m_root->setGeometry(hostScreen().rect());
    const std::unique_ptr<test::WaiterPhone> phone = test::WaiterPhone::switchOn(scope());
    ASSERT_TRUE(phone->signIn(kWaiter, u"3333"_qs));
    const std::int64_t table1 = tableId(1);
    const std::int64_t table2 = tableId(2);
    tap(centreOf(u"table.1"_qs), m_now);
    ASSERT_TRUE(waitUntil([&] { return drawn(orderInFront()); }));
    OrderScreen *order = orderInFront();
    m_now += 1000;
    // Where an order's notice comes up on this screen: a first order for table 2, whose notice goes after its 10 s.
    const auto waiterSends = [&](std::int64_t productId) {
        ASSERT_EQ(phone->sendOrder(table2, Json::array({Json{{"product_id", productId}, {"qty", 1}}})).first, 200);
        ASSERT_TRUE(
            waitUntil([&] { return shown(u"waiter.notice.open"_qs) && drawn(find(u"waiter.notice.open"_qs)); }));
    };
    waiterSends(kEspressoId);
    const QPoint spot = centreOf(u"waiter.notice.open"_qs);
    fireScopeTimer(ScopeTimer::tillHome, 10s);
    ASSERT_TRUE(waitUntil([&] { return !shown(u"waiter.notice"_qs); }));
    // The dish at that spot.
    QAbstractButton *under = buttonAt(spot);
    ASSERT_TRUE(under && under->objectName().startsWith(u"product."_qs))
        << (under ? under->objectName().toStdString() : std::string("nothing")) << " under the notice's Open";
    const std::int64_t dish = productOf(under->objectName());
    const std::int64_t sent = dish == kEspressoId ? kEspressoId + 1 : kEspressoId;
    const double onTable2 = qtyOn(table2, dish);

    const std::uint64_t start = m_now + 1000;
    for (int i = 0; i < 8; ++i) {
        tap(spot, start + 350 * std::uint64_t(i));
        QCoreApplication::processEvents();
        // After the second tap the order comes, and its notice is drawn before the third.
        if (i == 1)
            waiterSends(sent);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(orderInFront(), order);
    EXPECT_EQ(pages()->depth(), 2);
    EXPECT_EQ(qtyOn(table1, dish), 2.0) << "the two taps before the notice";
    EXPECT_EQ(qtyOn(table2, dish), onTable2);
}

// On the lock screen, "OK" tapped twice 80 ms apart after the PIN: the first unlocks, the second comes to the floor
// plan, where a table lies under "OK", and is not taken: no bill opens or is made.
TEST_F(PressesOnNewScreens, OkTappedTwiceAfterThePinOpensNoTable)
{
    startWithBills({});
    lockTheTill();
    typePin(kManagerPin);
    const QPoint ok = centreOf(u"lock.unlock"_qs);
    const std::string before = stored();
    m_now += 1500;
    const std::uint64_t first = m_now;
    tap(ok, first);
    ASSERT_TRUE(waitUntil([&] { return atHome() && drawn(find(u"table.1"_qs)); }));
    QAbstractButton *under = buttonAt(ok);
    ASSERT_TRUE(under && under->objectName().startsWith(u"table."_qs))
        << (under ? under->objectName().toStdString() : std::string("nothing")) << " under OK";
    tap(ok, first + 80);
    QCoreApplication::processEvents();
    EXPECT_TRUE(atHome());
    EXPECT_EQ(stored(), before);
}

// An employee's tile tapped twice 80 ms apart: the first shows the PIN pad in its place, the second lands on a key
// of it and is not taken: the pad holds nothing, and the right PIN then unlocks.
TEST_F(PressesOnNewScreens, AnEmployeesTileTappedTwiceTypesNoDigit)
{
    startWithBills({});
    lockTheTill();
    tapKey(u"lock.supervisor"_qs);
    const QString tile = u"lock.employee.%1"_qs.arg(kManager);
    ASSERT_TRUE(waitUntil([&] { return usable(tile) && drawn(find(tile)); }));
    const QPoint at = centreOf(tile);
    m_now += 1500;
    const std::uint64_t first = m_now;
    tap(at, first);
    ASSERT_TRUE(waitUntil([&] { return usable(u"numpad.1"_qs) && drawn(find(u"numpad.1"_qs)); }));
    QAbstractButton *under = buttonAt(at);
    ASSERT_TRUE(under && under->objectName().startsWith(u"numpad."_qs))
        << (under ? under->objectName().toStdString() : std::string("nothing")) << " under the tile";
    tap(at, first + 80);
    QCoreApplication::processEvents();
    ASSERT_NE(lockInView(), nullptr);
    EXPECT_EQ(lockInView()->typedPin(), QString());
    m_now += 1000;
    typePin(kManagerPin);
    tapKey(u"lock.unlock"_qs);
    EXPECT_TRUE(waitUntil([&] { return atHome(); }));
    EXPECT_EQ(cashier().state().value_or(Cashier{}).employeeId, std::optional<std::int64_t>(kManager));
}

// A table with two bills tapped twice, the second press bouncing onto the bills dialog's "New bill" 80 ms after the
// first: it is not taken and moves nothing, not even the focus, so a Return after it makes no bill.
TEST_F(PressesOnNewScreens, ABounceOnNewBillLeavesItWithoutTheFocus)
{
    startWithBills({3, 3});
    const std::int64_t table3 = tableId(3);
    const auto bills = [&] { return sell().tableBills(sell().openSession(kConfigId)->uuid, table3).size(); };
    ASSERT_EQ(bills(), 2u);
    const std::uint64_t first = m_now;
    tap(centreOf(u"table.3"_qs), first);
    QWidget *choice = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        choice = QApplication::activeModalWidget();
        return choice && drawn(choice) && usable(u"bill.new"_qs);
    }));
    QWidget *newBill = find(u"bill.new"_qs);
    ASSERT_NE(newBill, nullptr);
    tap(newBill->mapTo(choice, newBill->rect().center()), first + 80, choice->windowHandle());
    QCoreApplication::processEvents();
    EXPECT_NE(QApplication::focusWidget(), newBill);
    QTest::keyClick(choice->windowHandle(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(bills(), 2u);
}

// A sale in the refund dialog tapped twice across its row, 80 ms apart: the first shows the sale's lines in the
// dialog, the second lands on them and is not taken: nothing is picked to refund.
TEST_F(PressesOnNewScreens, ASaleTappedTwiceInTheRefundDialogPicksNothing)
{
    startWithBills({});
    const std::optional<LocalSession> session = sell().openSession(kConfigId);
    ASSERT_TRUE(session);
    DraftOptions options;
    options.newBill = true;
    const LocalOrder draft = sell().draftFor(*cashier().state(), session->uuid, options);
    sell().addProduct(draft.uuid, product(kEspressoId), std::nullopt, 2.0);
    sell().addPayment(draft.uuid, db().selectSingle<PaymentMethod>(Query().eq(u"id"_qs, kCashMethodId)),
                      sell().order(draft.uuid).amountTotal);
    const LocalOrder sale = sell().validate(draft.uuid);
    tapKey(u"sell.refund"_qs);
    const QString row = u"refund.order."_qs + sale.name;
    ASSERT_TRUE(waitUntil([&] { return usable(row) && drawn(find(row)); }));
    QWidget *dialog = find(row)->window();
    const std::string before = stored();
    int onAControl = 0;
    // Across the row: its start, middle and end, each a double tap of its own, the lines' page left between them.
    for (const double along : {0.1, 0.5, 0.95}) {
        SCOPED_TRACE(along);
        ASSERT_TRUE(waitUntil([&] { return usable(row) && drawn(find(row)); }));
        QWidget *saleRow = find(row);
        const QPoint at = saleRow->mapTo(dialog, QPoint(int(saleRow->width() * along), saleRow->height() / 2));
        m_now += 1500;
        const std::uint64_t first = m_now;
        tap(at, first, dialog->windowHandle());
        ASSERT_TRUE(waitUntil([&] { return shown(u"refund.confirm"_qs) && drawn(find(u"refund.confirm"_qs)); }));
        if (QAbstractButton *under = buttonAt(at, dialog); under && under->isEnabled())
            ++onAControl;
        tap(at, first + 80, dialog->windowHandle());
        QCoreApplication::processEvents();
        EXPECT_FALSE(find(u"refund.confirm"_qs)->isEnabled()) << "something was picked";
        tapKey(u"refund.back"_qs);
    }
    EXPECT_GT(onAControl, 0);
    tapKey(u"refund.cancel"_qs);
    EXPECT_EQ(stored(), before);
}

} // namespace
} // namespace zarvo
