#include "data/sales_tables.h"
#include "host/host_window.h"
#include "root/app_scope.h"
#include "ui/order/order_screen.h"
#include "ui/widgets/press_guard.h"

#include "home/waiter_phone.h"
#include "host_till.h"
#include "support/demo_restaurant.h"
#include "support/run_task.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zarvo {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

// A finger on the window: its presses and releases are handed to the window system's queue from a thread of their
// own at their real moments, whatever the program is doing then, and each carries the moment it was made, on a
// clock of the finger's own (far ahead of the program's: the program learns the clock from the events). They reach
// the window on the event loop's next turn, the widget under the point found then.
class Finger {
public:
    explicit Finger(QWindow *window) : m_window(window) { m_clock.start(); }

    struct Touch {
        QPoint at;
        int down; // ms after the start of the gesture
        int up;
    };

    std::uint64_t now() const { return static_cast<std::uint64_t>(m_clock.elapsed()) + kLead; }
    // The stamp of the finger's last press, 0 before any.
    std::uint64_t lastPress() const { return m_lastPress; }

    // Plays the touches in real time while the event loop turns, and has the program's thread do `meanwhile` at its
    // moment (ms after the start of the gesture); the stamp of the first press.
    std::uint64_t play(const std::vector<Touch> &touches, std::pair<int, std::function<void()>> meanwhile = {})
    {
        struct Event {
            QPoint at;
            int ms;
            QEvent::Type type;
        };
        std::vector<Event> events;
        for (const Touch &touch : touches) {
            events.push_back({touch.at, touch.down, QEvent::MouseButtonPress});
            events.push_back({touch.at, touch.up, QEvent::MouseButtonRelease});
        }
        if (meanwhile.second)
            events.push_back({QPoint(), meanwhile.first, QEvent::None});
        std::sort(events.begin(), events.end(), [](const Event &a, const Event &b) { return a.ms < b.ms; });
        std::atomic<bool> done{false};
        std::atomic<std::uint64_t> first{0};
        const QPointer<QWindow> window = m_window;
        const auto start = std::chrono::steady_clock::now();
        std::thread thread([&, window] {
            for (const Event &event : events) {
                std::this_thread::sleep_until(start + std::chrono::milliseconds(event.ms));
                const std::uint64_t stamp = now();
                if (event.type == QEvent::None) {
                    QMetaObject::invokeMethod(qApp, meanwhile.second, Qt::QueuedConnection);
                    continue;
                }
                if (event.type == QEvent::MouseButtonPress) {
                    if (first == 0)
                        first = stamp;
                    m_lastPress = stamp;
                }
                QMetaObject::invokeMethod(
                    qApp,
                    [window, event, stamp] {
                        if (!window)
                            return;
                        const Qt::MouseButtons held =
                            event.type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
                        qt_handleMouseEvent(window, event.at, window->mapToGlobal(event.at), held, Qt::LeftButton,
                                            event.type, Qt::NoModifier, static_cast<int>(stamp));
                    },
                    Qt::QueuedConnection);
            }
            done = true;
        });
        const bool finished = waitUntil([&] { return done.load(); });
        thread.join();
        EXPECT_TRUE(finished);
        // What the last event set going.
        QCoreApplication::processEvents();
        return first;
    }

private:
    static constexpr std::uint64_t kLead = 3600000;
    QPointer<QWindow> m_window;
    QElapsedTimer m_clock;
    std::atomic<std::uint64_t> m_lastPress{0};
};

class OnScreen {
public:
    explicit OnScreen(test::Till &till) : m_till(till) {}

    QPoint centreOf(const QString &key) const
    {
        QWidget *widget = m_till.find(key);
        return widget ? widget->mapTo(widget->window(), widget->rect().center()) : QPoint();
    }
    // Whether the screen holding the control has been drawn, and the stamp from which it is in view.
    static std::optional<std::uint64_t> inViewSince(const QWidget *widget)
    {
        PressGuard *guard = PressGuard::running();
        return guard && widget ? guard->inViewSince(widget) : std::nullopt;
    }

private:
    test::Till &m_till;
};

// A person at the till with the finger: before a deliberate tap they look at the control for a second, counted on
// the finger's own clock from the moment the control was seen drawn, and pause after their last press, so that the
// tap is a series of its own. The program places a frame at the moment it was drawn or earlier (an event that waited
// on a busy core places it earlier), never later, so the tap is taken however late events reach the program.
class Person {
public:
    Person(test::Till &till, Finger &finger) : m_till(till), m_finger(finger), m_screen(till) {}

