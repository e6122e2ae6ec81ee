#pragma once

#include "sync/ticker.h"

#include <chrono>
#include <memory>

namespace zarvo {

class SyncWorker;

// Runs the upload worker: one pass at the start, then one every 20 s. A tick while a pass is running joins that
// pass (the worker runs one at a time); a failed pass is the worker's to report and the ticks go on.
class SyncScheduler {
public:
    static constexpr std::chrono::seconds interval{20};

    SyncScheduler(SyncWorker &worker, std::unique_ptr<Ticker> ticker);
    ~SyncScheduler();
    SyncScheduler(const SyncScheduler &) = delete;
    SyncScheduler &operator=(const SyncScheduler &) = delete;

    // The first pass now and the ticks after it; a second call does nothing.
    void start();
    void stop();
    bool isRunning() const { return m_ticker->isActive(); }

private:
    void pass();

    SyncWorker &m_worker;
    std::unique_ptr<Ticker> m_ticker;
};

} // namespace zarvo
