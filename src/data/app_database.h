#pragma once

#include "data/live.h"
#include "data/query.h"
#include "data/settings_tables.h"
#include "data/sql_row.h"
#include "data/store_exception.h"
#include "data/table.h"

#include <QObject>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3_stmt;

namespace SQLite {
class Database;
} // namespace SQLite

namespace zarvo {

class AppDatabase;
class PreparedStatement;

enum class InsertMode { Insert, InsertOrReplace };

// Inserts collected to run together in one transaction (or inside the enclosing one).
class Batch {
public:
    template <class C> void insert(const C &record, InsertMode mode = InsertMode::Insert);
    template <class C> void insertAll(const std::vector<C> &records, InsertMode mode = InsertMode::Insert);

private:
    friend class AppDatabase;
    explicit Batch(AppDatabase &database) : m_database(database) {}

    AppDatabase &m_database;
    std::vector<std::function<void()>> m_steps;
};

// Many rows of one table through one prepared INSERT, for the few writes of tens of thousands of rows
// (a master-data snapshot) that cannot pay for a change record and a statement lookup per row. Values
// are bound in the order of the given columns; insert() writes the row. Constraints are the table's own
// (NOT NULL, CHECK, keys). Watchers of the table hear of it like of insert(), after the commit when
// inside a transaction.
class BulkInsert {
public:
    // `columns` are SQL names the table declares.
    BulkInsert(AppDatabase &database, const TableInfo &table, const QStringList &columns,
               InsertMode mode = InsertMode::Insert);
    ~BulkInsert();
    BulkInsert(const BulkInsert &) = delete;
    BulkInsert &operator=(const BulkInsert &) = delete;

    BulkInsert &add(std::int64_t value);
    BulkInsert &add(int value) { return add(std::int64_t(value)); }
    BulkInsert &add(double value);
    BulkInsert &add(bool value) { return add(std::int64_t(value ? 1 : 0)); }
    // UTF-8 text, copied.
    BulkInsert &add(std::string_view text);
    BulkInsert &add(const QString &text);
    BulkInsert &addNull();
    template <class T> BulkInsert &add(const std::optional<T> &value) { return value ? add(*value) : addNull(); }

    void insert();

private:
    void bound(int result);

    AppDatabase &m_database;
    const TableInfo &m_table;
    sqlite3_stmt *m_statement = nullptr;
    int m_next = 1;
};

// Statements between construction and commit() commit together; leaving the scope without commit()
// rolls them back. Nested transactions become savepoints of the outer one.
class Transaction {
public:
    explicit Transaction(AppDatabase &database);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();

private:
    AppDatabase &m_database;
    bool m_done = false;
};

// The one handle on the till's local store. Statements run synchronously on the calling (UI) thread,
// one at a time, so operations never interleave. The file is opened, and created or upgraded, by the
// first statement (or by open()); watchers hear of writes through tablesChanged, after the commit when
// the write was inside a transaction.
class AppDatabase : public QObject {
    Q_OBJECT

public:
    static QString fileName() { return QStringLiteral("vantrel.sqlite"); }
    // Sets SQLite's folder for temporary files; only the first call of the process has an effect,
    // and an empty path leaves it unset.
    static void setTemporaryDirectoryOnce(const QString &path);

    explicit AppDatabase(QString path, QObject *parent = nullptr);
    ~AppDatabase() override;

    const QString &path() const { return m_path; }
    // Opens the file now (creating or upgrading it). Statements do this themselves when needed.
    void open();

    // Settings.
    std::optional<QString> getValue(const QString &key);
    void setValue(const QString &key, const QString &value);

    // The single server-profile row (id 1).
    std::optional<ServerProfile> getProfile();
    LivePtr<std::optional<ServerProfile>> watchProfile();
    void saveProfile(const ServerProfilesCompanion &profile);
    void clearProfile();

