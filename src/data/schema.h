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
    static const std::vector<const TableInfo *> &allTables();
    // Runs once when the connection opens, before any other statement.
    static void setUp(SQLite::Database &connection);
};

} // namespace zarvo
