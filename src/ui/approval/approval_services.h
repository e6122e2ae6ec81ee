#pragma once

#include "data/catalog_tables.h"
#include "sell/policies.h"
#include "sell/pos_settings.h"
#include "sync/auth_service.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace zarvo {

class AppDatabase;
class AppScope;
class CashierNotifier;
class SellService;

// What the approval gate and the sign-in dialogs use of the till's services. Cheap to copy: the services live
// as long as the till's scope, which outlives every screen.
struct ApprovalServices {
    AppDatabase *database = nullptr;
    SellService *sell = nullptr;
    CashierNotifier *cashier = nullptr;
    // The signed-in back-office client, or none while signed out.
    ClientSource client;
    // The reads the gate waits for: the till settings and the policies, read afresh for every request.
    std::function<QCoro::Task<PosSettings>()> readSettings;
    std::function<QCoro::Task<Policies>()> readPolicies;

    // The services over the store, with the settings and policies read straight from it.
    static ApprovalServices over(AppDatabase &database, SellService &sell, CashierNotifier &cashier,
                                 ClientSource client);
    // The till's own services.
    static ApprovalServices of(AppScope &scope);

    // The open session of the profile's configuration, or none.
    std::optional<QString> openSessionUuid() const;
    // Every stored employee by name, as stored now.
    std::vector<Employee> employees() const;
};

} // namespace zarvo
