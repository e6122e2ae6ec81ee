#include "root_till.h"
#include "waiter_phone.h"

#include "support/fake_network_printer.h"

#include "data/catalog_tables.h"
#include "data/device_tables.h"
#include "printing/print_service.h"
#include "printing/sends_in_flight.h"
#include "ui/order/order_screen.h"
#include "ui/payment/receipt_screen.h"
#include "waiter/owed_kitchen_sends.h"

#include <QApplication>

#include <algorithm>
#include <memory>

namespace zarvo {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

// A kitchen printer that is off while a waiter's phone order is sent, with the till sending phone orders to the
// kitchen by itself: the cashier hears at Pay what the kitchen has not had, and the till sends it by itself once the
// printer answers again. Each dish prints once.
class OwedDishes : public test::RootTill {
protected:
    static constexpr std::int64_t kBurgerId = 8;

    void SetUp() override
    {
        test::RootTill::SetUp();
        // The kitchen printer prints text, so its tickets read as they print; it is off: nothing listens at its port.
        LocalPrintersCompanion change;
        change.port = std::int64_t(test::closedPort());
        change.printMode = u"text"_qs;
        ASSERT_EQ(db().update(change, Query().eq(u"role"_qs, u"kitchen"_qs)), 1);
    }
    void TearDown() override
    {
        EXPECT_TRUE(waitUntil([] { return printerSendsInFlight() == 0; }));
        m_phone.reset();
        test::RootTill::TearDown();
    }

    // The till on its floor plan, sending phone orders to the kitchen by itself, and Walid's order of two burgers
    // without onions for table 4, sent while the kitchen printer is off. Gives the bill.
    QString phoneOrderWhileThePrinterIsOff()
    {
        startAsManager();
        m_phone = test::WaiterPhone::switchOn(scope());
        scope().waiterSettings().update(std::nullopt, std::nullopt, true);
        EXPECT_TRUE(m_phone->signIn(kWaiter, u"3333"_qs));
        const std::int64_t table4 = db().selectSingle<RestaurantTable>(Query().eq(u"table_number"_qs, 4)).id;
        const auto [status, answer] = m_phone->sendOrder(
            table4, Json::array({Json{{"product_id", kBurgerId}, {"qty", 2}, {"note", "no onions"}}}));
        EXPECT_EQ(status, 200) << answer.dump();
        EXPECT_EQ(answer.value("kitchen", ""), "failed") << answer.dump();
        const std::optional<LocalSession> session = sell().openSession(kConfigId);
        EXPECT_TRUE(session);
        const std::vector<LocalOrder> bills =
            session ? sell().tableBills(session->uuid, table4) : std::vector<LocalOrder>();
        EXPECT_EQ(bills.size(), 1u);
        return bills.empty() ? QString() : bills.front().uuid;
    }
    // The printer is switched on again, at the address the till has for it.
    void printerBack()
    {
        m_printer = std::make_unique<test::FakeNetworkPrinter>();
        LocalPrintersCompanion change;
        change.port = std::int64_t(m_printer->port());
        ASSERT_EQ(db().update(change, Query().eq(u"role"_qs, u"kitchen"_qs)), 1);
    }
    // The tickets the kitchen printed that name the dish (a look at the printer connects and prints nothing).
    int tickets(const QString &dish) const
    {
        if (!m_printer)
            return 0;
        const std::vector<QByteArray> &jobs = m_printer->jobs();
        return int(std::count_if(jobs.begin(), jobs.end(),
                                 [&](const QByteArray &job) { return QString::fromUtf8(job).contains(dish); }));
    }
    OwedKitchenSends &owed() { return scope().waiterService().owedKitchenSends(); }
    // The till's look at the printers of the bills it owes the kitchen, as its 5 s timer runs it.
    void look() { ASSERT_EQ(fireScopeTimer(ScopeTimer::owedKitchen, OwedKitchenSends::kLookEvery), 1); }
    QWidget *top() const { return pages() ? pages()->top() : nullptr; }
    void openTable4()
    {
        clickWhenUsable(u"table.4"_qs);
        ASSERT_TRUE(waitUntil([&] { return qobject_cast<OrderScreen *>(top()) != nullptr; }));
    }

