#pragma once

#include "base/json.h"
#include "sync/auth_service.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace zarvo {

class AppDatabase;
class SellService;

// Reprints the receipt of the order paid last ("receipt" and any other kind) or the X or Z report of the open
// session ("x", "z"); gives whether anything was printed.
using ReprintCallback = std::function<QCoro::Task<bool>(QString kind)>;
// Signs the employee in as the till's cashier; gives whether an employee has that id.
using UnlockAsCallback = std::function<QCoro::Task<bool>(std::int64_t employeeId)>;
// Called after a remote master-data reload, so the catalogue is built again.
using AfterReloadCallback = std::function<void()>;

// Runs one remote command of the back office and gives its acknowledgement: {"uuid": ...} when it was done, or
// {"uuid": ..., "error": ...} when it failed or did nothing. It never throws: a command of the wrong shape is
// acknowledged "bad_command", a sales rule by its code (and ":" and its message), any other failure by its text.
class CommandExecutor : public QObject {
public:
    CommandExecutor(AppDatabase &database, SellService &sell, ClientSource clientSource, ReprintCallback reprint,
                    UnlockAsCallback unlockAs, AfterReloadCallback afterReload, QObject *parent = nullptr);

    QCoro::Task<Json> run(Json command);

    static Json done(const QString &uuid);
    static Json failed(const QString &uuid, const QString &error);

private:
    // Gives an error text for a command that ran but did nothing; throws for a command that failed.
    QCoro::Task<std::optional<QString>> perform(QString kind, Json args);
    void cancelOrder(const Json &args);
    void forceCloseSession(const Json &args);
    QCoro::Task<> reloadMaster();
    QCoro::Task<std::optional<QString>> reprintLast(Json args);
    QCoro::Task<std::optional<QString>> unlockAs(Json args);

    AppDatabase &m_database;
    SellService &m_sell;
    ClientSource m_clientSource;
    ReprintCallback m_reprint;
    UnlockAsCallback m_unlockAs;
    AfterReloadCallback m_afterReload;
};

} // namespace zarvo
