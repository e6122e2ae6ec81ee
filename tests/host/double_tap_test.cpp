#include "data/sales_tables.h"
#include "host/host_window.h"
#include "root/app_scope.h"
#include "ui/order/order_screen.h"
#include "ui/widgets/press_guard.h"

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

    // Plays the touches in real time while the event loop turns; the stamp of the first press.
    std::uint64_t play(const std::vector<Touch> &touches)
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
        std::sort(events.begin(), events.end(), [](const Event &a, const Event &b) { return a.ms < b.ms; });
        std::atomic<bool> done{false};
        std::atomic<std::uint64_t> first{0};
        const QPointer<QWindow> window = m_window;
        const auto start = std::chrono::steady_clock::now();
        std::thread thread([&, window] {
            for (const Event &event : events) {
                std::this_thread::sleep_until(start + std::chrono::milliseconds(event.ms));
                const std::uint64_t stamp = now();
                if (event.type == QEvent::MouseButtonPress && first == 0)
                    first = stamp;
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
    // A person looks at the screen in front for a second before pressing on it. The program places the screen's
    // first frame in the presses' clock as well as the events it heard so far let it; on a busy core they all came
    // late, and a quicker one moves that frame later, by as much as they were late: a second leaves room for that.
    const auto lookAt = [&](const QString &key) {
        QWidget *widget = till.find(key);
        ASSERT_NE(widget, nullptr) << key.toStdString();
        ASSERT_TRUE(waitUntil([&] { return OnScreen::inViewSince(widget).has_value(); }));
        const std::uint64_t seen = *OnScreen::inViewSince(widget) + 1000;
        ASSERT_TRUE(waitUntil([&] { return finger.now() >= seen; }));
    };
    const auto tap = [&](const QString &key) {
        lookAt(key);
        const QPoint at = screen.centreOf(key);
        finger.play({{at, 0, 40}});
    };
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

} // namespace
} // namespace zarvo