    std::unique_ptr<test::FakeNetworkPrinter> m_printer;
    std::unique_ptr<test::WaiterPhone> m_phone;
};

// Pay on the bill: the payment screen says which dishes the kitchen has not had and offers to send them first. Sent
// while the printer is still off, the failure is said and the offer stays; once the printer answers, they print once,
// and the bill is paid.
TEST_F(OwedDishes, PayNamesTheOwedDishesAndSendsThemFirst)
{
    const QString bill = phoneOrderWhileThePrinterIsOff();
    openTable4();
    clickWhenUsable(u"order.pay"_qs);
    ASSERT_TRUE(waitUntil([&] { return shown(u"pay.owed"_qs); }));
    EXPECT_EQ(textOf(u"pay.owed.title"_qs), u"2 dishes have not reached the kitchen"_qs);
    const QString dishes = textOf(u"pay.owed.dishes"_qs);
    EXPECT_TRUE(dishes.contains(u"Burger"_qs) && dishes.contains(u"no onions"_qs)) << dishes.toStdString();
    EXPECT_TRUE(usable(u"pay.validate"_qs) || usable(u"pay.method.1"_qs)) << "paying stays open";

    // The printer is still off: the send fails, the screen says so and offers it again.
    clickWhenUsable(u"pay.owed.send"_qs);
    ASSERT_TRUE(waitUntil([&] { return textOf(u"pay.owed.send"_qs) == u"Send again"_qs; }));
    EXPECT_TRUE(textOf(u"pay.owed.note"_qs).startsWith(u"Printing failed: Kitchen: "_qs))
        << textOf(u"pay.owed.note"_qs).toStdString();
    EXPECT_EQ(textOf(u"pay.owed.title"_qs), u"2 dishes have not reached the kitchen"_qs);

    // It answers again: the dishes go first, on one ticket, and the screen says they reached the kitchen.
    printerBack();
    clickWhenUsable(u"pay.owed.send"_qs);
    ASSERT_TRUE(waitUntil([&] { return textOf(u"pay.owed.title"_qs) == u"Every dish has reached the kitchen"_qs; }));
    ASSERT_TRUE(waitUntil([&] { return tickets(u"Burger"_qs) == 1; }));
    EXPECT_FALSE(shown(u"pay.owed.send"_qs));

    clickWhenUsable(u"pay.method.1"_qs);
    clickWhenUsable(u"pay.validate"_qs);
    ASSERT_TRUE(waitUntil([&] { return dynamic_cast<ReceiptScreen *>(top()) != nullptr; }));
    EXPECT_EQ(sell().order(bill).state, u"paid"_qs);
    // The till's own look finds nothing more to send.
    look();
    EXPECT_TRUE(waitUntil([&] { return owed().followed().empty() && printerSendsInFlight() == 0; }));
    EXPECT_EQ(tickets(u"Burger"_qs), 1);
}

// Paying anyway: the notice stops nothing, and the guests who paid still get their dishes: the till sends them by
// itself once the printer answers.
TEST_F(OwedDishes, PayingAnywayPays)
{
    const QString bill = phoneOrderWhileThePrinterIsOff();
    openTable4();
    clickWhenUsable(u"order.pay"_qs);
    ASSERT_TRUE(waitUntil([&] { return shown(u"pay.owed"_qs); }));
    clickWhenUsable(u"pay.method.1"_qs);
    clickWhenUsable(u"pay.validate"_qs);
    ASSERT_TRUE(waitUntil([&] { return dynamic_cast<ReceiptScreen *>(top()) != nullptr; }));
    EXPECT_EQ(sell().order(bill).state, u"paid"_qs);

    look();
    ASSERT_TRUE(waitUntil([] { return printerSendsInFlight() == 0; }));
    EXPECT_EQ(owed().followed().count(bill), 1u) << "a paid bill owing dishes is still followed";
    EXPECT_EQ(tickets(u"Burger"_qs), 0);

    printerBack();
    look();
    ASSERT_TRUE(waitUntil([&] { return tickets(u"Burger"_qs) == 1 && owed().followed().empty(); }));
    look();
    EXPECT_TRUE(waitUntil([] { return printerSendsInFlight() == 0; }));
    EXPECT_EQ(tickets(u"Burger"_qs), 1);
}

// Without anyone pressing anything: the till looks at the printer every 5 s; while it is off nothing is sent, and once
// it answers the owed dishes print, once. A later look, the cashier's "Send to kitchen" and Pay then find nothing owed.
TEST_F(OwedDishes, TheTillSendsTheOwedDishesOnceTheirPrinterAnswers)
{
    const QString bill = phoneOrderWhileThePrinterIsOff();
    EXPECT_EQ(owed().followed().count(bill), 1u);
    look();
    ASSERT_TRUE(waitUntil([] { return printerSendsInFlight() == 0; }));
    EXPECT_EQ(owed().followed().count(bill), 1u);
    EXPECT_EQ(print().owedToKitchen(bill).dishes.size(), 1u);

    printerBack();
    look();
    ASSERT_TRUE(waitUntil([&] { return tickets(u"Burger"_qs) == 1 && owed().followed().empty(); }));
    const QString ticket =
        QString::fromUtf8(*std::find_if(m_printer->jobs().begin(), m_printer->jobs().end(), [](const QByteArray &job) {
            return QString::fromUtf8(job).contains(u"Burger"_qs);
        }));
    EXPECT_TRUE(ticket.contains(u"no onions"_qs)) << ticket.toStdString();
    EXPECT_TRUE(ticket.contains(u"2"_qs)) << ticket.toStdString();

    look();
    openTable4();
    clickWhenUsable(u"order.kitchen"_qs);
    EXPECT_TRUE(waitUntil([&] { return snackText() == u"Nothing new for the kitchen"_qs; }))
        << snackText().toStdString();
    clickWhenUsable(u"order.pay"_qs);
    ASSERT_TRUE(waitUntil([&] { return usable(u"pay.validate"_qs) || usable(u"pay.method.1"_qs); }));
    EXPECT_FALSE(shown(u"pay.owed"_qs));
    EXPECT_TRUE(waitUntil([] { return printerSendsInFlight() == 0; }));
    EXPECT_EQ(tickets(u"Burger"_qs), 1);
}

// The cashier's "Send to kitchen" in the same moment as the till's own send: the two run one after the other, and the
// dishes print once.
TEST_F(OwedDishes, TheCashiersSendBesideTheTillsPrintsOnce)
{
    const QString bill = phoneOrderWhileThePrinterIsOff();
    openTable4();
    printerBack();
    look();
    clickWhenUsable(u"order.kitchen"_qs);
    ASSERT_TRUE(waitUntil([&] { return owed().followed().empty() && tickets(u"Burger"_qs) >= 1; }));
    EXPECT_TRUE(waitUntil([&] { return printerSendsInFlight() == 0 && !print().kitchenBusy(bill); }));
    EXPECT_EQ(tickets(u"Burger"_qs), 1);
}

} // namespace
} // namespace zarvo
