/*
 * Exercises the floor designer through its widgets: opening a floor, dragging tables, editing them
 * in the inspector, adding and removing them, and saving. Tables hold positions and sizes in plan
 * units, and the canvas multiplies them by one scale that fits the whole plan, so the tests
 * convert between pixels and units with canvas().scale(). That scale changes when the inspector
 * opens or the plan grows, which is why the moment at which a test reads it matters. Extra tables
 * must be stored before openDesigner(), and edits then stay in drafts until the layout is saved.
 */
#include "floors_fixture.h"

#include "ui/admin/floors_inspector.h"
#include "ui/widgets/app_style.h"

#include <QLabel>

namespace zarvo::test {
namespace {

class Designer : public FloorsFixture {};

TEST_F(Designer, ShowsTheFirstFloorScaledToFitAndLeftToRight)
{
    FloorsPage &designer = openDesigner();
    EXPECT_EQ(designer.selectedFloor(), 1);
    EXPECT_TRUE(shown(QStringLiteral("floors.floor.1")));
    EXPECT_TRUE(shown(QStringLiteral("floors.floor.2")));
    EXPECT_TRUE(shown(QStringLiteral("floors.addTable")));
    EXPECT_FALSE(shown(QStringLiteral("designer.inspector")));
    for (int number = 1; number <= 6; ++number)
        EXPECT_NE(table(number), nullptr) << number;
    EXPECT_EQ(table(7), nullptr);

    // Every table lies within 840 × 540: the plan is the minimum 900 × 600, fitted into the canvas.
    const QSize space = canvas().size();
    EXPECT_EQ(canvas().extent(), QSizeF(900, 600));
    // The smaller ratio wins, so the plan fits in both directions. On a canvas of 720 × 540 the
    // ratios are 0.8 and 0.9; at 0.8, table 2 with its 110 × 100 at (200, 40) is drawn as 88 × 80
    // at (160, 32).
    const double scale = std::min(space.width() / 900.0, space.height() / 600.0);
    EXPECT_DOUBLE_EQ(canvas().scale(), scale);
    EXPECT_EQ(boxOf(2), QRectF(200 * scale, 40 * scale, 110 * scale, 100 * scale).toRect());

    click(QStringLiteral("floors.floor.2"));
    EXPECT_EQ(designer.selectedFloor(), 2);
    EXPECT_NE(table(7), nullptr);
    EXPECT_EQ(table(1), nullptr);
    // The canvas reads left to right in Arabic too.
    setLanguage(QStringLiteral("ar"));
    openDesigner();
    EXPECT_EQ(canvas().layoutDirection(), Qt::LeftToRight);
    // Compares drawn positions too, since mirrored coordinates would put table 1 to the right of
    // table 2 even with the right layout direction.
    EXPECT_LT(boxOf(1).x(), boxOf(2).x());
}

TEST_F(Designer, DraggingMovesInPlanUnitsWithinBoundsAndGrowsThePlan)
{
    FloorsPage &designer = openDesigner();
    // The inspector opens on the press and narrows the canvas: the drag goes at the scale it leaves.
    click(QStringLiteral("designer.table.1"));
    const double scale = canvas().scale();
    drag(1, QPoint(30, 15), 3);
    const TableDraft *moved = designer.selectedTable();
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->number, 1);
    // Pixels are divided by the scale to give units: at 0.8, a drag of 30 × 15 pixels moves the
    // table by 37.5 × 18.75, from (40, 40) to (77.5, 58.75). The tolerance only absorbs
    // floating-point error.
    EXPECT_NEAR(moved->x, 40 + 30 / scale, 1e-6);
    EXPECT_NEAR(moved->y, 40 + 15 / scale, 1e-6);
    EXPECT_TRUE(moved->changed);
    EXPECT_TRUE(shown(QStringLiteral("designer.inspector")));

    // Past the top and left edges: stops at 0.
    drag(1, QPoint(-2000, -2000));
    EXPECT_EQ(QPointF(designer.selectedTable()->x, designer.selectedTable()->y), QPointF(0, 0));

