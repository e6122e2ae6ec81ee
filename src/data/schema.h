#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace SQLite {
class Database;
}

namespace zarvo {

class TableInfo;

// An index of the store, chosen from the reads that would otherwise pass over the whole history: an
// order's lines and payments, a session's orders, cash moves and cancellations, refunds of a line, the
// records waiting for upload, a customer's orders.
struct IndexInfo {
    QString name;
    const TableInfo *table = nullptr;
    // SQL names the table declares, in index order.
    QStringList columns;
    // A partial index's condition on its own column ("x IS NOT NULL"), or empty: rows that no read
    // looks up (sales without a customer, lines that refund nothing) then cost the index nothing.
    QString where;
    // The columns' collation ("NOCASE"), or empty for SQLite's default (exact) comparison.
    QString collation;

    QString createSql() const;
};

// The store's tables in creation order, its indexes, and how a file is brought to the current schema.
class Schema {
public:
    static constexpr int kVersion = 6;

    static const std::vector<const TableInfo *> &allTables();
    static const std::vector<IndexInfo> &allIndexes();
    // Runs once when the connection opens, before any other statement: creates a new file or
    // upgrades an older one, all in one transaction so that a failure leaves the file as it was. A
    // current file that lacks some of the indexes gains them, likewise in one transaction; when that
    // fails, the file stays as it was and opens without them. One that has them all is only read. A file
    // of a newer version is left untouched.
    static void setUp(SQLite::Database &connection);

private:
    static void create(SQLite::Database &connection);
    static void upgrade(SQLite::Database &connection, int from);
    static void createIndexes(SQLite::Database &connection);
    // Adds the indexes that a current file lacks; the tables it lacks are not this step's to make.
    static void addMissingIndexes(SQLite::Database &connection);
};

} // namespace zarvo
