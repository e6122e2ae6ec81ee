/*
 * Exercises the floors designer's save pass and its floor dialog, comparing the requests the back
 * office received, the local store and the page's drafts. Edits on the canvas change only the
 * drafts; a save sends one write per changed table, and the store takes on a record once the back
 * office has accepted it. Success rebuilds the drafts from the store, while a refusal or a lost
 * connection leaves unsaved changes pending. New tables are numbered from 11, because the
 * fixture's two floors hold 1 to 10.
 */
#include "floors_fixture.h"

namespace zarvo::test {
namespace {

class SaveLayout : public FloorsFixture {};

TEST_F(SaveLayout, WritesEachPendingTableInOrderAndRebuildsFromTheStore)
{
    FloorsPage &designer = openDesigner();
    drag(2, QPoint(20, 0));
    // The drag leaves table 2 selected. Its x is read here because the selection is gone after the
    // save, and because the test then needs no assumption about how screen pixels convert to
    // layout units.
    const double movedX = designer.selectedTable()->x;
    click(QStringLiteral("designer.table.3"));
    click(QStringLiteral("designer.remove"));
    click(QStringLiteral("floors.addTable")); // 11, added and removed: nothing to send
    click(QStringLiteral("designer.remove"));
    // Number 11 is not given out again, although its table is gone.
    click(QStringLiteral("floors.addTable")); // 12
    click(QStringLiteral("designer.shape.round"));

    saveLayout();
    EXPECT_EQ(snackText(), QStringLiteral("Layout saved"));
    const std::vector<Json> writes = tableWrites();
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0]["id"], 2);
    EXPECT_EQ(writes[0]["values"]["position_h"], movedX);
    std::vector<std::string> fields;
    for (const auto &[field, value] : writes[0]["values"].items())
        fields.push_back(field);
    // An update carries all nine fields although only the position changed. The comparison covers
    // their order too, and that order is not alphabetical, so Json has to keep insertion order.
    EXPECT_EQ(fields, (std::vector<std::string>{"floor_id", "table_number", "seats", "shape", "position_h",
                                                "position_v", "width", "height", "color"}));
    EXPECT_EQ(writes[0]["values"]["color"], nullptr);
    EXPECT_EQ(writes[1]["id"], 3);
    // A removal is a write with the table's id that only switches active off; the record leaves
    // the local store as a result.
    EXPECT_EQ(writes[1]["values"].dump(), R"({"active":false})");
    EXPECT_FALSE(writes[2].contains("id"));
    EXPECT_EQ(writes[2]["values"]["table_number"], 12);
    EXPECT_EQ(writes[2]["values"]["shape"], "round");

    // The store took the back office's records: table 3 left it, 12 joined it.
    EXPECT_EQ(storedTable(3), std::nullopt);
    ASSERT_TRUE(storedTable(12));
    EXPECT_EQ(storedTable(12)->shape, QStringLiteral("round"));
    EXPECT_DOUBLE_EQ(storedTable(2)->positionH, movedX);
    // The drafts are made again from the snapshot read after the last write, nothing pending.
    ASSERT_TRUE(designer.drafts());
    EXPECT_FALSE(designer.drafts()->nextWrite());
    EXPECT_EQ(designer.selectedTable(), nullptr);
    EXPECT_NE(table(12), nullptr);
    EXPECT_EQ(table(3), nullptr);
    // The last draft is table 12, now carrying an id, so a later change updates it instead of
    // creating a second table.
    EXPECT_TRUE(designer.drafts()->tablesOf(1).back().id);

    // Nothing to write: no request, still "Layout saved".
    backOffice().clearRequests();
    saveLayout();
    EXPECT_TRUE(tableWrites().empty());
    EXPECT_EQ(snackText(), QStringLiteral("Layout saved"));
}

TEST_F(SaveLayout, RefusalStopsThePassAndSavingAgainCreatesNothingTwice)
{
    FloorsPage &designer = openDesigner();
    click(QStringLiteral("floors.addTable")); // 11
    click(QStringLiteral("floors.addTable")); // 12
    click(QStringLiteral("floors.floor.2"));
    drag(7, QPoint(10, 10));
    drag(8, QPoint(10, 10));
    // The request is already recorded when the callback runs, so a count of 3 means the third
    // write: 11 and 12 have been created, and table 7 is the one refused.
    backOffice().whenRequested([this](const RecordedRequest &request) {
        if (request.path.endsWith(kTablePath) && backOffice().requestsTo(kTablePath).size() == 3)
            backOffice().failRequests(kTablePath, 1, QStringLiteral("locked"), QStringLiteral("The floor is locked"));
    });

    saveLayout();
    EXPECT_TRUE(snackText().contains(QStringLiteral("The floor is locked"))) << snackText().toStdString();
    EXPECT_TRUE(enabled(QStringLiteral("floors.save")));
    ASSERT_EQ(tableWrites().size(), 3u);
    // The refused table and the one after it keep their changes; the two created tables keep their new ids.
    ASSERT_TRUE(designer.drafts());
    const std::vector<TableDraft> &hall = designer.drafts()->tablesOf(1);
    ASSERT_EQ(hall.size(), 8u);
    EXPECT_TRUE(hall[6].id && hall[7].id);
    EXPECT_FALSE(hall[6].changed || hall[7].changed);
    const std::vector<TableDraft> &terrace = designer.drafts()->tablesOf(2);
    EXPECT_TRUE(terrace[0].changed && terrace[1].changed);
    EXPECT_NE(table(7), nullptr);

    backOffice().whenRequested({});
    backOffice().clearRequests();
    saveLayout();
    EXPECT_EQ(snackText(), QStringLiteral("Layout saved"));
    const std::vector<Json> again = tableWrites();
    // Just the two updates: 11 and 12 have ids and no changes, so the second pass skips them.
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0]["id"], 7);
    EXPECT_EQ(again[1]["id"], 8);
    // Counted by number, since storedTable() returns the first match and would hide a duplicate.
    int elevens = 0, twelves = 0;
    for (const RestaurantTable &stored : storedTables()) {
        elevens += stored.tableNumber == 11;
        twelves += stored.tableNumber == 12;
    }
    EXPECT_EQ(elevens, 1);
    EXPECT_EQ(twelves, 1);
}

