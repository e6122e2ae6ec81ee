#include "data/schema.h"

#include "data/catalog_tables.h"
#include "data/device_tables.h"
#include "data/master_tables.h"
#include "data/sales_tables.h"
#include "data/settings_tables.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>

#include <QDebug>

namespace zarvo {
namespace {

void createTable(SQLite::Database &connection, const TableInfo &table)
{
    connection.exec(table.createSql().toStdString());
}

void addColumn(SQLite::Database &connection, const TableInfo &table, const char *column)
{
    connection.exec(table.addColumnSql(QString::fromUtf8(column)).toStdString());
}

} // namespace

const std::vector<const TableInfo *> &Schema::allTables()
{
    static const std::vector<const TableInfo *> tables = {
        &KeyValue::table(),     &ServerProfile::table(), &MasterRecord::table(),    &ModelMeta::table(),
        &PosCategory::table(),  &Product::table(),       &RestaurantFloor::table(), &RestaurantTable::table(),
        &Taxe::table(),         &PaymentMethod::table(), &StoredImage::table(),     &LocalPrinter::table(),
        &Employee::table(),     &LocalSession::table(),  &LocalOrder::table(),      &LocalOrderLine::table(),
        &LocalPayment::table(), &LocalCashMove::table(), &StoredTemplate::table(),  &KitchenSentData::table(),
        &KitchenVoid::table(),  &ApprovalLog::table(),   &RemoteInboxData::table(),
    };
    return tables;
}

void Schema::setUp(SQLite::Database &connection)
{
    const int stored = connection.execAndGet("PRAGMA user_version;").getInt();
    if (stored == kVersion)
        return;
    if (stored > kVersion) {
        // Written by a newer program: re-marking it would make that program upgrade it again.
        qWarning().noquote() << QStringLiteral("Store: file version %1 is newer than %2; opened without schema changes")
                                    .arg(stored)
                                    .arg(kVersion);
        return;
    }
    SQLite::Transaction transaction(connection);
    if (stored == 0)
        create(connection);
    else
        upgrade(connection, stored);
    connection.exec("PRAGMA user_version = " + std::to_string(kVersion) + ";");
    transaction.commit();
}

void Schema::create(SQLite::Database &connection)
{
    for (const TableInfo *table : allTables())
        createTable(connection, *table);
}

void Schema::upgrade(SQLite::Database &connection, int from)
{
    // Each step tests the version the file started from: a table created by an earlier step already
    // has the columns that later steps add to older copies of it.
    if (from < 2)
        createTable(connection, LocalPrinter::table());
    if (from < 3) {
        addColumn(connection, ServerProfile::table(), "device_id");
        const std::vector<const TableInfo *> salesAndStaff = {&Employee::table(),     &LocalSession::table(),
                                                              &LocalOrder::table(),   &LocalOrderLine::table(),
                                                              &LocalPayment::table(), &LocalCashMove::table()};
        for (const TableInfo *table : salesAndStaff)
            createTable(connection, *table);
    }
    if (from < 4) {
        if (from >= 2)
            addColumn(connection, LocalPrinter::table(), "auto_print");
        createTable(connection, StoredTemplate::table());
        createTable(connection, KitchenSentData::table());
    }
    if (from < 5) {
        if (from >= 3) {
            addColumn(connection, LocalSession::table(), "cashier_employee_id");
            addColumn(connection, LocalSession::table(), "cashier_name");
            addColumn(connection, LocalOrder::table(), "refund_of_uuid");
            addColumn(connection, LocalOrderLine::table(), "refunded_line_uuid");
        }
        createTable(connection, ApprovalLog::table());
        createTable(connection, RemoteInboxData::table());
    }
    if (from < 6)
        createTable(connection, KitchenVoid::table());
}

} // namespace zarvo
