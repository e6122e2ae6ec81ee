#include "data/schema.h"

#include "data/catalog_tables.h"
#include "data/device_tables.h"
#include "data/master_tables.h"
#include "data/sales_tables.h"
#include "data/settings_tables.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <QDebug>
#include <QSet>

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

IndexInfo index(const char *name, const TableInfo &table, QStringList columns, const char *where = "",
                const char *collation = "")
{
    IndexInfo info{QString::fromUtf8(name), &table, std::move(columns), QString::fromUtf8(where),
                   QString::fromUtf8(collation)};
    // Only declared names reach SQL text; a misspelt column fails here, at the first use of the list.
    for (const QString &column : info.columns)
        table.column(column);
    return info;
}

} // namespace

QString IndexInfo::createSql() const
{
    QStringList quoted;
    for (const QString &column : columns)
        quoted << (collation.isEmpty() ? quoteName(column)
                                       : quoteName(column) + QStringLiteral(" COLLATE ") + collation);
    QString sql = QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                      .arg(quoteName(name), quoteName(table->name()), quoted.join(QStringLiteral(", ")));
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    return sql + QLatin1Char(';');
}

const std::vector<IndexInfo> &Schema::allIndexes()
{
    static const std::vector<IndexInfo> indexes = {
        // The open session of a configuration; the sessions whose opening or closing waits for upload.
        index("local_sessions_by_config", LocalSession::table(), {"config_id", "state"}),
        index("local_sessions_by_sync_state", LocalSession::table(), {"sync_state"}),
        // A session's drafts, paid orders and orders; the paid orders waiting for upload; the newest paid
        // orders (reprint, dashboard); an order found by its name, exactly or (a typed order number) without
        // case. The paid-at index leads with the time, not the state: led by the state, it would look to the
        // planner like a better way to the waiting orders (in paid-at order, and nearly all orders are paid) than
        // the upload state.
        index("local_orders_by_session", LocalOrder::table(), {"session_uuid", "state"}),
        index("local_orders_by_sync_state", LocalOrder::table(), {"sync_state"}),
        index("local_orders_by_paid_at", LocalOrder::table(), {"paid_at"}),
        index("local_orders_by_name", LocalOrder::table(), {"name"}),
        index("local_orders_by_name_nocase", LocalOrder::table(), {"name"}, "", "NOCASE"),
        // A customer's orders (the ledger's open sales of one customer).
        index("local_orders_by_partner", LocalOrder::table(), {"partner_id"}, "\"partner_id\" IS NOT NULL"),
        // The customers' balances add up every payment on account ever made. The ledger walks the payments
        // on account in the order of the payments' index by method (only those, and only the columns it
        // needs) and finds each one's order in this one, which holds only the orders with a customer and is
        // small enough to stay in the store's cache; neither table itself is visited.
        index("local_orders_with_partner", LocalOrder::table(), {"uuid", "state", "partner_id"},
              "\"partner_id\" IS NOT NULL"),
        // An order's lines by position; the refund lines of sold lines.
        index("local_order_lines_by_order", LocalOrderLine::table(), {"order_uuid", "position"}),
        index("local_order_lines_by_refunded_line", LocalOrderLine::table(), {"refunded_line_uuid"},
              "\"refunded_line_uuid\" IS NOT NULL"),
        index("local_payments_by_order", LocalPayment::table(), {"order_uuid"}),
        index("local_payments_by_method", LocalPayment::table(), {"payment_method_id", "order_uuid", "amount"}),
        // A session's cash moves; those waiting for upload.
        index("local_cash_moves_by_session", LocalCashMove::table(), {"session_uuid"}),
        index("local_cash_moves_by_sync_state", LocalCashMove::table(), {"sync_state"}),
        // Kitchen cancellations of a session (reports) and those waiting for upload.
        index("kitchen_voids_by_session", KitchenVoid::table(), {"session_uuid"}),
        index("kitchen_voids_by_sync_state", KitchenVoid::table(), {"sync_state"}),
        // Approval records waiting for upload; the newest ones for the approvals page.
        index("approval_logs_by_sync_state", ApprovalLog::table(), {"sync_state"}),
        index("approval_logs_by_created_at", ApprovalLog::table(), {"created_at"}),
        // Remote orders whose acknowledgement waits for upload.
        index("remote_inbox_by_acked", RemoteInboxData::table(), {"acked"}),
    };
    return indexes;
}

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
    if (stored == kVersion) {
        addMissingIndexes(connection);
        return;
    }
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
    createIndexes(connection);
    connection.exec("PRAGMA user_version = " + std::to_string(kVersion) + ";");
    transaction.commit();
}

void Schema::create(SQLite::Database &connection)
{
    for (const TableInfo *table : allTables())
        createTable(connection, *table);
}

void Schema::createIndexes(SQLite::Database &connection)
{
    for (const IndexInfo &index : allIndexes())
        connection.exec(index.createSql().toStdString());
}

void Schema::addMissingIndexes(SQLite::Database &connection)
{
    QSet<QString> tables;
    QSet<QString> indexes;
    SQLite::Statement objects(connection, "SELECT type, name FROM sqlite_master WHERE type IN ('table', 'index');");
    while (objects.executeStep()) {
        const QString name = QString::fromStdString(objects.getColumn(1).getString());
        (objects.getColumn(0).getString() == "table" ? tables : indexes).insert(name);
    }
    std::vector<const IndexInfo *> missing;
    for (const IndexInfo &index : allIndexes()) {
        if (!indexes.contains(index.name) && tables.contains(index.table->name()))
            missing.push_back(&index);
    }
    if (missing.empty())
        return;
    // Written by a program from before the indexes; building them reads every stored row once. They only make
    // reads faster: where they cannot be built (a full disk, a name taken), the store works without them, as the
    // program before did, and the next opening tries again.
    qInfo().noquote() << QStringLiteral("Store: adding %1 missing indexes").arg(missing.size());
    try {
        SQLite::Transaction transaction(connection);
        for (const IndexInfo *index : missing)
            connection.exec(index->createSql().toStdString());
        transaction.commit();
    } catch (const SQLite::Exception &failure) {
        qWarning().noquote() << QStringLiteral("Store: the %1 missing indexes could not be added; opened without them "
                                               "and tried again at the next opening: %2")
                                    .arg(missing.size())
                                    .arg(QString::fromUtf8(failure.what()));
    }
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