    void lookAt(const QString &key)
    {
        const QPointer<QWidget> widget = m_till.find(key);
        ASSERT_NE(widget, nullptr) << key.toStdString();
        ASSERT_TRUE(waitUntil([&] { return widget && OnScreen::inViewSince(widget).has_value(); }))
            << key.toStdString();
        const std::uint64_t ready = std::max(m_finger.now() + 1000, m_finger.lastPress() + 1500);
        ASSERT_TRUE(waitUntil([&] { return m_finger.now() >= ready; }));
    }
    void tap(const QString &key)
    {
        lookAt(key);
        const QPoint at = m_screen.centreOf(key);
        m_finger.play({{at, 0, 40}});
    }

private:
    test::Till &m_till;
    Finger &m_finger;
    OnScreen m_screen;
};

// The order lines in the program's store, a line of text each.
std::string storedLines(AppScope &scope)
{
    QStringList all;
    for (const LocalOrderLine &line : scope.database().select<LocalOrderLine>())
        all << u"%1 of %2: %3 x %4"_qs.arg(line.uuid, line.orderUuid).arg(line.productId).arg(line.qty);
    all.sort();
    return all.join(u'\n').toStdString();
}

TEST(DoubleTapOnOneCore, ADoubleTapOnATableAddsNoDish)
{
    std::string printed;
    test::runInPrivateBus(QStringLiteral("DoubleTapOnOneCoreInPrivateBus"), "ADoubleTapOnATableAddsNoDish", true,
                          &printed);
    // The child's figures: the cores it ran on and when each bill's first frame came.
    for (const QString &line : QString::fromStdString(printed).split(u'\n'))
        if (line.startsWith(u"cores: "_qs) || line.contains(u"first frame"_qs))
            std::cout << line.toStdString() << std::endl;
}

// The real program on one core, its window tapped as a person's finger taps it: a double tap on a table (the second
// press 60 to 200 ms after the first, free tables and one with a bill) opens the table's bill and adds nothing to it,
// while a tap on a product of a screen in view adds it.
TEST(DoubleTapOnOneCoreInPrivateBus, ADoubleTapOnATableAddsNoDish)
{
    if (!test::insidePrivateBus())
        GTEST_SKIP() << "runs inside the private session bus, on one core, that DoubleTapOnOneCore.* starts";
    // The parent pins this child to one core where it may; say what it ran on.
    std::cout << "cores: " << test::allowedCores() << std::endl;
    EXPECT_EQ(test::allowedCores(), 1);
    test::DemoHost host;
    const test::DemoRestaurant::Employee sara = test::DemoRestaurant::employees().at(0);
    ASSERT_TRUE(host.start());
    HostWindow *window = host.window();
    test::Till till(*window, QStringLiteral("double_tap"));
    till.openDemoSession(host.office.address(), sara.pin);
    ASSERT_TRUE(till.reachable(QStringLiteral("table.1")));
    AppScope *scope = AppScope::of(window);
    ASSERT_NE(scope, nullptr);
    // From here on the program learns the clock of the presses from the presses themselves, as on a real window.
    PressGuard::setClock({});
    Finger finger(window->windowHandle());
    OnScreen screen(till);
    const auto orderDrawn = [&] {
        return waitUntil([&] {
            auto *order = till.find<OrderScreen>(QStringLiteral("order"));
            return order && OnScreen::inViewSince(order).has_value();
        });
    };
    Person person(till, finger);
    const auto lookAt = [&](const QString &key) { person.lookAt(key); };
    const auto tap = [&](const QString &key) { person.tap(key); };
    const auto backToTheFloor = [&] {
        tap(QStringLiteral("order.back"));
        ASSERT_TRUE(
            waitUntil([&] { return !till.shows(QStringLiteral("order")) && till.shows(QStringLiteral("table.1")); }));
    };
    const auto doubleTap = [&](const QString &table, int gap) {
        SCOPED_TRACE(table.toStdString() + ", second press " + std::to_string(gap) + " ms after the first");
        lookAt(table);
        const std::string before = storedLines(*scope);
        const QPoint at = screen.centreOf(table);
        const std::uint64_t pressed = finger.play({{at, 0, 40}, {at, gap, gap + 40}});
        ASSERT_TRUE(orderDrawn());
        const std::uint64_t drawn = *OnScreen::inViewSince(till.find(QStringLiteral("order")));
        std::cout << table.toStdString() << ": the bill's first frame " << qint64(drawn) - qint64(pressed)
                  << " ms after the first press, the second press at " << gap << " ms" << std::endl;
        EXPECT_EQ(storedLines(*scope), before);
        backToTheFloor();
    };

    // Free tables, each with another gap between the presses.
    doubleTap(QStringLiteral("table.1"), 60);
    doubleTap(QStringLiteral("table.2"), 100);
    doubleTap(QStringLiteral("table.3"), 150);
    doubleTap(QStringLiteral("table.4"), 200);

    // A table with a bill: one dish tapped on its screen in view, then a double tap on the table.
    tap(QStringLiteral("table.5"));
    ASSERT_TRUE(orderDrawn());
    const QString product = till.firstKey(QStringLiteral("product."));
    ASSERT_FALSE(product.isEmpty());
    const std::string empty = storedLines(*scope);
    tap(product);
    ASSERT_TRUE(waitUntil([&] { return storedLines(*scope) != empty; }));
    backToTheFloor();
    doubleTap(QStringLiteral("table.5"), 80);
    doubleTap(QStringLiteral("table.5"), 120);

    PressGuard::setClock(&PressGuard::newestStamp);
    EXPECT_EQ(host.close(), 0);
}

