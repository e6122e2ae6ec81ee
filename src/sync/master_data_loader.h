#pragma once

#include "base/date_time.h"
#include "sync/odoo_api.h"
#include "sync/progress_run.h"

#include <QMetaType>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace zarvo {

class AppDatabase;

namespace detail {
class LoadDriver;
} // namespace detail

enum class LoadStage { connecting, downloading, saving, images, done };

// Where one load stands: the stage, how far within it (0 to 1, or none when unknown) and a detail text.
struct LoadProgress {
    LoadStage stage = LoadStage::connecting;
    std::optional<double> fraction;
    QString label;

    // The progress of the whole load, 0 to 1: the stage's band, filled by the fraction (none counts as 0).
    double overall() const;
    bool operator==(const LoadProgress &) const = default;
};

// One running master-data load. Follow it through `progressed` and `finished`.
class LoadRun : public ProgressRun {
    Q_OBJECT

public:
    const LoadProgress &latest() const { return m_latest; }

Q_SIGNALS:
    void progressed(const zarvo::LoadProgress &progress);

private:
    friend class MasterDataLoader;
    friend class detail::LoadDriver;
    LoadRun() = default;
    void report(LoadProgress progress);
    void finishAs(Outcome outcome, std::exception_ptr failure = {}) { finish(outcome, std::move(failure)); }

    LoadProgress m_latest;
};

// Brings the local copy of the back office up to date in one go: checks the server, downloads the master data
// of one till configuration, replaces the local master data, stores the mode, settings, recipes and logo,
// fetches the product pictures that are missing or out of date, restarts the stale-sync count and records the
// load in the server profile. Each run is one load; nothing is shared between runs.
class MasterDataLoader {
public:
    using Clock = std::function<DateTime()>;
    static constexpr int imageBatchSize = 100;

    static DateTime systemClock() { return DateTime::nowUtc(); }

    MasterDataLoader(OdooApi api, AppDatabase &database, Clock clock = &MasterDataLoader::systemClock);

    const OdooApi &api() const { return m_api; }

    // Starts a load on the next turn of the event loop, so the caller connects to the run first.
    std::unique_ptr<LoadRun> run(std::int64_t configId) const;

    // "512 KB" below one mebibyte, "3.4 MB" from there on.
    static QString sizeLabel(qint64 bytes);

private:
    OdooApi m_api;
    AppDatabase *m_database;
    Clock m_clock;
};

} // namespace zarvo

Q_DECLARE_METATYPE(zarvo::LoadProgress)
