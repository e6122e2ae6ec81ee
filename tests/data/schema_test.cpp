/*
 * Checks the store's schema as it ends up in a real SQLite file, whether AppDatabase creates the
 * file or upgrades an older one. Expected tables and indexes are spelled out as text, and helpers
 * turn what SQLite reports into the same form, so a mismatch shows as a plain string difference.
 * StoreHistory writes files as older versions left them, with sample rows whose values can be
 * computed again for comparison. Tests then open such files through AppDatabase and often look at
 * them again over a separate SQLiteCpp connection, which shows the state of the file without
 * triggering an upgrade.
 */
#include "data/app_database.h"
#include "data/catalog_tables.h"
#include "data/device_tables.h"
#include "data/master_tables.h"
#include "data/sales_tables.h"
#include "data/schema.h"
#include "support/store_history.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace zarvo {
namespace {

using test::StoreHistory;

// The expected schema, written out independently of the declarations: per table its columns as
// "name TYPE [NOT NULL] [= default] [key position]".
const std::vector<std::pair<QString, QString>> kExpectedSchema = {
    {"key_values", "key TEXT NOT NULL key1, value TEXT NOT NULL"},
    {"server_profiles", "id INTEGER NOT NULL =1 key1, base_url TEXT NOT NULL, login TEXT NOT NULL, "
                        "user_id INTEGER NOT NULL, user_name TEXT NOT NULL, company_name TEXT NOT NULL ='', "
                        "server_version TEXT NOT NULL ='', config_id INTEGER, config_name TEXT, session_id INTEGER, "
                        "last_load_at TEXT, device_id INTEGER"},
    {"master_records", "model TEXT NOT NULL key1, id INTEGER NOT NULL key2, data TEXT NOT NULL"},
    {"model_metas", "model TEXT NOT NULL key1, record_count INTEGER NOT NULL, fields TEXT NOT NULL, "
                    "relations TEXT NOT NULL, error TEXT, loaded_at TEXT NOT NULL"},
    {"pos_categories", "id INTEGER NOT NULL key1, name TEXT NOT NULL, parent_id INTEGER, sequence INTEGER NOT NULL =0, "
                       "color INTEGER, has_image INTEGER NOT NULL =0"},
    {"products", "id INTEGER NOT NULL key1, product_tmpl_id INTEGER NOT NULL, display_name TEXT NOT NULL, "
                 "lst_price REAL NOT NULL, barcode TEXT, default_code TEXT, pos_categ_ids TEXT NOT NULL ='[]', "
                 "tax_ids TEXT NOT NULL ='[]', to_weight INTEGER NOT NULL =0, has_image INTEGER NOT NULL =0, "
                 "write_date TEXT"},
    {"restaurant_floors", "id INTEGER NOT NULL key1, name TEXT NOT NULL, sequence INTEGER NOT NULL =0, "
                          "background_color TEXT"},
    {"restaurant_tables", "id INTEGER NOT NULL key1, floor_id INTEGER NOT NULL, table_number INTEGER NOT NULL, "
                          "seats INTEGER NOT NULL =0, shape TEXT NOT NULL ='square', position_h REAL NOT NULL =0.0, "
                          "position_v REAL NOT NULL =0.0, width REAL NOT NULL =0.0, height REAL NOT NULL =0.0, "
                          "color TEXT"},
    {"taxes", "id INTEGER NOT NULL key1, name TEXT NOT NULL, amount REAL NOT NULL, amount_type TEXT NOT NULL, "
              "price_include INTEGER NOT NULL =0, sequence INTEGER NOT NULL =0"},
    {"payment_methods", "id INTEGER NOT NULL key1, name TEXT NOT NULL, is_cash_count INTEGER NOT NULL =0, type TEXT, "
                        "sequence INTEGER NOT NULL =0"},
    {"images", "model TEXT NOT NULL key1, id INTEGER NOT NULL key2, bytes BLOB NOT NULL, write_date TEXT"},
    {"local_printers", "id INTEGER NOT NULL key1, name TEXT NOT NULL, role TEXT NOT NULL ='receipt', "
                       "connection TEXT NOT NULL ='network', host TEXT, port INTEGER NOT NULL =9100, "
                       "windows_printer_name TEXT, paper_width INTEGER NOT NULL =80, "
                       "print_mode TEXT NOT NULL ='raster', cash_drawer INTEGER NOT NULL =0, "
                       "category_ids TEXT NOT NULL ='[]', active INTEGER NOT NULL =1, auto_print INTEGER NOT NULL =1"},
    {"employees", "id INTEGER NOT NULL key1, name TEXT NOT NULL, user_id INTEGER, pin_hash TEXT, barcode_hash TEXT, "
                  "role TEXT NOT NULL ='cashier'"},
    {"local_sessions", "uuid TEXT NOT NULL key1, config_id INTEGER NOT NULL, server_id INTEGER, server_name TEXT, "
                       "state TEXT NOT NULL ='opened', opening_cash REAL NOT NULL =0.0, opening_notes TEXT, "
                       "opened_at TEXT NOT NULL, opened_by TEXT NOT NULL ='', cashier_employee_id INTEGER, "
                       "cashier_name TEXT NOT NULL ='', closed_at TEXT, counted_cash REAL, closing_notes TEXT, "
                       "next_sequence INTEGER NOT NULL =1, z_number INTEGER, sync_state TEXT NOT NULL ='pending_open', "
                       "last_error TEXT"},
    {"local_orders", "uuid TEXT NOT NULL key1, session_uuid TEXT NOT NULL, name TEXT NOT NULL, "
                     "sequence_number INTEGER NOT NULL, table_id INTEGER, customer_count INTEGER NOT NULL =1, "
                     "partner_id INTEGER, employee_id INTEGER, employee_name TEXT NOT NULL ='', "
                     "state TEXT NOT NULL ='draft', created_at TEXT NOT NULL, paid_at TEXT, "
                     "amount_total REAL NOT NULL =0.0, amount_tax REAL NOT NULL =0.0, amount_paid REAL NOT NULL =0.0, "
                     "amount_return REAL NOT NULL =0.0, sync_state TEXT NOT NULL ='local', server_id INTEGER, "
                     "last_error TEXT, refund_of_uuid TEXT"},
    {"local_order_lines", "uuid TEXT NOT NULL key1, order_uuid TEXT NOT NULL, position INTEGER NOT NULL, "
                          "product_id INTEGER NOT NULL, product_name TEXT NOT NULL, qty REAL NOT NULL, "
                          "price_unit REAL NOT NULL, discount REAL NOT NULL =0.0, note TEXT, "
                          "tax_ids TEXT NOT NULL ='[]', subtotal REAL NOT NULL =0.0, "
                          "subtotal_incl REAL NOT NULL =0.0, refunded_line_uuid TEXT"},
    {"local_payments", "uuid TEXT NOT NULL key1, order_uuid TEXT NOT NULL, payment_method_id INTEGER NOT NULL, "
                       "method_name TEXT NOT NULL, is_cash INTEGER NOT NULL =0, amount REAL NOT NULL, "
                       "created_at TEXT NOT NULL"},
    {"local_cash_moves", "uuid TEXT NOT NULL key1, session_uuid TEXT NOT NULL, type TEXT NOT NULL, "
                         "amount REAL NOT NULL, reason TEXT NOT NULL, employee_name TEXT NOT NULL ='', "
                         "created_at TEXT NOT NULL, sync_state TEXT NOT NULL ='pending', last_error TEXT"},
    {"receipt_templates", "kind TEXT NOT NULL key1, content TEXT NOT NULL, updated_at TEXT NOT NULL"},
    {"kitchen_sent", "order_uuid TEXT NOT NULL key1, line_key TEXT NOT NULL key2, product_id INTEGER NOT NULL, "
                     "product_name TEXT NOT NULL, note TEXT, qty REAL NOT NULL"},
    {"kitchen_voids", "uuid TEXT NOT NULL key1, session_uuid TEXT NOT NULL, order_uuid TEXT NOT NULL, "
                      "order_name TEXT NOT NULL ='', product_id INTEGER NOT NULL, product_name TEXT NOT NULL, "
                      "note TEXT, qty REAL NOT NULL, voided_at TEXT NOT NULL, voided_by TEXT NOT NULL ='', "
                      "sync_state TEXT NOT NULL ='pending'"},
    {"approval_logs", "uuid TEXT NOT NULL key1, session_uuid TEXT, action TEXT NOT NULL, detail TEXT NOT NULL ='', "
                      "order_name TEXT, requested_by TEXT NOT NULL ='', approved_by TEXT NOT NULL ='', "
                      "approver_employee_id INTEGER, created_at TEXT NOT NULL, sync_state TEXT NOT NULL ='pending'"},
    {"remote_inbox", "remote_uuid TEXT NOT NULL key1, order_uuid TEXT, order_name TEXT, state TEXT NOT NULL, "
                     "message TEXT, received_at TEXT NOT NULL, acked INTEGER NOT NULL =0"},
};

// The indexes, likewise written out: "name ON table (columns)", with a collation other than the exact one and
// the condition of a partial index.
const QStringList kExpectedIndexes = {
    "approval_logs_by_created_at ON approval_logs (created_at)",
    "approval_logs_by_sync_state ON approval_logs (sync_state)",
    "kitchen_voids_by_session ON kitchen_voids (session_uuid)",
    "kitchen_voids_by_sync_state ON kitchen_voids (sync_state)",
    "local_cash_moves_by_session ON local_cash_moves (session_uuid)",
    "local_cash_moves_by_sync_state ON local_cash_moves (sync_state)",
    "local_order_lines_by_order ON local_order_lines (order_uuid, position)",
    "local_order_lines_by_refunded_line ON local_order_lines (refunded_line_uuid) WHERE \"refunded_line_uuid\" IS NOT "
    "NULL",
    "local_orders_by_name ON local_orders (name)",
    "local_orders_by_name_nocase ON local_orders (name COLLATE NOCASE)",
    "local_orders_by_paid_at ON local_orders (paid_at)",
    "local_orders_by_partner ON local_orders (partner_id) WHERE \"partner_id\" IS NOT NULL",
    "local_orders_by_session ON local_orders (session_uuid, state)",
    "local_orders_by_sync_state ON local_orders (sync_state)",
    "local_orders_with_partner ON local_orders (uuid, state, partner_id) WHERE \"partner_id\" IS NOT NULL",
    "local_payments_by_method ON local_payments (payment_method_id, order_uuid, amount)",
    "local_payments_by_order ON local_payments (order_uuid)",
    "local_sessions_by_config ON local_sessions (config_id, state)",
    "local_sessions_by_sync_state ON local_sessions (sync_state)",
    "remote_inbox_by_acked ON remote_inbox (acked)",
};

// Columns that must carry a CHECK limiting them to 0 and 1, as "table.column". The number of
// entries matters too: it has to equal the number of CHECK clauses in the whole schema, so a new
// boolean column needs an entry here.
const QStringList kBooleanColumns = {
    "pos_categories.has_image",      "products.to_weight",         "products.has_image",    "taxes.price_include",
    "payment_methods.is_cash_count", "local_printers.cash_drawer", "local_printers.active", "local_printers.auto_print",
    "local_payments.is_cash",        "remote_inbox.acked"};

// One table's columns as PRAGMA table_info reports them, in the form of kExpectedSchema.
QString describeTable(AppDatabase &db, const QString &table, bool sortByName = false)
{
    QStringList columns;
    for (const SqlRow &row : db.rawSelect(QStringLiteral("SELECT * FROM pragma_table_info(?)"), {SqlValue(table)})) {
        QString text = row.read<QString>("name") + QLatin1Char(' ') + row.read<QString>("type");
        if (row.read<std::int64_t>("notnull"))
            text += QStringLiteral(" NOT NULL");
        // SQLite reports a default as the SQL text of its expression, so a text default keeps its
        // quotes: role in local_printers reads as ='receipt', while port reads as =9100. A column
        // without a default gives null and adds nothing.
        if (auto value = row.read<std::optional<QString>>("dflt_value"))
            text += QStringLiteral(" =") + *value;
        // pk is 0 for a column outside the primary key and otherwise its position in the key
        // counted from 1. In master_records model therefore gets key1 and id gets key2.
        if (auto key = row.read<std::int64_t>("pk"))
            text += QStringLiteral(" key%1").arg(key);
        columns << text;
    }
    // Each entry begins with the column name, so sorting the whole texts puts the columns in an
    // order that does not depend on where they stand in the table.
    if (sortByName)
        columns.sort();
    return columns.join(QStringLiteral(", "));
}

std::int64_t storedVersion(AppDatabase &db)
{
    return db.rawSelect(QStringLiteral("PRAGMA user_version")).at(0).read<std::int64_t>("user_version");
}

// Table names in the order of their rows in sqlite_master, which for a new file is the order of
// creation. The name filter leaves out SQLite's internal tables, such as sqlite_sequence, which
// appears as soon as a table uses AUTOINCREMENT.
QStringList tableNames(AppDatabase &db)
{
    QStringList names;
    for (const SqlRow &row : db.rawSelect(QStringLiteral(
             "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY rowid")))
        names << row.read<QString>("name");
    return names;
}

// The file's own indexes (not those SQLite makes for keys) in the form of kExpectedIndexes, by name.
QStringList indexes(SQLite::Database &file)
{
    QStringList result;
    SQLite::Statement query(file, "SELECT name, tbl_name, sql FROM sqlite_master "
                                  "WHERE type = 'index' AND sql IS NOT NULL ORDER BY name");
    while (query.executeStep()) {
        const QString name = QString::fromStdString(query.getColumn(0).getString());
        QStringList columns;
        // index_xinfo also lists the rowid that SQLite appends to each index entry; key = 1 keeps
        // just the declared columns. Unlike index_info it reports the collation, which is what
        // tells local_orders_by_name_nocase from local_orders_by_name.
        SQLite::Statement info(file, "SELECT name, coll FROM pragma_index_xinfo(?) WHERE key = 1 ORDER BY seqno");
        info.bind(1, name.toStdString());
        while (info.executeStep()) {
            QString column = QString::fromStdString(info.getColumn(0).getString());
            const QString collation = QString::fromStdString(info.getColumn(1).getString());
            // BINARY is SQLite's default collation, so it is left out, as in the expected list.
            if (collation != u"BINARY")
                column += QStringLiteral(" COLLATE ") + collation;
            columns << column;
        }
        QString text = QStringLiteral("%1 ON %2 (%3)")
                           .arg(name, QString::fromStdString(query.getColumn(1).getString()), columns.join(", "));
        const QString sql = QString::fromStdString(query.getColumn(2).getString());
        if (sql.contains(QStringLiteral(" WHERE ")))
            text += QStringLiteral(" WHERE ") + sql.section(QStringLiteral(" WHERE "), 1).chopped(sql.endsWith(';'));
        result << text;
    }
    return result;
}

// SQLite's count of committed writes, kept in the file's header.
std::uint32_t changeCounter(const QString &path)
{
    // The counter is the four-byte big-endian number at offset 24 of the header, so 28 bytes are
    // enough to reach its end. A file that cannot be opened or is shorter gives 0.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray header = file.read(28);
    return header.size() < 28 ? 0 : qFromBigEndian<std::uint32_t>(header.constData() + 24);
}

// Gives each test a database path in a temporary directory of its own. GoogleTest builds a new
// fixture object for every test, and QTemporaryDir removes the directory with it, so no file
// carries over from one test to the next. The file itself does not exist until a test writes or
// opens it.
class SchemaTest : public ::testing::Test {
protected:
    QString path() const { return QDir(m_dir.path()).filePath(AppDatabase::fileName()); }
    // Looks at the file through a separate read-only connection, so the check itself can neither
    // create the file nor add an index. The file must already exist, since SQLite refuses to open
    // a missing one in this mode.
    QStringList fileIndexes() const
    {
        SQLite::Database file(path().toStdString(), SQLite::OPEN_READONLY);
        return indexes(file);
    }
    QTemporaryDir m_dir;
};

TEST_F(SchemaTest, ANewFileGetsEveryTableAsDeclared)
{
    AppDatabase db(path());
    db.open();
    EXPECT_EQ(storedVersion(db), 6);
    QStringList expectedNames;
    for (const auto &[table, columns] : kExpectedSchema) {
        expectedNames << table;
        EXPECT_EQ(describeTable(db, table), columns) << table.toStdString();
    }
    // Order counts here: a new file has to create its tables in the order in which kExpectedSchema
    // lists them.
    EXPECT_EQ(tableNames(db), expectedNames);
    EXPECT_EQ(int(Schema::allTables().size()), 23);

    QString allSql;
    for (const SqlRow &row : db.rawSelect(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table'")))
        allSql += row.read<QString>("sql") + QLatin1Char('\n');
    for (const QString &column : kBooleanColumns) {
        // section takes the part after the dot, so "pos_categories.has_image" looks for CHECK
        // ("has_image" IN (0, 1)).
        const QString check = QStringLiteral("CHECK (\"%1\" IN (0, 1))").arg(column.section(QLatin1Char('.'), 1));
        EXPECT_TRUE(allSql.contains(check)) << column.toStdString();
    }
    // Two tables have a has_image column and their clauses read the same, so finding the text once
    // does not show that both are there. The total of ten clauses settles that, and also rules out
    // a CHECK on a column that is not listed.
    EXPECT_EQ(allSql.count(QStringLiteral("CHECK (")), kBooleanColumns.size());
    EXPECT_EQ(allSql.count(QStringLiteral("AUTOINCREMENT")), 1);
    EXPECT_TRUE(allSql.contains(QStringLiteral("\"id\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, \"name\"")));
    EXPECT_EQ(fileIndexes(), kExpectedIndexes);
}

// Runs the upgrade test once per stored version; the parameter is the version in which the file is
// written before AppDatabase opens it.
class UpgradeTest : public SchemaTest, public ::testing::WithParamInterface<int> {};

// Writes a file of the given version, lets AppDatabase bring it to version 6, then compares
// structure first and contents second. Contents fall into three cases: tables the old version did
// not have must be empty, columns it did not have must hold their default, and older text and
// integer columns must still hold the sample values.
TEST_P(UpgradeTest, KeepsEveryRowAndGivesNewColumnsTheirDefaults)
{
    const int version = GetParam();
    StoreHistory::write(path(), version);
    AppDatabase db(path());
    db.open();
    EXPECT_EQ(storedVersion(db), 6);

    for (const auto &[table, columns] : kExpectedSchema) {
        // Added columns come last in an upgraded table; compare as sets.
        QStringList expected = columns.split(QStringLiteral(", "));
        expected.sort();
        EXPECT_EQ(describeTable(db, table, true), expected.join(QStringLiteral(", "))) << table.toStdString();
    }
    const QStringList names = tableNames(db);
    // Tables an upgrade adds are created after the old ones, so their order may differ from that
    // of a new file. The number of different names is compared instead; together with the
    // descriptions above, this rules out a leftover extra table.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), 23);
    EXPECT_EQ(fileIndexes(), kExpectedIndexes);

    for (const TableInfo *table : Schema::allTables()) {
        // Rows are matched to their samples by position, so they need a fixed order, here that of
        // the rowid.
        const auto rows = db.rawSelect(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(quoteName(table->name())));
        // The version in the file had no such table, so the upgrade created it and there was
        // nothing to put into it.
        if (!StoreHistory::tablesAt(version).contains(table->name())) {
            EXPECT_TRUE(rows.empty()) << table->name().toStdString();
            continue;
        }
        // The loop below indexes rows 0 and 1, so a wrong count has to end the test here.
        ASSERT_EQ(rows.size(), 2u) << table->name().toStdString();
        for (int row = 0; row < 2; ++row) {
            for (const ColumnDef &column : table->columns()) {
                // addedColumns maps "table.column" to the version that introduced the column. A
                // column missing from the map has been there as long as its table.
                const auto added = StoreHistory::addedColumns().find(table->name() + QLatin1Char('.') + column.name);
                const SqlValue *value = rows[size_t(row)].find(column.name);
                ASSERT_NE(value, nullptr);
                // A column is new to this file only if it came in after the file's version. One
                // added in version 5 is expected to hold its default in a file of version 4, but
                // its sample value in a file of version 5.
                if (added != StoreHistory::addedColumns().end() && added->second > version) {
                    const QString expected = column.options.defaultSql.value_or(QStringLiteral("null"));
                    // The value is written as an SQL literal to match the declared default: null
                    // for no value, quotes around text, numbers bare. An empty cashier_name
                    // becomes '' and an auto_print of 1 becomes 1. A column declared without a
                    // default is expected to be null.
                    EXPECT_EQ(isNull(*value) ? QStringLiteral("null")
                                             : (column.type == ColumnType::Text ? "'" + sqlValueText(*value) + "'"
                                                                                : sqlValueText(*value)),
                              expected)
                        << column.name.toStdString();
                } else if (column.type == ColumnType::Text) {
                    EXPECT_EQ(std::get<QString>(*value), StoreHistory::sampleText(column.name, row));
                } else if (column.type == ColumnType::Integer) {
                    EXPECT_EQ(std::get<std::int64_t>(*value), StoreHistory::sampleInteger(row));
                }
            }
        }
    }
    // Every upgraded row still maps to its row record.
    if (version < 3) {
        // device_id has no default, so a profile from before version 3 reads back with no device.
        EXPECT_EQ(db.select<ServerProfile>().front().deviceId, std::nullopt);
    }
    EXPECT_EQ(db.select<Product>().size(), 2u);
    // Rows from these versions take auto_print from its default of 1, so existing printers come
    // out of the upgrade with automatic printing on.
    if (version == 2 || version == 3) {
        for (const LocalPrinter &printer : db.select<LocalPrinter>())
            EXPECT_TRUE(printer.autoPrint);
    }
    // These versions lack the cashier and refund columns. The nullable ones read back as no value,
    // while cashier_name is NOT NULL and reads back as the empty default.
    if (version == 3 || version == 4) {
        for (const LocalSession &session : db.select<LocalSession>()) {
            EXPECT_EQ(session.cashierEmployeeId, std::nullopt);
            EXPECT_EQ(session.cashierName, QString());
        }
        for (const LocalOrder &order : db.select<LocalOrder>())
            EXPECT_EQ(order.refundOfUuid, std::nullopt);
        for (const LocalOrderLine &line : db.select<LocalOrderLine>())
            EXPECT_EQ(line.refundedLineUuid, std::nullopt);
    }
}

// Version 6 as a program without the indexes wrote it.
INSTANTIATE_TEST_SUITE_P(FromEveryOlderVersion, UpgradeTest, ::testing::Values(1, 2, 3, 4, 5, 6));

TEST_F(SchemaTest, ACurrentFileWithEveryIndexIsOnlyRead)
{
    StoreHistory::write(path(), 6);
    // The first opening adds the missing indexes, which is a write. The temporary handle is gone
    // at the end of the statement, so the counter taken below already includes that write.
    AppDatabase(path()).open();
    ASSERT_EQ(fileIndexes(), kExpectedIndexes);
    const std::uint32_t before = changeCounter(path());
    {
        // The handle lives in its own block so that it is closed before the counter is read again;
        // a write made during opening, reading or closing would show as a higher number.
        AppDatabase db(path());
        EXPECT_EQ(db.select<LocalOrder>().size(), 2u);
        EXPECT_EQ(storedVersion(db), 6);
    }
    EXPECT_EQ(changeCounter(path()), before);
}

// Missing indexes are recognised by name alone. One that already has an expected name is kept even
// if it covers other columns, and an index under an unknown name is left in place.
TEST_F(SchemaTest, ACurrentFileMissingSomeIndexesGainsOnlyThose)
{
    StoreHistory::write(path(), 6);
    {
        SQLite::Database file(path().toStdString(), SQLite::OPEN_READWRITE);
        // Someone's own index stays as it is.
        file.exec(R"(CREATE INDEX "local_orders_by_name" ON "local_orders" ("name", "state");)");
        file.exec(R"(CREATE INDEX "extra" ON "products" ("barcode");)");
    }
    AppDatabase db(path());
    db.open();
    EXPECT_EQ(storedVersion(db), 6);
    QStringList expected = kExpectedIndexes;
    // The search text includes " ON local_orders (name)" right after the index name, so the entry
    // for local_orders_by_name_nocase does not match and stays as it is.
    expected.replaceInStrings("local_orders_by_name ON local_orders (name)",
                              "local_orders_by_name ON local_orders (name, state)");
    expected << "extra ON products (barcode)";
    // The file's indexes are read in order of name, so the added entry has to move from the end to
    // its place, between the approval_logs and kitchen_voids entries.
    expected.sort();
    EXPECT_EQ(fileIndexes(), expected);
}

// The indexes only make reads faster: a file that cannot take them opens without them, as it is, and gains them at a
// later opening.
TEST_F(SchemaTest, AFailureWhileAddingTheIndexesLeavesTheFileAsItWasAndOpen)
{
    StoreHistory::write(path(), 6);
    {
        // A table under the name of an index that comes late in the list: the indexes before it are made,
        // then the name clashes.
        SQLite::Database file(path().toStdString(), SQLite::OPEN_READWRITE);
        // SQLite keeps tables and indexes in one namespace, so CREATE INDEX under this name fails.
        file.exec(R"(CREATE TABLE "remote_inbox_by_acked" (x);)");
    }
    {
        AppDatabase db(path());
        EXPECT_NO_THROW(db.open());
        EXPECT_EQ(db.select<LocalOrderLine>().size(), 2u);
    }
    // Not one index remains, including those made before the clash: they are added all together or
    // not at all.
    EXPECT_EQ(fileIndexes(), QStringList());
    {
        SQLite::Database file(path().toStdString(), SQLite::OPEN_READWRITE);
        EXPECT_EQ(file.execAndGet("PRAGMA user_version").getInt(), 6);
        EXPECT_EQ(file.execAndGet("SELECT COUNT(*) FROM local_order_lines").getInt(), 2);
        // With the clashing table gone, the next opening can add the complete set.
        file.exec(R"(DROP TABLE "remote_inbox_by_acked";)");
    }
    AppDatabase db(path());
    // There is no call to open() here: the first read opens the file by itself, and that opening
    // adds the indexes too.
    EXPECT_EQ(db.select<LocalOrderLine>().size(), 2u);
    EXPECT_EQ(fileIndexes(), kExpectedIndexes);
}

// Version 7 is one above what this program writes. Such a file stays usable for the tables it has,
// but gets no upgrade: the version is not lowered to 6, and neither missing tables nor indexes are
// added.
TEST_F(SchemaTest, AFileFromANewerProgramKeepsItsVersionAndTables)
{
    {
        SQLite::Database file(path().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // A single table is enough, because setValue and getValue below work on key_values alone.
        file.exec(KeyValue::table().createSql().toStdString());
        file.exec("PRAGMA user_version = 7;");
    }
    AppDatabase db(path());
    db.setValue(QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_EQ(db.getValue(QStringLiteral("k")), QStringLiteral("v"));
    EXPECT_EQ(storedVersion(db), 7);
    EXPECT_EQ(tableNames(db), QStringList{QStringLiteral("key_values")});
    EXPECT_EQ(fileIndexes(), QStringList());
}

TEST_F(SchemaTest, AFailedUpgradeLeavesTheFileAsItWasAndALaterStartRetries)
{
    // Version 3 has local_orders but not yet refund_of_uuid, so the upgrade has to add that column
    // and meets the one put in below.
    StoreHistory::write(path(), 3);
    {
        // A column the upgrade will add is already there, so the upgrade fails half-way.
        SQLite::Database file(path().toStdString(), SQLite::OPEN_READWRITE);
        file.exec(R"(ALTER TABLE "local_orders" ADD COLUMN "refund_of_uuid" TEXT NULL;)");
    }
    {
        AppDatabase db(path());
        // Unlike a failure to add indexes, a failed upgrade is passed on to the caller, since the
        // program cannot work with the old tables.
        EXPECT_THROW(db.open(), StoreException);
        // The failure is remembered for the life of the handle.
        EXPECT_THROW(db.getValue(QStringLiteral("k")), StoreException);
    }
    {
        SQLite::Database file(path().toStdString(), SQLite::OPEN_READWRITE);
        // The upgrade is undone as a whole. The version is still 3, and neither the
        // receipt_templates table nor the auto_print column, both of which belong to the same
        // upgrade, is left behind. Had some steps stayed in place, the next attempt would collide
        // with them.
        EXPECT_EQ(file.execAndGet("PRAGMA user_version").getInt(), 3);
        EXPECT_FALSE(file.tableExists("receipt_templates"));
        EXPECT_EQ(file.execAndGet("SELECT COUNT(*) FROM pragma_table_info('local_printers') WHERE name = 'auto_print'")
                      .getInt(),
                  0);
        EXPECT_EQ(file.execAndGet("SELECT COUNT(*) FROM local_orders").getInt(), 2);
        // Removes the cause of the failure, so that the file is again a plain version 3 file.
        file.exec(R"(ALTER TABLE "local_orders" DROP COLUMN "refund_of_uuid";)");
    }
    // The retry needs a new handle, because the one that failed keeps throwing. The upgrade starts
    // from version 3 again and both orders are still there afterwards.
    AppDatabase db(path());
    db.open();
    EXPECT_EQ(storedVersion(db), 6);
    EXPECT_EQ(db.select<LocalOrder>().size(), 2u);
}

} // namespace
} // namespace zarvo
