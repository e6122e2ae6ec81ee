#include "floors_fixture.h"
#include "home/root_till.h"

#include "ui/floor/floor_plan_view.h"
#include "ui/home/sell_screen.h"
#include "ui/order/order_screen.h"
#include "ui/widgets/common_controls.h"

namespace zarvo::test {
namespace {

// The till from its real root page: the manager reaches the floor designer through the till home's admin button.
class FloorsScenario : public RootTillOn<FloorsFixture> {
protected:
    FloorPlanTile *tile(std::int64_t number) { return find<FloorPlanTile>(QStringLiteral("table.%1").arg(number)); }
};

// The manager lays out a new floor and saves it; the till home then offers the floor, shows its tables as laid
// out, and a tap on a table opens its order.
TEST_F(FloorsScenario, NewFloorLaidOutAndSavedReachesTheTill)
{
    // The manager unlocks the till on his open session and opens the floor designer from the till home.
    openSession(kManager);
    ASSERT_NO_FATAL_FAILURE(startAsManager());
    clickWhenUsable(u"sell.admin"_qs);
    clickWhenUsable(u"admin.nav.floors"_qs);
    clickWhenUsable(u"floors.addFloor"_qs);
    ASSERT_NE(waitForDialog(u"floor"_qs), nullptr);
    type(u"floor.name"_qs, u"Roof terrace"_qs);
    click(u"floor.save"_qs);
    std::optional<RestaurantFloor> floor;
    ASSERT_TRUE(waitUntil([&] {
        floor = db().selectOptional<RestaurantFloor>(Query().eq(u"name"_qs, u"Roof terrace"_qs));
        return floor && usable(QStringLiteral("floors.floor.%1").arg(floor->id));
    }));
    const QString chip = QStringLiteral("floors.floor.%1").arg(floor->id);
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
    click(u"floors.save"_qs);
    EXPECT_TRUE(waitUntil([this] { return snackText() == u"Layout saved"_qs; })) << snackText().toStdString();

    // Back at the till, the manager picks the new floor.
    clickWhenUsable(u"admin.back"_qs);
    const QString floorChip = QStringLiteral("floor.%1").arg(floor->id);
    ASSERT_TRUE(waitUntil([&] { return pages()->depth() == 1 && usable(floorChip); }));
    EXPECT_EQ(textOf(floorChip), QStringLiteral("Roof terrace"));
    click(floorChip);
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("table.11")); }));
    const auto *home = find<SellScreen>(u"sell"_qs);
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->shownFloor(), floor->id);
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
    ASSERT_TRUE(waitUntil([&] { return (order = qobject_cast<OrderScreen *>(pages()->top())) != nullptr; }));
    EXPECT_EQ(order->title(), QStringLiteral("Table 12"));
    EXPECT_EQ(sell().order(order->orderUuid()).tableId, storedTable(12)->id);
}

// Table 5 has an open bill when the manager removes it in the designer: the save is refused naming the bill, nothing
// reaches the back office, the table is back on the canvas, and the till still shows it with its bill.
TEST_F(FloorsScenario, TableWithAnOpenBillIsKept)
{
    openSession(kManager);
    ASSERT_NO_FATAL_FAILURE(startAsManager());
    clickWhenUsable(u"table.5"_qs);
    OrderScreen *order = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (order = qobject_cast<OrderScreen *>(pages()->top())) != nullptr; }));
    const QString bill = order->orderUuid();
    addBurger();
    ASSERT_TRUE(waitUntil([&] { return !sell().linesOf(bill).empty(); }));
    const QString billName = sell().order(bill).name;
    clickWhenUsable(u"order.back"_qs);

    clickWhenUsable(u"sell.admin"_qs);
    clickWhenUsable(u"admin.nav.floors"_qs);
    clickWhenUsable(u"designer.table.5"_qs);
    clickWhenUsable(u"designer.remove"_qs);
    clickWhenUsable(u"designer.table.4"_qs);
    click(u"designer.shape.round"_qs);
    ASSERT_EQ(table(5), nullptr);
    backOffice().clearRequests();
    click(u"floors.save"_qs);
    ASSERT_TRUE(waitUntil([this] { return !snackText().isEmpty(); }));
    EXPECT_EQ(snackText(), u"Table 5 holds the open bill "_qs + billName +
                               u", so it stays on the floor plan. Pay, move or cancel that bill before removing the "
                               u"table."_qs);
    EXPECT_TRUE(tableWrites().empty()) << "nothing is sent, not even table 4's new shape";
    EXPECT_NE(table(5), nullptr) << "back on the canvas";
    ASSERT_TRUE(storedTable(5));

    // Saved again, the rest of the layout goes and table 5 stays.
    click(u"floors.save"_qs);
    EXPECT_TRUE(waitUntil([this] { return snackText() == u"Layout saved"_qs; })) << snackText().toStdString();
    for (const Json &write : tableWrites())
        EXPECT_NE(write["values"].value("active", Json(true)), Json(false)) << write.dump();
    EXPECT_EQ(storedTable(4)->shape, u"round"_qs);

    clickWhenUsable(u"admin.back"_qs);
    ASSERT_TRUE(waitUntil([&] { return pages()->depth() == 1 && usable(u"table.5"_qs); }));
    click(u"table.5"_qs);
    ASSERT_TRUE(waitUntil([&] { return (order = qobject_cast<OrderScreen *>(pages()->top())) != nullptr; }));
    EXPECT_EQ(order->orderUuid(), bill);
}

} // namespace
} // namespace zarvo::test
