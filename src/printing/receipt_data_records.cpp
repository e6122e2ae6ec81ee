/*
 * Reads back-office records as JSON for the document builders. A missing record becomes an empty
 * object and a missing member becomes none, so callers can chain the lookups without checks, while
 * a record that is not a JSON object throws.
 */
#include "printing/receipt_data_records.h"

#include "data/app_database.h"
#include "data/master_tables.h"

#include <stdexcept>

namespace zarvo::receipt_records {

namespace {

Json decoded(const MasterRecord &record)
{
    const QByteArray bytes = record.data.toUtf8();
    Json json = Json::parse(bytes.constBegin(), bytes.constEnd());
    // Malformed text already throws in parse. This catches valid JSON of another shape, such as a
    // list, and names the record in the error.
    if (!json.is_object()) {
        throw std::runtime_error(
            QStringLiteral("The %1 record %2 is not a JSON object").arg(record.model).arg(record.id).toStdString());
    }
    return json;
}

} // namespace

Json first(AppDatabase &store, const QString &model)
{
    const std::vector<MasterRecord> rows =
        store.select<MasterRecord>(Query().eq(QStringLiteral("model"), model).limit(1));
    return rows.empty() ? Json::object() : decoded(rows.front());
}

Json partner(AppDatabase &store, std::int64_t id)
{
    const std::optional<MasterRecord> row = store.selectOptional<MasterRecord>(
        Query().eq(QStringLiteral("model"), QStringLiteral("res.partner")).eq(QStringLiteral("id"), id));
    return row ? decoded(*row) : Json::object();
}

std::optional<QString> text(const Json &record, const char *key)
{
    // On the empty object of a missing record find() gives end(), so the result is none.
    const auto found = record.find(key);
    if (found == record.end() || !found->is_string())
        return std::nullopt;
    QString value = QString::fromStdString(found->get<std::string>());
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

} // namespace zarvo::receipt_records
