#pragma once

#include "data/live.h"
#include "data/query.h"
#include "data/settings_tables.h"
#include "data/sql_row.h"
#include "data/store_exception.h"
#include "data/table.h"

#include <QHash>
#include <QObject>
#include <QSet>

#include <chrono>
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
    InsertMode m_mode;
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
// one at a time, so operations never interleave. A master-data snapshot is written through a handle of its own
// on a worker; a statement here that meets that writer's lock waits for it (up to the busy timeout). The file is
// opened, and created or upgraded, by the first statement (or by open()); watchers hear of writes through
// tablesChanged, after the commit when the write was inside a transaction.
class AppDatabase : public QObject {
    Q_OBJECT

public:
    static QString fileName() { return QStringLiteral("vantrel.sqlite"); }
    // Sets SQLite's folder for temporary files; only the first call of the process has an effect,
    // and an empty path leaves it unset.
    static void setTemporaryDirectoryOnce(const QString &path);

    explicit AppDatabase(QString path, QObject *parent = nullptr);
    ~AppDatabase() override;

    // How long a statement waits for a lock that another connection holds (a master-data snapshot being written
    // on a worker) before it fails as busy. It tries again every millisecond meanwhile.
    static constexpr int defaultBusyTimeoutMs = 10000;

    const QString &path() const { return m_path; }
    // Opens the file now (creating or upgrading it). Statements do this themselves when needed.
    void open();
    // Changes how long statements wait for another connection's lock (0: they fail at once).
    void setBusyTimeout(int milliseconds);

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
    // Any value computed from the store, recomputed after every write to the listed tables; of a table named
    // in `keys`, only after writes that may touch the rows holding that key.
    template <class T> LivePtr<T> watchComputed(TableSet tables, std::function<T()> compute, WatchKeys keys = {});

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
    // Calls `read(first, last)` over the row ids of `table` (an SQL name, "schema.table" for an attached file), in
    // ranges of up to `rows` rows, from the lowest. Each range is found by a statement of its own, and `read` is
    // meant to run one: outside a transaction, another connection's write waits for one range's read at most.
    void inRowidRanges(const QString &table, std::int64_t rows,
                       const std::function<void(std::int64_t first, std::int64_t last)> &read);
    // Opens another database file on this connection under `name` (an SQL name), for statements that name it;
    // transactions begun from then on take its write lock too.
    void attach(const QString &path, const QString &name);

    bool inTransaction() const { return !m_pending.empty(); }
    // Tells the watchers of the tables, as after a write of this handle, of rows that another connection to the
    // file has committed (which rows is not known). Call it on the handle's thread, after that commit.
    void tablesWrittenElsewhere(const TableSet &tables);

    // Watched values that recompute after each write to any of the tables, in the order they were added,
    // before tablesChanged is emitted. Each one holds its own failure, so none keeps the next from hearing
    // of the write. A value is forgotten when it is destroyed. A table with a key is followed by its rows:
    // a write that changed only rows which held another value of the key's column, before and after the
    // write, leaves the value alone.
    void addWatcher(LiveBase &live, const TableSet &tables, const WatchKeys &keys = {});
    void removeWatcher(const LiveBase &live);
    // How many values are watching; how many recomputations writes have caused since the store was made.
    std::size_t watcherCount() const { return m_watchers.size(); }
    std::int64_t recomputationCount() const { return m_recomputations; }

Q_SIGNALS:
    // The tables a write touched. Never emitted inside a transaction or for a raw statement.
    void tablesChanged(const zarvo::TableSet &tables);

private:
    friend class Transaction;
    friend class BulkInsert;

    // What the writes of a statement, a transaction level or a notification changed in one table, as much
    // as keyed watchers need: the rows (by row id, while they are few), or that rows changed whose values
    // before the write are unknown (deleted or replaced rows, or too many to look up), and the columns
    // an update assigned (a row may have left the key it held).
    struct TableWrites {
        std::vector<std::int64_t> rows;
        bool anyRow = false;
        QSet<QString> assigned;

        void merge(TableWrites &&other);
    };
    using WriteSet = QHash<QString, TableWrites>;
    struct Watcher {
        LiveBase *live;
        TableSet tables;
        WatchKeys keys;
    };
    // The values of `column` in the written rows, read once per notification.
    using KeyValueCache = QHash<QString, std::vector<SqlValue>>;

    static void rowWritten(void *store, int operation, const char *database, const char *table, std::int64_t row);
    // SQLite's busy handler: whether to try a locked file again.
    static int waitForLock(void *store, int attempts);
    bool concerns(const Watcher &watcher, const WriteSet &writes, KeyValueCache &cache);
    template <class R> static WatchKeys keysOf(const Query &query);
    template <class R> class WatchedSelect;

