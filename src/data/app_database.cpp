#include "data/app_database.h"

#include "base/files.h"
#include "data/schema.h"
#include "data/store_exception.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <QDebug>
#include <QFileInfo>
#include <QPointer>

#include <chrono>
#include <limits>
#include <optional>
#include <stdexcept>
#include <thread>

namespace zarvo {
namespace {

constexpr size_t kStatementCacheSize = 256;
// Beyond this many written rows, keyed watchers are told without looking their keys up.
constexpr size_t kKeyedRowLimit = 64;

int bindValue(sqlite3_stmt *statement, int index, const SqlValue &value)
{
    return std::visit(
        [statement, index](const auto &v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>) {
                return sqlite3_bind_null(statement, index);
            } else if constexpr (std::is_same_v<V, std::int64_t>) {
                return sqlite3_bind_int64(statement, index, v);
            } else if constexpr (std::is_same_v<V, double>) {
                return sqlite3_bind_double(statement, index, v);
            } else if constexpr (std::is_same_v<V, QString>) {
                const QByteArray text = v.toUtf8();
                return sqlite3_bind_text64(statement, index, text.constData(), sqlite3_uint64(text.size()),
                                           SQLITE_TRANSIENT, SQLITE_UTF8);
            } else {
                return sqlite3_bind_blob64(statement, index, v.constData(), sqlite3_uint64(v.size()), SQLITE_TRANSIENT);
            }
        },
        value);
}

SqlValue readValue(sqlite3_stmt *statement, int index)
{
    switch (sqlite3_column_type(statement, index)) {
    case SQLITE_INTEGER:
        return std::int64_t(sqlite3_column_int64(statement, index));
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, index);
    case SQLITE_TEXT: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, index));
        return QString::fromUtf8(text, sqlite3_column_bytes(statement, index));
    }
    case SQLITE_BLOB: {
        const auto *bytes = static_cast<const char *>(sqlite3_column_blob(statement, index));
        return QByteArray(bytes, sqlite3_column_bytes(statement, index));
    }
    default:
        return std::monostate{};
    }
}

QString opSql(Query::Op op)
{
    switch (op) {
    case Query::Op::Eq:
        return QStringLiteral(" = ?");
    case Query::Op::EqNoCase:
        return QStringLiteral(" = ? COLLATE NOCASE");
    case Query::Op::Ne:
        return QStringLiteral(" != ?");
    case Query::Op::Lt:
        return QStringLiteral(" < ?");
    case Query::Op::Le:
        return QStringLiteral(" <= ?");
    case Query::Op::Gt:
        return QStringLiteral(" > ?");
    case Query::Op::Ge:
        return QStringLiteral(" >= ?");
    case Query::Op::IsNull:
        return QStringLiteral(" IS NULL");
    case Query::Op::IsNotNull:
        return QStringLiteral(" IS NOT NULL");
    case Query::Op::In:
        return QStringLiteral(" IN (");
    case Query::Op::NotIn:
        return QStringLiteral(" NOT IN (");
    }
    return {};
}

// A watched value whose change a notification is to announce once the values are recomputed.
struct Announcement {
    QPointer<LiveBase> live;
    bool due;
};
// The announcements of the notifications under way on this thread, outermost first: a listener's write
// starts a notification inside another's.
thread_local std::vector<std::vector<Announcement> *> t_announcing;

// Leaves a cached statement ready for its next use, however this one ended.
struct StatementReset {
    sqlite3_stmt *statement;
    ~StatementReset()
    {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
};

} // namespace

// A statement prepared once and kept for the life of the connection.
class PreparedStatement {
public:
    PreparedStatement(sqlite3 *connection, const std::string &sql)
    {
        const int result =
            sqlite3_prepare_v3(connection, sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &m_handle, nullptr);
        if (result != SQLITE_OK)
            throw StoreException::fromSqlite(connection, result);
    }
    ~PreparedStatement() { sqlite3_finalize(m_handle); }
    PreparedStatement(const PreparedStatement &) = delete;
    PreparedStatement &operator=(const PreparedStatement &) = delete;

    sqlite3_stmt *handle() const { return m_handle; }

private:
    sqlite3_stmt *m_handle = nullptr;
};

