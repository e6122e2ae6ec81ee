#pragma once

#include "data/table.h"

#include <optional>

namespace zarvo {

struct MasterRecordsCompanion;

// One back-office record of the last master-data load, whole, as compact JSON.
struct MasterRecord {
    QString model;
    std::int64_t id = 0;
    QString data;

    static const Table<MasterRecord, MasterRecordsCompanion> &table();
    bool operator==(const MasterRecord &) const = default;
};

struct MasterRecordsCompanion {
    using Row = MasterRecord;
    Value<QString> model;
    Value<std::int64_t> id;
    Value<QString> data;
    Value<std::int64_t> rowid;

    // Required columns first; every other column may be given.
    static MasterRecordsCompanion insert(QString model, std::int64_t id, QString data);
    bool operator==(const MasterRecordsCompanion &) const = default;
};

struct ModelMetasCompanion;

// Summary of one model of the last master-data load.
struct ModelMeta {
    QString model;
    std::int64_t recordCount = 0;
    QString fields;
    QString relations;
    std::optional<QString> error;
    DateTime loadedAt;

    static const Table<ModelMeta, ModelMetasCompanion> &table();
    bool operator==(const ModelMeta &) const = default;
};

struct ModelMetasCompanion {
    using Row = ModelMeta;
    Value<QString> model;
    Value<std::int64_t> recordCount;
    Value<QString> fields;
    Value<QString> relations;
    Value<std::optional<QString>> error;
    Value<DateTime> loadedAt;
    Value<std::int64_t> rowid;

    // Required columns first; every other column may be given.
    static ModelMetasCompanion insert(QString model, std::int64_t recordCount, QString fields, QString relations,
                                      DateTime loadedAt, Value<std::optional<QString>> error = {});
    bool operator==(const ModelMetasCompanion &) const = default;
};

struct ImagesCompanion;

// Image bytes of a product ("product.product") or of the receipt logo ("receipt.logo", id 1).
struct StoredImage {
    QString model;
    std::int64_t id = 0;
    QByteArray bytes;
    std::optional<QString> writeDate;

    static const Table<StoredImage, ImagesCompanion> &table();
    bool operator==(const StoredImage &) const = default;
};

struct ImagesCompanion {
    using Row = StoredImage;
    Value<QString> model;
    Value<std::int64_t> id;
    Value<QByteArray> bytes;
    Value<std::optional<QString>> writeDate;
    Value<std::int64_t> rowid;

    // Required columns first; every other column may be given.
    static ImagesCompanion insert(QString model, std::int64_t id, QByteArray bytes,
                                  Value<std::optional<QString>> writeDate = {});
    bool operator==(const ImagesCompanion &) const = default;
};

} // namespace zarvo
