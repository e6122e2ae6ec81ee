/*
 * Binds the till's store, selling service, cashier notifier and back-office client source into one
 * ApprovalServices value. `of` takes them from a scope and passes them to `over`, which wraps the
 * settings and policy reads as functions, so nothing is read until one is called. The session and
 * employee lookups query the services at each call.
 */
#include "ui/approval/approval_services.h"

#include "data/app_database.h"
#include "root/app_scope.h"
#include "sell/sell_service.h"

namespace zarvo {

namespace {

// The store answers at once; the reads are tasks so that a slower source fits the same gate.
QCoro::Task<PosSettings> settingsOf(AppDatabase *database)
{
    co_return PosSettings::load(*database);
}

QCoro::Task<Policies> policiesOf(AppDatabase *database)
{
    co_return loadPolicies(*database);
}

} // namespace

ApprovalServices ApprovalServices::over(AppDatabase &database, SellService &sell, CashierNotifier &cashier,
                                        ClientSource client)
{
    ApprovalServices services;
    services.database = &database;
    services.sell = &sell;
    services.cashier = &cashier;
    services.client = std::move(client);
    // Both functions capture the store's address and nothing of the local `services`, so copies of
    // the result keep working as long as the store lives.
    services.readSettings = [store = &database] { return settingsOf(store); };
    services.readPolicies = [store = &database] { return policiesOf(store); };
    return services;
}

ApprovalServices ApprovalServices::of(AppScope &scope)
{
    return over(scope.database(), scope.sellService(), scope.cashier(), scope.authService().clientSource());
}

std::optional<QString> ApprovalServices::openSessionUuid() const
{
    const std::optional<ServerProfile> profile = database->getProfile();
    if (!profile || !profile->configId)
        return std::nullopt;
    const std::optional<LocalSession> session = sell->openSession(*profile->configId);
    if (!session)
        return std::nullopt;
    return session->uuid;
}

std::vector<Employee> ApprovalServices::employees() const
{
    // Employees with the same name fall back to their id, which keeps the order stable.
    return database->select<Employee>(Query().orderBy(QStringLiteral("name")).orderBy(QStringLiteral("id")));
}

} // namespace zarvo
