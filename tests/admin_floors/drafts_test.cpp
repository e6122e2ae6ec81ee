/*
 * Checks the designer's drafts as plain data, without widgets or a database. Drafts are built from
 * a snapshot, changed through static operations that mark them, and then handed out one at a time:
 * nextWrite() gives the next pending table, and written() records the reply before the next is
 * asked for. A draft is known by its key throughout, since a new table has no id until its
 * creation has been answered.
 */
#include "ui/admin/floors_drafts.h"

#include <QPointF>

#include <gtest/gtest.h>

namespace zarvo {
namespace {

RestaurantTable storedTable(std::int64_t id, std::int64_t floor, std::int64_t number)
{
    return RestaurantTable{.id = id,
                           .floorId = floor,
                           .tableNumber = number,
                           .seats = 4,
                           .shape = QStringLiteral("square"),
                           .positionH = 10,
                           .positionV = 20,
                           .width = 100,
                           .height = 80,
                           .color = QStringLiteral("rgb(235,109,109)")};
}

AdminData twoFloors()
{
    AdminData data;
    // Floor 5 comes before floor 3, and on floor 5 table 4 comes before table 2, so sorting by id
    // or number would break the expected order.
    data.floors = {RestaurantFloor{.id = 5, .name = QStringLiteral("Hall")},
                   RestaurantFloor{.id = 3, .name = QStringLiteral("Patio")}};
    // The store's order is kept within a floor; a table of an unknown floor is left out.
    data.tables = {storedTable(1, 3, 12), storedTable(2, 5, 4), storedTable(3, 5, 2), storedTable(4, 9, 50)};
    return data;
}

TEST(FloorDrafts, BuiltFromTheSnapshotByFloorInStoreOrder)
{
    const FloorDrafts drafts = FloorDrafts::fromSnapshot(twoFloors());
    ASSERT_EQ(drafts.floors().size(), 2u);
    EXPECT_EQ(drafts.floors()[0].first, 5);
    EXPECT_EQ(drafts.floors()[1].first, 3);
    ASSERT_EQ(drafts.tablesOf(5).size(), 2u);
    EXPECT_EQ(drafts.tablesOf(5)[0].number, 4);
    EXPECT_EQ(drafts.tablesOf(5)[1].number, 2);
    const TableDraft &patio = drafts.tablesOf(3).front();
    EXPECT_EQ(patio.id, 1);
    EXPECT_FALSE(patio.changed);
    EXPECT_FALSE(patio.removed);
    // Loading marks nothing as changed, so an untouched layout has nothing to write.
    EXPECT_FALSE(drafts.nextWrite());
}

TEST(FloorDrafts, NewTableNumberCountsRemovedTablesOnEveryFloor)
{
    FloorDrafts drafts = FloorDrafts::fromSnapshot(twoFloors());
    FloorDrafts::remove(*drafts.find(drafts.tablesOf(3).front().key)); // table 12, not yet saved
    const TableDraft &added = drafts.addTable(5);
    // The removed table 12 still counts, giving 13. Table 50 does not: its floor 9 is unknown, so
    // it never entered the drafts; otherwise the result would be 51.
    EXPECT_EQ(added.number, 13);
    EXPECT_EQ(added.id, std::nullopt);
    EXPECT_EQ(added.seats, 4);
    EXPECT_EQ(added.shape, QStringLiteral("square"));
    EXPECT_EQ(QPointF(added.x, added.y), QPointF(40, 40));
    EXPECT_EQ(QSizeF(added.width, added.height), QSizeF(90, 90));
    EXPECT_EQ(added.color, QStringLiteral("rgb(53,211,116)"));
    EXPECT_TRUE(added.changed);
    EXPECT_EQ(drafts.tablesOf(5).back().key, added.key);
    EXPECT_EQ(FloorDrafts::fromSnapshot(AdminData{}).addTable(1).number, 1);
    // A floor without a list gets one, after the others.
    drafts.addTable(77);
    EXPECT_EQ(drafts.floors().back().first, 77);
    // Numbers run across all floors: 13 went to floor 5 above, so the new floor's first table gets
    // 14.
    EXPECT_EQ(drafts.tablesOf(77).front().number, 14);
}

TEST(FloorDrafts, SteppersKeepTheirLimitsOnlyDownwards)
{
    struct Case {
        TableStepper stepper;
        double from;
        bool plus;
        double to;
    };
    // The upper limits hold only on the way down. From 150 guests, one step down would give 149
    // and is cut to 99, while a step up from 99 goes on to 100. In the same way a width of 700
    // drops to 600, but 600 may grow to 610.
    const Case cases[] = {
        {TableStepper::number, 10000, false, 9999}, {TableStepper::number, 1, false, 1},
        {TableStepper::number, 9999, true, 10000},  {TableStepper::guests, 1, false, 1},
        {TableStepper::guests, 150, false, 99},     {TableStepper::guests, 99, true, 100},
        {TableStepper::width, 45, false, 40},       {TableStepper::width, 700, false, 600},
        {TableStepper::width, 600, true, 610},      {TableStepper::height, 40, false, 40},
        {TableStepper::height, 95, true, 105},
    };
    for (const Case &c : cases) {
        TableDraft table;
        const auto value = [&]() -> double {
            switch (c.stepper) {
            case TableStepper::number:
                return double(table.number);
            case TableStepper::guests:
                return double(table.seats);
            case TableStepper::width:
                return table.width;
            case TableStepper::height:
                return table.height;
            }
            return 0;
        };
        // All four fields get the starting value, so the case works whichever one its stepper
        // changes.
        table.number = std::int64_t(c.from);
        table.seats = std::int64_t(c.from);
        table.width = c.from;
        table.height = c.from;
        FloorDrafts::step(table, c.stepper, c.plus);
        EXPECT_EQ(value(), c.to) << int(c.stepper) << " from " << c.from << (c.plus ? " plus" : " minus");
        // Holds even where the limit kept the value the same, as with number 1 stepped down.
        EXPECT_TRUE(table.changed);
    }
}

TEST(FloorDrafts, MovesStayWithinTheBoundsAndTheExtentGrows)
{
    TableDraft table{.x = 30, .y = 4990, .width = 90, .height = 90};
    FloorDrafts::move(table, -100, 50);
    // Each axis is limited on its own: 30 − 100 stops at 0, and 4990 + 50 = 5040 stops at 5000.
    EXPECT_EQ(QPointF(table.x, table.y), QPointF(0, 5000));
    EXPECT_TRUE(table.changed);

    TableDraft inside{.x = 700, .y = 400, .width = 140, .height = 140}; // right edge 840, bottom 540
    EXPECT_EQ(FloorDrafts::extentOf({}), QSizeF(900, 600));
    // With the margin of 60 the edges come to exactly 900 × 600, so this table is as far out as
    // one can be without growing the plan.
    EXPECT_EQ(FloorDrafts::extentOf({&inside}), QSizeF(900, 600));
    inside.x = 1000;
    // 1000 + 140 + 60 = 1200; the height is unaffected.
    EXPECT_EQ(FloorDrafts::extentOf({&inside}), QSizeF(1200, 600));
}

TEST(FloorDrafts, WritesGoInFloorOrderWithTheirValues)
{
    FloorDrafts drafts = FloorDrafts::fromSnapshot(twoFloors());
    TableDraft &patio = *drafts.find(drafts.tablesOf(3).front().key);
    FloorDrafts::move(patio, 5, 0);
    TableDraft &hallRemoved = *drafts.find(drafts.tablesOf(5)[1].key);
    FloorDrafts::remove(hallRemoved);
    // Takes number 13. It stays in the drafts after its removal, so the next table gets 14. No
    // earlier reference into this floor is used once a table has been added to it.
    TableDraft &addedThenRemoved = drafts.addTable(5);
    FloorDrafts::remove(addedThenRemoved);
    TableDraft &added = drafts.addTable(5);
    added.color.reset();

    std::vector<FloorDrafts::Write> writes;
    while (const std::optional<FloorDrafts::Write> write = drafts.nextWrite()) {
        writes.push_back(*write);
        // Until the reply is recorded, the same table remains pending. The size is read after the
        // push, so the replies carry ids 901, 902 and 903, and the second one goes to the new
        // table.
        drafts.written(*write, Json{{"id", 900 + int(writes.size())}});
        // Ends the test if a write never stops being pending, instead of looping forever.
        ASSERT_LT(writes.size(), 10u);
    }
    ASSERT_EQ(writes.size(), 3u);
    // The hall's removed stored table: only "active" false, with its id.
    EXPECT_EQ(writes[0].id, 3);
    EXPECT_EQ(writes[0].values.dump(), R"({"active":false})");
    // The hall's new table: every field in order, no id; the table added and removed sends nothing.
    EXPECT_EQ(writes[1].id, std::nullopt);
    EXPECT_EQ(writes[1].values.dump(),
              R"({"floor_id":5,"table_number":14,"seats":4,"shape":"square","position_h":40.0,"position_v":40.0,)"
              R"("width":90.0,"height":90.0,"color":null})");
    EXPECT_EQ(writes[2].id, 1);
    // 10 + 5 = 15. A change to one field sends the table's other values too, here the untouched
    // colour.
    EXPECT_EQ(writes[2].values["position_h"], 15.0);
    EXPECT_EQ(writes[2].values["color"], "rgb(235,109,109)");
    // The written removed table left the drafts; the created one keeps its id and is saved.
    EXPECT_EQ(drafts.tablesOf(5).size(), 3u);
    // Three drafts remain on floor 5: stored table 4, the one added and removed without ever being
    // sent, and the new one, now with id 902.
    EXPECT_EQ(drafts.tablesOf(5).back().id, 902);
    EXPECT_FALSE(drafts.tablesOf(5).back().changed);
}

TEST(FloorDrafts, AnEditDuringItsWriteStaysPending)
{
    FloorDrafts drafts = FloorDrafts::fromSnapshot(AdminData{});
    TableDraft &added = drafts.addTable(1);
    const std::int64_t key = added.key;
    // Copies the write before the move, so it keeps the old position, as a request already sent
    // would.
    const FloorDrafts::Write write = *drafts.nextWrite();
    FloorDrafts::move(added, 10, 10); // while the creation is on its way
    drafts.written(write, Json{{"id", 44}});
    const std::optional<FloorDrafts::Write> again = drafts.nextWrite();
    ASSERT_TRUE(again);
    // The draft differs from what was sent, so the reply supplies its id but must not mark it as
    // saved; otherwise the move by (10, 10) would be lost.
    EXPECT_EQ(again->key, key);
    EXPECT_EQ(again->id, 44); // written to the created record, not created twice
}

} // namespace
} // namespace zarvo