    // Queries over one table.
    template <class R> std::vector<R> select(const Query &query = {});
    // Exactly one row; throws when there is none or several.
    template <class R> R selectSingle(const Query &query = {});
    // One row or none; throws when there are several.
    template <class R> std::optional<R> selectOptional(const Query &query = {});
    template <class R> LivePtr<std::vector<R>> watch(Query query = {});
    template <class R> LivePtr<R> watchSingle(Query query = {});
    template <class R> LivePtr<std::optional<R>> watchOptional(Query query = {});
    // Any value computed from the store, recomputed after every write to the listed tables.
    template <class T> LivePtr<T> watchComputed(TableSet tables, std::function<T()> compute);

    // Writes. Each runs the integrity check first, so a failing record writes nothing.
    template <class C> std::int64_t insert(const C &record, InsertMode mode = InsertMode::Insert);
    template <class C> std::int64_t insertOrReplace(const C &record)
    {
        return insert(record, InsertMode::InsertOrReplace);
    }
    // Inserts, or on a key conflict overwrites exactly the present columns.
    template <class C> void upsert(const C &record);
    // Writes the present columns into every matching row; gives the number of rows changed.
    template <class C> int update(const C &record, const Query &filter);
    // Deletes the matching rows (all of them without a filter); gives the number deleted.
    template <class R> int remove(const Query &filter = {});

    // Runs `work` in a transaction; a throw rolls everything back and passes on.
    template <class F> auto transaction(F &&work) -> decltype(work());
    void batch(const std::function<void(Batch &)> &collect);

    // SQL text written by the caller; values only as bound arguments.
    std::vector<SqlRow> rawSelect(const QString &sql, const std::vector<SqlValue> &arguments = {});
    LivePtr<std::vector<SqlRow>> watchRawSelect(QString sql, std::vector<SqlValue> arguments, TableSet readsFrom);
    // Runs one statement; watchers are not told.
    void rawStatement(const QString &sql, const std::vector<SqlValue> &arguments = {});

    bool inTransaction() const { return !m_pending.empty(); }

    // Watched values that recompute after each write to any of the tables, in the order they were added,
    // before tablesChanged is emitted. Each one holds its own failure, so none keeps the next from hearing
    // of the write. A value is forgotten when it is destroyed.
    void addWatcher(LiveBase &live, const TableSet &tables);
    void removeWatcher(const LiveBase &live);

Q_SIGNALS:
    // The tables a write touched. Never emitted inside a transaction or for a raw statement.
    void tablesChanged(const zarvo::TableSet &tables);

private:
    friend class Transaction;
    friend class BulkInsert;

    SQLite::Database &connection();
    // A prepared statement kept for the life of the connection, bound to the arguments.
    sqlite3_stmt *prepare(const QString &sql, const std::vector<SqlValue> &arguments);
    sqlite3_stmt *prepare(const std::string &sql, const std::vector<SqlValue> &arguments);
    std::vector<SqlRow> query(const QString &sql, const std::vector<SqlValue> &arguments);
    // Hands each result row to `visit` as it is read, so large results are mapped without being held twice.
    void eachRow(const QString &sql, const std::vector<SqlValue> &arguments,
                 const std::function<void(SqlRow &&)> &visit);
    // Runs a statement that returns no rows; gives the number of rows it changed.
    int execute(const QString &sql, const std::vector<SqlValue> &arguments);
    int execute(const std::string &sql, const std::vector<SqlValue> &arguments);
    std::int64_t lastInsertRowId();
    void written(const QString &table);
    // Tells the watchers of the tables; a watcher's failure is logged, never passed to the writer.
    void notify(const TableSet &tables);

    QString selectSql(const TableInfo &table, const Query &query, std::vector<SqlValue> &arguments) const;
    QString whereSql(const TableInfo &table, const Query &query, std::vector<SqlValue> &arguments) const;
    std::int64_t insertColumns(const TableInfo &table,
                               const std::vector<std::pair<const ColumnDef *, SqlValue>> &columns, InsertMode mode);
    void upsertColumns(const TableInfo &table, const std::vector<std::pair<const ColumnDef *, SqlValue>> &columns);
    int updateColumns(const TableInfo &table, const std::vector<std::pair<const ColumnDef *, SqlValue>> &columns,
                      const Query &filter);
    int removeRows(const TableInfo &table, const Query &filter);

