/*
 * Runs one full refresh of the local master data as a coroutine that does not depend on the loader
 * that started it. MasterDataLoader::run() returns a LoadRun and queues the start;
 * LoadDriver::drive() then awaits load() and turns its end into one outcome on the run. load()
 * goes from ping and download through the snapshot, the settings and the pictures to the profile
 * stamp, reporting progress on the way. The driver holds the run through a QPointer and checks it
 * between steps, so cancelling or deleting the run stops the work at the next check.
 */
#include "sync/master_data_loader.h"

#include "base/memory.h"
#include "data/app_database.h"
#include "data/master_data_repository.h"
#include "printing/recipes.h"
#include "sell/pos_mode.h"
#include "sell/pos_settings.h"
#include "sync/stale_sync_tracker.h"

#include <QDebug>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <map>

namespace zarvo {

namespace {

// A stage's share of the whole load, as fractions from 0 to 1.
struct Band {
    double start;
    double end;
};

// Each band starts where the one before it ends, so the overall figure does not jump back when the
// stage changes. Changing one boundary means changing its neighbour too.
Band bandOf(LoadStage stage)
{
    switch (stage) {
    case LoadStage::connecting:
        return {0.0, 0.05};
    case LoadStage::downloading:
        return {0.05, 0.45};
    case LoadStage::saving:
        return {0.45, 0.75};
    case LoadStage::images:
        return {0.75, 1.0};
    case LoadStage::done:
        return {1.0, 1.0};
    }
    return {0.0, 0.0};
}

} // namespace

namespace detail {

// One load, from the first step to the last; it holds what it needs, so the loader that started it may go.
class LoadDriver {
public:
    LoadDriver(QPointer<LoadRun> run, OdooApi api, AppDatabase *database, MasterDataLoader::Clock clock)
        : m_run(std::move(run)), m_api(std::move(api)), m_database(database), m_clock(std::move(clock))
    {
    }

    // Takes its arguments by value because they must live in the coroutine's frame across
    // suspensions, after the caller has returned.
    static QCoro::Task<> drive(QPointer<LoadRun> run, OdooApi api, AppDatabase *database, MasterDataLoader::Clock clock,
                               std::int64_t configId);

private:
    QCoro::Task<> load(std::int64_t configId);
    // A deleted run counts as a cancelled one. Ask again after every co_await, since the run may
    // go away while the coroutine is suspended.
    bool stopped() const { return !m_run || m_run->isCancelRequested(); }
    void report(LoadStage stage, std::optional<double> fraction, QString label = {})
    {
        if (!stopped())
            m_run->report(LoadProgress{stage, fraction, std::move(label)});
    }
    QCoro::Task<> fetchPictures(MasterDataRepository &repository);

