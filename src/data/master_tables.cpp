/*
 * Maps three row structs to SQL tables and builds the companions used to insert into them. Each
 * table() ties a column's SQL name to the matching member of the row and of its companion, and
 * hands out one shared descriptor. Each insert() fills a companion by plain assignment, without
 * checks and without touching a database. A new column has to go into the row, the companion, the
 * column list and insert() together, since nothing here derives one from another.
 */
#include "data/master_tables.h"

namespace zarvo {

const Table<MasterRecord, MasterRecordsCompanion> &MasterRecord::table()
{
    using R = MasterRecord;
    using C = MasterRecordsCompanion;
    // A function-local static is built once, on the first call, even if several threads arrive
    // together, and lives until the program ends, so the returned reference can be kept. Member
    // pointers bind a column to its field, not the position in the struct.
    static const Table<R, C> table(QStringLiteral("master_records"), QStringLiteral("MasterRecord"),
                                   QStringLiteral("MasterRecordsCompanion"),
                                   {
                                       column("model", &R::model, &C::model),
                                       column("id", &R::id, &C::id),
                                       column("data", &R::data, &C::data),
                                   },
                                   {QStringLiteral("model"), QStringLiteral("id")});
    return table;
}

MasterRecordsCompanion MasterRecordsCompanion::insert(QString model, std::int64_t id, QString data)
{
    // rowid is no parameter, so it keeps its default-constructed Value.
    MasterRecordsCompanion record;
    record.model = std::move(model);
    record.id = std::move(id);
    record.data = std::move(data);
    return record;
}

const Table<ModelMeta, ModelMetasCompanion> &ModelMeta::table()
{
    using R = ModelMeta;
    using C = ModelMetasCompanion;
    // The closing list names model alone, while the other two tables name model and id: one row
    // covers a whole model.
    static const Table<R, C> table(QStringLiteral("model_metas"), QStringLiteral("ModelMeta"),
                                   QStringLiteral("ModelMetasCompanion"),
                                   {
                                       column("model", &R::model, &C::model),
                                       column("record_count", &R::recordCount, &C::recordCount),
                                       column("fields", &R::fields, &C::fields),
                                       column("relations", &R::relations, &C::relations),
                                       column("error", &R::error, &C::error),
                                       column("loaded_at", &R::loadedAt, &C::loadedAt),
                                   },
                                   {QStringLiteral("model")});
    return table;
}

ModelMetasCompanion ModelMetasCompanion::insert(QString model, std::int64_t recordCount, QString fields,
                                                QString relations, DateTime loadedAt,
                                                Value<std::optional<QString>> error)
{
    ModelMetasCompanion record;
    record.model = std::move(model);
    record.recordCount = std::move(recordCount);
    record.fields = std::move(fields);
    record.relations = std::move(relations);
    // An omitted error arrives as an empty Value, which is not the same as a Value that holds
    // null.
    record.error = std::move(error);
    record.loadedAt = std::move(loadedAt);
    return record;
}

const Table<StoredImage, ImagesCompanion> &StoredImage::table()
{
    using R = StoredImage;
    using C = ImagesCompanion;
    static const Table<R, C> table(QStringLiteral("images"), QStringLiteral("StoredImage"),
                                   QStringLiteral("ImagesCompanion"),
                                   {
                                       column("model", &R::model, &C::model),
                                       column("id", &R::id, &C::id),
                                       column("bytes", &R::bytes, &C::bytes),
                                       column("write_date", &R::writeDate, &C::writeDate),
                                   },
                                   {QStringLiteral("model"), QStringLiteral("id")});
    return table;
}

ImagesCompanion ImagesCompanion::insert(QString model, std::int64_t id, QByteArray bytes,
                                        Value<std::optional<QString>> writeDate)
{
    ImagesCompanion record;
    record.model = std::move(model);
    record.id = std::move(id);
    record.bytes = std::move(bytes);
    // Like error above, the date may be left out, be null or hold a text.
    record.writeDate = std::move(writeDate);
    return record;
}

} // namespace zarvo
