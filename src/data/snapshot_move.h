#pragma once

#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace zarvo {

class AppDatabase;
class TableInfo;

// Every write to the master-data tables moves the store's master-data mark on, in the write's own transaction, so
// that work done from an earlier reading of those tables can tell whether they are still as it read them.
// `schema` is the SQL name of the database the tables are in ("main", or an attached one).
void markMasterDataWritten(AppDatabase &database, const QString &schema = QStringLiteral("main"));
// The mark as it stands (none before the first master-data write).
std::optional<QString> masterDataMark(AppDatabase &database, const QString &schema = QStringLiteral("main"));

// Brings the store's master-data tables to the rows prepared in a database of their own (a snapshot's rows, made
// on a worker) in one transaction on the store. `prepared` holds the same tables; the store's file is attached to
// it. plan() reads the store in short reads, each taking the store's read lock for a few milliseconds and none its
// write lock, and keeps what differs: the store's rows that went or changed, the prepared rows that changed or are
// new. commit() then takes the write lock and writes only that difference; when the master data was written in
// between (the mark moved), it works the difference out again there. A table the store holds empty is filled by
// one copy. Without plan(), commit() works everything out under the lock.
class SnapshotMove {
public:
    SnapshotMove(AppDatabase &prepared, const QString &storePath, std::vector<const TableInfo *> tables);

    void plan();
    void commit();

private:
    struct Plan {
        std::optional<QString> mark;
        QSet<QString> emptyInStore;
    };

    AppDatabase &m_prepared;
    std::vector<const TableInfo *> m_tables;
    // The tables declared alike in both files: copied as SQLite stores their rows, without decoding them.
    QSet<QString> m_alike;
    std::optional<Plan> m_plan;
};

} // namespace zarvo
