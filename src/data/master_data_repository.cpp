#include "data/master_data_repository.h"

#include "data/app_database.h"
#include "data/catalog_tables.h"
#include "data/master_tables.h"
#include "data/row_cells.h"
#include "data/snapshot_move.h"
#include "data/store_exception.h"
#include "data/table.h"

#include <QCoroFuture>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <tuple>
#include <variant>

namespace zarvo {

MasterDataError::MasterDataError(QString model, const QString &message)
    : std::runtime_error(
          (model.isEmpty() ? message : QStringLiteral("Master data of %1: %2").arg(model, message)).toStdString()),
      m_model(std::move(model))
{
}

namespace {

const QString kProductModel = QStringLiteral("product.product");

const Json *member(const Json &record, const char *key)
{
    const auto found = record.find(key);
    return found == record.end() ? nullptr : &*found;
}

std::optional<std::int64_t> idOf(const Json &record)
{
    const Json *id = member(record, "id");
    return id ? jsonInteger(*id) : std::nullopt;
}

QString textOf(const std::string &text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Compact JSON in the member order received; text that is not valid UTF-8 is replaced, never refused.
std::string compactText(const Json &value)
{
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

QString jsonText(const Json &value)
{
    return textOf(compactText(value));
}

// Slices of one piece of work shared between the thread that waits for the piece and the threads of the shared pool
// that are free when it starts. A slice is taken by whoever comes first; the waiting thread takes slices until none
// is left and then waits only for the slices that helpers are running, never for a helper that has not started: a
// writer that is itself on the pool, with every other thread of the pool busy (one or two cores), works every
// slice alone.
class SharedSlices {
public:
    // Runs `slice` for each of [0, count) and returns once every one has ended; `slice` must not throw.
    static void run(size_t count, const std::function<void(size_t)> &slice)
    {
        const auto shared = std::make_shared<SharedSlices>(count, slice);
        QThreadPool *pool = QThreadPool::globalInstance();
        // Helpers only on threads that are free now (tryStart gives false when none is). A helper that still
        // starts late finds no slice left and ends; nothing waits for it.
        size_t helpers = 0;
        while (helpers + 1 < count && pool->tryStart([shared] { shared->work(); }))
            ++helpers;
        shared->work();
        std::unique_lock lock(shared->m_mutex);
        shared->m_allEnded.wait(lock, [&shared] { return shared->m_ended == shared->m_count; });
    }

    SharedSlices(size_t count, const std::function<void(size_t)> &slice) : m_count(count), m_slice(slice) {}

private:
    // Takes slices until none is left. A helper that comes after the last slice was taken touches nothing but this
    // shared state: the caller's work may be gone by then. Every slice taken is running, so the caller waits only
    // for running work.
    void work()
    {
        for (size_t index = m_next++; index < m_count; index = m_next++) {
            m_slice(index);
            std::lock_guard lock(m_mutex);
            if (++m_ended == m_count)
                m_allEnded.notify_all();
        }
    }

    const size_t m_count;
    const std::function<void(size_t)> &m_slice;
    std::atomic<size_t> m_next{0};
    std::mutex m_mutex;
    std::condition_variable m_allEnded;
    size_t m_ended = 0;
};

// Runs `work` over [0, count) in slices spread over the cores that are free; the first failure, in the order of
// the slices, is raised here once every slice has ended.
template <class F> void inSlices(size_t count, F &&work)
{
    constexpr size_t kSlice = 1024;
    if (count <= kSlice) {
        work(size_t(0), count);
        return;
    }
    const size_t slices = (count + kSlice - 1) / kSlice;
    std::vector<std::exception_ptr> failures(slices);
    SharedSlices::run(slices, [&](size_t slice) {
        const size_t begin = slice * kSlice;
        try {
            work(begin, std::min(begin + kSlice, count));
        } catch (...) {
            failures[slice] = std::current_exception();
        }
    });
    for (const std::exception_ptr &failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
}

// The JSON texts of many records, made on all cores: the largest part of a snapshot's work that does not
// need the store.
std::vector<std::string> compactTexts(const std::vector<const Json *> &records)
{
    std::vector<std::string> texts(records.size());
    inSlices(records.size(), [&records, &texts](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i)
            texts[i] = compactText(*records[i]);
    });
    return texts;
}

// The reading rules of the typed mapping: each gives its default for a missing or unsuitable value.
// Texts are read in place as UTF-8 and bound as they are.

std::int64_t requiredId(const Json &record, const QString &model)
{
    const std::optional<std::int64_t> id = idOf(record);
    if (!id)
        throw MasterDataError(model, QStringLiteral("a record's \"id\" is not an integer"));
    return *id;
}

std::optional<std::string_view> text(const Json &record, const char *key)
{
    const Json *value = member(record, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return std::string_view(value->get_ref<const std::string &>());
}

std::string_view text(const Json &record, const char *key, std::string_view fallback)
{
    return text(record, key).value_or(fallback);
}

std::optional<std::int64_t> wholeNumber(const Json &record, const char *key)
{
    const Json *value = member(record, key);
    if (!value || !value->is_number())
        return std::nullopt;
    if (auto integer = jsonInteger(*value))
        return integer;
    if (!value->is_number_float())
        return std::nullopt; // an unsigned number beyond the 64-bit range
    const double truncated = std::trunc(value->get<double>());
    // Converting a real outside the integer range is undefined; such a value is unsuitable.
    if (!(truncated >= -9223372036854775808.0 && truncated < 9223372036854775808.0))
        return std::nullopt;
    return std::int64_t(truncated);
}

std::int64_t wholeNumber(const Json &record, const char *key, std::int64_t fallback)
{
    return wholeNumber(record, key).value_or(fallback);
}

double real(const Json &record, const char *key, double fallback)
{
    const Json *value = member(record, key);
    if (!value || !value->is_number())
        return fallback;
    return value->get<double>();
}

// A reference is an id or a list whose first element is the id (the back office's [id, name]).
std::optional<std::int64_t> reference(const Json &record, const char *key)
{
    const Json *value = member(record, key);
    if (!value)
        return std::nullopt;
    if (value->is_array())
        return value->empty() ? std::nullopt : jsonInteger(value->front());
    return jsonInteger(*value);
}

bool flag(const Json &record, const char *key)
{
    const Json *value = member(record, key);
    return value && value->is_boolean() && value->get<bool>();
}

std::string idList(const Json &record, const char *key)
{
    const Json *value = member(record, key);
    if (!value || value->is_null())
        return "[]";
    // The usual list of plain ids is written directly, as dump() would write it, without its machinery.
    if (value->is_array() && value->size() <= 16) {
        std::string text = "[";
        char digits[24];
        for (const Json &element : *value) {
            if (!element.is_number_integer())
                return compactText(*value);
            const auto end = element.is_number_unsigned()
                                 ? std::to_chars(digits, digits + sizeof digits, element.get<std::uint64_t>()).ptr
                                 : std::to_chars(digits, digits + sizeof digits, element.get<std::int64_t>()).ptr;
            if (text.size() > 1)
                text += ',';
            text.append(digits, end);
        }
        return text += ']';
    }
    return compactText(*value);
}

// Each binder gives the values of its table's columns in the order of its column list, or false when
// the record gives no typed row.

bool bindCategory(RowCells &row, const Json &record, const QString &model)
{
    row.add(requiredId(record, model))
        .add(text(record, "name", ""))
        .add(reference(record, "parent_id"))
        .add(wholeNumber(record, "sequence", 0))
        .add(wholeNumber(record, "color"))
        .add(flag(record, "has_image"));
    return true;
}

bool bindProduct(RowCells &row, const Json &record, const QString &model)
{
    const std::int64_t id = requiredId(record, model);
    // A product taken off sale keeps its whole record but is offered nowhere.
    const Json *available = member(record, "available_in_pos");
    if (available && *available == Json(false))
        return false;
    const std::optional<std::string_view> displayName = text(record, "display_name");
    const Json *image = member(record, "image_128");
    row.add(id)
        .add(reference(record, "product_tmpl_id").value_or(0))
        .add(displayName ? *displayName : text(record, "name", ""))
        .add(real(record, "lst_price", 0.0))
        .add(text(record, "barcode"))
        .add(text(record, "default_code"))
        .add(idList(record, "pos_categ_ids"))
        .add(idList(record, "taxes_id"))
        .add(flag(record, "to_weight"))
        .add(image && !image->is_null() && *image != Json(false))
        .add(text(record, "write_date"));
    return true;
}

bool bindFloor(RowCells &row, const Json &record, const QString &model)
{
    row.add(requiredId(record, model))
        .add(text(record, "name", ""))
        .add(wholeNumber(record, "sequence", 0))
        .add(text(record, "background_color"));
    return true;
}

bool bindTable(RowCells &row, const Json &record, const QString &model)
{
    const std::int64_t id = requiredId(record, model);
    // An archived table keeps its whole record but leaves the floor plan.
    const Json *active = member(record, "active");
    if (active && *active == Json(false))
        return false;
    row.add(id)
        .add(reference(record, "floor_id").value_or(0))
        .add(wholeNumber(record, "table_number", 0))
        .add(wholeNumber(record, "seats", 0))
        .add(text(record, "shape", "square"))
        .add(real(record, "position_h", 0.0))
        .add(real(record, "position_v", 0.0))
        .add(real(record, "width", 0.0))
        .add(real(record, "height", 0.0))
        .add(text(record, "color"));
    return true;
}

bool bindTax(RowCells &row, const Json &record, const QString &model)
{
    row.add(requiredId(record, model))
        .add(text(record, "name", ""))
        .add(real(record, "amount", 0.0))
        .add(text(record, "amount_type", "percent"))
        .add(flag(record, "price_include"))
        .add(wholeNumber(record, "sequence", 0));
    return true;
}

bool bindPaymentMethod(RowCells &row, const Json &record, const QString &model)
{
    row.add(requiredId(record, model))
        .add(text(record, "name", ""))
        .add(flag(record, "is_cash_count"))
        .add(text(record, "type"))
        .add(wholeNumber(record, "sequence", 0));
    return true;
}

// "_pin" and "_barcode" are SHA-1 digests made by the back office; they are stored as they come.
bool bindEmployee(RowCells &row, const Json &record, const QString &model)
{
    row.add(requiredId(record, model))
        .add(text(record, "name", ""))
        .add(reference(record, "user_id"))
        .add(text(record, "_pin"))
        .add(text(record, "_barcode"))
        .add(text(record, "_role", "cashier"));
    return true;
}

template <class R> void removeRow(AppDatabase &database, std::int64_t id)
{
    database.remove<R>(Query().eq(QStringLiteral("id"), id));
}

template <class R> void clearRows(AppDatabase &database)
{
    database.remove<R>();
}

struct TypedModel {
    QString model;
    const TableInfo &(*table)();
    QStringList columns;
    bool (*bind)(RowCells &, const Json &, const QString &);
    void (*remove)(AppDatabase &, std::int64_t);
    void (*clear)(AppDatabase &);
};

template <class R> TypedModel typedModel(const char *model, const char *columns, decltype(TypedModel::bind) bind)
{
    return {QString::fromUtf8(model),
            []() -> const TableInfo & { return R::table(); },
            QString::fromUtf8(columns).split(QLatin1Char(' ')),
            bind,
            &removeRow<R>,
            &clearRows<R>};
}

// In the order the snapshot empties them.
const std::vector<TypedModel> &typedModels()
{
    static const std::vector<TypedModel> models = {
        typedModel<PosCategory>("pos.category", "id name parent_id sequence color has_image", &bindCategory),
        typedModel<Product>("product.product",
                            "id product_tmpl_id display_name lst_price barcode default_code pos_categ_ids tax_ids "
                            "to_weight has_image write_date",
                            &bindProduct),
        typedModel<RestaurantFloor>("restaurant.floor", "id name sequence background_color", &bindFloor),
        typedModel<RestaurantTable>("restaurant.table",
                                    "id floor_id table_number seats shape position_h position_v width height color",
                                    &bindTable),
        typedModel<Taxe>("account.tax", "id name amount amount_type price_include sequence", &bindTax),
        typedModel<PaymentMethod>("pos.payment.method", "id name is_cash_count type sequence", &bindPaymentMethod),
        typedModel<Employee>("hr.employee", "id name user_id pin_hash barcode_hash role", &bindEmployee),
    };
    return models;
}

const TypedModel *findTyped(const QString &model)
{
    for (const TypedModel &typed : typedModels()) {
        if (typed.model == model)
            return &typed;
    }
    return nullptr;
}

// The records of one model entry; a missing or null "data" holds none.
std::vector<const Json *> recordsOf(const Json &entry)
{
    std::vector<const Json *> records;
    const Json *data = member(entry, "data");
    if (!data || data->is_null())
        return records;
    records.reserve(data->size());
    for (const Json &record : *data)
        records.push_back(&record);
    return records;
}

// The records held apart for a model whose "data" list stands for them, or nullptr.
std::vector<SnapshotRecord> *heldFor(HeldRecords *held, const std::string &name, const Json &entry)
{
    if (!held || !entry.is_object())
        return nullptr;
    const auto found = held->models.find(name);
    if (found == held->models.end())
        return nullptr;
    const Json *data = member(entry, "data");
    return data && data->is_array() ? &found->second : nullptr;
}

// Rejects a snapshot the store cannot take before anything is written.
void checkSnapshot(const Json &snapshot, HeldRecords *held)
{
    if (!snapshot.is_object())
        throw MasterDataError({}, QStringLiteral("The master-data snapshot is not a map of models"));
    for (const auto &[name, entry] : snapshot.items()) {
        const QString model = textOf(name);
        if (!entry.is_object())
            throw MasterDataError(model, QStringLiteral("the model entry is not a map"));
        const bool typed = findTyped(model) != nullptr;
        if (const std::vector<SnapshotRecord> *records = heldFor(held, name, entry)) {
            for (size_t i = 0; i < records->size(); ++i) {
                const SnapshotRecord &record = (*records)[i];
                if (!record.isObject)
                    throw MasterDataError(model, QStringLiteral("record %1 is not an object").arg(i));
                if (typed && !record.id)
                    throw MasterDataError(model,
                                          QStringLiteral("record %1 has an \"id\" that is not an integer").arg(i));
            }
            continue;
        }
        const Json *data = member(entry, "data");
        if (!data || data->is_null())
            continue;
        if (!data->is_array())
            throw MasterDataError(model, QStringLiteral("\"data\" is not a list"));
        for (size_t i = 0; i < data->size(); ++i) {
            const Json &record = (*data)[i];
            if (!record.is_object())
                throw MasterDataError(model, QStringLiteral("record %1 is not an object").arg(i));
            if (typed && !idOf(record))
                throw MasterDataError(model, QStringLiteral("record %1 has an \"id\" that is not an integer").arg(i));
        }
    }
}

// Missing or null gives the fallback; any other value is kept as its JSON text.
QString describedAs(const Json &entry, const char *key, const QString &fallback)
{
    const Json *value = member(entry, key);
    if (!value || value->is_null())
        return fallback;
    return jsonText(*value);
}

std::optional<QString> errorText(const Json &entry)
{
    const Json *value = member(entry, "error");
    if (!value || value->is_null())
        return std::nullopt;
    if (value->is_string())
        return textOf(value->get_ref<const std::string &>());
    return jsonText(*value);
}

// A key conflict inside one model's rows is a fault of the data, so the error names the model.
template <class F> void forModel(const QString &model, F &&write)
{
    try {
        write();
    } catch (const StoreException &failure) {
        if (failure.kind() != StoreFailure::Constraint)
            throw;
        throw MasterDataError(model, failure.message());
    }
}

} // namespace

std::optional<QString> MasterDataRepository::typedTable(const QString &model)
{
    const TypedModel *typed = findTyped(model);
    if (!typed)
        return std::nullopt;
    return typed->table().name();
}

void MasterDataRepository::insertTyped(const QString &model, const std::vector<const Json *> &records)
{
    const TypedModel *typed = findTyped(model);
    if (!typed)
        return;
    // The values are read on all cores; only the binding and the writes need the store's thread.
    const size_t width = size_t(typed->columns.size());
    std::vector<Cell> cells(records.size() * width);
    std::vector<char> kept(records.size());
    inSlices(records.size(), [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            RowCells row(&cells[i * width], width);
            kept[i] = typed->bind(row, *records[i], model);
            if (kept[i] && row.left() != 0)
                throw std::logic_error("A typed row was given fewer values than its table has columns");
        }
    });
    BulkInsert rows(m_database, typed->table(), typed->columns);
    for (size_t i = 0; i < records.size(); ++i) {
        if (!kept[i])
            continue;
        for (size_t column = 0; column < width; ++column) {
            std::visit(
                [&rows](const auto &value) {
                    if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::monostate>)
                        rows.addNull();
                    else
                        rows.add(value);
                },
                cells[i * width + column]);
        }
        rows.insert();
    }
}

void MasterDataRepository::writeHeldPart(BulkInsert &wholeRecords, const std::string &name, const QString &model,
                                         const std::vector<SnapshotRecord> &records, size_t begin, size_t end)
{
    // Each record decoded from its text as received and written out compact, a part at a time, on all cores.
    const bool typed = findTyped(model) != nullptr;
    std::vector<Json> values(end - begin);
    std::vector<std::string> texts(end - begin);
    inSlices(values.size(), [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            const SnapshotRecord &record = records[begin + i];
            // Records without an integer id are not kept whole (a typed model has none such), but they still count.
            if (!record.id && !typed)
                continue;
            Json value = Json::parse(record.text);
            // Compact, in the member order received; text that is not valid UTF-8 is replaced, never refused.
            if (record.id)
                texts[i] = value.dump(-1, ' ', false, Json::error_handler_t::replace);
            if (typed)
                values[i] = std::move(value);
        }
    });
    for (size_t i = begin; i < end; ++i) {
        if (records[i].id)
            wholeRecords.add(std::string_view(name)).add(*records[i].id).add(texts[i - begin]).insert();
    }
    std::vector<std::string>().swap(texts);
    if (typed) {
        std::vector<const Json *> part;
        part.reserve(values.size());
        for (const Json &value : values)
            part.push_back(&value);
        insertTyped(model, part);
    }
}

ModelCounts MasterDataRepository::saveSnapshot(const Json &snapshot, const SnapshotProgress &progress)
{
    // Written from the caller's value, which stays as it is.
    return writeSnapshot(const_cast<Json &>(snapshot), nullptr, progress, false);
}

ModelCounts MasterDataRepository::saveSnapshot(Json &&snapshot, const SnapshotProgress &progress)
{
    Json owned = std::move(snapshot);
    return writeSnapshot(owned, nullptr, progress, true);
}

ModelCounts MasterDataRepository::saveSnapshot(MasterSnapshot &&snapshot, const SnapshotProgress &progress)
{
    MasterSnapshot owned = std::move(snapshot);
    return writeSnapshot(owned.models, &owned.records, progress, true);
}

ModelCounts MasterDataRepository::writeSnapshot(Json &snapshot, HeldRecords *held, const SnapshotProgress &progress,
                                                bool consume)
{
    checkSnapshot(snapshot, held);
    const DateTime loadedAt = m_clock();
    const int total = int(snapshot.size());
    ModelCounts counts;
    counts.reserve(size_t(total));
    m_database.transaction([&] {
        m_database.remove<MasterRecord>();
        m_database.remove<ModelMeta>();
        for (const TypedModel &typed : typedModels())
            typed.clear(m_database);
        BulkInsert wholeRecords(m_database, MasterRecord::table(),
                                {QStringLiteral("model"), QStringLiteral("id"), QStringLiteral("data")},
                                InsertMode::InsertOrReplace);
        int done = 0;
        for (auto item = snapshot.begin(); item != snapshot.end(); ++item) {
            const std::string &name = item.key();
            Json &entry = item.value();
            const QString model = textOf(name);
            std::vector<SnapshotRecord> *heldRecords = heldFor(held, name, entry);
            const std::vector<const Json *> records = heldRecords ? std::vector<const Json *>() : recordsOf(entry);
            const size_t count = heldRecords ? heldRecords->size() : records.size();
            forModel(model, [&] {
                m_database.insertOrReplace(ModelMetasCompanion::insert(
                    model, std::int64_t(count), describedAs(entry, "fields", QStringLiteral("[]")),
                    describedAs(entry, "relations", QStringLiteral("{}")), loadedAt, errorText(entry)));
                // A part at a time, so that the texts and typed values made for writing are never held for a
                // whole large model at once.
                constexpr size_t kPart = 8192;
                if (heldRecords) {
                    for (size_t begin = 0; begin < count; begin += kPart)
                        writeHeldPart(wholeRecords, name, model, *heldRecords, begin, std::min(count, begin + kPart));
                    if (consume)
                        std::vector<SnapshotRecord>().swap(*heldRecords);
                }
                for (size_t begin = 0; begin < records.size(); begin += kPart) {
                    const std::vector<const Json *> part(records.begin() + std::ptrdiff_t(begin),
                                                         records.begin() +
                                                             std::ptrdiff_t(std::min(records.size(), begin + kPart)));
                    // Untyped records without an integer id are not kept, but they still count.
                    std::vector<const Json *> kept;
                    std::vector<std::int64_t> ids;
                    kept.reserve(part.size());
                    ids.reserve(part.size());
                    for (const Json *record : part) {
                        if (const std::optional<std::int64_t> id = idOf(*record)) {
                            kept.push_back(record);
                            ids.push_back(*id);
                        }
                    }
                    const std::vector<std::string> texts = compactTexts(kept);
                    for (size_t i = 0; i < kept.size(); ++i)
                        wholeRecords.add(std::string_view(name)).add(ids[i]).add(texts[i]).insert();
                    insertTyped(model, part);
                    if (consume) {
                        // Written and bound: these records are not needed any more.
                        for (const Json *record : part)
                            Json().swap(const_cast<Json &>(*record));
                    }
                }
            });
            counts.emplace_back(model, std::int64_t(count));
            ++done;
            if (progress)
                progress(model, done, total);
        }
        // Every record is written: the answer's text they were read from goes too.
        if (consume && held)
            *held = HeldRecords{};
        markMasterDataWritten(m_database);
    });
    return counts;
}

std::vector<const TableInfo *> MasterDataRepository::replacedTables()
{
    std::vector<const TableInfo *> tables = {&MasterRecord::table(), &ModelMeta::table()};
    for (const TypedModel &typed : typedModels())
        tables.push_back(&typed.table());
    return tables;
}

namespace {

TableSet snapshotTables()
{
    TableSet tables;
    for (const TableInfo *table : MasterDataRepository::replacedTables())
        tables.insert(table->name());
    return tables;
}

bool isInMemory(const QString &path)
{
    return path.isEmpty() || path == QLatin1String(":memory:") || path.startsWith(QLatin1String("file::memory:"));
}

// Progress reported on the worker, waiting to be handed to the calling thread in order.
struct ProgressQueue {
    QMutex mutex;
    std::vector<std::tuple<QString, int, int>> reports;

