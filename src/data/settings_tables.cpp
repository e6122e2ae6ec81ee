/*
 * Describes the key_values and server_profiles tables to the store and builds and copies
 * server_profiles companions. Each column entry ties an SQL name to one member of the row struct
 * and one of its companion, and Schema creates and upgrades the tables from these same lists. A
 * changed column therefore needs a higher Schema::kVersion and a step in Schema::upgrade, because
 * a file already at the current version gains only missing indexes.
 */
#include "data/settings_tables.h"

namespace zarvo {

// Built on the first call and kept until the program ends; Schema::allTables holds its address, so
// this must stay one static object.
const Table<KeyValue, KeyValuesCompanion> &KeyValue::table()
{
    using C = KeyValuesCompanion;
    // snapshot_move.cpp names this table and both columns in raw SQL, and its ON CONFLICT (key)
    // needs key to stay unique.
    static const Table<KeyValue, C> table(QStringLiteral("key_values"), QStringLiteral("KeyValue"),
                                          QStringLiteral("KeyValuesCompanion"),
                                          {
                                              column("key", &KeyValue::key, &C::key),
                                              column("value", &KeyValue::value, &C::value),
                                          },
                                          {QStringLiteral("key")});
    return table;
}

const Table<ServerProfile, ServerProfilesCompanion> &ServerProfile::table()
{
    using R = ServerProfile;
    using C = ServerProfilesCompanion;
    // Schema::upgrade spells out device_id when it adds that column to files older than version 3,
    // so a rename must reach both places.
    static const Table<R, C> table(QStringLiteral("server_profiles"), QStringLiteral("ServerProfile"),
                                   QStringLiteral("ServerProfilesCompanion"),
                                   {
                                       column("id", &R::id, &C::id, withDefault(1)),
                                       column("base_url", &R::baseUrl, &C::baseUrl),
                                       column("login", &R::login, &C::login),
                                       column("user_id", &R::userId, &C::userId),
                                       column("user_name", &R::userName, &C::userName),
                                       column("company_name", &R::companyName, &C::companyName, withDefault("")),
                                       column("server_version", &R::serverVersion, &C::serverVersion, withDefault("")),
                                       column("config_id", &R::configId, &C::configId),
                                       column("config_name", &R::configName, &C::configName),
                                       column("session_id", &R::sessionId, &C::sessionId),
                                       column("last_load_at", &R::lastLoadAt, &C::lastLoadAt),
                                       column("device_id", &R::deviceId, &C::deviceId),
                                   },
                                   {QStringLiteral("id")});
    return table;
}

ServerProfilesCompanion ServerProfile::toCompanion(bool nullToAbsent) const
{
    return table().toCompanion(*this, nullToAbsent);
}

ServerProfilesCompanion
ServerProfilesCompanion::insert(QString baseUrl, QString login, std::int64_t userId, QString userName,
                                Value<QString> companyName, Value<QString> serverVersion,
                                Value<std::optional<std::int64_t>> configId, Value<std::optional<QString>> configName,
                                Value<std::optional<std::int64_t>> sessionId, Value<std::optional<DateTime>> lastLoadAt,
                                Value<std::optional<std::int64_t>> deviceId)
{
    // There is no parameter for id: it stays a default Value, which leaves the key to the column's
    // default of 1.
    ServerProfilesCompanion record;
    record.baseUrl = std::move(baseUrl);
    record.login = std::move(login);
    record.userId = userId;
    record.userName = std::move(userName);
    record.companyName = std::move(companyName);
    record.serverVersion = std::move(serverVersion);
    record.configId = std::move(configId);
    record.configName = std::move(configName);
    record.sessionId = std::move(sessionId);
    record.lastLoadAt = std::move(lastLoadAt);
    record.deviceId = std::move(deviceId);
    return record;
}

ServerProfilesCompanion
ServerProfilesCompanion::copyWith(std::optional<Value<std::int64_t>> newId,
                                  std::optional<Value<std::optional<std::int64_t>>> newConfigId,
                                  std::optional<Value<std::optional<QString>>> newConfigName,
                                  std::optional<Value<std::optional<std::int64_t>>> newSessionId,
                                  std::optional<Value<std::optional<DateTime>>> newLastLoadAt) const
{
    // With id 1 and configId 7, passing only newConfigId 9 gives id 1 and configId 9. Fields
    // without a parameter, such as baseUrl and deviceId, are carried over.
    ServerProfilesCompanion copy = *this;
    if (newId)
        copy.id = *newId;
    // Only the outer optional is tested: empty keeps the old configId, while one holding a Value
    // of std::nullopt overwrites it with null.
    if (newConfigId)
        copy.configId = *newConfigId;
    if (newConfigName)
        copy.configName = *newConfigName;
    if (newSessionId)
        copy.sessionId = *newSessionId;
    if (newLastLoadAt)
        copy.lastLoadAt = *newLastLoadAt;
    return copy;
}

} // namespace zarvo