TEST(DoubleTapOnOneCore, WhatComesUpUnderTheFingerTakesNoPressOfItsTaps)
{
    std::string printed;
    test::runInPrivateBus(QStringLiteral("UnderTheFingerOnOneCoreInPrivateBus"),
                          "WhatComesUpUnderTheFingerTakesNoPressOfItsTaps", true, &printed);
    for (const QString &line : QString::fromStdString(printed).split(u'\n'))
        if (line.startsWith(u"cores: "_qs) || line.startsWith(u"under "_qs))
            std::cout << line.toStdString() << std::endl;
}

// The real program on one core, tapped as a person's finger taps it: a dish tapped every 350 ms on table 1's bill
// while a waiter's order for table 2 arrives and its notice comes up with "Open" under the finger, and "OK" tapped
// twice after the PIN with a table under it. Neither opens another bill, and no dish reaches another table.
TEST(UnderTheFingerOnOneCoreInPrivateBus, WhatComesUpUnderTheFingerTakesNoPressOfItsTaps)
{
    if (!test::insidePrivateBus())
        GTEST_SKIP() << "runs inside the private session bus, on one core, that DoubleTapOnOneCore.* starts";
    std::cout << "cores: " << test::allowedCores() << std::endl;
    EXPECT_EQ(test::allowedCores(), 1);
    test::DemoHost host;
    const test::DemoRestaurant::Employee sara = test::DemoRestaurant::employees().at(0);
    ASSERT_TRUE(host.start());
    HostWindow *window = host.window();
    test::Till till(*window, QStringLiteral("under_the_finger"));
    till.openDemoSession(host.office.address(), sara.pin);
    ASSERT_TRUE(till.reachable(QStringLiteral("table.1")));
    AppScope *scope = AppScope::of(window);
    ASSERT_NE(scope, nullptr);
    // Yusuf's phone, on the waiter page the device page switches on.
    const std::unique_ptr<test::WaiterPhone> phone = test::WaiterPhone::switchOn(*scope);
    ASSERT_TRUE(phone->signIn(4, QStringLiteral("3333")));
    const auto tableId = [&](int number) {
        return scope->database()
            .selectSingle<RestaurantTable>(Query().eq(u"table_number"_qs, number).eq(u"floor_id"_qs, 1))
            .id;
    };
    const std::int64_t table2 = tableId(2);
    const auto qtyOn = [&](std::int64_t table, std::int64_t productId) {
        double qty = 0;
        for (const LocalOrder &order : scope->database().select<LocalOrder>(Query().eq(u"table_id"_qs, table)))
            for (const LocalOrderLine &line : scope->database().select<LocalOrderLine>(
                     Query().eq(u"order_uuid"_qs, order.uuid).eq(u"product_id"_qs, productId)))
                qty += line.qty;
        return qty;
    };
    const auto waiterSends = [&](std::int64_t productId) {
        EXPECT_EQ(phone->sendOrder(table2, Json::array({Json{{"product_id", productId}, {"qty", 1}}})).first, 200);
    };
    PressGuard::setClock({});
    Finger finger(window->windowHandle());
    Person person(till, finger);
    OnScreen screen(till);
    const auto keyUnder = [&](QPoint at, const QString &prefix) {
        for (QWidget *w = window->childAt(at); w; w = w->isWindow() ? nullptr : w->parentWidget())
            if (w->objectName().startsWith(prefix))
                return w->objectName();
        return QString();
    };

    person.tap(QStringLiteral("table.1"));
    ASSERT_TRUE(waitUntil([&] { return till.find<OrderScreen>(QStringLiteral("order")) != nullptr; }));
    const QPointer<OrderScreen> order = till.find<OrderScreen>(QStringLiteral("order"));
    // Where an order's notice comes up on this screen: a first order's, gone after its 10 seconds.
    waiterSends(1);
    ASSERT_TRUE(till.reachable(QStringLiteral("waiter.notice.open")));
    const QPoint spot = screen.centreOf(QStringLiteral("waiter.notice.open"));
    ASSERT_TRUE(waitUntil([&] { return !till.find(QStringLiteral("waiter.notice")); }, 20s));
    const QString dish = keyUnder(spot, QStringLiteral("product."));
    std::cout << "under the notice's Open: " << dish.toStdString() << std::endl;
    ASSERT_FALSE(dish.isEmpty());
    const std::int64_t dishId = dish.mid(QStringLiteral("product.").size()).toLongLong();
    const double onTable2 = qtyOn(table2, dishId);
    person.lookAt(dish);
    std::vector<Finger::Touch> rhythm;
    for (int i = 0; i < 8; ++i)
        rhythm.push_back({spot, 350 * i, 350 * i + 40});
    const std::int64_t sent = dishId == 1 ? 2 : 1;
    const double sentBefore = qtyOn(table2, sent);
    finger.play(rhythm, {500, [&] { waiterSends(sent); }});
    ASSERT_TRUE(waitUntil([&] { return qtyOn(table2, sent) > sentBefore; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(till.find<OrderScreen>(QStringLiteral("order")), order.data()) << "another bill opened";
    EXPECT_EQ(qtyOn(table2, dishId), onTable2) << "the dish reached table 2";

    // Where the lock screen's "OK" stands in windows of a few sizes, and one of those sizes at which a table of the
    // floor plan lies there.
    for (int back = 0; back < 3 && till.find(QStringLiteral("order")); ++back) {
        const QPointer<QWidget> leaving = till.find(QStringLiteral("order"));
        person.tap(QStringLiteral("order.back"));
        ASSERT_TRUE(waitUntil([&] { return !leaving || !leaving->isVisible(); }));
    }
    ASSERT_TRUE(till.reachable(QStringLiteral("sell.lock")));
    const auto lockAndType = [&] {
        person.tap(QStringLiteral("sell.lock"));
        ASSERT_TRUE(till.reachable(QStringLiteral("lock.unlock")));
        for (const QChar digit : sara.pin)
            person.tap(QStringLiteral("numpad.") + digit);
    };
    // The window takes the size, or the nearest it can.
    const auto resize = [&](QSize size) {
        window->resize(size);
        const bool taken = waitUntil([&] { return window->size() == size; }, 2s);
        QCoreApplication::processEvents();
        return taken;
    };
    // Where a control stands once its screen's layout has settled after a change (a busy core lays it out a turn or
    // more later): the layouts asked for are done, and the events they post, until a turn moves it no more.
    const auto settledCentreOf = [&](const QString &key) {
        QPoint last;
        QPoint now = screen.centreOf(key);
        do {
            last = now;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
            now = screen.centreOf(key);
        } while (now != last);
        return now;
    };
    lockAndType();
    const QSize original = window->size();
    std::vector<std::pair<QSize, QPoint>> okAt;
    for (int height = 640; height <= 960; height += 40) {
        for (int width = 1040; width <= 1360; width += 80) {
            resize(QSize(width, height));
            okAt.emplace_back(window->size(), settledCentreOf(QStringLiteral("lock.unlock")));
        }
    }
    resize(original);
    person.tap(QStringLiteral("lock.unlock"));
    ASSERT_TRUE(till.reachable(QStringLiteral("table.1")));
    QString table;
    QPoint ok;
    for (const auto &[size, at] : okAt) {
        if (!resize(size))
            continue;
        table = keyUnder(at, QStringLiteral("table."));
        ok = at;
        if (!table.isEmpty())
            break;
    }
    std::cout << "under OK: " << table.toStdString() << " in a window of " << window->width() << " x "
              << window->height() << std::endl;
    ASSERT_FALSE(table.isEmpty());

    // Locked, Sara's PIN typed and "OK" tapped twice, 80 ms apart, over that table.
    lockAndType();
    ASSERT_EQ(settledCentreOf(QStringLiteral("lock.unlock")), ok);
    const std::size_t orders = scope->database().select<LocalOrder>().size();
    const std::string lines = storedLines(*scope);
    person.lookAt(QStringLiteral("lock.unlock"));
    finger.play({{ok, 0, 40}, {ok, 80, 120}});
    ASSERT_TRUE(waitUntil([&] { return !till.find(QStringLiteral("lock.unlock")); }));
    EXPECT_EQ(keyUnder(ok, QStringLiteral("table.")), table);
    QCoreApplication::processEvents();
    EXPECT_EQ(till.find(QStringLiteral("order")), nullptr) << "a bill opened";
    EXPECT_EQ(scope->database().select<LocalOrder>().size(), orders);
    EXPECT_EQ(storedLines(*scope), lines);

    PressGuard::setClock(&PressGuard::newestStamp);
    EXPECT_EQ(host.close(), 0);
}

} // namespace
} // namespace zarvo