    std::vector<std::tuple<QString, int, int>> take()
    {
        QMutexLocker lock(&mutex);
        return std::exchange(reports, {});
    }
};

struct WorkerOutcome {
    ModelCounts counts;
    std::exception_ptr failure;
};

// The worker's part: the snapshot's rows made in a temporary database of its own, the snapshot freed there as it
// goes, then moved into the store in one short transaction that writes what changed. A plain function: lambdas
// capturing a coroutine's parameters are not safe with every compiler.
QFuture<WorkerOutcome> writeOnWorker(QString path, DateTime loadedAt, std::shared_ptr<MasterSnapshot> snapshot,
                                     std::shared_ptr<ProgressQueue> queue, QObject *relay,
                                     std::function<void()> deliver)
{
    return QtConcurrent::run([path = std::move(path), loadedAt, snapshot = std::move(snapshot),
                              queue = std::move(queue), relay, deliver = std::move(deliver)]() {
        WorkerOutcome outcome;
        MasterSnapshot owned = std::move(*snapshot);
        try {
            // An empty name: SQLite's private temporary database, gone with its handle, whatever ends the write.
            AppDatabase prepared{QString()};
            MasterDataRepository repository(prepared, [loadedAt] { return loadedAt; });
            outcome.counts = repository.saveSnapshot(std::move(owned), [&](const QString &model, int done, int total) {
                {
                    QMutexLocker lock(&queue->mutex);
                    queue->reports.emplace_back(model, done, total);
                }
                // The relay lives until this function has returned, and drops calls still queued when it goes.
                QMetaObject::invokeMethod(relay, deliver, Qt::QueuedConnection);
            });
            // The store is read to work out what the snapshot changes without its write lock, then written.
            SnapshotMove move(prepared, path, MasterDataRepository::replacedTables());
            move.plan();
            move.commit();
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        return outcome;
    });
}

struct NeededImages {
    ImageWriteDates products;
    std::exception_ptr failure;
};

QFuture<NeededImages> readNeededImagesOnWorker(QString path)
{
    return QtConcurrent::run([path = std::move(path)]() {
        NeededImages outcome;
        try {
            AppDatabase worker(path);
            outcome.products = MasterDataRepository(worker).productsNeedingImage();
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        return outcome;
    });
}

QFuture<std::exception_ptr> saveImagesOnWorker(QString path, std::shared_ptr<const ProductImages> images,
                                               std::shared_ptr<const ImageWriteDates> writeDates)
{
    return QtConcurrent::run([path = std::move(path), images = std::move(images),
                              writeDates = std::move(writeDates)]() -> std::exception_ptr {
        try {
            AppDatabase worker(path);
            MasterDataRepository(worker).saveImages(*images, *writeDates);
        } catch (...) {
            return std::current_exception();
        }
        return {};
    });
}

} // namespace

QCoro::Task<> MasterDataRepository::saveImagesInBackground(ProductImages images, ImageWriteDates writeDates)
{
    AppDatabase &store = m_database;
    store.open();
    if (isInMemory(store.path())) {
        saveImages(images, writeDates);
        co_return;
    }
    const QPointer<AppDatabase> guard(&store);
    QFuture<std::exception_ptr> writing =
        saveImagesOnWorker(store.path(), std::make_shared<const ProductImages>(std::move(images)),
                           std::make_shared<const ImageWriteDates>(std::move(writeDates)));
    const std::exception_ptr failure = co_await std::move(writing);
    if (failure)
        std::rethrow_exception(failure);
    // Committed by another connection: this store's watchers of images learn of them here.
    if (guard)
        guard->tablesWrittenElsewhere({StoredImage::table().name()});
}

QCoro::Task<ImageWriteDates> MasterDataRepository::productsNeedingImageInBackground()
{
    m_database.open();
    if (isInMemory(m_database.path()))
        co_return productsNeedingImage();
    QFuture<NeededImages> reading = readNeededImagesOnWorker(m_database.path());
    NeededImages outcome = co_await std::move(reading);
    if (outcome.failure)
        std::rethrow_exception(outcome.failure);
    co_return std::move(outcome.products);
}

QCoro::Task<ModelCounts> MasterDataRepository::saveSnapshotInBackground(Json snapshot, SnapshotProgress progress)
{
    return saveSnapshotInBackground(MasterSnapshot{std::move(snapshot), {}}, std::move(progress));
}

QCoro::Task<ModelCounts> MasterDataRepository::saveSnapshotInBackground(MasterSnapshot snapshot,
                                                                        SnapshotProgress progress)
{
    AppDatabase &store = m_database;
    // The file exists, at the current schema, before a second connection opens it.
    store.open();
    if (isInMemory(store.path()))
        co_return saveSnapshot(std::move(snapshot), progress);

    const QPointer<AppDatabase> guard(&store);
    auto queue = std::make_shared<ProgressQueue>();
    QObject relay;
    const std::function<void()> deliver = [queue, &progress] {
        for (const auto &[model, done, total] : queue->take()) {
            if (progress)
                progress(model, done, total);
        }
    };
    QFuture<WorkerOutcome> writing = writeOnWorker(
        store.path(), m_clock(), std::make_shared<MasterSnapshot>(std::move(snapshot)), queue, &relay, deliver);
    const WorkerOutcome outcome = co_await std::move(writing);
    // Reports the relay has not handed on yet come before the end.
    deliver();
    if (outcome.failure)
        std::rethrow_exception(outcome.failure);
    // The rows were committed by another connection: this store's watchers learn of them here.
    if (guard)
        guard->tablesWrittenElsewhere(snapshotTables());
    co_return outcome.counts;
}

void MasterDataRepository::upsertRecord(const QString &model, const Json &record)
{
    if (!record.is_object())
        throw MasterDataError(model, QStringLiteral("the record is not an object"));
    const std::optional<std::int64_t> id = idOf(record);
    if (!id)
        throw MasterDataError(model, QStringLiteral("the record's \"id\" is not an integer"));
    const TypedModel *typed = findTyped(model);
    m_database.transaction([&] {
        // Through the table, so that watchers of the typed table hear of a row that does not come back
        // (an archived restaurant table).
        if (typed)
            typed->remove(m_database, *id);
        forModel(model, [&] {
            m_database.insertOrReplace(MasterRecordsCompanion::insert(model, *id, jsonText(record)));
            insertTyped(model, {&record});
        });
        markMasterDataWritten(m_database);
    });
}

void MasterDataRepository::removeRecord(const QString &model, std::int64_t id)
{
    const TypedModel *typed = findTyped(model);
    m_database.transaction([&] {
        // Through the table, so that a removed employee leaves the lock screen at once.
        if (typed)
            typed->remove(m_database, id);
        m_database.remove<MasterRecord>(Query().eq(QStringLiteral("model"), model).eq(QStringLiteral("id"), id));
        markMasterDataWritten(m_database);
    });
}

void MasterDataRepository::saveImages(const ProductImages &images, const ImageWriteDates &writeDates)
{
    QHash<std::int64_t, std::optional<QString>> dates;
    dates.reserve(qsizetype(writeDates.size()));
    for (const auto &[id, date] : writeDates)
        dates.insert(id, date);
    m_database.batch([&](Batch &batch) {
        for (const auto &[id, bytes] : images) {
            batch.insert(ImagesCompanion::insert(kProductModel, id, bytes, dates.value(id)),
                         InsertMode::InsertOrReplace);
        }
    });
}

ImageWriteDates MasterDataRepository::productsNeedingImage()
{
    // A range of products at a time, each read a statement of its own: another connection's write (a tap) waits
    // for one range's read, not for a whole large catalogue's.
    // "IS NOT" compares null as a value: no date on either side is the same date.
    const QString sql = QStringLiteral("SELECT p.id, p.write_date FROM products AS p "
                                       "LEFT JOIN images AS i ON i.model = ? AND i.id = p.id "
                                       "WHERE p.rowid BETWEEN ? AND ? AND p.has_image = 1 AND (i.id IS NULL OR "
                                       "i.write_date IS NOT p.write_date) ORDER BY p.id;");
    ImageWriteDates result;
    m_database.inRowidRanges(Product::table().name(), 1024, [&](std::int64_t first, std::int64_t last) {
        for (const SqlRow &row : m_database.rawSelect(sql, {kProductModel, first, last})) {
            const SqlValue &date = row.at(1);
            result.emplace_back(ColumnTraits<std::int64_t>::fromSql(row.at(0)),
                                isNull(date) ? std::nullopt
                                             : std::optional<QString>(ColumnTraits<QString>::fromSql(date)));
        }
    });
    return result;
}

} // namespace zarvo
