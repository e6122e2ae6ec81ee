#include "order_fixture.h"

#include "ui/payment/payment_screen.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalSpy>

namespace zarvo {
namespace {

using test::waitUntil;

using namespace std::chrono_literals;

class OrderScreens : public test::OrderFixture {};

TEST_F(OrderScreens, TitleActionsSlotAndOrderStream)
{
    OrderScreen *screen = openOrder();
    const LocalOrder order = sell().order(m_order);
    EXPECT_EQ(screen->orderUuid(), m_order);
    EXPECT_EQ(screen->title(), u"Table 4"_qs);
    EXPECT_EQ(textOf(u"order.title"_qs), u"Table 4  ·  "_qs + order.name);
    ASSERT_TRUE(screen->order());
    EXPECT_EQ(screen->order()->uuid, m_order);
    ASSERT_NE(screen->actionsSlot(), nullptr);
    EXPECT_NE(qobject_cast<QHBoxLayout *>(screen->actionsSlot()->layout()), nullptr);

    // Every new value of the order is told; the back office hears of the screen once it was drawn.
    QSignalSpy changes(screen, &OrderScreen::orderChanged);
    sell().addProduct(m_order, product(kBurger));
    EXPECT_GE(changes.count(), 1);
    EXPECT_TRUE(waitUntil([&] { return scope().uiSnapshot().state().screen == u"order"_qs; }));
    EXPECT_EQ(scope().uiSnapshot().state().orderUuid, std::optional(m_order));
    expectKeysAndNames(screen);
}

// Filtering: lower-cased names and parts of barcodes, narrowed by the chosen category; "All" clears only the
// category.
TEST_F(OrderScreens, FilteringByTextAndCategory)
{
    struct Case {
        const char *name;
        QString typed;
        std::optional<std::int64_t> category;
        std::vector<std::int64_t> shown;
    };
    const Case cases[] = {
        {"capitals find small letters", u"BURGER"_qs, {}, {8}},
        {"part of a barcode", u"00000015"_qs, {}, {15}},
        {"a category alone", {}, 3, {17, 19, 20, 16, 18}},
        {"a category and a search", u"k"_qs, 3, {17, 19, 16}},
        {"nothing matches", u"zzz"_qs, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OrderScreen *screen = openOrder();
        if (c.category)
            click(QStringLiteral("order.category.%1").arg(*c.category));
        if (!c.typed.isEmpty())
            type(u"order.search"_qs, c.typed);
        EXPECT_EQ(screen->shownProductIds(), c.shown);
    }

    // "All" keeps the search and drops the category.
    OrderScreen *screen = openOrder();
    EXPECT_EQ(screen->shownProductIds().size(), 21u) << "every product, the service charge's included";
    click(u"order.category.3"_qs);
    type(u"order.search"_qs, u"ca"_qs);
    EXPECT_EQ(screen->shownProductIds(), (std::vector<std::int64_t>{19}));
    click(u"order.category.all"_qs);
    EXPECT_EQ(textOf(u"order.search"_qs), u"ca"_qs);
    EXPECT_EQ(screen->shownProductIds(), (std::vector<std::int64_t>{12, 2, 19}));
}

// Enter on a full barcode adds and empties the field; on a name it does nothing. A scan adds whatever stands in
// the field; an unknown code adds nothing.
TEST_F(OrderScreens, BarcodesFromTheFieldAndTheScanner)
{
    openOrder();
    type(u"order.search"_qs, barcodeOf(kBurger));
    pressEnter(u"order.search"_qs);
    EXPECT_EQ(items(), (std::vector<std::pair<std::int64_t, double>>{{kBurger, 1}}));
    EXPECT_EQ(textOf(u"order.search"_qs), QString());
    EXPECT_EQ(snackText(), u"Burger added"_qs);

    type(u"order.search"_qs, u"Burger"_qs);
    pressEnter(u"order.search"_qs);
    EXPECT_EQ(items().size(), 1u);
    EXPECT_EQ(textOf(u"order.search"_qs), u"Burger"_qs);

    clock().advance(1s);
    scan(barcodeOf(kLatte));
    EXPECT_EQ(items(), (std::vector<std::pair<std::int64_t, double>>{{kBurger, 1}, {kLatte, 1}}));
    EXPECT_EQ(textOf(u"order.search"_qs), QString());
    EXPECT_EQ(snackText(), u"Latte added"_qs);

    clock().advance(1s);
    scan(u"4006381333931"_qs);
    EXPECT_EQ(snackText(), u"No product with barcode 4006381333931"_qs);
    EXPECT_EQ(items().size(), 2u);
    EXPECT_EQ(textOf(u"order.search"_qs), QString());
}

} // namespace
} // namespace zarvo
