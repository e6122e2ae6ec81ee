#pragma once

#include "base/clock.h"
#include "base/json.h"
#include "data/master_snapshot.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zarvo {

class AppDatabase;
class BulkInsert;
class TableInfo;

// A downloaded snapshot or record whose shape the store cannot take. Raised before anything of the
// write is kept; names the back-office model it concerns (empty when the snapshot as a whole is wrong).
class MasterDataError : public std::runtime_error {
public:
    MasterDataError(QString model, const QString &message);

    const QString &model() const { return m_model; }

private:
    QString m_model;
};

// The number of records each model of a snapshot carried, in the snapshot's order.
using ModelCounts = std::vector<std::pair<QString, std::int64_t>>;
// (model name, models done, models in all), called after each model's rows are written.
using SnapshotProgress = std::function<void(const QString &model, int done, int total)>;
// Image bytes by product id, stored in this order.
using ProductImages = std::vector<std::pair<std::int64_t, QByteArray>>;
// A product's write date (or none) by product id.
using ImageWriteDates = std::vector<std::pair<std::int64_t, std::optional<QString>>>;

// The one writer of back-office master data: whole records, the per-model summary, the typed
// catalogue, floor and staff tables, and product images. Holds nothing but the store handle and the
// clock that dates each snapshot.
class MasterDataRepository {
public:
    explicit MasterDataRepository(AppDatabase &database, Clock clock = systemClock())
        : m_database(database), m_clock(std::move(clock))
    {
    }

    // Replaces every record, summary and typed row by the snapshot (model name -> entry with
    // "data", "fields", "relations", "error"), in one transaction. Images are kept.
    ModelCounts saveSnapshot(const Json &snapshot, const SnapshotProgress &progress);
    // The same, freeing each model's records once they are written, so the snapshot and its rows are never
    // held in memory together.
    ModelCounts saveSnapshot(Json &&snapshot, const SnapshotProgress &progress);
    // The same, written on a worker thread, so that the calling thread stays free meanwhile; the snapshot is freed
    // there. Its rows are made in a temporary database of the worker's own, which leaves the store free for the
    // calling thread's writes, compared with the store's in short reads, and then moved into the store's file in
    // one transaction that writes only what differs and does nothing else, so that a write of the calling thread
    // waits no longer than that move. `progress` is called on the calling thread,
    // after each model's rows are made, each report in order and all of them before the task ends. Until the commit
    // the store's readers see the previous master data, after it the new, whole; a failure leaves the previous one
    // and ends the task with it. The store's watchers hear of the new rows on the calling thread once they are
    // committed.
    QCoro::Task<ModelCounts> saveSnapshotInBackground(Json snapshot, SnapshotProgress progress);
    // The same for a snapshot whose records are held apart; the records are freed once written.
    ModelCounts saveSnapshot(MasterSnapshot &&snapshot, const SnapshotProgress &progress);
    QCoro::Task<ModelCounts> saveSnapshotInBackground(MasterSnapshot snapshot, SnapshotProgress progress);
    // Writes one record (a JSON object with an integer "id") and rewrites its typed row.
    void upsertRecord(const QString &model, const Json &record);
    // Removes one record and its typed row; removing what is not there is no failure.
    void removeRecord(const QString &model, std::int64_t id);
    // Stores product images with the write date each was fetched for, all or nothing.
    void saveImages(const ProductImages &images, const ImageWriteDates &writeDates);
    // The same, written on a worker thread through a connection of its own to the store's file, so that the
    // calling thread stays free meanwhile; the store's watchers of images hear of them here once committed.
    QCoro::Task<> saveImagesInBackground(ProductImages images, ImageWriteDates writeDates);
    // Products that have an image in the back office but none stored, or one stored for another
    // write date; each with its current write date, in id order. Read a range of products at a time.
    ImageWriteDates productsNeedingImage();
    // The same, read on a worker through a connection of its own (a large catalogue's rows are many).
    QCoro::Task<ImageWriteDates> productsNeedingImageInBackground();

    // The SQL name of the typed table a model fills, or none for a model kept only whole.
    static std::optional<QString> typedTable(const QString &model);
    // The tables a snapshot replaces, in the order it writes them.
    static std::vector<const TableInfo *> replacedTables();

private:
    // Inserts the typed rows of one model's records inside the caller's transaction (nothing for an
    // untyped model). Plain inserts: a second row with one id is a fault of the data.
    void insertTyped(const QString &model, const std::vector<const Json *> &records);
    // Writes the records [begin, end) of a model held apart, whole and typed, inside the caller's transaction.
    void writeHeldPart(BulkInsert &wholeRecords, const std::string &name, const QString &model,
                       const std::vector<SnapshotRecord> &records, size_t begin, size_t end);
    // The snapshot write, with the records `held` apart where it holds a model's; with `consume`, each model's
    // records are freed once their rows are written.
    ModelCounts writeSnapshot(Json &snapshot, HeldRecords *held, const SnapshotProgress &progress, bool consume);

    AppDatabase &m_database;
    Clock m_clock;
};

} // namespace zarvo
