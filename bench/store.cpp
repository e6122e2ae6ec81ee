/*
 * Times bulk setValue writes in one transaction and single getValue reads. Each benchmark uses a
 * database in its own temporary directory, so neither sees the other's rows.
 */
#include "bench_main.h"

#include "data/app_database.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

// 10,000 settings written inside one transaction, as a master-data load writes its records.
void upsertsInOneTransaction(benchmark::State &state)
{
    QTemporaryDir dir;
    zarvo::AppDatabase db(QDir(dir.path()).filePath(zarvo::AppDatabase::fileName()));
    db.open();
    int round = 0;
    for (auto _ : state) {
        // The keys repeat while the values change with the round (1:0, then 2:0), so from the
        // second iteration on existing settings get new values.
        ++round;
        db.transaction([&db, round] {
            for (int i = 0; i < 10000; ++i)
                db.setValue(QStringLiteral("bench.%1").arg(i), QStringLiteral("%1:%2").arg(round).arg(i));
        });
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(upsertsInOneTransaction)->Unit(benchmark::kMillisecond);

void singleGetValue(benchmark::State &state)
{
    QTemporaryDir dir;
    zarvo::AppDatabase db(QDir(dir.path()).filePath(zarvo::AppDatabase::fileName()));
    db.transaction([&db] {
        for (int i = 0; i < 1000; ++i)
            db.setValue(QStringLiteral("bench.%1").arg(i), QStringLiteral("value %1").arg(i));
    });
    int i = 0;
    for (auto _ : state) {
        // Cycles through the 1000 keys written above, so each lookup has a stored value; building
        // the key is part of the measured time.
        auto value = db.getValue(QStringLiteral("bench.%1").arg(i++ % 1000));
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(singleGetValue)->Unit(benchmark::kMicrosecond);

} // namespace

ZARVO_BENCHMARK_MAIN();
