/*
 * Drives the table picker through simulated clicks and checks its tiles, its floor chips and the
 * table it hands back. A test starts the dialog with open, which leaves the answer pending in a
 * task and the live dialog in m_dialog, then clicks widgets by key. Once a click or Escape has
 * closed the dialog, finish takes the task and gives the chosen table, or nothing after a cancel.
 * Bills and tables changed in between must show on the tiles of the dialog already open.
 */
#include "floor_fixture.h"

#include "ui/widgets/app_style.h"

#include <QFontMetrics>

namespace zarvo {
namespace {

using test::waitUntil;

class MoveTableDialogTest : public test::FloorFixture {
protected:
    // The task goes back unfinished: waiting for the answer here would block, because the test has
    // yet to click. Without a `currentTable` no tile is marked as current.
    QCoro::Task<std::optional<RestaurantTable>> open(std::optional<std::int64_t> currentTable)
    {
        auto asking = MoveTableDialog::ask(&hostScreen(), m_session.uuid, currentTable);
        m_dialog = dynamic_cast<MoveTableDialog *>(waitForDialog(u"moveTable"_qs));
        // An ASSERT would not compile here, since it returns void and this function returns a
        // task.
        EXPECT_NE(m_dialog, nullptr);
        return asking;
    }

    static QColor fillOf(QWidget *tile) { return tile->property("fillColor").value<QColor>(); }

    QPointer<MoveTableDialog> m_dialog;
};

TEST_F(MoveTableDialogTest, OpensOnTheBillsFloorAndFollowsTheDraftsLive)
{
    billAt(8, 12.0); // the bill being moved
    billAt(9, 6.0);
    billAt(10, std::nullopt); // an empty bill counts for nothing
    auto asking = open(8);
    EXPECT_EQ(m_dialog->chosenFloor(), kTerrace);
    EXPECT_TRUE(find<QPushButton>(u"moveTable.floor.2"_qs)->isChecked());
    EXPECT_FALSE(find<QPushButton>(u"moveTable.floor.1"_qs)->isChecked());

    EXPECT_EQ(fillOf(tile(8)), floor_colors::current);
    EXPECT_EQ(tile(8)->label(), u"This is the current table."_qs);
    // The caption keeps a readable size on the small tile: it wraps (and ends in "…" where lines run out).
    EXPECT_GE(tile(8)->labelFont().pixelSize(), appThemeInForce().smallestTextPx);
    EXPECT_GT(tile(8)->labelLines().size(), 1);
    // Each wrapped line is measured in the tile's own label font and must leave at least 8 pixels
    // of the tile's width free.
    for (const QString &line : tile(8)->labelLines())
        EXPECT_LE(QFontMetrics(tile(8)->labelFont()).horizontalAdvance(line), tile(8)->width() - 8)
            << line.toStdString();
    EXPECT_EQ(fillOf(tile(9)), floor_colors::busy);
    EXPECT_EQ(tile(9)->label(), u"1 bills"_qs);
    EXPECT_EQ(fillOf(tile(10)), floor_colors::free);
    EXPECT_EQ(tile(10)->label(), std::nullopt);
    EXPECT_EQ(fillOf(tile(7)), floor_colors::free);

    // Tapping the bill's own table does nothing.
    click(u"table.8"_qs);
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown(u"moveTable"_qs));

    // A waiter's order arriving meanwhile colours its table.
    const RemoteImport waiter =
        sell().addWaiterOrder(std::nullopt, Json::array({{{"product_id", kEspressoId}, {"qty", 2}}}), m_session.uuid, 7,
                              Cashier{kWaiter, u"Walid"_qs, false});
    ASSERT_TRUE(waiter.order);
    EXPECT_EQ(fillOf(tile(7)), floor_colors::busy);
    EXPECT_EQ(tile(7)->label(), u"1 bills"_qs);
    // The label counts bills, not money: a second draft at table 9 takes it from 1 to 2.
    billAt(9, 3.0);
    EXPECT_EQ(tile(9)->label(), u"2 bills"_qs);

    // The other floor, then a table there.
    click(u"moveTable.floor.1"_qs);
    EXPECT_EQ(m_dialog->chosenFloor(), kMainHall);
    EXPECT_TRUE(find<QPushButton>(u"moveTable.floor.1"_qs)->isChecked());
    click(u"table.4"_qs);
    // The tap on a table is the whole answer, with no confirming step, so the task can be finished
    // at once.
    const std::optional<RestaurantTable> chosen = finish(std::move(asking));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->id, 4);
    EXPECT_EQ(chosen->tableNumber, 4);
}

TEST_F(MoveTableDialogTest, WithoutATableOpensOnTheFirstFloorAndCancelGivesNothing)
{
    billAt(1, 5.0);
    auto asking = open(std::nullopt);
    EXPECT_EQ(m_dialog->chosenFloor(), kMainHall);
    EXPECT_EQ(fillOf(tile(1)), floor_colors::busy) << "no table is marked as current";
    EXPECT_EQ(tile(1)->label(), u"1 bills"_qs);
    click(u"moveTable.cancel"_qs);
    EXPECT_FALSE(finish(std::move(asking)));

    // The first task is spent, so the dialog is asked for anew; Escape must give the same empty
    // answer as the button.
    auto again = open(std::nullopt);
    pressEscape();
    EXPECT_FALSE(finish(std::move(again)));
}

TEST_F(MoveTableDialogTest, OneFloorShowsNoChipsAndAnEmptyFloorSaysSo)
{
    db().remove<RestaurantTable>(Query().eq(QStringLiteral("floor_id"), kTerrace));
    db().remove<RestaurantFloor>(Query().eq(QStringLiteral("id"), kMainHall));
    // The rows were removed straight in the database, so the catalog version is bumped to have the
    // floor plan read again.
    scope().catalogVersion().bump();
    auto asking = open(std::nullopt);
    EXPECT_EQ(m_dialog->chosenFloor(), kTerrace);
    EXPECT_FALSE(shown(u"moveTable.floor.2"_qs));
    EXPECT_TRUE(shown(u"moveTable.noTables"_qs));
    EXPECT_EQ(textOf(u"moveTable.noTables"_qs), u"That table is not on this floor plan."_qs);
    // A reload that brings tables back shows them on the chosen floor.
    db().insert(RestaurantTablesCompanion::insert(kTerrace, 21, 21, 4, u"square"_qs, 40.0, 40.0, 110.0, 100.0));
    scope().catalogVersion().bump();
    QCoreApplication::processEvents(); // a plan added to the shown dialog shows on the next turn
    EXPECT_FALSE(shown(u"moveTable.noTables"_qs));
    EXPECT_EQ(fillOf(tile(21)), floor_colors::free);
    click(u"moveTable.cancel"_qs);
    EXPECT_FALSE(finish(std::move(asking)));
}

} // namespace
} // namespace zarvo
