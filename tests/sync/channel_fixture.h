#pragma once

#include "sync/channel_worker.h"
#include "sync/sync_worker.h"

#include "support/fake_back_office.h"
#include "support/manual_ticker.h"
#include "support/run_task.h"
#include "support/sell_fixture.h"

#include <memory>
#include <vector>

namespace zarvo::test {

// A till over a fresh store whose control channel talks to a fake back office on loopback. The loop's waits run on
// a manual ticker; the callbacks record what they were asked and answer as the test sets them.
class ChannelFixture : public SellFixture {
protected:
    ChannelFixture();
    ~ChannelFixture() override;

    ChannelWorker &worker() { return *m_worker; }
    // One poll, answered at once.
    Json poll(int hold = 0);
    // Queues the answer (the standing control added when it has none) and polls for it.
    Json pollFor(Json answer);
    // The bodies of the polls the fake received, oldest first.
    std::vector<Json> polls() const;
    // The acknowledgements the last poll carried.
    Json lastAcks() const;

    // Runs the event loop until the loop waits between polls; gives the wait's length.
    std::chrono::milliseconds nextWait();
    // Ends the current wait as its timer would.
    void endWait();

    FakeBackOffice m_fake;
    bool m_signedIn = true;
    bool m_deviceInfoFails = false;
    bool m_reprintPrints = true;
    // The employees unlockAs knows.
    std::vector<std::int64_t> m_employees{7};
    int m_locks = 0;
    int m_reloads = 0;
    std::vector<QString> m_reprints;
    std::vector<std::int64_t> m_unlocks;
    std::vector<RemoteOrderEvent> m_events;
    std::shared_ptr<ManualTicker::State> m_ticks;
    int m_startsWhenEnded = 0;
    std::unique_ptr<SyncWorker> m_syncWorker;
    std::unique_ptr<ChannelWorker> m_worker;
};

} // namespace zarvo::test
