/*
 * Checks how printers are stored, changed, removed, ordered and watched, and how their category
 * list is read. Rows go in through companions, which carry only the fields that were set, and come
 * back as full LocalPrinter values for comparison. Each test gets its store from the StoreTest
 * base, which is built before the repository that uses it.
 */
#include "printing/printer_repository.h"

#include "data/store_fixture.h"

#include <gtest/gtest.h>

using namespace zarvo;
using namespace zarvo::test;

namespace {

class PrinterRepositoryTest : public StoreTest {
protected:
    PrinterRepository printers{db()};
};

QStringList namesOf(const std::vector<LocalPrinter> &rows)
{
    QStringList names;
    for (const LocalPrinter &row : rows)
        names << row.name;
    return names;
}

} // namespace

TEST_F(PrinterRepositoryTest, NewPrinterTakesTheDefaultsAndUpdatesTouchOnlyItsRow)
{
    const std::int64_t id = printers.save(LocalPrintersCompanion::insert(u"Front"_qs));
    const std::int64_t other = printers.save(LocalPrintersCompanion::insert(u"Bar"_qs));
    EXPECT_NE(id, other);

    // The whole row is compared, so fields not set here, such as host, must equal those of a newly
    // made LocalPrinter.
    LocalPrinter expected;
    expected.id = id;
    expected.name = u"Front"_qs;
    expected.role = u"receipt"_qs;
    expected.connection = u"network"_qs;
    expected.port = 9100;
    expected.paperWidth = 80;
    expected.printMode = u"raster"_qs;
    expected.cashDrawer = false;
    expected.categoryIds = u"[]"_qs;
    expected.active = true;
    expected.autoPrint = true;
    std::vector<LocalPrinter> rows = printers.all();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], expected);

    // With an id set, save() updates that row and returns the same id; fields left unset in the
    // companion keep their stored values.
    LocalPrintersCompanion change;
    change.id = id;
    change.host = std::optional<QString>(u"192.168.1.40"_qs);
    change.paperWidth = std::int64_t(58);
    EXPECT_EQ(printers.save(change), id);
    expected.host = u"192.168.1.40"_qs;
    expected.paperWidth = 58;
    rows = printers.all();
    EXPECT_EQ(rows[0], expected);
    EXPECT_EQ(rows[1].name, u"Bar"_qs);
    EXPECT_EQ(rows[1].paperWidth, 80);

    // Removing an id twice, or one that does not exist, changes nothing and does not throw.
    printers.remove(id);
    printers.remove(id);
    printers.remove(9999);
    EXPECT_EQ(namesOf(printers.all()), QStringList{u"Bar"_qs});
}

TEST_F(PrinterRepositoryTest, WatchedByRoleThenName)
{
    const auto watched = printers.watchAll();
    EmitCounter emits(*watched);
    printers.save(LocalPrintersCompanion::insert(u"C"_qs));
    printers.save(LocalPrintersCompanion::insert(u"B"_qs, {}, u"kitchen"_qs));
    printers.save(LocalPrintersCompanion::insert(u"A"_qs, {}, u"kitchen"_qs));
    // One emission for each save.
    EXPECT_EQ(emits.count, 3);
    // "kitchen" sorts before "receipt", so C comes last although it was saved first and has the
    // default role.
    EXPECT_EQ(namesOf(watched->value()), QStringList({u"A"_qs, u"B"_qs, u"C"_qs}));
}

TEST_F(PrinterRepositoryTest, CategoryIds)
{
    LocalPrinter printer;
    for (const auto &[text, ids] : std::vector<std::pair<QString, std::vector<std::int64_t>>>{
             {u"[3,5]"_qs, {3, 5}}, {u"[]"_qs, {}}, {u" [ 12 ] "_qs, {12}}}) {
        printer.categoryIds = text;
        EXPECT_EQ(PrinterRepository::categoryIdsOf(printer), ids) << text.toStdString();
    }
    // Only a JSON list of whole numbers is accepted. Other text, a null string included, throws
    // instead of passing for an empty list.
    for (const QString &bad : {u"3,5"_qs, u"{\"a\":1}"_qs, u"[\"3\"]"_qs, u"[1.5]"_qs, QString()}) {
        printer.categoryIds = bad;
        EXPECT_ANY_THROW(PrinterRepository::categoryIdsOf(printer)) << bad.toStdString();
    }
}