namespace {

// Steps once; true while there is a row, false when done, throws SQLite's error otherwise.
bool step(sqlite3 *connection, sqlite3_stmt *statement)
{
    const int result = sqlite3_step(statement);
    if (result == SQLITE_ROW)
        return true;
    if (result == SQLITE_DONE)
        return false;
    throw StoreException::fromSqlite(connection, result);
}

// The store holds customers, sales and PIN digests: its file is this user's alone. A new one is made so before SQLite
// writes to it, and one made earlier with wider rights is narrowed, with its journals (SQLite gives the journals it
// makes later the rights of the store's file).
void keepStoreFilePrivate(const QString &path)
{
    if (path.isEmpty() || path.startsWith(QLatin1String(":memory:")) || path.startsWith(QLatin1String("file:")))
        return;
    if (!makeFilePrivate(path))
        qWarning().noquote() << "Store: cannot keep the file to this user:" << path;
    for (const char *journal : {"-wal", "-shm", "-journal"}) {
        if (QFileInfo::exists(path + QLatin1String(journal)))
            makeFilePrivate(path + QLatin1String(journal));
    }
}

} // namespace

void AppDatabase::setTemporaryDirectoryOnce(const QString &path)
{
    static bool done = false;
    if (done)
        return;
    done = true;
    if (path.isEmpty())
        return;
    // The process-wide setting is read by every connection; it must be set before the first one opens.
    sqlite3_temp_directory = sqlite3_mprintf("%s", path.toUtf8().constData());
}

AppDatabase::AppDatabase(QString path, QObject *parent) : QObject(parent), m_path(std::move(path)) {}

AppDatabase::~AppDatabase()
{
    for (const Watcher &watcher : m_watchers)
        watcher.live->m_store = nullptr;
    m_statements.clear();
}

void AppDatabase::addWatcher(LiveBase &live, const TableSet &tables, const WatchKeys &keys)
{
    // Key names reach SQL text only quoted; a name the file lacks fails the look-up, and the value then
    // hears of every write to the table.
    m_watchers.push_back({&live, tables, keys});
    live.m_store = this;
}

void AppDatabase::removeWatcher(const LiveBase &live)
{
    std::erase_if(m_watchers, [&live](const Watcher &watcher) { return watcher.live == &live; });
}

void AppDatabase::rowWritten(void *store, int operation, const char *, const char *, std::int64_t row)
{
    // Every write statement of the store changes one table (there are no triggers and no foreign keys), so
    // the rows belong to the table the writer names.
    auto *self = static_cast<AppDatabase *>(store);
    if (operation == SQLITE_DELETE || self->m_statementRows.size() >= kKeyedRowLimit) {
        self->m_statementRowsUnknown = true;
        self->m_statementRows.clear();
    }
    if (!self->m_statementRowsUnknown)
        self->m_statementRows.push_back(row);
}

void AppDatabase::TableWrites::merge(TableWrites &&other)
{
    anyRow = anyRow || other.anyRow;
    if (!anyRow) {
        rows.insert(rows.end(), other.rows.begin(), other.rows.end());
        if (rows.size() > kKeyedRowLimit)
            anyRow = true;
    }
    if (anyRow)
        rows.clear();
    assigned.unite(other.assigned);
}

void AppDatabase::open()
{
    connection();
}

void AppDatabase::setBusyTimeout(int milliseconds)
{
    m_busyTimeoutMs = milliseconds;
}

int AppDatabase::waitForLock(void *store, int attempts)
{
    // Tried again every millisecond: SQLite's own waiting (sqlite3_busy_timeout) sleeps longer and longer, up to
    // 100 ms at a time, so that a statement that met a lock held for 40 ms would go on only after 53 ms.
    auto *self = static_cast<AppDatabase *>(store);
    const auto now = std::chrono::steady_clock::now();
    if (attempts == 0)
        self->m_busySince = now;
    if (now - self->m_busySince >= std::chrono::milliseconds(self->m_busyTimeoutMs))
        return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 1;
}

void AppDatabase::tablesWrittenElsewhere(const TableSet &tables)
{
    WriteSet writes;
    for (const QString &table : tables)
        writes[table].anyRow = true;
    if (writes.isEmpty())
        return;
    if (!m_pending.empty()) {
        for (auto table = writes.begin(); table != writes.end(); ++table)
            m_pending.back()[table.key()].merge(std::move(table.value()));
        return;
    }
    notify(writes);
}

