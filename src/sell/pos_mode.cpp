/*
 * Keeps the back office's word for the selling mode and derives from it, with the count of floors,
 * whether the till sells as a shop.
 */
#include "sell/pos_mode.h"

#include "data/app_database.h"
#include "data/catalog_tables.h"

namespace zarvo::PosMode {

void save(AppDatabase &database, const nlohmann::ordered_json &value)
{
    if (!value.is_string())
        return;
    const QString mode = QString::fromStdString(value.get<std::string>());
    if (mode != QLatin1String("retail") && mode != QLatin1String("restaurant"))
        return;
    if (database.getValue(key()) == mode)
        return;
    database.setValue(key(), mode);
}

LivePtr<bool> watchRetail(AppDatabase &database)
{
    return database.watchComputed<bool>({KeyValue::table().name(), RestaurantFloor::table().name()}, [&database] {
        // Both subqueries are scalar, so exactly one row comes back even when the key is absent
        // (mode is then NULL) or no floors exist; at(0) relies on this. The key is spelled out in
        // the SQL and must stay equal to key().
        const std::vector<SqlRow> rows =
            database.rawSelect(QStringLiteral("SELECT (SELECT value FROM key_values WHERE key = 'pos.mode') AS mode, "
                                              "(SELECT COUNT(*) FROM restaurant_floors) AS floors"));
        const SqlRow &row = rows.at(0);
        const std::optional<QString> mode = row.read<std::optional<QString>>(QStringLiteral("mode"));
        // A stored "restaurant" with 0 floors gives true; no stored word with 2 floors gives
        // false.
        return (mode && *mode == QLatin1String("retail")) || row.read<std::int64_t>(QStringLiteral("floors")) == 0;
    });
}

} // namespace zarvo::PosMode
