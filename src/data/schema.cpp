#include "data/schema.h"

#include "data/settings_tables.h"

#include <SQLiteCpp/Database.h>

namespace zarvo {

const std::vector<const TableInfo *> &Schema::allTables()
{
    static const std::vector<const TableInfo *> tables = {&KeyValue::table(), &ServerProfile::table()};
    return tables;
}

void Schema::setUp(SQLite::Database &connection)
{
    for (const TableInfo *table : allTables())
        connection.exec(table->createSql().toStdString());
}

} // namespace zarvo