SQLite::Database &AppDatabase::connection()
{
    if (m_setupFailure)
        std::rethrow_exception(m_setupFailure);
    if (m_connection)
        return *m_connection;
    // A file that cannot be opened is tried again by the next statement; a failed set-up is not.
    // The connection is only ever used from the thread that owns the handle, so SQLite's per-call
    // locking (several lock pairs per row read) buys nothing.
    keepStoreFilePrivate(m_path);
    std::unique_ptr<SQLite::Database> connection;
    try {
        connection = std::make_unique<SQLite::Database>(
            m_path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
    } catch (const SQLite::Exception &failure) {
        throw StoreException::fromSqlite(failure);
    }
    // Another connection (a snapshot written on a worker) may hold the file's lock for a while: wait for it.
    sqlite3_busy_handler(connection->getHandle(), &AppDatabase::waitForLock, this);
    try {
        Schema::setUp(*connection);
    } catch (const SQLite::Exception &failure) {
        m_setupFailure = std::make_exception_ptr(StoreException::fromSqlite(failure));
        std::rethrow_exception(m_setupFailure);
    } catch (...) {
        m_setupFailure = std::current_exception();
        throw;
    }
    m_connection = std::move(connection);
    sqlite3_update_hook(
        m_connection->getHandle(),
        [](void *store, int operation, const char *database, const char *table, sqlite3_int64 row) {
            rowWritten(store, operation, database, table, std::int64_t(row));
        },
        this);
    return *m_connection;
}

sqlite3_stmt *AppDatabase::prepare(const QString &sql, const std::vector<SqlValue> &arguments)
{
    return prepare(sql.toStdString(), arguments);
}

sqlite3_stmt *AppDatabase::prepare(const std::string &text, const std::vector<SqlValue> &arguments)
{
    sqlite3 *db = connection().getHandle();
    auto found = m_statements.find(text);
    if (found == m_statements.end() && m_statements.size() >= kStatementCacheSize) {
        // Callers that build SQL text of many shapes (long IN lists) must not grow the cache forever.
        // No cached statement is running here: every statement is reset before its call returns.
        m_statements.clear();
        found = m_statements.end();
    }
    if (found == m_statements.end())
        found = m_statements.emplace(text, std::make_unique<PreparedStatement>(db, text)).first;
    sqlite3_stmt *statement = found->second->handle();
    if (int(arguments.size()) != sqlite3_bind_parameter_count(statement)) {
        throw std::invalid_argument(QStringLiteral("%1 arguments given for %2 parameters")
                                        .arg(arguments.size())
                                        .arg(sqlite3_bind_parameter_count(statement))
                                        .toStdString());
    }
    for (size_t i = 0; i < arguments.size(); ++i) {
        const int result = bindValue(statement, int(i) + 1, arguments[i]);
        if (result != SQLITE_OK) {
            sqlite3_clear_bindings(statement);
            throw StoreException::fromSqlite(db, result);
        }
    }
    return statement;
}

std::vector<SqlRow> AppDatabase::query(const QString &sql, const std::vector<SqlValue> &arguments)
{
    return query(sql.toStdString(), arguments);
}

std::vector<SqlRow> AppDatabase::query(const std::string &sql, const std::vector<SqlValue> &arguments)
{
    std::vector<SqlRow> rows;
    eachRow(sql, arguments, [&rows](SqlRow &&row) { rows.push_back(std::move(row)); });
    return rows;
}

void AppDatabase::eachRow(const QString &sql, const std::vector<SqlValue> &arguments,
                          const std::function<void(SqlRow &&)> &visit)
{
    eachRow(sql.toStdString(), arguments, visit);
}

void AppDatabase::eachRow(const std::string &sql, const std::vector<SqlValue> &arguments,
                          const std::function<void(SqlRow &&)> &visit)
{
    sqlite3_stmt *handle = prepare(sql, arguments);
    StatementReset reset{handle};
    const int count = sqlite3_column_count(handle);
    auto names = std::make_shared<std::vector<QString>>();
    names->reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        names->push_back(QString::fromUtf8(sqlite3_column_name(handle, i)));
    while (step(m_connection->getHandle(), handle)) {
        std::vector<SqlValue> values;
        values.reserve(size_t(count));
        for (int i = 0; i < count; ++i)
            values.push_back(readValue(handle, i));
        visit(SqlRow(names, std::move(values)));
    }
}

int AppDatabase::execute(const QString &sql, const std::vector<SqlValue> &arguments)
{
    return execute(sql.toStdString(), arguments);
}

int AppDatabase::execute(const std::string &sql, const std::vector<SqlValue> &arguments)
{
    sqlite3_stmt *handle = prepare(sql, arguments);
    StatementReset reset{handle};
    m_statementRows.clear();
    m_statementRowsUnknown = false;
    while (step(m_connection->getHandle(), handle)) {
    }
    return sqlite3_changes(m_connection->getHandle());
}

std::int64_t AppDatabase::lastInsertRowId()
{
    return sqlite3_last_insert_rowid(connection().getHandle());
}

void AppDatabase::written(const QString &table, const QSet<QString> &assigned, bool rowsUnknown)
{
    TableWrites change;
    change.anyRow = rowsUnknown || m_statementRowsUnknown;
    if (!change.anyRow)
        change.rows = std::move(m_statementRows);
    change.assigned = assigned;
    m_statementRows.clear();
    m_statementRowsUnknown = false;
    if (!m_pending.empty()) {
        m_pending.back()[table].merge(std::move(change));
        return;
    }
    WriteSet writes;
    writes.insert(table, std::move(change));
    notify(writes);
}

bool AppDatabase::concerns(const Watcher &watcher, const WriteSet &writes, KeyValueCache &cache)
{
    for (auto written = writes.begin(); written != writes.end(); ++written) {
        if (!watcher.tables.contains(written.key()))
            continue;
        const auto key = std::find_if(watcher.keys.begin(), watcher.keys.end(),
                                      [&written](const WatchKey &k) { return k.table == written.key(); });
        const TableWrites &change = written.value();
        if (key == watcher.keys.end() || change.anyRow || change.assigned.contains(key->column))
            return true;
        // No written row changed its key: those that hold the watched value now held it before.
        const QString cacheKey = key->table + QLatin1Char('.') + key->column;
        auto values = cache.find(cacheKey);
        if (values == cache.end()) {
            std::vector<SqlValue> read;
            const std::string sql = "SELECT " + quoteName(key->column).toStdString() + " FROM " +
                                    quoteName(key->table).toStdString() + " WHERE rowid = ?;";
            for (const std::int64_t row : change.rows) {
                for (SqlRow &found : query(sql, {row}))
                    read.push_back(found.at(0));
            }
            values = cache.insert(cacheKey, std::move(read));
        }
        // A value of another type than the key's may still be equal in SQL (a number in a text column): only
        // values of the key's own type that differ rule a row out.
        const auto holdsKey = [&key](const SqlValue &value) {
            return !isNull(value) && (value.index() != key->value.index() || value == key->value);
        };
        if (std::any_of(values->begin(), values->end(), holdsKey))
            return true;
    }
    return false;
}

void AppDatabase::notify(const WriteSet &writes)
{
    TableSet tables;
    for (auto written = writes.begin(); written != writes.end(); ++written)
        tables.insert(written.key());
    // A watcher may create or destroy others while it recomputes: those destroyed are skipped, those
    // created already hold the current value. Watched values hold their own failures. Which ones are
    // concerned is settled before any recomputes, on the rows as the write left them.
    // The look-ups of the keys and the recomputations read the file under one read transaction: one lock of
    // the file instead of one per statement, and every value sees the same state of it. Listeners hear of
    // the changes once it has ended, so whatever they do (writes included) runs outside it.
    std::vector<QPointer<LiveBase>> concerned;
    std::optional<Transaction> reading;
    try {
        reading.emplace(*this);
    } catch (const std::exception &failure) {
        // Each statement then reads on its own, as outside a transaction.
        qWarning().noquote() << "Store: reading for the watched values failed:" << failure.what();
    }
    KeyValueCache keyValues;
    for (const Watcher &watcher : m_watchers) {
        bool affected = false;
        try {
            affected = concerns(watcher, writes, keyValues);
        } catch (const std::exception &failure) {
            // The write is stored whatever happens here: a value that cannot tell recomputes.
            qWarning().noquote() << "Store: reading the keys of a write failed:" << failure.what();
            affected = true;
        }
        if (affected)
            concerned.emplace_back(watcher.live);
    }
    std::vector<Announcement> announcements;
    announcements.reserve(concerned.size());
    for (const QPointer<LiveBase> &live : concerned) {
        if (!live)
            continue;
        ++m_recomputations;
        bool due = live->recomputeGuarded();
        // A listener's write, heard while an earlier notification was announcing, recomputed a value whose
        // change that one has yet to announce: it is announced here, once, with its newest value.
        for (std::vector<Announcement> *earlier : t_announcing) {
            for (Announcement &announcement : *earlier) {
                if (announcement.due && announcement.live == live) {
                    announcement.due = false;
                    due = true;
                }
            }
        }
        announcements.push_back({live, due});
    }
    if (reading) {
        try {
            reading->commit();
        } catch (const std::exception &failure) {
            // Nothing was written in it: the values read stand.
            qWarning().noquote() << "Store: ending the read for the watched values failed:" << failure.what();
        }
        reading.reset();
    }
    t_announcing.push_back(&announcements);
    struct Announced {
        ~Announced() { t_announcing.pop_back(); }
    } announced;
    // By position: a listener's write may clear the flag of an announcement still to come.
    for (std::size_t i = 0; i < announcements.size(); ++i) {
        if (announcements[i].due && announcements[i].live) {
            announcements[i].due = false;
            announcements[i].live->notifyChanged();
        }
    }
    // A plain listener of the signal that throws is logged: the write is stored either way, and a writer told
    // otherwise would write it again.
    try {
        Q_EMIT tablesChanged(tables);
    } catch (const std::exception &failure) {
        qWarning().noquote() << "Store: a watcher of" << QStringList(tables.values()).join(QStringLiteral(", "))
                             << "failed:" << failure.what();
    } catch (...) {
        qWarning().noquote() << "Store: a watcher of" << QStringList(tables.values()).join(QStringLiteral(", "))
                             << "failed";
    }
}

QString AppDatabase::whereSql(const TableInfo &table, const Query &query, std::vector<SqlValue> &arguments) const
{
    if (query.conditions().empty())
        return {};
    QStringList parts;
    for (const Query::Condition &condition : query.conditions()) {
        QString part = quoteName(table.column(condition.column).name) + opSql(condition.op);
        if (condition.op == Query::Op::In || condition.op == Query::Op::NotIn) {
            QStringList marks;
            for (size_t i = 0; i < condition.values.size(); ++i)
                marks << QStringLiteral("?");
            part += marks.join(QStringLiteral(", ")) + QLatin1Char(')');
        }
        parts << part;
        arguments.insert(arguments.end(), condition.values.begin(), condition.values.end());
    }
    return QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
}

QString AppDatabase::selectSql(const TableInfo &table, const Query &query, std::vector<SqlValue> &arguments) const
{
    QString sql = QStringLiteral("SELECT * FROM ") + quoteName(table.name()) + whereSql(table, query, arguments);
    if (!query.ordering().empty()) {
        QStringList order;
        for (const Query::Order &item : query.ordering())
            order << quoteName(table.column(item.column).name) +
                         (item.descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
        sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    }
    if (query.limitCount()) {
        sql += QStringLiteral(" LIMIT ?");
        arguments.push_back(*query.limitCount());
    }
    return sql + QLatin1Char(';');
}

std::int64_t AppDatabase::insertColumns(const TableInfo &table,
                                        const std::vector<std::pair<const ColumnDef *, SqlValue>> &columns,
                                        InsertMode mode)
{
    // Bulk writes (a master-data snapshot) insert tens of thousands of rows of a few shapes: the text
    // of each shape is built once. Column specs live as long as their static table declarations.
    const TableInfo *const declaration = &table;
    std::string shape(reinterpret_cast<const char *>(&declaration), sizeof(declaration));
    shape += char(mode);
    for (const auto &column : columns)
        shape.append(reinterpret_cast<const char *>(&column.first), sizeof(column.first));
    auto known = m_insertSql.find(shape);
    if (known == m_insertSql.end()) {
        QString sql = mode == InsertMode::InsertOrReplace ? QStringLiteral("INSERT OR REPLACE INTO ")
                                                          : QStringLiteral("INSERT INTO ");
        sql += quoteName(table.name());
        if (columns.empty()) {
            sql += QStringLiteral(" DEFAULT VALUES;");
        } else {
            QStringList names;
            QStringList marks;
            for (const auto &column : columns) {
                names << quoteName(column.first->name);
                marks << QStringLiteral("?");
            }
            sql += QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                   marks.join(QStringLiteral(", ")) + QStringLiteral(");");
        }
        known = m_insertSql.emplace(std::move(shape), sql.toStdString()).first;
    }
    std::vector<SqlValue> arguments;
    arguments.reserve(columns.size());
    for (const auto &column : columns)
        arguments.push_back(column.second);
    execute(known->second, arguments);
    const std::int64_t rowId = lastInsertRowId();
    written(table.name(), {}, mode == InsertMode::InsertOrReplace);
    return rowId;
}

void AppDatabase::upsertColumns(const TableInfo &table,
                                const std::vector<std::pair<const ColumnDef *, SqlValue>> &columns)
{
    if (columns.empty()) {
        // Nothing to overwrite on a conflict: a row of defaults, or nothing when the key is taken.
        execute(QStringLiteral("INSERT OR IGNORE INTO ") + quoteName(table.name()) + QStringLiteral(" DEFAULT VALUES;"),
                {});
        written(table.name());
        return;
    }
    QStringList names;
    QStringList marks;
    QStringList assignments;
    std::vector<SqlValue> arguments;
    // The key columns of a row that conflicted keep their values.
    QSet<QString> assigned;
    for (const auto &[def, value] : columns) {
        names << quoteName(def->name);
        marks << QStringLiteral("?");
        assignments << quoteName(def->name) + QStringLiteral(" = \"excluded\".") + quoteName(def->name);
        arguments.push_back(value);
        if (!table.primaryKey().contains(def->name))
            assigned.insert(def->name);
    }
    QStringList key;
    for (const QString &name : table.primaryKey())
        key << quoteName(name);
    const QString sql = QStringLiteral("INSERT INTO ") + quoteName(table.name()) + QStringLiteral(" (") +
                        names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                        marks.join(QStringLiteral(", ")) + QStringLiteral(") ON CONFLICT (") +
                        key.join(QStringLiteral(", ")) + QStringLiteral(") DO UPDATE SET ") +
                        assignments.join(QStringLiteral(", ")) + QLatin1Char(';');
    execute(sql, arguments);
    written(table.name(), assigned);
}

int AppDatabase::updateColumns(const TableInfo &table,
                               const std::vector<std::pair<const ColumnDef *, SqlValue>> &columns, const Query &filter)
{
    if (columns.empty())
        return 0;
    QStringList assignments;
    std::vector<SqlValue> arguments;
    QSet<QString> assigned;
    for (const auto &[def, value] : columns) {
        assignments << quoteName(def->name) + QStringLiteral(" = ?");
        arguments.push_back(value);
        assigned.insert(def->name);
    }
    const QString sql = QStringLiteral("UPDATE ") + quoteName(table.name()) + QStringLiteral(" SET ") +
                        assignments.join(QStringLiteral(", ")) + whereSql(table, filter, arguments) + QLatin1Char(';');
    const int changed = execute(sql, arguments);
    if (changed > 0)
        written(table.name(), assigned);
    return changed;
}

int AppDatabase::removeRows(const TableInfo &table, const Query &filter)
{
    std::vector<SqlValue> arguments;
    const QString sql = QStringLiteral("DELETE FROM ") + quoteName(table.name()) + whereSql(table, filter, arguments) +
                        QLatin1Char(';');
    const int deleted = execute(sql, arguments);
    if (deleted > 0)
        written(table.name(), {}, true);
    return deleted;
}

std::vector<SqlRow> AppDatabase::rawSelect(const QString &sql, const std::vector<SqlValue> &arguments)
{
    return query(sql, arguments);
}

LivePtr<std::vector<SqlRow>> AppDatabase::watchRawSelect(QString sql, std::vector<SqlValue> arguments,
                                                         TableSet readsFrom)
{
    return watchComputed<std::vector<SqlRow>>(
        std::move(readsFrom),
        [this, sql = std::move(sql), arguments = std::move(arguments)] { return query(sql, arguments); });
}

void AppDatabase::rawStatement(const QString &sql, const std::vector<SqlValue> &arguments)
{
    execute(sql, arguments);
}

void AppDatabase::inRowidRanges(const QString &table, std::int64_t rows,
                                const std::function<void(std::int64_t, std::int64_t)> &read)
{
    const std::vector<SqlRow> lowest = query(QStringLiteral("SELECT min(rowid) FROM %1;").arg(table), {});
    if (isNull(lowest.front().at(0)))
        return;
    std::int64_t first = ColumnTraits<std::int64_t>::fromSql(lowest.front().at(0));
    const QString next =
        QStringLiteral("SELECT max(rowid) FROM (SELECT rowid FROM %1 WHERE rowid >= ? ORDER BY rowid LIMIT ?);")
            .arg(table);
    for (;;) {
        const std::vector<SqlRow> bound = query(next, {first, rows});
        if (isNull(bound.front().at(0)))
            return;
        const std::int64_t last = ColumnTraits<std::int64_t>::fromSql(bound.front().at(0));
        read(first, last);
        if (last == std::numeric_limits<std::int64_t>::max())
            return;
        first = last + 1;
    }
}

void AppDatabase::attach(const QString &path, const QString &name)
{
    execute(QStringLiteral("ATTACH DATABASE ? AS %1;").arg(quoteName(name)), {path});
    // A statement prepared before would go on without the new file: a kept BEGIN IMMEDIATE would not take its lock.
    m_statements.clear();
}

void AppDatabase::batch(const std::function<void(Batch &)> &collect)
{
    Batch steps(*this);
    collect(steps);
    transaction([&steps] {
        for (const auto &step : steps.m_steps)
            step();
    });
}

void AppDatabase::begin()
{
    // The write lock is taken at the start: a transaction that read first and then met another connection's
    // writer could not wait for it (SQLite refuses at once where waiting could deadlock), and would fail.
    const QString sql =
        m_pending.empty() ? QStringLiteral("BEGIN IMMEDIATE;") : QStringLiteral("SAVEPOINT s%1;").arg(m_pending.size());
    execute(sql, {});
    m_pending.emplace_back();
}

void AppDatabase::commit()
{
    if (m_pending.size() > 1) {
        execute(QStringLiteral("RELEASE s%1;").arg(m_pending.size() - 1), {});
        WriteSet written = std::move(m_pending.back());
        m_pending.pop_back();
        for (auto table = written.begin(); table != written.end(); ++table)
            m_pending.back()[table.key()].merge(std::move(table.value()));
        return;
    }
    // SQLite rolls a transaction back by itself on some failures (a full disk, for one); committing
    // then would report writes that never happened.
    sqlite3 *handle = connection().getHandle();
    if (sqlite3_get_autocommit(handle)) {
        // The failure that made SQLite roll back is the connection's last one (a full disk, say).
        const int cause = sqlite3_extended_errcode(handle);
        throw StoreException(StoreException::kindOf(cause),
                             QStringLiteral("The transaction was rolled back after a failure: %1")
                                 .arg(QString::fromUtf8(sqlite3_errstr(cause))),
                             cause);
    }
    execute(QStringLiteral("COMMIT;"), {});
    WriteSet written = std::move(m_pending.back());
    m_pending.pop_back();
    if (!written.isEmpty())
        notify(written);
}

void AppDatabase::rollback()
{
    const size_t level = m_pending.size();
    m_pending.pop_back();
    if (!m_connection)
        return;
    sqlite3 *handle = m_connection->getHandle();
    if (sqlite3_get_autocommit(handle)) {
        // SQLite rolled the whole transaction back by itself on a failure (a full disk, for one): the savepoints
        // went with it and there is nothing left to undo. Said once, by the outermost level.
        if (level == 1) {
            const int cause = sqlite3_extended_errcode(handle);
            qWarning().noquote() << "Store: the transaction was rolled back by SQLite after a failure:"
                                 << QString::fromUtf8(sqlite3_errstr(cause));
        }
        return;
    }
    if (level > 1) {
        execute(QStringLiteral("ROLLBACK TO s%1;").arg(level - 1), {});
        execute(QStringLiteral("RELEASE s%1;").arg(level - 1), {});
    } else {
        execute(QStringLiteral("ROLLBACK;"), {});
    }
}

Transaction::Transaction(AppDatabase &database) : m_database(database)
{
    m_database.begin();
}

Transaction::~Transaction()
{
    if (m_done)
        return;
    try {
        m_database.rollback();
    } catch (const std::exception &failure) {
        qWarning() << "Store: rollback failed:" << failure.what();
    }
}

void Transaction::commit()
{
    const size_t level = m_database.m_pending.size();
    try {
        m_database.commit();
        m_done = true;
    } catch (...) {
        // Only a commit that did not happen is rolled back: one that did has closed its level.
        m_done = m_database.m_pending.size() < level;
        throw;
    }
}

std::optional<QString> AppDatabase::getValue(const QString &key)
{
    std::optional<KeyValue> row = selectOptional<KeyValue>(Query().eq(QStringLiteral("key"), key));
    if (!row)
        return std::nullopt;
    return row->value;
}

void AppDatabase::setValue(const QString &key, const QString &value)
{
    upsert(KeyValuesCompanion::insert(key, value));
}

std::optional<ServerProfile> AppDatabase::getProfile()
{
    return selectOptional<ServerProfile>(Query().eq(QStringLiteral("id"), 1));
}

LivePtr<std::optional<ServerProfile>> AppDatabase::watchProfile()
{
    return watchOptional<ServerProfile>(Query().eq(QStringLiteral("id"), 1));
}

void AppDatabase::saveProfile(const ServerProfilesCompanion &profile)
{
    upsert(profile.copyWith(Value<std::int64_t>(1)));
}

void AppDatabase::clearProfile()
{
    remove<ServerProfile>();
}

BulkInsert::BulkInsert(AppDatabase &database, const TableInfo &table, const QStringList &columns, InsertMode mode)
    : m_database(database), m_table(table), m_mode(mode)
{
    QStringList names;
    QStringList marks;
    for (const QString &column : columns) {
        names << quoteName(table.column(column).name);
        marks << QStringLiteral("?");
    }
    const QString sql = (mode == InsertMode::InsertOrReplace ? QStringLiteral("INSERT OR REPLACE INTO ")
                                                             : QStringLiteral("INSERT INTO ")) +
                        quoteName(table.name()) + QStringLiteral(" (") + names.join(QStringLiteral(", ")) +
                        QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QStringLiteral(");");
    // Its own statement rather than a cached one: the cache may be emptied while this one is in use.
    sqlite3 *connection = database.connection().getHandle();
    const QByteArray text = sql.toUtf8();
    const int result = sqlite3_prepare_v2(connection, text.constData(), int(text.size()), &m_statement, nullptr);
    if (result != SQLITE_OK)
        throw StoreException::fromSqlite(connection, result);
}

BulkInsert::~BulkInsert()
{
    sqlite3_finalize(m_statement);
}

void BulkInsert::bound(int result)
{
    if (result != SQLITE_OK)
        throw StoreException::fromSqlite(m_database.m_connection->getHandle(), result);
    ++m_next;
}

BulkInsert &BulkInsert::add(std::int64_t value)
{
    bound(sqlite3_bind_int64(m_statement, m_next, value));
    return *this;
}

BulkInsert &BulkInsert::add(double value)
{
    bound(sqlite3_bind_double(m_statement, m_next, value));
    return *this;
}

BulkInsert &BulkInsert::add(std::string_view text)
{
    bound(sqlite3_bind_text64(m_statement, m_next, text.data(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                              SQLITE_UTF8));
    return *this;
}

BulkInsert &BulkInsert::add(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return add(std::string_view(utf8.constData(), size_t(utf8.size())));
}

BulkInsert &BulkInsert::addNull()
{
    bound(sqlite3_bind_null(m_statement, m_next));
    return *this;
}

void BulkInsert::insert()
{
    m_next = 1;
    // Every row binds every parameter, so the bindings need no clearing between rows.
    struct Reset {
        sqlite3_stmt *statement;
        ~Reset() { sqlite3_reset(statement); }
    } reset{m_statement};
    while (step(m_database.connection().getHandle(), m_statement)) {
    }
    m_database.written(m_table.name(), {}, m_mode == InsertMode::InsertOrReplace);
}

} // namespace zarvo
