/*
 * Builds one AdminData value from the store and shares it live among its holders. Categories,
 * products, floors, tables and pictures come from typed tables, while currencies and partners are
 * decoded from the JSON text of generic master records. The provider is found by its object name
 * under the scope and refers to the live value only weakly, so the callers of data() decide how
 * long it lives.
 */
#include "admin/admin_data.h"

#include "base/memory.h"
#include "data/app_database.h"
#include "data/master_tables.h"
#include "root/app_scope.h"

#include <algorithm>

namespace zarvo {

namespace {

// The records of one model, each decoded into a JSON object, in the order the store gives them.
std::vector<Json> recordsOf(AppDatabase &database, const QString &model)
{
    std::vector<Json> records;
    for (const MasterRecord &row : database.select<MasterRecord>(Query().eq(QStringLiteral("model"), model))) {
        // One malformed record fails the whole load: text that does not parse and JSON that is not
        // an object, such as an array, both end here.
        std::optional<Json> data = parseJson(row.data);
        if (!data || !data->is_object())
            throw AdminDataError(
                QStringLiteral("The stored %1 record %2 is not a JSON object").arg(model).arg(row.id).toStdString());
        records.push_back(std::move(*data));
    }
    return records;
}

// The text form of a record's name: the text itself, or the JSON text of any other value ("null" when absent).
std::string nameKey(const Json &record)
{
    // A name stored as JSON false gives "false", so such a partner sorts among the names in f
    // rather than failing the load.
    const auto found = record.find("name");
    if (found == record.end())
        return "null";
    if (found->is_string())
        return found->get<std::string>();
    return found->dump();
}

} // namespace

std::int64_t AdminData::countOf(const QString &model) const
{
    const auto found = modelCounts.find(model);
    return found == modelCounts.end() ? 0 : found->second;
}

AdminData loadAdminData(AppDatabase &database)
{
    AdminData data;
    for (const ModelMeta &meta : database.select<ModelMeta>())
        data.modelCounts[meta.model] = meta.recordCount;
    const std::vector<Json> currencies = recordsOf(database, QStringLiteral("res.currency"));
    const std::vector<StoredImage> images =
        database.select<StoredImage>(Query().eq(QStringLiteral("model"), QStringLiteral("product.product")));
    data.categories = database.select<PosCategory>(Query().orderBy(QStringLiteral("sequence")));
    data.products = database.select<Product>(Query().orderBy(QStringLiteral("display_name")));
    data.floors = database.select<RestaurantFloor>(Query().orderBy(QStringLiteral("sequence")));
    data.tables = database.select<RestaurantTable>();
    for (const StoredImage &image : images)
        data.images[image.id] = image.bytes;

    // The names are compared as UTF-16 code units, as the back office's own lists sort them.
    std::vector<std::pair<QString, Json>> partners;
    // std::move is only a cast until the pair is built, so nameKey still reads an intact record
    // whichever argument is evaluated first.
    for (Json &record : recordsOf(database, QStringLiteral("res.partner")))
        partners.emplace_back(QString::fromStdString(nameKey(record)), std::move(record));
    // Stable, so partners with equal names keep the store's order from one load to the next.
    std::stable_sort(partners.begin(), partners.end(),
                     [](const auto &a, const auto &b) { return QString::compare(a.first, b.first) < 0; });
    data.partners.reserve(partners.size());
    for (auto &[name, record] : partners)
        data.partners.push_back(std::move(record));

    if (!currencies.empty()) {
        const Json &currency = currencies.front();
        // A missing or null symbol leaves the field empty; only a value of another type, such as a
        // number, is an error.
        const auto symbol = currency.find("symbol");
        if (symbol != currency.end() && !symbol->is_null()) {
            if (!symbol->is_string())
                throw AdminDataError("The currency symbol is not text");
            data.symbol = QString::fromStdString(symbol->get<std::string>());
        }
    }
    return data;
}

AdminDataProvider::AdminDataProvider(AppScope &scope) : QObject(&scope), m_scope(scope)
{
    // adminDataProvider() looks the provider up by this name; if the two differed, each call would
    // make another provider.
    setObjectName(QStringLiteral("admin.data"));
}

LivePtr<AdminData> AdminDataProvider::data()
{
    if (LivePtr<AdminData> held = m_data.lock())
        return held;
    // Freed with the last page that held it, its memory handed back to the system.
    LivePtr<AdminData> made(new Live<AdminData>([&database = m_scope.database()] { return loadAdminData(database); }),
                            [](Live<AdminData> *released) {
                                delete released;
                                returnFreedMemory();
                            });
    made->refreshOnChangeOf(*m_scope.profile());
    // A strong pointer here would keep the snapshot in memory after its last holder let go.
    m_data = made;
    return made;
}

void AdminDataProvider::invalidate()
{
    if (const LivePtr<AdminData> held = m_data.lock())
        held->refresh();
}

AdminDataProvider &adminDataProvider(AppScope &scope)
{
    if (auto *existing = scope.findChild<AdminDataProvider *>(QStringLiteral("admin.data"), Qt::FindDirectChildrenOnly))
        return *existing;
    // The constructor makes the scope its parent, so the scope deletes it.
    return *new AdminDataProvider(scope);
}

} // namespace zarvo
