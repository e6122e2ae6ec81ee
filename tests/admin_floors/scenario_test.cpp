#include "floors_fixture.h"

#include "ui/floor/floor_card.h"
#include "ui/floor/floors_data.h"

namespace zarvo::test {
namespace {

class FloorsScenario : public FloorsFixture {};

// The manager lays out a new floor and saves it; the till's floor plan then shows it as laid out, and a tap on a
// table hands that table to the till.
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

    // Back at the till.
    const FloorsData plan = floorsProvider(scope())->value();
    const auto listed = std::find_if(plan.floors.begin(), plan.floors.end(),
                                     [](const RestaurantFloor &f) { return f.name == QStringLiteral("Roof terrace"); });
    ASSERT_NE(listed, plan.floors.end());
    const std::vector<RestaurantTable> tables = plan.tablesOf(floor->id);
    ASSERT_EQ(tables.size(), 3u);
    const LocalSession session = openSession(kCashierA);
    std::vector<std::int64_t> tapped;
    auto *card = new FloorCard(
        scope(), session.uuid, tables, [&](const RestaurantTable &table) { tapped.push_back(table.tableNumber); },
        &hostScreen());
    card->setGeometry(hostScreen().rect());
    card->show();
    QCoreApplication::processEvents();
    const QRect t11 = find<QWidget>(QStringLiteral("table.11"))->geometry();
    const QRect t12 = find<QWidget>(QStringLiteral("table.12"))->geometry();
    const QRect t13 = find<QWidget>(QStringLiteral("table.13"))->geometry();
    EXPECT_LT(t11.right(), t12.left());
    EXPECT_LT(t12.right(), t13.left());
    EXPECT_EQ(t11.top(), t12.top());
    EXPECT_EQ(t12.top(), t13.top());
    const auto stored12 =
        std::find_if(tables.begin(), tables.end(), [](const RestaurantTable &t) { return t.tableNumber == 12; });
    EXPECT_EQ(stored12->shape, QStringLiteral("round"));
    EXPECT_EQ(stored12->seats, 2);
    click(QStringLiteral("table.12"));
    EXPECT_EQ(tapped, std::vector<std::int64_t>{12});
}

} // namespace
} // namespace zarvo::test
