/*
 * Shares the floor plan and each session's drafts among the floor views, and works out which
 * tables have open bills and which sales are parked. Both providers keep their live values on one
 * holder object that is a child of the scope, so it is destroyed with the scope. The floor plan is
 * held strongly once read, while drafts are held weakly and end with their last user. The other
 * functions work only on the lists and numbers passed to them.
 */
#include "ui/floor/floors_data.h"

#include "data/app_database.h"
#include "data/query.h"
#include "l10n/app_localizations.h"
#include "root/app_scope.h"

#include <QObject>

#include <algorithm>

namespace zarvo {

namespace {

// What the scope keeps for the floor views: the floor plan and the watched drafts of each session.
class FloorsHolder : public QObject {
public:
    explicit FloorsHolder(AppScope &scope) : QObject(&scope) { setObjectName(QStringLiteral("floors.data")); }

    static FloorsHolder &of(AppScope &scope)
    {
        // The class has no meta-object of its own, so the name alone tells the holder from the
        // scope's other children; no other direct child may use it.
        if (auto *existing = scope.findChild<FloorsHolder *>(QStringLiteral("floors.data"), Qt::FindDirectChildrenOnly))
            return *existing;
        return *new FloorsHolder(scope);
    }

    LivePtr<FloorsData> floors;
    std::map<QString, std::weak_ptr<Live<std::vector<LocalOrder>>>> drafts;
};

} // namespace

FloorsData FloorsData::load(AppDatabase &database)
{
    FloorsData data;
    data.floors = database.select<RestaurantFloor>(Query().orderBy(QStringLiteral("sequence")));
    data.tables = database.select<RestaurantTable>();
    return data;
}

std::vector<RestaurantTable> FloorsData::tablesOf(std::int64_t floorId) const
{
    std::vector<RestaurantTable> found;
    for (const RestaurantTable &table : tables)
        if (table.floorId == floorId)
            found.push_back(table);
    return found;
}

LivePtr<FloorsData> floorsProvider(AppScope &scope)
{
    FloorsHolder &holder = FloorsHolder::of(scope);
    if (!holder.floors) {
        AppDatabase &database = scope.database();
        // The loader keeps a reference to the database, which must outlive the reads.
        holder.floors = std::make_shared<Live<FloorsData>>([&database] { return FloorsData::load(database); });
        holder.floors->refreshOnChangeOf(*scope.profile());
        holder.floors->refreshOnChangeOf(scope.catalogVersion());
    }
    return holder.floors;
}

LivePtr<std::vector<LocalOrder>> draftsProvider(AppScope &scope, const QString &sessionUuid)
{
    FloorsHolder &holder = FloorsHolder::of(scope);
    std::weak_ptr<Live<std::vector<LocalOrder>>> &slot = holder.drafts[sessionUuid];
    if (LivePtr<std::vector<LocalOrder>> alive = slot.lock())
        return alive;
    // Forget the sessions nobody watches any more.
    std::erase_if(holder.drafts, [](const auto &entry) { return entry.second.expired(); });
    LivePtr<std::vector<LocalOrder>> drafts = scope.sellService().watchDrafts(sessionUuid);
    // The clean-up above also erased this session's own expired entry, so `slot` no longer refers
    // to anything and the key is looked up again.
    holder.drafts[sessionUuid] = drafts;
    return drafts;
}

std::map<std::int64_t, TableBills> openBillsByTable(const std::vector<LocalOrder> &drafts)
{
    std::map<std::int64_t, TableBills> bills;
    for (const LocalOrder &order : drafts) {
        if (!order.tableId || !(order.amountTotal > 0))
            continue;
        // The entry is made only past the filter, so a table's presence in the map means it has a
        // bill. Drafts of 30, 0 and 12.5 on one table give total 42.5 and count 2.
        TableBills &table = bills[*order.tableId];
        table.total += order.amountTotal;
        ++table.count;
    }
    return bills;
}

std::vector<LocalOrder> parkedSales(const std::vector<LocalOrder> &drafts)
{
    std::vector<LocalOrder> parked;
    for (const LocalOrder &order : drafts)
        if (!order.tableId && order.amountTotal != 0)
            parked.push_back(order);
    // Drafts created at the same microsecond keep their given order.
    std::stable_sort(parked.begin(), parked.end(), [](const LocalOrder &a, const LocalOrder &b) {
        return a.createdAt.microsSinceEpoch() > b.createdAt.microsSinceEpoch();
    });
    return parked;
}

QString billsText(const AppLocalizations &l10n, int count)
{
    return QString::number(count) + l10n.text(QStringLiteral(" bills"), QStringLiteral(" فواتير"));
}

QString tableText(const AppLocalizations &l10n, std::int64_t tableNumber)
{
    return l10n.text(QStringLiteral("Table "), QStringLiteral("طاولة ")) + QString::number(tableNumber);
}

} // namespace zarvo
