#include "domain/money.h"
#include "host/host_program.h"
#include "host/host_window.h"
#include "host/posix_host_system.h"
#include "net/http_client.h"

#include "host_till.h"
#include "support/demo_restaurant.h"
#include "support/fake_back_office.h"
#include "support/temp_platform.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace zarvo {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

// A text as read on screen, without the marks that keep numbers and names in their direction.
QString plain(QString text)
{
    return text.remove(QRegularExpression(QStringLiteral("[\\x{2066}-\\x{2069}\\x{200E}\\x{200F}]")));
}

// The key of the control in the front window whose key starts with `prefix` and whose accessible name is `name`,
// empty while there is none.
QString keyNamed(const test::Till &till, const QString &prefix, const QString &name)
{
    QWidget *front = till.frontWindow();
    for (QWidget *widget : front->findChildren<QWidget *>()) {
        if (widget->objectName().startsWith(prefix) && widget->accessibleName() == name && widget->isVisible() &&
            widget->window() == front)
            return widget->objectName();
    }
    return {};
}

// A newcomer tries the demonstration restaurant in the real program, as the README suggests: a sale on account to a
// regular, part of his balance received, the kitchen's consumption, a new cashier and a new dish in the Admin panel,
// "Sync master data", and the new cashier opening the till with her own PIN. Every control is found on screen,
// enabled and in the front window.
TEST(DemoRestaurantInPrivateBus, ANewcomerTriesWhatTheDemoOffers)
{
    if (!test::insidePrivateBus())
        GTEST_SKIP() << "runs inside the private session bus that DemoRestaurant.* starts";
    test::DemoHost host;
    test::FakeBackOffice &office = host.office;
    const test::DemoRestaurant::Employee sara = test::DemoRestaurant::employees().at(0);
    ASSERT_EQ(sara.role, QStringLiteral("manager"));
    const QString regular = test::DemoRestaurant::regulars().at(0);
    const QString regularKey = QStringLiteral("customer.%1").arg(test::DemoRestaurant::firstCustomerId);
    const QString sr = QStringLiteral("SR");
    const QString hala = QStringLiteral("Hala");
    const QString halaPin = QStringLiteral("5678");
    const QString dish = QStringLiteral("Falafel Wrap");

    ASSERT_TRUE(host.start());
    test::Till till(*host.window(), QStringLiteral("demo_restaurant"));
    const auto reads = [&till](const QString &key, const QString &text) {
        return waitUntil([&] { return plain(till.textOf(key)) == text; });
    };

    // Sign in with what the demo prints, the dining room, the manager's PIN, and a session opened.
    till.openDemoSession(office.address(), sara.pin);

    // Table 1: a Classic Burger and a Cheese Burger (24.00 and 26.50), put on the regular's account.
    till.click(QStringLiteral("table.1"));
    till.click(QStringLiteral("order.category.1"));
    till.click(QStringLiteral("product.1"));
    till.click(QStringLiteral("product.2"));
    till.click(QStringLiteral("order.pay"));
    till.click(QStringLiteral("pay.method.%1").arg(test::DemoRestaurant::accountMethodId));
    till.type(QStringLiteral("customer.search"), regular.left(6));
    till.click(regularKey);
    ASSERT_TRUE(reads(QStringLiteral("pay.customer"), regular));
    till.click(QStringLiteral("pay.validate"));
    till.click(QStringLiteral("receipt.done"));
    ASSERT_TRUE(till.reachable(QStringLiteral("table.1"))) << "back to the floor";

    // The kitchen's consumption lists the ingredients of both burgers.
    till.click(QStringLiteral("sell.consumption"));
    ASSERT_TRUE(till.reachable(QStringLiteral("consumption.close")));
    EXPECT_EQ(plain(till.textOf(QStringLiteral("consumption.qty.Beef patty"))), QStringLiteral("2 pc"));
    EXPECT_EQ(plain(till.textOf(QStringLiteral("consumption.qty.Cheddar slice"))), QStringLiteral("2 pc"));
    EXPECT_FALSE(till.shows(QStringLiteral("consumption.empty")));
    till.keep(QStringLiteral("consumption"));
    till.click(QStringLiteral("consumption.close"));

    // The customer accounts page: the regular owes 50.50; he pays 20.00 of it in cash.
    till.click(QStringLiteral("sell.admin"));
    till.click(QStringLiteral("admin.nav.credit"));
    const QString row = QStringLiteral("credit.customer.%1").arg(test::DemoRestaurant::firstCustomerId);
    ASSERT_TRUE(reads(row + u".balance"_qs, money(50.5, sr)));
    till.click(row + u".pay"_qs);
    ASSERT_TRUE(till.reachable(QStringLiteral("credit.receive.confirm")));
    till.type(QStringLiteral("credit.amount"), QStringLiteral("20"));
    till.click(QStringLiteral("credit.receive.confirm"));
    ASSERT_TRUE(reads(row + u".balance"_qs, money(30.5, sr)));
    till.keep(QStringLiteral("accounts"));

    // A new cashier with a PIN, and a new dish.
    till.click(QStringLiteral("admin.nav.employees"));
    till.click(QStringLiteral("employees.new"));
    till.type(QStringLiteral("employee.name"), hala);
    till.type(QStringLiteral("employee.pin"), halaPin);
    till.click(QStringLiteral("employee.save"));
    ASSERT_TRUE(waitUntil([&] { return !keyNamed(till, QStringLiteral("employee."), hala).isEmpty(); }))
        << "the new cashier is listed";
    const QString halaRow = keyNamed(till, QStringLiteral("employee."), hala);
    EXPECT_EQ(till.textOf(halaRow + u".state"_qs), QStringLiteral("PIN set"));
    till.click(QStringLiteral("admin.nav.products"));
    till.click(QStringLiteral("products.new"));
    till.type(QStringLiteral("product.name"), dish);
    till.type(QStringLiteral("product.price"), QStringLiteral("19"));
    till.click(QStringLiteral("product.save"));
    ASSERT_TRUE(waitUntil([&] { return !keyNamed(till, QStringLiteral("admin.product."), dish).isEmpty(); }))
        << "the new dish is listed";

    // "Sync master data" loads the restaurant again: the new cashier and the new dish are still there.
    const std::size_t loads = office.requestsTo(QStringLiteral("/load")).size();
    till.click(QStringLiteral("admin.nav.device"));
    till.click(QStringLiteral("device.sync"));
    ASSERT_TRUE(waitUntil([&] { return office.requestsTo(QStringLiteral("/load")).size() > loads; }));
    // The loader goes back to the till home once the data is in.
    till.click(QStringLiteral("sell.admin"));
    till.click(QStringLiteral("admin.nav.products"));
    EXPECT_TRUE(waitUntil([&] { return !keyNamed(till, QStringLiteral("admin.product."), dish).isEmpty(); }))
        << "the new dish is still there";
    till.click(QStringLiteral("admin.nav.employees"));
    EXPECT_TRUE(waitUntil([&] { return !keyNamed(till, QStringLiteral("employee."), hala).isEmpty(); }))
        << "the new cashier is still there";
    EXPECT_EQ(till.textOf(keyNamed(till, QStringLiteral("employee."), hala) + u".state"_qs), QStringLiteral("PIN set"));
    till.click(QStringLiteral("admin.back"));

    // The day is closed with the 20.00 received in the drawer; the next morning the new cashier opens the till with
    // her PIN, not with another.
    till.click(QStringLiteral("sell.close"));
    till.type(QStringLiteral("close.counted"), QStringLiteral("20"));
    till.click(QStringLiteral("close.submit"));
    ASSERT_TRUE(till.reachable(QStringLiteral("open.submit")));
    till.click(QStringLiteral("sell.lock"));
    till.click(QStringLiteral("lock.switch"));
    ASSERT_TRUE(waitUntil([&] { return !keyNamed(till, QStringLiteral("lock.employee."), hala).isEmpty(); }));
    till.click(keyNamed(till, QStringLiteral("lock.employee."), hala));
    till.unlockOnPad(QStringLiteral("1111"));
    ASSERT_TRUE(reads(QStringLiteral("lock.wrong"), QStringLiteral("Wrong PIN")));
    EXPECT_FALSE(till.shows(QStringLiteral("open.submit")));
    till.unlockOnPad(halaPin);
    till.type(QStringLiteral("open.pin"), halaPin);
    till.click(QStringLiteral("open.submit"));
    ASSERT_TRUE(till.reachable(QStringLiteral("table.1"))) << "the new cashier's session is open";
    till.keep(QStringLiteral("new_cashier"));

    EXPECT_EQ(host.close(), HostProgram::kClosed);
}

TEST(DemoRestaurant, ANewcomerTriesWhatTheDemoOffersInTheRealProgram)
{
    test::runInPrivateBus(QStringLiteral("DemoRestaurantInPrivateBus"), "ANewcomerTriesWhatTheDemoOffers");
}

} // namespace
} // namespace zarvo
