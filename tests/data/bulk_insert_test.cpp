/*
 * Checks that rows written in bulk behave like ordinary rows of their table. Values are added in
 * the order of the columns named at construction, and insert() ends a row. A watcher opened
 * beforehand is told once, after the surrounding transaction commits, and a column left out of the
 * list reads back as 0 here.
 */
#include "data/app_database.h"
#include "data/catalog_tables.h"
#include "store_fixture.h"

#include <gtest/gtest.h>

namespace zarvo {
namespace {

using test::EmitCounter;
using BulkInsertTest = test::StoreTest;

TEST_F(BulkInsertTest, RowsAreWrittenAndWatchersToldAfterTheCommit)
{
    auto floors = db().watch<RestaurantFloor>();
    EmitCounter changes(*floors);
    db().transaction([&] {
        BulkInsert rows(db(), RestaurantFloor::table(), {"id", "name", "background_color"});
        rows.add(1).add(std::string_view("Main")).addNull().insert();
        rows.add(2).add(QString("Terrace \u00e9")).add(std::optional<QString>("#fff")).insert();
        EXPECT_EQ(changes.count, 0);
    });
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(floors->value(),
              (std::vector<RestaurantFloor>{{1, "Main", 0, std::nullopt}, {2, "Terrace \u00e9", 0, "#fff"}}));
}

TEST_F(BulkInsertTest, TheTablesConstraintsAndDeclarationHold)
{
    EXPECT_THROW(BulkInsert(db(), RestaurantFloor::table(), {"id", "nonsense"}), std::invalid_argument);
    BulkInsert rows(db(), RestaurantFloor::table(), {"id", "name"});
    // The null name is refused, and the same object then takes a complete row with that id.
    EXPECT_THROW(rows.add(1).addNull().insert(), StoreException);
    rows.add(1).add(std::string_view("Main")).insert();
    EXPECT_THROW(rows.add(1).add(std::string_view("Again")).insert(), StoreException);
    EXPECT_EQ(db().select<RestaurantFloor>().size(), 1u);
}

} // namespace
} // namespace zarvo