TEST_F(SaveLayout, WithoutConnectionNothingIsSavedAndTheDraftsStay)
{
    FloorsPage &designer = openDesigner();
    drag(1, QPoint(10, 0));
    stopBackOffice();
    saveLayout();
    EXPECT_EQ(snackText(), QStringLiteral("Saving needs a connection to the server."));
    ASSERT_TRUE(designer.drafts());
    EXPECT_TRUE(designer.drafts()->tablesOf(1).front().changed);
    // 40 is the stored position from before the drag; the failed save leaves the store untouched.
    EXPECT_DOUBLE_EQ(storedTable(1)->positionH, 40);
}

TEST_F(SaveLayout, TableAddedDuringThePassIsWrittenByIt)
{
    FloorsPage &designer = openDesigner();
    drag(1, QPoint(10, 0));
    backOffice().holdAnswersTo(kTablePath);
    // Clicked directly, because saveLayout() would wait for an end that cannot come while the
    // answer is held.
    click(QStringLiteral("floors.save"));
    ASSERT_TRUE(waitUntil([&] { return backOffice().requestsTo(kTablePath).size() == 1; }));
    EXPECT_FALSE(enabled(QStringLiteral("floors.save")));
    // The canvas and the inspector stay usable during the pass.
    click(QStringLiteral("floors.addTable"));
    EXPECT_EQ(designer.selectedTable()->number, 11);
    int finished = 0;
    // Connecting this late misses nothing: the pass is still waiting for table 1's answer.
    QObject::connect(&designer, &FloorsPage::saveFinished, [&] { ++finished; });
    backOffice().releaseAnswersTo(kTablePath);
    // Once table 1 is answered, the pass looks in the drafts for the next change and finds table
    // 11. A list of writes fixed at the click would miss it.
    ASSERT_TRUE(waitUntil([&] { return backOffice().requestsTo(kTablePath).size() == 2; }));
    backOffice().releaseAnswersTo(kTablePath);
    ASSERT_TRUE(waitUntil([&] { return finished > 0; }));
    EXPECT_EQ(snackText(), QStringLiteral("Layout saved"));
    const std::vector<Json> writes = tableWrites();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[1]["values"]["table_number"], 11);
    EXPECT_TRUE(storedTable(11));
}

TEST_F(SaveLayout, AddFloorWritesTheFloorAndKeepsUnsavedChanges)
{
    FloorsPage &designer = openDesigner();
    drag(1, QPoint(30, 0));
    // An empty name or Cancel changes nothing.
    addFloor(QString());
    addFloor(QStringLiteral("Garden"), false);
    EXPECT_TRUE(backOffice().requestsTo(kFloorPath).empty());
    EXPECT_TRUE(designer.drafts()->tablesOf(1).front().changed);

    // The surrounding spaces are trimmed before sending: the name arrives as "Garden".
    addFloor(QStringLiteral("  Garden "));
    const std::vector<RecordedRequest> floors = backOffice().requestsTo(kFloorPath);
    ASSERT_EQ(floors.size(), 1u);
    EXPECT_EQ(floors[0].json()["values"].dump(), R"({"name":"Garden"})");
    EXPECT_FALSE(floors[0].json().contains("id"));
    // Looked up by name, since the id is assigned on creation and the chip's key is built from it.
    const std::optional<RestaurantFloor> garden =
        db().selectOptional<RestaurantFloor>(Query().eq(QStringLiteral("name"), QStringLiteral("Garden")));
    ASSERT_TRUE(garden);
    const std::int64_t id = garden->id;
    EXPECT_TRUE(shown(QStringLiteral("floors.floor.%1").arg(id)));
    EXPECT_EQ(textOf(QStringLiteral("floors.floor.%1").arg(id)), QStringLiteral("Garden"));
    EXPECT_EQ(designer.selectedFloor(), 1);
    // The dragged table stays where it was moved to, still to be saved.
    EXPECT_TRUE(designer.drafts()->tablesOf(1).front().changed);
    EXPECT_GT(designer.drafts()->tablesOf(1).front().x, 40);
    EXPECT_TRUE(tableWrites().empty());
    // The new floor takes tables like any other.
    click(QStringLiteral("floors.floor.%1").arg(id));
    click(QStringLiteral("floors.addTable"));
    EXPECT_EQ(designer.drafts()->tablesOf(id).size(), 1u);

    // A floor that cannot be created: its sentence, and the drafts stay.
    backOffice().answerError(kFloorPath, QStringLiteral("denied"), QStringLiteral("No new floors"));
    addFloor(QStringLiteral("Cellar"));
    EXPECT_TRUE(snackText().contains(QStringLiteral("No new floors"))) << snackText().toStdString();
    // Both kinds of pending work survive the refusal: the moved table 1 and the unsaved table on
    // Garden.
    EXPECT_TRUE(designer.drafts()->tablesOf(1).front().changed);
    EXPECT_EQ(designer.drafts()->tablesOf(id).size(), 1u);
}

} // namespace
} // namespace zarvo::test