    SQLite::Database &connection();
    // A prepared statement kept for the life of the connection, bound to the arguments.
    sqlite3_stmt *prepare(const QString &sql, const std::vector<SqlValue> &arguments);
    sqlite3_stmt *prepare(const std::string &sql, const std::vector<SqlValue> &arguments);
    std::vector<SqlRow> query(const QString &sql, const std::vector<SqlValue> &arguments);
    std::vector<SqlRow> query(const std::string &sql, const std::vector<SqlValue> &arguments);
    // Hands each result row to `visit` as it is read, so large results are mapped without being held twice.
    void eachRow(const QString &sql, const std::vector<SqlValue> &arguments,
                 const std::function<void(SqlRow &&)> &visit);
    void eachRow(const std::string &sql, const std::vector<SqlValue> &arguments,
                 const std::function<void(SqlRow &&)> &visit);
    template <class R> std::vector<R> selectRows(const std::string &sql, const std::vector<SqlValue> &arguments);
    template <class R> R single(std::vector<R> rows);
    template <class R> std::optional<R> optional(std::vector<R> rows);
    // Runs a statement that returns no rows; gives the number of rows it changed.
    int execute(const QString &sql, const std::vector<SqlValue> &arguments);
    int execute(const std::string &sql, const std::vector<SqlValue> &arguments);
    std::int64_t lastInsertRowId();
    // Records a write to the table by the statement just run: `assigned` are the columns an update
    // overwrote, `rowsUnknown` whether it may have removed or replaced rows.
    void written(const QString &table, const QSet<QString> &assigned = {}, bool rowsUnknown = false);
    // Tells the watchers of the tables; a watcher's failure is logged, never passed to the writer.
    void notify(const WriteSet &writes);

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
    // What each open transaction level wrote, outermost first.
    std::vector<WriteSet> m_pending;
    std::vector<Watcher> m_watchers;
    std::int64_t m_recomputations = 0;
    int m_busyTimeoutMs = defaultBusyTimeoutMs;
    // When the statement now waiting for another connection's lock first met it.
    std::chrono::steady_clock::time_point m_busySince;
    // The rows the running write statement changed, as SQLite reports them.
    std::vector<std::int64_t> m_statementRows;
    bool m_statementRowsUnknown = false;
};

template <class R> std::vector<R> AppDatabase::select(const Query &query)
{
    std::vector<SqlValue> arguments;
    const QString sql = selectSql(R::table(), query, arguments);
    return selectRows<R>(sql.toStdString(), arguments);
}

template <class R>
std::vector<R> AppDatabase::selectRows(const std::string &sql, const std::vector<SqlValue> &arguments)
{
    const auto &table = R::table();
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
    return single(select<R>(query));
}

template <class R> std::optional<R> AppDatabase::selectOptional(const Query &query)
{
    return optional(select<R>(query));
}

template <class R> R AppDatabase::single(std::vector<R> rows)
{
    if (rows.size() != 1) {
        throw StoreException(
            StoreFailure::Other,
            QStringLiteral("Expected exactly one row in %1, found %2").arg(R::table().name()).arg(rows.size()));
    }
    return std::move(rows.front());
}

template <class R> std::optional<R> AppDatabase::optional(std::vector<R> rows)
{
    if (rows.size() > 1) {
        throw StoreException(
            StoreFailure::Other,
            QStringLiteral("Expected at most one row in %1, found %2").arg(R::table().name()).arg(rows.size()));
    }
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}

template <class T> LivePtr<T> AppDatabase::watchComputed(TableSet tables, std::function<T()> compute, WatchKeys keys)
{
    auto live = std::make_shared<Live<T>>(std::move(compute));
    live->refreshOnWritesTo(*this, tables, keys);
    return live;
}

// A query's rows all hold the value of its first equality condition: writes to other rows cannot change it.
template <class R> WatchKeys AppDatabase::keysOf(const Query &query)
{
    for (const Query::Condition &condition : query.conditions()) {
        if (condition.op == Query::Op::Eq && condition.values.size() == 1 && !isNull(condition.values.front()))
            return {WatchKey{R::table().name(), condition.column, condition.values.front()}};
    }
    return {};
}

// Watched selects build their statement once, at the first recomputation; each later one only runs it.
template <class R> class AppDatabase::WatchedSelect {
public:
    WatchedSelect(AppDatabase &database, Query query) : m_database(&database), m_query(std::move(query)) {}

    std::vector<R> operator()()
    {
        if (m_sql.empty()) {
            std::vector<SqlValue> arguments;
            m_sql = m_database->selectSql(R::table(), m_query, arguments).toStdString();
            m_arguments = std::move(arguments);
        }
        return m_database->selectRows<R>(m_sql, m_arguments);
    }

private:
    AppDatabase *m_database;
    Query m_query;
    std::string m_sql;
    std::vector<SqlValue> m_arguments;
};

template <class R> LivePtr<std::vector<R>> AppDatabase::watch(Query query)
{
    WatchKeys keys = keysOf<R>(query);
    return watchComputed<std::vector<R>>({R::table().name()}, WatchedSelect<R>(*this, std::move(query)),
                                         std::move(keys));
}

template <class R> LivePtr<R> AppDatabase::watchSingle(Query query)
{
    WatchKeys keys = keysOf<R>(query);
    return watchComputed<R>(
        {R::table().name()},
        [this, select = WatchedSelect<R>(*this, std::move(query))]() mutable { return single(select()); },
        std::move(keys));
}

template <class R> LivePtr<std::optional<R>> AppDatabase::watchOptional(Query query)
{
    WatchKeys keys = keysOf<R>(query);
    return watchComputed<std::optional<R>>(
        {R::table().name()},
        [this, select = WatchedSelect<R>(*this, std::move(query))]() mutable { return optional(select()); },
        std::move(keys));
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
