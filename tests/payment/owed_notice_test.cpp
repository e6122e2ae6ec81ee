#include "payment_fixture.h"

#include "support/fake_network_printer.h"

#include "data/device_tables.h"
#include "printing/print_service.h"
#include "printing/sends_in_flight.h"
#include "sell/pos_mode.h"

#include <gtest/gtest.h>

namespace zarvo::test {
namespace {

// The payment screen of a bill whose dishes the kitchen has not had: what it says, in both languages, and when it
// says nothing.
class OwedNotice : public PaymentFixture {
protected:
    OwedNotice()
    {
        // The kitchen printer is off: nothing listens at its port.
        LocalPrintersCompanion change;
        change.port = std::int64_t(closedPort());
        db().update(change, Query().eq(u"role"_qs, u"kitchen"_qs));
    }
    void TearDown() override
    {
        EXPECT_TRUE(waitUntil([] { return printerSendsInFlight() == 0; }));
        PaymentFixture::TearDown();
    }
    static constexpr std::int64_t kBurgerId = 8;

    // A bill of two espressos and a burger without onions, sent to the kitchen while its printer is off.
    QString owedBill()
    {
        const QString bill = orderOf(std::nullopt);
        sell().addProduct(bill, product(kEspressoId));
        sell().addProduct(bill, product(kEspressoId));
        sell().addProduct(bill, product(kBurgerId), u"no onions"_qs);
        const PrintReport report = finish(print().sendToKitchen(bill, u"en"_qs));
        EXPECT_EQ(report.failed.size(), 1);
        return bill;
    }
};

TEST_F(OwedNotice, SaysHowManyDishesAndWhich)
{
    const QString bill = owedBill();
    openPayment(bill);
    ASSERT_TRUE(shown(u"pay.owed"_qs));
    EXPECT_EQ(textOf(u"pay.owed.title"_qs), u"3 dishes have not reached the kitchen"_qs);
    const QString dishes = textOf(u"pay.owed.dishes"_qs);
    EXPECT_TRUE(dishes.contains(u"Espresso"_qs) && dishes.contains(u"Burger"_qs) && dishes.contains(u"no onions"_qs))
        << dishes.toStdString();
    EXPECT_EQ(textOf(u"pay.owed.send"_qs), u"Send to kitchen"_qs);
    EXPECT_TRUE(enabled(u"pay.method.1"_qs)) << "paying anyway stays open";
    expectKeysAndNames(front());

    const QString one = orderOf(10.0);
    EXPECT_EQ(finish(print().sendToKitchen(one, u"en"_qs)).failed.size(), 1);
    openPayment(one, true);
    EXPECT_EQ(textOf(u"pay.owed.title"_qs), u"1 dish has not reached the kitchen"_qs);
    EXPECT_EQ(textOf(u"pay.owed.note"_qs), u"Send it to the kitchen before paying, or pay anyway."_qs);
}

TEST_F(OwedNotice, CountsInBothLanguages)
{
    const struct {
        int dishes;
        const char16_t *english;
        const char16_t *arabic;
    } cases[] = {
        {1, u"1 dish has not reached the kitchen", u"طبق واحد لم يصل إلى المطبخ"},
        {2, u"2 dishes have not reached the kitchen", u"طبقان لم يصلا إلى المطبخ"},
        {3, u"3 dishes have not reached the kitchen", u"3 أطباق لم تصل إلى المطبخ"},
        {10, u"10 dishes have not reached the kitchen", u"10 أطباق لم تصل إلى المطبخ"},
        {11, u"11 dishes have not reached the kitchen", u"11 طبقًا لم يصل إلى المطبخ"},
        {100, u"100 dishes have not reached the kitchen", u"100 طبق لم يصل إلى المطبخ"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(PaymentScreen::owedSentence(c.dishes, true), QString::fromUtf16(c.english));
        EXPECT_EQ(PaymentScreen::owedSentence(c.dishes, false), QString::fromUtf16(c.arabic));
    }
}

// What the kitchen has had, a dish that no kitchen printer takes, a refund and a shop's till owe nothing to say.
TEST_F(OwedNotice, NothingOwedSaysNothing)
{
    // Sent while the printer printed.
    FakeNetworkPrinter kitchen;
    LocalPrintersCompanion on;
    on.port = std::int64_t(kitchen.port());
    db().update(on, Query().eq(u"role"_qs, u"kitchen"_qs));
    const QString sent = orderOf(10.0);
    EXPECT_TRUE(finish(print().sendToKitchen(sent, u"en"_qs)).failed.isEmpty());
    openPayment(sent);
    EXPECT_FALSE(shown(u"pay.owed"_qs));

    // The kitchen printer takes another category only.
    LocalPrintersCompanion elsewhere;
    elsewhere.categoryIds = u"[999]"_qs;
    db().update(elsewhere, Query().eq(u"role"_qs, u"kitchen"_qs));
    openPayment(orderOf(10.0), true);
    EXPECT_FALSE(shown(u"pay.owed"_qs));
    LocalPrintersCompanion every;
    every.categoryIds = u"[]"_qs;
    db().update(every, Query().eq(u"role"_qs, u"kitchen"_qs));

    openPayment(refundOf(10.0, kCashMethodId), true);
    EXPECT_FALSE(shown(u"pay.owed"_qs));

    const QString retail = orderOf(10.0);
    PosMode::save(db(), "retail");
    openPayment(retail, true);
    EXPECT_FALSE(shown(u"pay.owed"_qs));
}

TEST_F(OwedNotice, Screenshots)
{
    const QString bill = owedBill();
    saveScreens(u"payment_owed"_qs, [&] { return static_cast<QWidget *>(openPayment(bill, true)); });
    saveScreens(u"payment_owed_failed"_qs, [&] {
        QWidget *screen = openPayment(bill, true);
        click(u"pay.owed.send"_qs);
        EXPECT_TRUE(waitUntil([&] { return printerSendsInFlight() == 0 && enabled(u"pay.owed.send"_qs); }));
        return screen;
    });
}

} // namespace
} // namespace zarvo::test
