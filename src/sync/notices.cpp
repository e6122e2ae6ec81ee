/*
 * Keeps the back office's announcements in the settings table and works out which of them to show.
 * save() stores a new list with its hash, dismiss() remembers what the user closed, and current()
 * combines the two on every read, so neither action has to alter the other's entry. Reading is
 * strict for the notice list, where a wrong shape throws, and lenient for the dismissed keys,
 * where damage merely means that nothing counts as dismissed.
 */
#include "sync/notices.h"

#include "data/app_database.h"
#include "sync/api_exception.h"

#include <algorithm>

namespace zarvo {

namespace {

[[noreturn]] void malformed(const char *what)
{
    throw FormatException(QStringLiteral("Invalid notice list: ") + QLatin1String(what));
}

QString textOr(const Json &object, const char *key, const QString &fallback)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return fallback;
    return it->get<QString>();
}

} // namespace

Notice Notice::fromJson(const Json &json)
{
    if (!json.is_object())
        malformed("an entry is not an object");
    const auto id = json.find("id");
    if (id == json.end() || !id->is_number_integer())
        malformed("an id is not an integer");
    Notice notice;
    notice.id = id->get<std::int64_t>();
    // A numeric 3 and the text "3" both become "3", so they give the same dismiss key.
    if (const auto version = json.find("version"); version != json.end() && version->is_number_integer())
        notice.version = QString::fromStdString(version->dump());
    else
        notice.version = textOr(json, "version", QString());
    notice.title = textOr(json, "title", QString());
    notice.message = textOr(json, "message", QString());
    // The fallback is the member's own default, so style and icon keep "info" when absent or not a
    // text.
    notice.style = textOr(json, "style", notice.style);
    notice.background = textOr(json, "background", QString());
    notice.color = textOr(json, "color", QString());
    notice.icon = textOr(json, "icon", notice.icon);
    notice.linkUrl = textOr(json, "link_url", QString());
    notice.linkLabel = textOr(json, "link_label", QString());
    if (const auto dismissible = json.find("dismissible"); dismissible != json.end() && dismissible->is_boolean())
        notice.dismissible = dismissible->get<bool>();
    return notice;
}

QString Notice::dismissKey() const
{
    // Notice 7 in version 3 gives "7@3"; version 4 gives "7@4", which no earlier dismissal
    // matches.
    return QString::number(id) + QLatin1Char('@') + version;
}

void Notices::save(AppDatabase &database, const Json &notices, const Json &hash)
{
    if (!notices.is_array() || !hash.is_string())
        return;
    const QString newHash = hash.get<QString>();
    // With no hash stored yet the comparison is unequal even for an empty new hash, so the first
    // list is always written.
    if (database.getValue(hashKey()) == newHash)
        return;
    // The list first: a failure between the two writes leaves the old hash, so the list is sent again.
    database.setValue(listKey(), QString::fromStdString(notices.dump()));
    database.setValue(hashKey(), newHash);
}

std::vector<QString> Notices::dismissedKeys(AppDatabase &database)
{
    std::vector<QString> keys;
    const std::optional<QString> stored = database.getValue(dismissedKey());
    if (!stored)
        return keys;
    std::optional<Json> list;
    try {
        list = parseJson(*stored);
    } catch (const JsonDepthError &) {
        return keys;
    }
    if (!list || !list->is_array())
        return keys;
    for (const Json &key : *list) {
        // One entry that is not a text discards the whole list, including the keys already read.
        if (!key.is_string())
            return {};
        keys.push_back(key.get<QString>());
    }
    return keys;
}

std::vector<Notice> Notices::current(AppDatabase &database)
{
    const std::vector<QString> dismissed = dismissedKeys(database);
    const std::optional<QString> stored = database.getValue(listKey());
    std::vector<Notice> shown;
    if (!stored)
        return shown;
    std::optional<Json> list;
    try {
        list = parseJson(*stored);
    } catch (const JsonDepthError &) {
        // Too deep a nesting is reported as a FormatException, whereas text that does not parse
        // leaves the list empty below.
        malformed("nested too deeply");
    }
    if (!list)
        return shown;
    if (!list->is_array())
        malformed("not a list");
    for (const Json &entry : *list) {
        // One malformed entry throws and so fails the whole read, not just that notice.
        Notice notice = Notice::fromJson(entry);
        if (notice.message.trimmed().isEmpty())
            continue;
        // The notice's present flag decides: one that was dismissed earlier shows again if it is
        // now marked as not dismissible.
        if (notice.dismissible && std::ranges::find(dismissed, notice.dismissKey()) != dismissed.end())
            continue;
        shown.push_back(std::move(notice));
    }
    return shown;
}

LivePtr<std::vector<Notice>> Notices::watch(AppDatabase &database)
{
    // Dismissed keys and the list share one table, so a dismissal also refreshes the view.
    return database.watchComputed<std::vector<Notice>>({KeyValue::table().name()},
                                                       [&database] { return current(database); });
}

void Notices::dismiss(AppDatabase &database, const Notice &notice)
{
    std::vector<QString> keys = dismissedKeys(database);
    const QString key = notice.dismissKey();
    // A key dismissed again keeps its old place and does not become the newest.
    if (std::ranges::find(keys, key) == keys.end())
        keys.push_back(key);
    // Drops from the front, where the oldest keys are: with 51 keys the first one goes and its
    // notice can show again if it is still in the list.
    if (keys.size() > std::size_t(maxDismissed))
        keys.erase(keys.begin(), keys.end() - maxDismissed);
    Json list = Json::array();
    for (const QString &kept : keys)
        list.push_back(kept);
    database.setValue(dismissedKey(), QString::fromStdString(list.dump()));
}

} // namespace zarvo
