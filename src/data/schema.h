#pragma once

#include <vector>

namespace SQLite {
class Database;
}

namespace zarvo {

class TableInfo;

// The store's tables in creation order, and how a file is brought to the current schema.
class Schema {
public:
    static constexpr int kVersion = 6;

    static const std::vector<const TableInfo *> &allTables();
    // Runs once when the connection opens, before any other statement: creates a new file or
    // upgrades an older one, all in one transaction so that a failure leaves the file as it was.
    static void setUp(SQLite::Database &connection);

private:
    static void create(SQLite::Database &connection);
    static void upgrade(SQLite::Database &connection, int from);
};

} // namespace zarvo
