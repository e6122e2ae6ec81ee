/*
 * Declares the rows of two settings tables, each paired with a companion whose fields are wrapped
 * in Value so that a write can leave some of them out. A row's static table() links the two
 * through its column list, and the companion's insert() takes the required fields as plain
 * arguments.
 */
#pragma once

#include "data/table.h"

#include <optional>

namespace zarvo {

struct KeyValuesCompanion;

// One setting: a dotted key and its text value.
struct KeyValue {
    QString key;
    QString value;

    static const Table<KeyValue, KeyValuesCompanion> &table();
    bool operator==(const KeyValue &) const = default;
};

struct KeyValuesCompanion {
    using Row = KeyValue;
    Value<QString> key;
    Value<QString> value;
    // Has no entry in the column list of KeyValue::table(), so a row read back does not carry it.
    Value<std::int64_t> rowid;

    // Fills the members by position: key and value share a type, so swapping their declarations
    // would still compile and store them the wrong way round.
    static KeyValuesCompanion insert(QString key, QString value) { return {std::move(key), std::move(value), {}}; }
    bool operator==(const KeyValuesCompanion &) const = default;
};

struct ServerProfilesCompanion;

// The till's sign-in with the back office; at most one row, always id 1.
struct ServerProfile {
    // Agrees with the column's default, so a row built here and one inserted without an id share
    // one primary key.
    std::int64_t id = 1;
    QString baseUrl;
    QString login;
    std::int64_t userId = 0;
    QString userName;
    QString companyName;
    QString serverVersion;
    std::optional<std::int64_t> configId;
    std::optional<QString> configName;
    std::optional<std::int64_t> sessionId;
    std::optional<DateTime> lastLoadAt;
    // Must be able to hold null: a profile stored before version 3 has no value for it when the
    // upgrade adds the column.
    std::optional<std::int64_t> deviceId;

    static const Table<ServerProfile, ServerProfilesCompanion> &table();
    bool operator==(const ServerProfile &) const = default;
    ServerProfilesCompanion toCompanion(bool nullToAbsent) const;
};

struct ServerProfilesCompanion {
    using Row = ServerProfile;
    Value<std::int64_t> id;
    Value<QString> baseUrl;
    Value<QString> login;
    Value<std::int64_t> userId;
    Value<QString> userName;
    Value<QString> companyName;
    Value<QString> serverVersion;
    // Two layers: a default Value means the field was not given, a Value holding std::nullopt
    // means it is set to null.
    Value<std::optional<std::int64_t>> configId;
    Value<std::optional<QString>> configName;
    Value<std::optional<std::int64_t>> sessionId;
    Value<std::optional<DateTime>> lastLoadAt;
    Value<std::optional<std::int64_t>> deviceId;

    static ServerProfilesCompanion
    insert(QString baseUrl, QString login, std::int64_t userId, QString userName, Value<QString> companyName = {},
           Value<QString> serverVersion = {}, Value<std::optional<std::int64_t>> configId = {},
           Value<std::optional<QString>> configName = {}, Value<std::optional<std::int64_t>> sessionId = {},
           Value<std::optional<DateTime>> lastLoadAt = {}, Value<std::optional<std::int64_t>> deviceId = {});
    // Each given field replaces the old one; the others stay.
    ServerProfilesCompanion copyWith(std::optional<Value<std::int64_t>> id = {},
                                     std::optional<Value<std::optional<std::int64_t>>> configId = {},
                                     std::optional<Value<std::optional<QString>>> configName = {},
                                     std::optional<Value<std::optional<std::int64_t>>> sessionId = {},
                                     std::optional<Value<std::optional<DateTime>>> lastLoadAt = {}) const;
    bool operator==(const ServerProfilesCompanion &) const = default;
};

} // namespace zarvo
