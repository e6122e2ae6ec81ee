#pragma once

#include "base/json.h"
#include "data/sales_tables.h"
#include "sell/sell_service.h"
#include "sync/auth_service.h"
#include "sync/command_executor.h"
#include "sync/ticker.h"

#include <QCoroTask>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <chrono>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zarvo {

class AppDatabase;
class SyncWorker;

// An order placed in the back office that the channel imported, for the till screens.
struct RemoteOrderEvent {
    RemoteImport result;
    // Empty when the order carried none.
    QString note;
    QString tableName;
    bool operator==(const RemoteOrderEvent &) const = default;
};

// Builds the device status map the channel sends as "info" with every poll.
using DeviceInfoSource = std::function<QCoro::Task<Json>()>;

// The till's long-poll conversation with the back office while it is signed in. Each poll reports the till's
// live state and the acknowledgements of earlier remote commands, and brings back the device control (pause,
// message, a lock order), records to drop from the upload queue, remote commands, notices, the till mode and
// settings, and orders placed elsewhere, which are imported and announced through remoteOrderImported.
//
// One loop per worker; waits between polls (the server's "poll_after", 15 s without a client or after an
// unexpected failure, a back-off of 5 s doubling to 60 s after back-office failures) run on the given ticker, so
// tests move time themselves. stop() ends any wait at once; the worker's destruction stops it, and a poll still on
// the network when the worker goes away ends without touching it.
class ChannelWorker : public QObject {
    Q_OBJECT

public:
    static constexpr int defaultHold = 25;
    static constexpr std::chrono::seconds firstBackOff{5};
    static constexpr std::chrono::seconds longestBackOff{60};
    static constexpr std::chrono::seconds idleWait{15};

    ChannelWorker(AppDatabase &database, ClientSource clientSource, DeviceInfoSource deviceInfo,
                  std::function<void()> onLock, AfterReloadCallback afterReload, ReprintCallback reprint,
                  UnlockAsCallback unlockAs, SellService &sell, SyncWorker &syncWorker,
                  std::unique_ptr<Ticker> ticker = std::make_unique<TimerTicker>(), QObject *parent = nullptr);
    ~ChannelWorker() override;

    // Runs the poll loop until stop(); ends at once when the loop already runs. Need not be awaited.
    QCoro::Task<> start();
    // Ends the loop at the start of its next round and any wait at once; no event is delivered afterwards. A poll
    // under way still completes and its answer is applied.
    void stop();
    // One poll, `hold` seconds at most on the server (0: answer at once). Gives the answer, or none when no client
    // is signed in. Throws what the request or applying the answer raised.
    QCoro::Task<std::optional<Json>> runOnce(int hold = defaultHold);

    bool isRunning() const { return m_running; }
    bool isStopped() const { return m_stopped; }
    // Whether the loop is waiting between polls.
    bool isWaiting() const { return bool(m_waiter); }
    // The acknowledgements that go out with the next poll, oldest first.
    std::vector<Json> pendingAcknowledgements() const;

Q_SIGNALS:
    // A remote order the channel imported (duplicates are not announced).
    void remoteOrderImported(const zarvo::RemoteOrderEvent &event);

private:
    struct WaitAwaiter;
    struct PendingAck {
        std::uint64_t serial;
        Json ack;
    };

    QCoro::Task<> loop();
    // Suspends until the ticker fires once after `length`, or stop() is called; returns at once when stopped.
    QCoro::Task<> wait(std::chrono::seconds length);
    void endWait();
    std::optional<LocalSession> openSession();
    void applyControl(const Json &control);
    void applyDrops(const Json &control);
    void applySettings(const Json &answer);
    // Imports the orders into the session and acknowledges them; gives whether any order was looked at.
    bool importOrders(const Json &orders, const LocalSession &session);

    AppDatabase &m_database;
    ClientSource m_clientSource;
    DeviceInfoSource m_deviceInfo;
    std::function<void()> m_onLock;
    SellService &m_sell;
    SyncWorker &m_syncWorker;
    std::unique_ptr<Ticker> m_ticker;
    std::unique_ptr<CommandExecutor> m_executor;
    std::vector<PendingAck> m_pendingAcks;
    std::uint64_t m_nextAckSerial = 1;
    bool m_running = false;
    bool m_stopped = false;
    std::coroutine_handle<> m_waiter;
};

} // namespace zarvo

Q_DECLARE_METATYPE(zarvo::RemoteOrderEvent)