    // Out past the plan's edge: the extent grows and the whole plan shrinks to fit.
    const int pixels = qRound(800 * scale);
    drag(2, QPoint(pixels, 0));
    const TableDraft *far = designer.selectedTable();
    // The pixel count was rounded, so the distance is worked back from it instead of being taken
    // as exactly 800 units.
    EXPECT_NEAR(far->x, 200 + pixels / scale, 1e-6);
    EXPECT_GT(far->x, 900);
    // The plan reaches 60 units past the table's right edge: with x at 1000 and a width of 110, it
    // becomes 1170 wide. The height stays at its minimum of 600.
    EXPECT_EQ(canvas().extent(), QSizeF(far->x + 110 + 60, 600));
    EXPECT_LT(canvas().scale(), scale);
    EXPECT_EQ(boxOf(3).width(), qRound(110 * canvas().scale()));

    // Far beyond: held at 5000 (the pointer's way is read at the plan's scale of each step).
    for (int i = 0; i < 12; ++i)
        drag(2, QPoint(2000, 2000));
    // One drag covers a distance that depends on the current scale, so the loop repeats it until
    // both coordinates have reached the limit; further drags must not push past it.
    EXPECT_EQ(QPointF(designer.selectedTable()->x, designer.selectedTable()->y), QPointF(5000, 5000));
}

// A table's first drag, with the page laying itself out on the way (the inspector opens on the press): the table
// stays under the pointer where it was taken, at every step and once let go.
TEST_F(Designer, TheFirstDragFollowsThePointer)
{
    openDesigner();
    DesignerTable *widget = table(2);
    ASSERT_NE(widget, nullptr);
    // The table is taken at its centre, which lets offBy compare the centre with the pointer
    // directly. Taken anywhere else, the constant offset would count as an error.
    const QPoint start = widget->rect().center();
    const QPointF globalStart = widget->mapToGlobal(QPointF(start));
    // Measured in global coordinates, so it catches a table that is right within the canvas while
    // the canvas itself has shifted on the page.
    const auto offBy = [&](const QPointF &pointer) {
        return (widget->mapToGlobal(QPointF(widget->rect().center())) - pointer).manhattanLength();
    };
    QTest::mousePress(widget, Qt::LeftButton, {}, start);
    QPointF pointer = globalStart;
    for (int step = 1; step <= 10; ++step) {
        // Lets the layout started by the press or the previous move finish, so that the pointer is
        // mapped into the table's current place.
        QCoreApplication::processEvents();
        // Counted from the start and not from the last step, so errors can't add up; step 10 lies
        // 120 × 60 pixels from the start.
        pointer = globalStart + QPointF(12 * step, 6 * step);
        // The local position is worked out anew at each step because the table has moved under the
        // pointer since the last one.
        QMouseEvent move(QEvent::MouseMove, widget->mapFromGlobal(pointer), pointer, Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
        QCoreApplication::processEvents();
        // The distance is the sum of both axes, which leaves about one pixel each for rounding to
        // whole pixels.
        EXPECT_LE(offBy(pointer), 2.0) << "step " << step;
    }
    QTest::mouseRelease(widget, Qt::LeftButton, {}, widget->mapFromGlobal(pointer).toPoint());
    QCoreApplication::processEvents();
    EXPECT_LE(offBy(pointer), 2.0) << "let go";
    EXPECT_TRUE(shown(QStringLiteral("designer.inspector")));
}

TEST_F(Designer, InspectorEditsTheSelectedTable)
{
    // The width of 45 is not a whole number of steps above the lower limit, and the colour is
    // spelled exactly as a swatch has it. The next table has the same colour with blanks after the
    // commas.
    storeTable(Json{{"id", 11},
                    {"floor_id", 1},
                    {"table_number", 12},
                    {"seats", 2},
                    {"shape", "square"},
                    {"position_h", 600},
                    {"position_v", 300},
                    {"width", 45},
                    {"height", 100},
                    {"color", "rgb(235,109,109)"}});
    storeTable(Json{{"id", 12},
                    {"floor_id", 1},
                    {"table_number", 10000},
                    {"seats", 2},
                    {"shape", "round"},
                    {"position_h", 600},
                    {"position_v", 100},
                    {"width", 90},
                    {"height", 90},
                    {"color", "rgb(235, 109, 109)"}});
    FloorsPage &designer = openDesigner();
    const auto swatchChosen = [&](int index) {
        // The cast is unchecked, so this name must belong to a ColorSwatch.
        return static_cast<ColorSwatch *>(find<QAbstractButton>(QStringLiteral("designer.color.%1").arg(index)))
            ->isChosen();
    };
    const auto chosenSwatches = [&] {
        int count = 0;
        for (int i = 0; i < 6; ++i)
            count += swatchChosen(i);
        return count;
    };

    click(QStringLiteral("designer.table.12"));
    EXPECT_EQ(textOf(QStringLiteral("designer.width")), QStringLiteral("45"));
    EXPECT_TRUE(swatchChosen(1)); // the exact colour text
    EXPECT_EQ(chosenSwatches(), 1);
    // A step is 10, so 45 would go to 35; the lower limit stops it at 40.
    click(QStringLiteral("designer.width.minus"));
    EXPECT_EQ(textOf(QStringLiteral("designer.width")), QStringLiteral("40"));
    click(QStringLiteral("designer.height.plus"));
    EXPECT_EQ(textOf(QStringLiteral("designer.height")), QStringLiteral("110"));
    click(QStringLiteral("designer.guests.plus"));
    EXPECT_EQ(textOf(QStringLiteral("designer.guests")), QStringLiteral("3"));
    click(QStringLiteral("designer.shape.round"));
    click(QStringLiteral("designer.color.4"));
    const TableDraft *edited = designer.selectedTable();
    EXPECT_EQ(edited->shape, QStringLiteral("round"));
    EXPECT_EQ(edited->color, QStringLiteral("rgb(108,182,235)"));
    EXPECT_TRUE(edited->changed);
    EXPECT_TRUE(swatchChosen(4));
    EXPECT_EQ(table(12)->fillColor(), QColor(108, 182, 235));
    // The swatches are announced by their colours' names, in the language in force.
    const auto swatchName = [&](int index) {
        return find<QAbstractButton>(QStringLiteral("designer.color.%1").arg(index))->accessibleName();
    };
    EXPECT_EQ(swatchName(0), QStringLiteral("Green"));
    EXPECT_EQ(swatchName(4), QStringLiteral("Blue"));
    EXPECT_EQ(find<QAbstractButton>(QStringLiteral("designer.color.5"))->toolTip(), QStringLiteral("Grey"));
    setLanguage(QStringLiteral("ar"));
    QCoreApplication::processEvents();
    EXPECT_EQ(swatchName(1), QStringLiteral("أحمر"));
    setLanguage(QStringLiteral("en"));

    // The same colour written with blanks is readable but no choice: drawn in it, no check mark.
    click(QStringLiteral("designer.table.10000"));
    EXPECT_EQ(chosenSwatches(), 0);
    EXPECT_EQ(table(10000)->fillColor(), QColor(235, 109, 109));
    click(QStringLiteral("designer.number.minus"));
    // 10000 is above what four digits hold, yet one step down gives 9999 and two steps up give
    // 10001: the stepper neither clamps the number nor stops at 10000.
    EXPECT_EQ(textOf(QStringLiteral("designer.number")), QStringLiteral("9999"));
    for (int i = 0; i < 2; ++i)
        click(QStringLiteral("designer.number.plus"));
    EXPECT_EQ(textOf(QStringLiteral("designer.number")), QStringLiteral("10001"));

    // Duplicate numbers are allowed: table 2 becomes a second table 3.
    click(QStringLiteral("designer.table.2"));
    click(QStringLiteral("designer.number.plus"));
    int threes = 0;
    // Each comparison adds 0 or 1. The widgets are counted directly because a lookup by number
    // can't tell two tables with the same number apart.
    for (const DesignerTable *widget : canvas().tableWidgets())
        threes += widget->table().number == 3;
    EXPECT_EQ(threes, 2);
    EXPECT_EQ(table(2), nullptr);

    // Choosing the floor already chosen closes the inspector.
    click(QStringLiteral("floors.floor.1"));
    EXPECT_EQ(designer.selectedTable(), nullptr);
    EXPECT_FALSE(shown(QStringLiteral("designer.inspector")));
}

TEST_F(Designer, UnreadableColourIsDrawnInThePrimaryColour)
{
    storeTable(Json{{"id", 11},
                    {"floor_id", 1},
                    {"table_number", 11},
                    {"seats", 2},
                    {"shape", "square"},
                    {"position_h", 600},
                    {"position_v", 300},
                    {"width", 90},
                    {"height", 90},
                    {"color", "lagoon"}});
    openDesigner();
    // The stored text can't be read as a colour, so the drawing falls back to the theme's primary
    // colour, as it does for table 1.
    EXPECT_EQ(table(11)->fillColor(), appThemeInForce().colors.primary);
    EXPECT_EQ(table(1)->fillColor(), appThemeInForce().colors.primary); // no colour stored
}

TEST_F(Designer, AddTableNumbersAfterTheHighestOnAnyFloorRemovedIncluded)
{
    storeTable(Json{{"id", 11},
                    {"floor_id", 2},
                    {"table_number", 12},
                    {"seats", 2},
                    {"shape", "square"},
                    {"position_h", 600},
                    {"position_v", 300},
                    {"width", 90},
                    {"height", 90}});
    FloorsPage &designer = openDesigner();
    click(QStringLiteral("floors.floor.2"));
    click(QStringLiteral("designer.table.12"));
    // Removes the table only in the drafts; nothing is saved before the new table asks for its
    // number.
    click(QStringLiteral("designer.remove"));
    EXPECT_EQ(table(12), nullptr);
    EXPECT_FALSE(shown(QStringLiteral("designer.inspector")));

    click(QStringLiteral("floors.floor.1"));
    click(QStringLiteral("floors.addTable"));
    ASSERT_NE(designer.selectedTable(), nullptr);
    // The removed table on the other floor still counts, so the new number is 12 + 1 = 13 and
    // can't collide with a record that is still stored.
    EXPECT_EQ(designer.selectedTable()->number, 13);
    EXPECT_EQ(designer.selectedTable()->floor, 1);
    // A new table starts at (40, 40) in plan units. The scale is read after adding because the
    // inspector that opens with the table narrows the canvas.
    EXPECT_EQ(boxOf(13).topLeft(), QPointF(40 * canvas().scale(), 40 * canvas().scale()).toPoint());
    EXPECT_TRUE(shown(QStringLiteral("designer.inspector")));
}

} // namespace
} // namespace zarvo::test

namespace zarvo::test {
namespace {

TEST_F(Designer, WithoutFloorsOnlyTheFloorActionsShow)
{
    // Only the floors are deleted, so the designer must also cope with tables whose floor is gone.
    db().remove<RestaurantFloor>();
    // The provider must read the store again, or the designer could open on a snapshot that still
    // has the floors.
    adminDataProvider(scope()).invalidate();
    FloorsPage &designer = openDesigner();
    EXPECT_EQ(designer.selectedFloor(), std::nullopt);
    EXPECT_TRUE(shown(QStringLiteral("floors.addFloor")));
    EXPECT_TRUE(enabled(QStringLiteral("floors.save")));
    EXPECT_FALSE(shown(QStringLiteral("floors.addTable")));
    EXPECT_TRUE(canvas().tableWidgets().empty());
    saveLayout();
    EXPECT_EQ(snackText(), QStringLiteral("Layout saved"));
    // Saving an empty layout succeeds with the usual message and sends no table, not even those
    // left without a floor.
    EXPECT_TRUE(tableWrites().empty());
}

} // namespace
} // namespace zarvo::test
