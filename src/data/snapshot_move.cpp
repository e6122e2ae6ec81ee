#include "data/snapshot_move.h"

#include "data/app_database.h"
#include "data/table.h"

#include <QStringList>

#include <cstdint>

namespace zarvo {

namespace {

const QString kMarkKey = QStringLiteral("master_data.mark");
const QString kStore = QStringLiteral("store");

// Rows read from the store at a time while planning: the store's read lock is held for one such read, so a
// write of another connection waits at most that long (a few milliseconds) for it.
constexpr std::int64_t kReadRows = 512;

// The SQL pieces of one table's move. In them, n is the prepared row and o the store's.
struct TableSql {
    QString name;    // quoted
    QString columns; // quoted, comma-separated
    QString key;     // the key's columns, quoted, comma-separated
    QString oldKey;  // the same, of o
    QString sameKey; // n and o have one key
    QString sameRow; // ... and the same value in every column
    QString setNew;  // "(the other columns) = (n's)", or empty when every column is in the key
    QString gone;    // the prepared database's list of the store's keys that went (quoted)
    QString made;    // its list of the prepared rows that changed ("known": the store has the key) or are new

    explicit TableSql(const TableInfo &table)
        : name(quoteName(table.name())), gone(quoteName(QStringLiteral("move_gone_") + table.name())),
          made(quoteName(QStringLiteral("move_made_") + table.name()))
    {
        QStringList all;
        QStringList rowMatch;
        QStringList others;
        QStringList newOthers;
        for (const ColumnDef &column : table.columns()) {
            const QString quoted = quoteName(column.name);
            all << quoted;
            rowMatch << QStringLiteral("n.%1 IS o.%1").arg(quoted);
            if (!table.primaryKey().contains(column.name)) {
                others << quoted;
                newOthers << QStringLiteral("n.") + quoted;
            }
        }
        QStringList keys;
        QStringList oldKeys;
        QStringList keyMatch;
        for (const QString &column : table.primaryKey()) {
            const QString quoted = quoteName(column);
            keys << quoted;
            oldKeys << QStringLiteral("o.") + quoted;
            keyMatch << QStringLiteral("n.%1 = o.%1").arg(quoted);
        }
        const QString comma = QStringLiteral(", ");
        columns = all.join(comma);
        key = keys.join(comma);
        oldKey = oldKeys.join(comma);
        sameKey = keyMatch.join(QStringLiteral(" AND "));
        sameRow = rowMatch.join(QStringLiteral(" AND "));
        if (!others.isEmpty())
            setNew = QStringLiteral("(%1) = (%2)").arg(others.join(comma), newOthers.join(comma));
    }
};

bool isEmpty(AppDatabase &database, const QString &schema, const QString &table)
{
    const std::vector<SqlRow> rows =
        database.rawSelect(QStringLiteral("SELECT NOT EXISTS (SELECT 1 FROM %1.%2);").arg(schema, table));
    return ColumnTraits<std::int64_t>::fromSql(rows.front().at(0)) != 0;
}

// Fills a table the store holds empty with every prepared row.
void copyWhole(AppDatabase &prepared, const TableSql &sql, bool alike)
{
    if (alike) {
        prepared.rawStatement(QStringLiteral("INSERT INTO store.%1 SELECT * FROM main.%1;").arg(sql.name));
        return;
    }
    prepared.rawStatement(
        QStringLiteral("INSERT INTO store.%1 (%2) SELECT %2 FROM main.%1;").arg(sql.name, sql.columns));
}

} // namespace

void markMasterDataWritten(AppDatabase &database, const QString &schema)
{
    database.rawStatement(QStringLiteral("INSERT INTO %1.key_values (key, value) VALUES (?, '1') ON CONFLICT (key) "
                                         "DO UPDATE SET value = CAST(value AS INTEGER) + 1;")
                              .arg(quoteName(schema)),
                          {kMarkKey});
}

std::optional<QString> masterDataMark(AppDatabase &database, const QString &schema)
{
    const std::vector<SqlRow> rows = database.rawSelect(
        QStringLiteral("SELECT value FROM %1.key_values WHERE key = ?;").arg(quoteName(schema)), {kMarkKey});
    if (rows.empty())
        return std::nullopt;
    return ColumnTraits<QString>::fromSql(rows.front().at(0));
}

SnapshotMove::SnapshotMove(AppDatabase &prepared, const QString &storePath, std::vector<const TableInfo *> tables)
    : m_prepared(prepared), m_tables(std::move(tables))
{
    m_prepared.attach(storePath, kStore);
    for (const SqlRow &row : m_prepared.rawSelect(
             QStringLiteral("SELECT p.name FROM main.sqlite_master AS p JOIN store.sqlite_master AS s "
                            "ON s.type = p.type AND s.name = p.name WHERE p.type = 'table' AND s.sql = p.sql;")))
        m_alike.insert(ColumnTraits<QString>::fromSql(row.at(0)));
}

void SnapshotMove::plan()
{
    // Each statement here is a transaction of its own: it reads the store under its read lock, and writes only
    // the prepared database.
    Plan plan;
    plan.mark = masterDataMark(m_prepared, kStore);
    for (const TableInfo *table : m_tables) {
        const TableSql sql(*table);
        if (isEmpty(m_prepared, kStore, sql.name)) {
            plan.emptyInStore.insert(table->name());
            continue;
        }
        m_prepared.rawStatement(QStringLiteral("DROP TABLE IF EXISTS main.%1;").arg(sql.gone));
        m_prepared.rawStatement(QStringLiteral("DROP TABLE IF EXISTS main.%1;").arg(sql.made));
        m_prepared.rawStatement(QStringLiteral("CREATE TABLE main.%1 (%2);").arg(sql.gone, sql.key));
        m_prepared.rawStatement(QStringLiteral("CREATE TABLE main.%1 (r INTEGER PRIMARY KEY, known);").arg(sql.made));
        const QString gone =
            QStringLiteral("INSERT INTO main.%1 (%2) SELECT %3 FROM store.%4 AS o WHERE o.rowid BETWEEN ? AND ? AND "
                           "NOT EXISTS (SELECT 1 FROM main.%4 AS n WHERE %5);")
                .arg(sql.gone, sql.key, sql.oldKey, sql.name, sql.sameKey);
        m_prepared.inRowidRanges(QStringLiteral("store.") + sql.name, kReadRows,
                                 [&](std::int64_t first, std::int64_t last) {
                                     m_prepared.rawStatement(gone, {first, last});
                                 });
        const QString made =
            QStringLiteral("INSERT INTO main.%1 (r, known) SELECT n.rowid, o.rowid IS NOT NULL FROM main.%2 AS n LEFT "
                           "JOIN store.%2 AS o ON %3 WHERE n.rowid BETWEEN ? AND ? AND (o.rowid IS NULL OR NOT (%4));")
                .arg(sql.made, sql.name, sql.sameKey, sql.sameRow);
        m_prepared.inRowidRanges(QStringLiteral("main.") + sql.name, kReadRows,
                                 [&](std::int64_t first, std::int64_t last) {
                                     m_prepared.rawStatement(made, {first, last});
                                 });
    }
    m_plan = std::move(plan);
}

void SnapshotMove::commit()
{
    m_prepared.transaction([&] {
        // Planned from the rows the store still holds: nothing wrote master data since.
        const bool planned = m_plan && masterDataMark(m_prepared, kStore) == m_plan->mark;
        for (const TableInfo *table : m_tables) {
            const TableSql sql(*table);
            const bool alike = m_alike.contains(table->name());
            if (planned ? m_plan->emptyInStore.contains(table->name()) : isEmpty(m_prepared, kStore, sql.name)) {
                copyWhole(m_prepared, sql, alike);
                continue;
            }
            if (planned) {
                // A changed row is rewritten where it stands: its key's index and the rows around it stay as
                // they are, and the fewest pages are written.
                m_prepared.rawStatement(QStringLiteral("DELETE FROM store.%1 WHERE (%2) IN (SELECT %2 FROM main.%3);")
                                            .arg(sql.name, sql.key, sql.gone));
                if (!sql.setNew.isEmpty()) {
                    m_prepared.rawStatement(QStringLiteral("UPDATE store.%1 AS o SET %2 FROM main.%1 AS n WHERE "
                                                           "n.rowid IN (SELECT r FROM main.%3 WHERE known) AND %4;")
                                                .arg(sql.name, sql.setNew, sql.made, sql.sameKey));
                }
                m_prepared.rawStatement(QStringLiteral("INSERT INTO store.%1 (%2) SELECT %2 FROM main.%1 WHERE "
                                                       "rowid IN (SELECT r FROM main.%3 WHERE NOT known);")
                                            .arg(sql.name, sql.columns, sql.made));
                continue;
            }
            // Worked out here, under the lock: the rows the snapshot has are kept as they are (a page freed by a
            // delete is overwritten on the disk, so emptying a large table and filling it again would cost more
            // than the whole copy). What went and what changed, then what changed and what is new.
            m_prepared.rawStatement(QStringLiteral("DELETE FROM store.%1 AS o WHERE NOT EXISTS "
                                                   "(SELECT 1 FROM main.%1 AS n WHERE %2 AND %3);")
                                        .arg(sql.name, sql.sameKey, sql.sameRow));
            m_prepared.rawStatement(QStringLiteral("INSERT INTO store.%1 (%2) SELECT %2 FROM main.%1 AS n WHERE NOT "
                                                   "EXISTS (SELECT 1 FROM store.%1 AS o WHERE %3);")
                                        .arg(sql.name, sql.columns, sql.sameKey));
        }
        markMasterDataWritten(m_prepared, kStore);
    });
}

} // namespace zarvo
