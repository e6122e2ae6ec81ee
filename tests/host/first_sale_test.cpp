#include "host/host_program.h"
#include "host/host_window.h"
#include "host/posix_host_system.h"
#include "net/http_client.h"
#include "ui/order/order_screen.h"
#include "ui/order/product_grid.h"

#include "host_till.h"
#include "support/artefacts.h"
#include "support/demo_restaurant.h"
#include "support/drawn_before_press.h"
#include "support/fake_back_office.h"
#include "support/run_task.h"
#include "support/temp_platform.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace zarvo {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

// The program's window, driven by the keys of its controls.
class Till {
public:
    explicit Till(HostWindow &window) : m_window(window) {}

    // The control with this key that is on screen, else any with it.
    template <class W = QWidget> W *find(const QString &key) const
    {
        const QList<W *> all = m_window.findChildren<W *>(key);
        for (W *widget : all) {
            if (widget->isVisible())
                return widget;
        }
        return all.isEmpty() ? nullptr : all.front();
    }
    bool shows(const QString &key) const
    {
        QWidget *widget = find(key);
        return widget && widget->isVisible();
    }
    // Waits for the control to show, then clicks it (buttons, tiles of the floor and of the catalogue).
    void click(const QString &key)
    {
        if (!waitUntil([&] { return shows(key); })) {
            test::keepArtefact(m_window.grab().toImage(), QStringLiteral("host"), QStringLiteral("first_sale_missing"));
            FAIL() << key.toStdString() << " does not show";
        }
        ASSERT_TRUE(test::waitUntilDrawn(find(key))) << key.toStdString();
        QTest::mouseClick(find(key), Qt::LeftButton);
    }
    void type(const QString &key, const QString &text)
    {
        ASSERT_TRUE(waitUntil([&] { return shows(key); })) << key.toStdString();
        auto *field = find<QLineEdit>(key);
        ASSERT_NE(field, nullptr) << key.toStdString();
        field->clear();
        QTest::keyClicks(field, text);
    }
    void pressKeys(const QString &keys)
    {
        for (const QChar key : keys)
            click(QStringLiteral("numpad.") + key);
    }
    template <class Screen> Screen *top() const
    {
        for (Screen *screen : m_window.findChildren<Screen *>()) {
            if (screen->isVisible())
                return screen;
        }
        return nullptr;
    }

private:
    HostWindow &m_window;
};

QDialog *visibleDialog(const QString &key)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == key && widget->isVisible())
            return qobject_cast<QDialog *>(widget);
    }
    return nullptr;
}

// A new user: a fresh documents folder, the demonstration back office on loopback, the real program with its
// real screens from the sign-in to a paid table, then the window closed.
TEST(FirstSaleInPrivateBus, ANewUserSignsInSellsAtATableAndClosesTheWindow)
{
    if (!test::insidePrivateBus())
        GTEST_SKIP() << "runs inside the private session bus that FirstSale.* starts";
    test::DemoHost host;
    test::FakeBackOffice &office = host.office;
    const test::DemoRestaurant::Employee omar = test::DemoRestaurant::employees().at(1);
    ASSERT_EQ(omar.role, QStringLiteral("cashier"));

    ASSERT_TRUE(host.start());
    HostWindow *window = host.window();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Zarvo POS"));
    EXPECT_EQ(window->frameGeometry(), QRect(10, 10, 1366, 800));
    Till till(*window);

    // Sign in once the splash has played, and choose the dining room.
    till.type(QStringLiteral("login.url"), office.address());
    till.type(QStringLiteral("login.username"), test::DemoHost::kLogin);
    till.type(QStringLiteral("login.password"), test::DemoHost::kPassword);
    till.click(QStringLiteral("login.submit"));
    ASSERT_TRUE(waitUntil([] { return visibleDialog(QStringLiteral("login.choosePos")) != nullptr; }));
    auto *diningRoom =
        visibleDialog(QStringLiteral("login.choosePos"))->findChild<QPushButton *>(QStringLiteral("login.pos.1"));
    ASSERT_NE(diningRoom, nullptr);
    EXPECT_TRUE(diningRoom->text().contains(QStringLiteral("Dining Room"))) << diningRoom->text().toStdString();
    QTest::mouseClick(diningRoom, Qt::LeftButton);

    // The loader, then the lock screen: the cashier with the demo's PIN, and a session opened.
    ASSERT_TRUE(waitUntil([&] { return till.shows(QStringLiteral("lock.employee.2")); }));
    till.click(QStringLiteral("lock.employee.2"));
    till.pressKeys(omar.pin);
    till.click(QStringLiteral("lock.unlock"));
    till.type(QStringLiteral("open.pin"), omar.pin);
    till.click(QStringLiteral("open.submit"));

    // Table 1: a product, paid in cash, and back to the floor.
    till.click(QStringLiteral("table.1"));
    ASSERT_TRUE(waitUntil([&] { return till.top<OrderScreen>() != nullptr; }));
    OrderScreen *order = till.top<OrderScreen>();
    const QString uuid = order->orderUuid();
    ASSERT_TRUE(order->productGrid()->scrollToProduct(3));
    till.click(QStringLiteral("product.3"));
    till.click(QStringLiteral("order.pay"));
    till.click(QStringLiteral("pay.method.1"));
    till.click(QStringLiteral("pay.validate"));
    ASSERT_TRUE(waitUntil([&] { return till.shows(QStringLiteral("receipt.done")); }));
    EXPECT_TRUE(test::keepArtefact(window->grab().toImage(), QStringLiteral("host"), QStringLiteral("first_sale")));
    till.click(QStringLiteral("receipt.done"));
    ASSERT_TRUE(waitUntil([&] { return till.top<OrderScreen>() == nullptr && till.shows(QStringLiteral("table.1")); }));

    // The paid order reaches the back office with the next upload.
    till.click(QStringLiteral("sell.sync"));
    ASSERT_TRUE(waitUntil([&] { return office.held(QStringLiteral("/orders")).count(uuid) == 1; }, 30s));
    // Paid in full, in cash, with the product on it.
    const Json &sent = office.held(QStringLiteral("/orders")).at(uuid);
    ASSERT_EQ(sent.at("payments").size(), 1u) << sent.dump();
    EXPECT_EQ(sent.at("payments").at(0).at("payment_method_id"), 1);
    EXPECT_EQ(sent.at("amount_paid"), sent.at("amount_total"));
    EXPECT_GT(sent.at("amount_total").get<double>(), 0.0);
    ASSERT_EQ(sent.at("lines").size(), 1u) << sent.dump();
    EXPECT_EQ(sent.at("lines").at(0).at("product_id"), 3);

    EXPECT_EQ(host.close(), HostProgram::kClosed);
    EXPECT_FALSE(window->isVisible());
}

TEST(FirstSale, ANewUserMakesASaleInTheRealProgramAndClosingItEndsWithZero)
{
    test::runInPrivateBus(QStringLiteral("FirstSaleInPrivateBus"), "ANewUserSignsInSellsAtATableAndClosesTheWindow");
}

} // namespace
} // namespace zarvo