    QPointer<LoadRun> m_run;
    OdooApi m_api;
    // Not owned: the database must outlive the load, including one whose run was deleted but which
    // has not yet reached its next check.
    AppDatabase *m_database;
    MasterDataLoader::Clock m_clock;
};

QCoro::Task<> LoadDriver::load(std::int64_t configId)
{
    report(LoadStage::connecting, std::nullopt);
    QCoro::Task<Json> ping = m_api.ping();
    co_await std::move(ping);
    if (stopped())
        co_return;

    report(LoadStage::downloading, 0.0);
    QPointer<LoadRun> followed = m_run;
    // Captures the guarded run rather than the driver, so a late call finds a null pointer instead
    // of a dead object. A total below 1 means the size is unknown: the fraction stays empty and
    // only the label moves. With 5 of 20 MiB received the fraction is 0.25, which overall() turns
    // into 0.05 + 0.4 * 0.25 = 0.15.
    ProgressCallback onDownload = [followed](qint64 received, qint64 total) {
        if (!followed || followed->isCancelRequested())
            return;
        std::optional<double> fraction;
        if (total >= 1)
            fraction = std::clamp(double(received) / double(total), 0.0, 1.0);
        followed->report(LoadProgress{LoadStage::downloading, fraction, MasterDataLoader::sizeLabel(received)});
    };
    QCoro::Task<LoadResult> loading = m_api.load(configId, std::move(onDownload));
    LoadResult answer = co_await std::move(loading);
    if (stopped()) {
        // The downloaded data is handed over here rather than destroyed with this frame on the
        // event loop's thread.
        releaseInBackground(std::move(answer.data));
        co_return;
    }

    report(LoadStage::saving, 0.0);
    MasterDataRepository repository(*m_database);
    // Written and freed on a worker: the event loop stays free until the commit, and this thread's watchers
    // hear of the new master data once it is committed.
    QCoro::Task<ModelCounts> saving =
        repository.saveSnapshotInBackground(std::move(answer.data), [this](const QString &model, int done, int count) {
            report(LoadStage::saving, count > 0 ? double(done) / double(count) : 1.0, model);
        });
    co_await std::move(saving);
    // A cancel seen here comes after the snapshot was saved: the new master data stays, while the
    // settings and the profile keep their earlier values.
    if (stopped())
        co_return;

    // A mode, settings or recipes absent from the answer leave the stored ones as they are.
    if (answer.mode)
        PosMode::save(*m_database, Json(answer.mode->toStdString()));
    if (answer.settings)
        PosSettings::save(*m_database, *answer.settings);
    if (answer.recipes)
        Recipes::save(*m_database, *answer.recipes);
    // Unlike the three above, an absent logo overwrites the stored one with an empty text.
    m_database->setValue(QStringLiteral("company.logo"), answer.companyLogo.value_or(QString()));

    QCoro::Task<> pictures = fetchPictures(repository);
    co_await std::move(pictures);
    if (stopped())
        co_return;

    // The stale-sync count restarts before the profile records the load: whatever follows the profile (the
    // stale-sync screen) then finds the reset measurements at once.
    const DateTime now = m_clock().toUtc();
    StaleSyncTracker::reset(*m_database, now);
    // Without a profile there is nothing to stamp, and the load still ends as done.
    if (const std::optional<ServerProfile> profile = m_database->getProfile()) {
        ServerProfilesCompanion loaded = profile->toCompanion(false);
        loaded.configId = std::optional<std::int64_t>(answer.configId);
        loaded.sessionId = std::optional<std::int64_t>(answer.sessionId);
        loaded.lastLoadAt = std::optional<DateTime>(now);
        m_database->saveProfile(loaded);
    }
    report(LoadStage::done, 1.0);
}

QCoro::Task<> LoadDriver::fetchPictures(MasterDataRepository &repository)
{
    QCoro::Task<ImageWriteDates> reading = repository.productsNeedingImageInBackground();
    const ImageWriteDates needed = co_await std::move(reading);
    // The vector keeps the order for cutting batches; the map finds the write date for an id in
    // the answer.
    const std::map<std::int64_t, std::optional<QString>> writeDates(needed.begin(), needed.end());
    const size_t count = needed.size();
    // For 250 products the batches start at 0, 100 and 200, and the last holds 50. With nothing
    // needed the loop is skipped and no images stage is reported.
    for (size_t start = 0; start < count; start += MasterDataLoader::imageBatchSize) {
        if (stopped())
            co_return;
        // Counts the products of the batches already handled, not the one about to be fetched: the
        // second of three batches shows "100 / 250", a fraction of 0.4 and 0.85 overall.
        report(LoadStage::images, double(start) / double(count), QStringLiteral("%1 / %2").arg(start).arg(count));
        const size_t end = std::min(count, start + MasterDataLoader::imageBatchSize);
        std::vector<std::int64_t> ids;
        ids.reserve(end - start);
        for (size_t i = start; i < end; ++i)
            ids.push_back(needed[i].first);
        try {
            QCoro::Task<std::map<std::int64_t, QByteArray>> fetching = m_api.images(std::move(ids));
            const std::map<std::int64_t, QByteArray> received = co_await std::move(fetching);
            if (stopped())
                co_return;
            ProductImages batch;
            ImageWriteDates dates;
            batch.reserve(received.size());
            for (const auto &[id, bytes] : received) {
                const auto known = writeDates.find(id);
                // A picture that was not asked for has no place here.
                if (known == writeDates.end())
                    continue;
                batch.emplace_back(id, bytes);
                // The date stored with the picture is the one read before the download began.
                dates.emplace_back(id, known->second);
            }
            // Written on a worker: a batch's commit waits for the disk, which the event loop must not.
            QCoro::Task<> saving = repository.saveImagesInBackground(std::move(batch), std::move(dates));
            co_await std::move(saving);
        } catch (const ApiException &failure) {
            // Best effort: the pictures still missing are asked for again by the next load.
            qDebug().noquote() << QStringLiteral("Image download failed: ") + failure.toString();
            // Ends the picture stage without failing the load, so the profile is still stamped. An
            // exception of a type not derived from ApiException passes through and makes the run
            // fail.
            co_return;
        }
    }
}

QCoro::Task<> LoadDriver::drive(QPointer<LoadRun> run, OdooApi api, AppDatabase *database,
                                MasterDataLoader::Clock clock, std::int64_t configId)
{
    // The driver lives in this coroutine's frame until load() has ended, which keeps the "this"
    // captured by the saving callback valid. The run is copied, not moved, because it is needed
    // again below.
    LoadDriver driver(run, std::move(api), database, std::move(clock));
    std::exception_ptr failure;
    try {
        QCoro::Task<> work = driver.load(configId);
        co_await std::move(work);
    } catch (...) {
        failure = std::current_exception();
    }
    // A requested cancel takes precedence over a failure, and over a load that got to its end. If
    // the run is gone, nobody is left to tell and the failure is dropped.
    if (run) {
        // Whoever follows the run hears of its end here, and builds the catalogue again at once.
        if (run->isCancelRequested())
            run->finishAs(ProgressRun::Outcome::cancelled);
        else if (failure)
            run->finishAs(ProgressRun::Outcome::failed, failure);
        else
            run->finishAs(ProgressRun::Outcome::done);
    }
    // The load's peak, freed by now, was made on worker threads: it goes back to the system rather than staying
    // with their pools.
    returnFreedMemory();
}

} // namespace detail

double LoadProgress::overall() const
{
    const Band band = bandOf(stage);
    // Half-way through saving gives 0.45 + 0.3 * 0.5 = 0.6. The clamp keeps a fraction outside 0
    // to 1 within its stage's band.
    return band.start + (band.end - band.start) * std::clamp(fraction.value_or(0.0), 0.0, 1.0);
}

void LoadRun::report(LoadProgress progress)
{
    // Stored before the signal, so a slot that reads latest() sees the progress it was just told
    // of.
    m_latest = std::move(progress);
    Q_EMIT progressed(m_latest);
}

MasterDataLoader::MasterDataLoader(OdooApi api, AppDatabase &database, Clock clock)
    : m_api(std::move(api)), m_database(&database), m_clock(std::move(clock))
{
}

std::unique_ptr<LoadRun> MasterDataLoader::run(std::int64_t configId) const
{
    // The constructor is private and open to this class as a friend, which std::make_unique is
    // not.
    std::unique_ptr<LoadRun> run(new LoadRun);
    QPointer<LoadRun> followed(run.get());
    // The run is the context object: Qt discards the queued call if the run is destroyed first.
    // The lambda copies the api and the clock, so the loader itself may be gone by then. The
    // thread the run lives in needs an event loop, or the load never starts.
    QMetaObject::invokeMethod(
        run.get(),
        [followed, api = m_api, database = m_database, clock = m_clock, configId] {
            if (!followed)
                return;
            // A run cancelled before its first turn still gets its finish, so a follower is not
            // left waiting.
            if (followed->isCancelRequested()) {
                followed->finishAs(ProgressRun::Outcome::cancelled);
                return;
            }
            // The returned task is not awaited: a QCoro coroutine keeps running after its Task
            // object is destroyed.
            detail::LoadDriver::drive(followed, api, database, clock, configId);
        },
        Qt::QueuedConnection);
    return run;
}

QString MasterDataLoader::sizeLabel(qint64 bytes)
{
    constexpr qint64 mebibyte = 1024 * 1024;
    // The unit is chosen before rounding: 524288 bytes give "512 KB", and one byte below a
    // mebibyte gives "1024 KB".
    if (bytes < mebibyte)
        return QStringLiteral("%1 KB").arg(std::llround(double(bytes) / 1024.0));
    return QStringLiteral("%1 MB").arg(double(bytes) / double(mebibyte), 0, 'f', 1);
}

} // namespace zarvo
