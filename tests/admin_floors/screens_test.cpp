/*
 * Captures the floors designer with a table open in its inspector, then switches the page to
 * Arabic and checks how inspector and canvas are placed.
 */
#include "floors_fixture.h"

namespace zarvo::test {
namespace {

class FloorsScreens : public FloorsFixture {};

TEST_F(FloorsScreens, DesignerWithItsInspector)
{
    // The table has to be stored before the designer opens, since the drafts are built from the
    // store.
    storeTable(Json{{"id", 11},
                    {"floor_id", 1},
                    {"table_number", 11},
                    {"seats", 6},
                    {"shape", "round"},
                    {"position_h", 560},
                    {"position_v", 330},
                    {"width", 120},
                    {"height", 120},
                    {"color", "rgb(235,191,109)"}});
    saveScreens(QStringLiteral("floors_designer"), [this]() -> QWidget * {
        openDesigner();
        click(QStringLiteral("designer.table.11"));
        return panel();
    });

    // In Arabic the inspector is at the start (left) and the canvas is not mirrored.
    setLanguage(QStringLiteral("ar"));
    // Opened again under the new language; table 11 is selected anew so that the inspector has a
    // table to show.
    openDesigner();
    click(QStringLiteral("designer.table.11"));
    QWidget *inspector = find<QWidget>(QStringLiteral("designer.inspectorCard"));
    QWidget *canvasCard = find<QWidget>(QStringLiteral("designer.canvasCard"));
    EXPECT_LT(inspector->mapToGlobal(QPoint()).x(), canvasCard->mapToGlobal(QPoint()).x());
    EXPECT_EQ(inspector->width(), 260);
    EXPECT_LT(boxOf(1).x(), boxOf(2).x());
    expectKeysAndNames(panel());
}

} // namespace
} // namespace zarvo::test
