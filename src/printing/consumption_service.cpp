/*
 * Adds up how much of each recipe component the paid orders of one session used. Recipes are
 * loaded first and looked up by product id; the order lines are then read in slices of order ids,
 * and a line whose product has a recipe adds to running totals per component. The totals end up as
 * rows sorted by name. A malformed component met on the way throws RecipesFormatError, so the
 * caller gets no partial result.
 */
#include "printing/consumption_service.h"

#include "data/app_database.h"
#include "data/query.h"
#include "data/sales_tables.h"
#include "printing/recipes.h"

#include <algorithm>
#include <unordered_map>

namespace zarvo {

namespace {

// A text member that may be absent or null; anything else is a malformed component.
std::optional<QString> optionalText(const Json &component, const char *key)
{
    const auto found = component.find(key);
    if (found == component.end() || found->is_null())
        return std::nullopt;
    if (!found->is_string())
        throw RecipesFormatError(std::string("A recipe component's \"") + key + "\" is not text");
    return QString::fromStdString(found->get<std::string>());
}

struct Total {
    QString name;
    double qty = 0.0;
    QString uom;
};

} // namespace

std::vector<ConsumptionRow> ConsumptionService::rows(const QString &sessionUuid) const
{
    const std::map<std::int64_t, std::vector<Json>> recipes = Recipes::load(m_db);
    if (recipes.empty())
        return {};

    const std::vector<LocalOrder> orders = m_db.select<LocalOrder>(
        Query().eq(QStringLiteral("session_uuid"), sessionUuid).eq(QStringLiteral("state"), QStringLiteral("paid")));
    if (orders.empty())
        return {};
    std::vector<QString> orderUuids;
    orderUuids.reserve(orders.size());
    for (const LocalOrder &order : orders)
        orderUuids.push_back(order.uuid);

    // Totals in the order the components are first met; the index maps a component id to its entry.
    std::vector<Total> totals;
    std::unordered_map<std::int64_t, std::size_t> index;
    forEachInSlice(orderUuids, [&](const std::vector<QString> &slice) {
        const std::vector<LocalOrderLine> lines =
            m_db.select<LocalOrderLine>(Query().in(QStringLiteral("order_uuid"), slice));
        for (const LocalOrderLine &line : lines) {
            const auto recipe = recipes.find(line.productId);
            if (recipe == recipes.end())
                continue;
            for (const Json &component : recipe->second) {
                const auto id = component.find("component_id");
                // A number written as 2.0 is a float to the JSON library and is refused here,
                // while the quantity below may be either kind.
                if (id == component.end() || !id->is_number_integer())
                    throw RecipesFormatError("A recipe component's \"component_id\" is not an integer");
                const auto quantity = component.find("quantity");
                if (quantity == component.end() || !quantity->is_number())
                    throw RecipesFormatError("A recipe component's \"quantity\" is not a number");
                const std::int64_t componentId = id->get<std::int64_t>();
                const std::optional<QString> name = optionalText(component, "name");
                const std::optional<QString> uom = optionalText(component, "uom");

                // The size is read before the push, so with two totals a new id maps to 2 and the
                // push creates entry 2; a known id keeps its index.
                auto [entry, added] = index.try_emplace(componentId, totals.size());
                if (added)
                    totals.push_back({});
                // Taken after the push, which may move the entries and leave an earlier reference
                // dangling.
                Total &total = totals[entry->second];
                // A component quantity of 0.2 on lines of 3 and 2 totals 1.0.
                total.qty += quantity->get<double>() * line.qty;
                // The last recipe to name the component gives its name and unit.
                total.name = name.value_or(QStringLiteral("#") + QString::number(componentId));
                // A recipe without a unit clears the one an earlier recipe gave.
                total.uom = uom.value_or(QString());
            }
        }
    });

    std::vector<ConsumptionRow> result;
    for (Total &total : totals) {
        // Drops zero and negative totals, and rounding residue such as 0.1 + 0.2 - 0.3, which
        // leaves about 5.6e-17.
        if (total.qty > 1e-9)
            result.push_back({std::move(total.name), total.qty, std::move(total.uom)});
    }
    // Names equal but for case stay in the order first met.
    std::stable_sort(result.begin(), result.end(), [](const ConsumptionRow &a, const ConsumptionRow &b) {
        return a.name.toLower() < b.name.toLower();
    });
    return result;
}

} // namespace zarvo