    void begin();
    void commit();
    void rollback();

    QString m_path;
    std::unique_ptr<SQLite::Database> m_connection;
    std::exception_ptr m_setupFailure;
    std::unordered_map<std::string, std::unique_ptr<PreparedStatement>> m_statements;
    // INSERT text by table, insert mode and present columns.
    std::unordered_map<std::string, std::string> m_insertSql;
    // One set of written tables per open transaction level, outermost first.
    std::vector<TableSet> m_pending;
    std::vector<std::pair<LiveBase *, TableSet>> m_watchers;
};

template <class R> std::vector<R> AppDatabase::select(const Query &query)
{
    const auto &table = R::table();
    std::vector<SqlValue> arguments;
    const QString sql = selectSql(table, query, arguments);
    std::vector<R> result;
    std::optional<bool> inOrder;
    eachRow(sql, arguments, [&result, &table, &inOrder](SqlRow &&row) {
        if (!inOrder)
            inOrder = table.inDeclarationOrder(row);
        result.push_back(*inOrder ? table.mapInOrder(row) : table.map(row));
    });
    return result;
}

template <class R> R AppDatabase::selectSingle(const Query &query)
{
    std::vector<R> rows = select<R>(query);
    if (rows.size() != 1) {
        throw StoreException(
            StoreFailure::Other,
            QStringLiteral("Expected exactly one row in %1, found %2").arg(R::table().name()).arg(rows.size()));
    }
    return std::move(rows.front());
}

template <class R> std::optional<R> AppDatabase::selectOptional(const Query &query)
{
    std::vector<R> rows = select<R>(query);
    if (rows.size() > 1) {
        throw StoreException(
            StoreFailure::Other,
            QStringLiteral("Expected at most one row in %1, found %2").arg(R::table().name()).arg(rows.size()));
    }
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}

template <class T> LivePtr<T> AppDatabase::watchComputed(TableSet tables, std::function<T()> compute)
{
    auto live = std::make_shared<Live<T>>(std::move(compute));
    live->refreshOnWritesTo(*this, tables);
    return live;
}

template <class R> LivePtr<std::vector<R>> AppDatabase::watch(Query query)
{
    return watchComputed<std::vector<R>>({R::table().name()}, [this, query] { return select<R>(query); });
}

template <class R> LivePtr<R> AppDatabase::watchSingle(Query query)
{
    return watchComputed<R>({R::table().name()}, [this, query] { return selectSingle<R>(query); });
}

template <class R> LivePtr<std::optional<R>> AppDatabase::watchOptional(Query query)
{
    return watchComputed<std::optional<R>>({R::table().name()}, [this, query] { return selectOptional<R>(query); });
}

template <class C> std::int64_t AppDatabase::insert(const C &record, InsertMode mode)
{
    const auto &table = C::Row::table();
    table.validateIntegrity(record, true);
    return insertColumns(table, table.toColumns(record), mode);
}

template <class C> void AppDatabase::upsert(const C &record)
{
    const auto &table = C::Row::table();
    table.validateIntegrity(record, true);
    upsertColumns(table, table.toColumns(record));
}

template <class C> int AppDatabase::update(const C &record, const Query &filter)
{
    const auto &table = C::Row::table();
    table.validateIntegrity(record, false);
    return updateColumns(table, table.toColumns(record), filter);
}

template <class R> int AppDatabase::remove(const Query &filter)
{
    return removeRows(R::table(), filter);
}

template <class F> auto AppDatabase::transaction(F &&work) -> decltype(work())
{
    Transaction scope(*this);
    if constexpr (std::is_void_v<decltype(work())>) {
        work();
        scope.commit();
    } else {
        auto result = work();
        scope.commit();
        return result;
    }
}

template <class C> void Batch::insert(const C &record, InsertMode mode)
{
    m_steps.push_back([this, record, mode] { m_database.insert(record, mode); });
}

template <class C> void Batch::insertAll(const std::vector<C> &records, InsertMode mode)
{
    for (const C &record : records)
        insert(record, mode);
}

} // namespace zarvo
