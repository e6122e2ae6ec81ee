/*
 * Writes a SQLite file as the store looked at an earlier schema version, with predictable sample
 * rows. It starts from the current schema and leaves out the tables and columns that came later,
 * going by the two lists kept here. The sample values depend only on column and row, so a test can
 * work out what it should find after opening the file.
 */
#include "support/store_history.h"

#include "data/schema.h"
#include "data/table.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace zarvo::test {

// Each version names only the tables it brought; tablesAt adds them up, so version 2 has 11 + 1 =
// 12. A table that is in the schema but not listed here is never written.
QStringList StoreHistory::tablesAddedIn(int version)
{
    switch (version) {
    case 1:
        return {"key_values", "server_profiles",   "master_records",    "model_metas", "pos_categories",
                "products",   "restaurant_floors", "restaurant_tables", "taxes",       "payment_methods",
                "images"};
    case 2:
        return {"local_printers"};
    case 3:
        return {"employees",         "local_sessions", "local_orders",
                "local_order_lines", "local_payments", "local_cash_moves"};
    case 4:
        return {"receipt_templates", "kitchen_sent"};
    case 5:
        return {"approval_logs", "remote_inbox"};
    case 6:
        return {"kitchen_voids"};
    default:
        return {};
    }
}

QStringList StoreHistory::tablesAt(int version)
{
    QStringList tables;
    for (int v = 1; v <= version; ++v)
        tables << tablesAddedIn(v);
    return tables;
}

// Holds only columns that are younger than their table; a column not listed counts as being there
// from the start. Orders came in version 3 and "refund_of_uuid" in 5, so files of versions 3 and 4
// have the table without that column.
const std::map<QString, int> &StoreHistory::addedColumns()
{
    static const std::map<QString, int> columns = {
        {"server_profiles.device_id", 3},          {"local_printers.auto_print", 4},
        {"local_sessions.cashier_employee_id", 5}, {"local_sessions.cashier_name", 5},
        {"local_orders.refund_of_uuid", 5},        {"local_order_lines.refunded_line_uuid", 5},
    };
    return columns;
}

QString StoreHistory::sampleText(const QString &column, int row)
{
    return QStringLiteral("%1-%2").arg(column).arg(row);
}

// The file must not hold these tables yet: an existing one is opened as it is, and CREATE TABLE
// then throws. With `rowsPerTable` at 0 the tables are made but stay empty.
void StoreHistory::write(const QString &path, int version, int rowsPerTable)
{
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    const QStringList present = tablesAt(version);
    for (const TableInfo *table : Schema::allTables()) {
        if (!present.contains(table->name()))
            continue;
        std::vector<const ColumnDef *> columns;
        for (const ColumnDef &column : table->columns()) {
            const auto added = addedColumns().find(table->name() + QLatin1Char('.') + column.name);
            if (added == addedColumns().end() || added->second <= version)
                columns.push_back(&column);
        }
        QStringList definitions;
        QStringList names;
        QStringList marks;
        bool autoIncrement = false;
        for (const ColumnDef *column : columns) {
            definitions << column->definition();
            names << quoteName(column->name);
            marks << QStringLiteral("?");
            autoIncrement = autoIncrement || column->options.autoIncrement;
        }
        QString create = QStringLiteral("CREATE TABLE %1 (%2").arg(quoteName(table->name()), definitions.join(", "));
        // SQLite allows AUTOINCREMENT only on a column that is itself declared the primary key,
        // and a table can have just one, so such a table gets no separate key clause.
        if (!autoIncrement) {
            QStringList key;
            for (const QString &name : table->primaryKey())
                key << quoteName(name);
            create += QStringLiteral(", PRIMARY KEY (%1)").arg(key.join(", "));
        }
        db.exec(QString(create + QStringLiteral(");")).toStdString());

        // Prepared after the table exists, as SQLite checks the names at this point, and then used
        // for all its rows.
        SQLite::Statement insert(db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3);")
                                         .arg(quoteName(table->name()), names.join(", "), marks.join(", "))
                                         .toStdString());
        for (int row = 0; row < rowsPerTable; ++row) {
            for (size_t i = 0; i < columns.size(); ++i) {
                const ColumnDef &column = *columns[i];
                // SQLite counts parameters from 1. Names and marks were built in the order of
                // `columns`, so position i matches.
                const int index = int(i) + 1;
                switch (column.type) {
                case ColumnType::Integer:
                    insert.bind(index, static_cast<int64_t>(sampleInteger(row)));
                    break;
                case ColumnType::Boolean:
                    insert.bind(index, static_cast<int64_t>(row % 2));
                    break;
                case ColumnType::Real:
                    insert.bind(index, sampleReal(row));
                    break;
                case ColumnType::DateTime:
                    // The day has one digit after the fixed 0, so `rowsPerTable` can be 9 at most:
                    // row 0 is 2024-03-01, row 8 is 2024-03-09.
                    insert.bind(index, QStringLiteral("2024-03-0%1T11:05:09.250Z").arg(row + 1).toStdString());
                    break;
                case ColumnType::Blob:
                    // Only the first four bytes are stored, so for a name of four or more letters
                    // the row number is cut off and every row gets the same blob.
                    insert.bind(index, sampleText(column.name, row).toStdString().data(), 4);
                    break;
                case ColumnType::Text:
                    insert.bind(index, sampleText(column.name, row).toStdString());
                    break;
                }
            }
            insert.exec();
            // A finished statement must be reset before it can run again; the next row then
            // overwrites every bound value.
            insert.reset();
        }
    }
    db.exec("PRAGMA user_version = " + std::to_string(version) + ";");
}

} // namespace zarvo::test
