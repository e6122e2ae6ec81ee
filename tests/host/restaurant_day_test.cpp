#include "host/host_program.h"
#include "host/host_window.h"
#include "host/posix_host_system.h"
#include "net/http_client.h"

#include "host_till.h"
#include "support/demo_restaurant.h"
#include "support/fake_back_office.h"
#include "support/temp_platform.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace zarvo {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

// A restaurant's day in the real program, as the manager works it with the mouse and the keyboard: every control is
// found on screen, enabled and in the front window; nothing is called, popped or connected behind the screens.
TEST(RestaurantDayInPrivateBus, AManagerWorksADayThroughWhatTheScreenShows)
{
    if (!test::insidePrivateBus())
        GTEST_SKIP() << "runs inside the private session bus that RestaurantDay.* starts";
    test::DemoHost host;
    const test::DemoRestaurant::Employee sara = test::DemoRestaurant::employees().at(0);
    ASSERT_EQ(sara.role, QStringLiteral("manager"));
    constexpr int kDesserts = 6;
    constexpr int kCheesecake = 51;

    ASSERT_TRUE(host.start());
    HostWindow *window = host.window();
    test::Till till(*window, QStringLiteral("restaurant_day"));
    const auto pay = [&till] {
        till.click(QStringLiteral("order.pay"));
        till.click(QStringLiteral("pay.method.1"));
        till.click(QStringLiteral("pay.validate"));
        till.click(QStringLiteral("receipt.done"));
    };
    const auto dessert = [&till] {
        till.click(QStringLiteral("order.category.%1").arg(kDesserts));
        till.click(QStringLiteral("product.%1").arg(kCheesecake));
    };

    // Sign in, the dining room, the manager's PIN, and a session opened.
    till.type(QStringLiteral("login.url"), host.office.address());
    till.type(QStringLiteral("login.username"), test::DemoHost::kLogin);
    till.type(QStringLiteral("login.password"), test::DemoHost::kPassword);
    till.click(QStringLiteral("login.submit"));
    till.click(QStringLiteral("login.pos.1"));
    till.click(QStringLiteral("lock.employee.1"));
    for (const QChar digit : sara.pin)
        till.click(QStringLiteral("numpad.") + digit);
    till.click(QStringLiteral("lock.unlock"));
    till.type(QStringLiteral("open.pin"), sara.pin);
    till.click(QStringLiteral("open.submit"));

    // Table 1: a burger, Pay, and back to add a dessert; then paid in cash and the receipt.
    till.click(QStringLiteral("table.1"));
    till.click(QStringLiteral("order.category.1"));
    till.click(QStringLiteral("product.3"));
    till.click(QStringLiteral("order.pay"));
    till.click(QStringLiteral("pay.back"));
    ASSERT_TRUE(till.reachable(QStringLiteral("order.back"))) << "the order screen is in front again";
    dessert();
    till.keep(QStringLiteral("order"));
    pay();
    ASSERT_TRUE(till.reachable(QStringLiteral("table.1"))) << "back to the floor";

    // The admin panel, and back by its button and by Escape.
    till.click(QStringLiteral("sell.admin"));
    till.click(QStringLiteral("admin.back"));
    ASSERT_TRUE(till.reachable(QStringLiteral("table.1")));
    till.click(QStringLiteral("sell.admin"));
    ASSERT_TRUE(till.reachable(QStringLiteral("admin.back")));
    till.press(Qt::Key_Escape);
    ASSERT_TRUE(till.reachable(QStringLiteral("table.1")));

    // A refund begun and abandoned: no draft is left, so the whole sale can still be refunded.
    const auto chooseSale = [&till] {
        till.click(QStringLiteral("sell.refund"));
        ASSERT_TRUE(waitUntil([&] { return !till.firstKey(QStringLiteral("refund.order.")).isEmpty(); }));
        till.click(till.firstKey(QStringLiteral("refund.order.")));
    };
    chooseSale();
    till.click(QStringLiteral("refund.all"));
    till.click(QStringLiteral("refund.confirm"));
    ASSERT_TRUE(till.reachable(QStringLiteral("pay.back")));
    EXPECT_TRUE(till.textOf(QStringLiteral("pay.title")).startsWith(QStringLiteral("Refund")));
    till.click(QStringLiteral("pay.back"));
    ASSERT_TRUE(till.reachable(QStringLiteral("table.1")));
    chooseSale();
    ASSERT_TRUE(waitUntil([&] { return !till.firstKey(QStringLiteral("refund.line.")).isEmpty(); }));
    int refundable = 0;
    for (QLabel *line : till.frontWindow()->findChildren<QLabel *>()) {
        // Read as shown, without the marks that keep numbers left to right.
        QString text = line->text();
        text.remove(QRegularExpression(QStringLiteral("[\\x{2066}-\\x{2069}]")));
        if (line->isVisible() && text.contains(QStringLiteral("Can refund"))) {
            ++refundable;
            EXPECT_TRUE(text.contains(QStringLiteral("Can refund: 1"))) << text.toStdString();
        }
    }
    EXPECT_GT(refundable, 0) << "no line shows what can be refunded";
    till.click(QStringLiteral("refund.cancel"));

    // Table 2: two dishes; the dessert split off to a bill of its own, left unpaid; the rest paid; the dessert's
    // bill paid later from the floor.
    ASSERT_TRUE(till.reachable(QStringLiteral("table.2")));
    till.click(QStringLiteral("table.2"));
    till.click(QStringLiteral("order.category.1"));
    till.click(QStringLiteral("product.3"));
    dessert();
    till.click(QStringLiteral("order.split"));
    till.click(QStringLiteral("split.add.%1").arg(kCheesecake));
    till.click(QStringLiteral("split.confirm"));
    ASSERT_TRUE(till.reachable(QStringLiteral("pay.back")));
    till.keep(QStringLiteral("payment"));
    till.click(QStringLiteral("pay.back"));
    pay();
    ASSERT_TRUE(till.reachable(QStringLiteral("table.2")));
    till.click(QStringLiteral("table.2"));
    ASSERT_TRUE(till.reachable(QStringLiteral("order.pay")));
    pay();

    // A table made wider in the floors designer, then the window's close button: the till asks about the unsaved
    // table, and "Stay" keeps the program and the change; leaving by "Back to selling" asks again, and the change
    // is discarded.
    till.click(QStringLiteral("sell.admin"));
    till.click(QStringLiteral("admin.nav.floors"));
    till.click(QStringLiteral("designer.table.1"));
    till.click(QStringLiteral("designer.width.plus"));
    test::pressCloseButton(window);
    till.click(QStringLiteral("unsaved.cancel"));
    ASSERT_TRUE(till.reachable(QStringLiteral("designer.table.1")));
    EXPECT_TRUE(window->isVisible());
    till.click(QStringLiteral("admin.back"));
    till.click(QStringLiteral("unsaved.discard"));
    ASSERT_TRUE(till.reachable(QStringLiteral("table.2")));
    EXPECT_TRUE(host.office.requestsTo(QStringLiteral("/master/restaurant.table")).empty());

    // Close with the Z report: it is kept as a PDF (no printer), and the till asks for a new session.
    till.click(QStringLiteral("sell.close"));
    till.type(QStringLiteral("close.counted"), QStringLiteral("0"));
    till.click(QStringLiteral("close.submit"));
    ASSERT_TRUE(till.reachable(QStringLiteral("open.submit")));
    // The open-session view's action is inside the window without scrolling.
    QWidget *submit = till.find(QStringLiteral("open.submit"));
    EXPECT_TRUE(window->rect().contains(QRect(submit->mapTo(window, QPoint()), submit->size())));
    ASSERT_TRUE(waitUntil([&] {
        QDirIterator pdfs(host.platform->documentsDir(), {QStringLiteral("*.pdf")}, QDir::Files,
                          QDirIterator::Subdirectories);
        return pdfs.hasNext();
    })) << "the Z report was kept";
    till.keep(QStringLiteral("closed"));

    EXPECT_EQ(host.close(), HostProgram::kClosed);
}

TEST(RestaurantDay, AManagerWorksADayInTheRealProgram)
{
    test::runInPrivateBus(QStringLiteral("RestaurantDayInPrivateBus"), "AManagerWorksADayThroughWhatTheScreenShows");
}

} // namespace
} // namespace zarvo
