#include "floors_fixture.h"

#include "support/manual_ticker.h"

#include "ui/home/sell_screen.h"
#include "ui/order/order_screen.h"
#include "ui/widgets/common_controls.h"
#include "ui/widgets/navigator.h"

#include <QVBoxLayout>

namespace zarvo::test {
namespace {

class FloorsScenario : public FloorsFixture {
protected:
    // The till home as the first route of a page stack on the host screen; its timers never fire.
    Navigator &startHome()
    {
        QWidget &host = hostScreen();
        auto *layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        SellScreen::Options options;
        options.tickers = [] { return std::make_unique<ManualTicker>(); };
        auto *pages =
            new Navigator([this, options](QWidget *parent) { return new SellScreen(scope(), options, parent); }, &host);
        layout->addWidget(pages);
        pages->show();
        return *pages;
    }
    FloorPlanTile *tile(std::int64_t number) { return find<FloorPlanTile>(QStringLiteral("table.%1").arg(number)); }
};

// The manager lays out a new floor and saves it; the till home then offers the floor, shows its tables as laid
// out, and a tap on a table opens its order.
TEST_F(FloorsScenario, NewFloorLaidOutAndSavedReachesTheTill)
{
    openDesigner();
    addFloor(QStringLiteral("Roof terrace"));
    const std::optional<RestaurantFloor> floor =
        db().selectOptional<RestaurantFloor>(Query().eq(QStringLiteral("name"), QStringLiteral("Roof terrace")));
    ASSERT_TRUE(floor);
    const QString chip = QStringLiteral("floors.floor.%1").arg(floor->id);
    ASSERT_TRUE(shown(chip));
    click(chip);
    EXPECT_EQ(canvas().tableWidgets().size(), 0u);

    // Three tables, dragged into a row; the middle one round for two guests.
    for (int i = 0; i < 3; ++i)
        click(QStringLiteral("floors.addTable"));
    drag(12, QPoint(150, 0));
    drag(13, QPoint(300, 0));
    click(QStringLiteral("designer.table.12"));
    click(QStringLiteral("designer.shape.round"));
    click(QStringLiteral("designer.guests.minus"));
    click(QStringLiteral("designer.guests.minus"));
    EXPECT_EQ(textOf(QStringLiteral("designer.guests")), QStringLiteral("2"));
    saveLayout();
    EXPECT_EQ(snackText(), QStringLiteral("Layout saved"));
    closePanel();

    // Back at the till: a cashier with an open session picks the new floor.
    signIn(kCashierA);
    openSession(kCashierA);
    Navigator &pages = startHome();
    const QString floorChip = QStringLiteral("floor.%1").arg(floor->id);
    ASSERT_TRUE(waitUntil([&] { return shown(floorChip); }));
    EXPECT_EQ(textOf(floorChip), QStringLiteral("Roof terrace"));
    click(floorChip);
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("table.11")); }));
    EXPECT_EQ(qobject_cast<SellScreen *>(pages.top())->shownFloor(), floor->id);
    EXPECT_FALSE(shown(QStringLiteral("table.7")));

    // The same row, left to right, and the middle table round for two.
    const QRect t11 = tile(11)->geometry();
    const QRect t12 = tile(12)->geometry();
    const QRect t13 = tile(13)->geometry();
    EXPECT_LT(t11.right(), t12.left());
    EXPECT_LT(t12.right(), t13.left());
    EXPECT_EQ(t11.top(), t12.top());
    EXPECT_EQ(t12.top(), t13.top());
    EXPECT_EQ(tile(12)->table().shape, QStringLiteral("round"));
    EXPECT_EQ(tile(11)->table().shape, QStringLiteral("square"));
    EXPECT_EQ(tile(12)->tip(), QStringLiteral("2 seats"));

    // A tap opens the table's order.
    click(QStringLiteral("table.12"));
    OrderScreen *order = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (order = qobject_cast<OrderScreen *>(pages.top())) != nullptr; }));
    EXPECT_EQ(order->title(), QStringLiteral("Table 12"));
    EXPECT_EQ(sell().order(order->orderUuid()).tableId, storedTable(12)->id);
}

} // namespace
} // namespace zarvo::test
