#include "root/sync_scheduler.h"

#include "sync/sync_worker.h"

namespace zarvo {

SyncScheduler::SyncScheduler(SyncWorker &worker, std::unique_ptr<Ticker> ticker)
    : m_worker(worker), m_ticker(std::move(ticker))
{
}

SyncScheduler::~SyncScheduler()
{
    stop();
}

void SyncScheduler::start()
{
    if (m_ticker->isActive())
        return;
    m_ticker->start(interval, [this] { pass(); });
    pass();
}

void SyncScheduler::stop()
{
    m_ticker->stop();
}

void SyncScheduler::pass()
{
    // Not awaited: the pass's outcome, a failure included, stays in its future.
    m_worker.run();
}

} // namespace zarvo
