/*
 * Keeps the refusal texts of kitchen cancellations and approval records as one JSON map from uuid
 * to text in the settings. update() reads the map through load(), applies the given outcomes,
 * prunes the result against the two tables and writes the whole map back. The pruning goes by the
 * rows' stored upload state, so that state has to be written before update() runs, or a record
 * that has just stopped waiting keeps its entry.
 */
#include "sync/upload_refusals.h"

#include "base/json.h"
#include "data/app_database.h"
#include "data/device_tables.h"
#include "data/query.h"

#include <set>

namespace zarvo {

namespace {

// Of the given uuids, those of kitchen cancellations and approval records still waiting for upload.
std::set<QString> stillWaiting(AppDatabase &database, const std::vector<QString> &uuids)
{
    std::set<QString> waiting;
    // A uuid alone does not tell which of the two tables holds it, so each slice is looked up in
    // both.
    forEachInSlice(uuids, [&](const std::vector<QString> &slice) {
        const Query query =
            Query().in(QStringLiteral("uuid"), slice).eq(QStringLiteral("sync_state"), QStringLiteral("pending"));
        for (const KitchenVoid &row : database.select<KitchenVoid>(query))
            waiting.insert(row.uuid);
        for (const ApprovalLog &row : database.select<ApprovalLog>(query))
            waiting.insert(row.uuid);
    });
    return waiting;
}

} // namespace

std::map<QString, QString> UploadRefusals::load(AppDatabase &database)
{
    std::map<QString, QString> refusals;
    const std::optional<QString> stored = database.getValue(key());
    if (!stored || stored->isEmpty())
        return refusals;
    const std::optional<Json> json = parseJson(*stored);
    // Unreadable text loads as an empty map and stays stored until an update() ends with an entry
    // to keep.
    if (!json || !json->is_object())
        return refusals;
    for (const auto &[uuid, text] : json->items()) {
        if (text.is_string())
            refusals.emplace(QString::fromStdString(uuid), QString::fromStdString(text.get<std::string>()));
    }
    return refusals;
}

void UploadRefusals::update(AppDatabase &database, const std::map<QString, QString> &refused,
                            const std::vector<QString> &accepted)
{
    const std::map<QString, QString> before = load(database);
    std::map<QString, QString> after = before;
    for (const QString &uuid : accepted)
        after.erase(uuid);
    // Refusals go in after the erasing, so a uuid found in both lists ends up refused, and a new
    // text replaces the older one.
    for (const auto &[uuid, text] : refused)
        after[uuid] = text;
    if (!after.empty()) {
        std::vector<QString> uuids;
        for (const auto &entry : after)
            uuids.push_back(entry.first);
        const std::set<QString> waiting = stillWaiting(database, uuids);
        std::erase_if(after, [&waiting](const auto &entry) { return !waiting.contains(entry.first); });
    }
    if (after == before)
        return;
    Json json = Json::object();
    for (const auto &[uuid, text] : after)
        json[uuid.toStdString()] = text.toStdString();
    database.setValue(key(), after.empty() ? QString() : QString::fromStdString(json.dump()));
}

} // namespace zarvo
