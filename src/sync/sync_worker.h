#pragma once

#include "base/json.h"
#include "data/live.h"
#include "data/sales_tables.h"
#include "sync/api_exception.h"
#include "sync/auth_service.h"
#include "sync/odoo_api.h"

#include <QCoroTask>
#include <QFuture>
#include <QString>

#include <memory>
#include <optional>
#include <set>

namespace zarvo {

class AppDatabase;

// What one upload pass achieved.
struct SyncReport {
    int opened = 0;
    int orders = 0;
    int cashMoves = 0;
    int closed = 0;
    int approvals = 0;
    int voids = 0;
    // Orders and cash moves the server refused, and session openings and closings it refused for a reason that
    // does not stop the pass.
    int failed = 0;
    // The back-office failure that ended the pass early.
    std::optional<ApiException> stoppedBy;

    QString toString() const;
};

// Carries what the till recorded offline to the back office: session openings and closings, paid orders, cash
// moves, kitchen cancellations, approval records and the acknowledgements of imported remote orders. It only
// ever changes the upload state of those records, never what they say.
class SyncWorker {
public:
    SyncWorker(AppDatabase &database, ClientSource clientSource);
    ~SyncWorker();
    SyncWorker(const SyncWorker &) = delete;
    SyncWorker &operator=(const SyncWorker &) = delete;

    // Starts a pass, or gives the one already running: every caller of a pass gets the same future and so the same
    // report (or the same failure). Nothing is queued behind a running pass. A failure that nobody awaits is kept
    // in the future, never thrown into the event loop.
    QFuture<SyncReport> run();
    // The acknowledgement step alone, with a client the caller already has.
    QCoro::Task<> pushRemoteAcks(OdooApi client);
    QCoro::Task<Json> orderPayload(LocalOrder order);
    // Paid orders and cash moves that wait or were refused, plus sessions whose opening or closing waits;
    // re-counted after every write to those three tables.
    LivePtr<int> watchPending();

    // The stored form of a refusal: "<code>: <message>".
    static QString errorText(const QString &code, const QString &message);

    // How the last pass that ended ended on a failure other than the back office's: the failure and the record it
    // stopped at. None once a pass ends with its report.
    const std::optional<QString> &lastFailure() const { return m_lastFailure; }

private:
    struct Pass;

    QCoro::Task<> drive(std::shared_ptr<Pass> pass);
    QCoro::Task<SyncReport> runPass();
    QCoro::Task<> openSessions(const OdooApi &client, SyncReport &report);
    QCoro::Task<> pushCashMoves(const OdooApi &client, SyncReport &report);
    QCoro::Task<> pushOrders(const OdooApi &client, SyncReport &report);
    QCoro::Task<> pushKitchenVoids(const OdooApi &client, SyncReport &report);
    QCoro::Task<> closeSessions(const OdooApi &client, SyncReport &report);
    QCoro::Task<> pushApprovals(const OdooApi &client, SyncReport &report);
    QCoro::Task<> acknowledge(const OdooApi &client);

    // Of the given session uuids, those the server knows (every upload state but "pending_open").
    std::set<QString> syncedSessions(const std::vector<QString> &sessionUuids);
    Json orderObject(const LocalOrder &order);

    AppDatabase &m_database;
    ClientSource m_clientSource;
    std::shared_ptr<Pass> m_running;
    // What the running pass is handling, for the log line and lastFailure() when it fails there.
    QString m_at;
    std::optional<QString> m_lastFailure;
    // Lives as long as the worker: a pass whose worker has gone stops at its next answer instead of touching it.
    std::shared_ptr<bool> m_life = std::make_shared<bool>(true);
};

} // namespace zarvo
