#pragma once

#include "data/catalog_tables.h"
#include "data/live.h"
#include "data/state_notifier.h"

#include <QCoroTask>
#include <QString>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace zarvo {

class AppDatabase;

// The user working the till; recorded on orders, sessions and cash moves.
struct Cashier {
    // None after a device-PIN or plain-name sign-in.
    std::optional<std::int64_t> employeeId;
    QString name;
    // Guarded actions go ahead without another user's approval.
    bool isManager = false;

    bool operator==(const Cashier &) const = default;
};

// An employee without a PIN digest matches any PIN: the back office decides who needs one. A PIN typed with
// Arabic-Indic digits is the same PIN in Western digits.
bool pinMatches(const Employee &employee, const QString &pin);

// The back office's check of a user's login and password, for a cashier who forgot the PIN.
class PasswordVerifier {
public:
    virtual ~PasswordVerifier() = default;
    // The answer object ("user" with "name", "is_manager", "employee_id"); throws when the password is refused.
    virtual QCoro::Task<nlohmann::ordered_json> verifyPassword(QString login, QString password) = 0;
};

// Who works the till; none means locked, as at start. Every unlock by PIN or badge checks the employee
// as stored at that moment, so a dismissed employee or a changed PIN takes effect at once.
class CashierNotifier : public StateNotifier<std::optional<Cashier>> {
public:
    static QString lastEmployeeKey() { return QStringLiteral("lock.last_employee"); }
    static QString devicePinKey() { return QStringLiteral("lock.device_pin"); }

    explicit CashierNotifier(AppDatabase &database);

    void lock();
    bool unlockEmployee(const Employee &employee, const QString &pin);
    // The first of the given employees whose stored badge digest equals the code's, as scanned.
    std::optional<Employee> unlockBadge(const std::vector<Employee> &employees, const QString &code);
    // Any PIN passes while no device PIN is stored.
    bool unlockDevice(const QString &pin, bool isManager, const QString &name);
    // For a user whose password the back office has verified.
    void unlockVerifiedUser(const std::optional<Employee> &employee, bool isManager, const QString &name);
    // Verifies the login and password with the back office, then signs the user in as the till employee the
    // answer names (a manager when the answer says so), or by name alone. Throws the refusal. The verifier
    // must outlive the call; gives false when the notifier went away meanwhile.
    QCoro::Task<bool> unlockWithPassword(PasswordVerifier &verifier, QString login, QString password);
    // Only a manager with a PIN can approve.
    bool unlockWithApproval(const Employee &employee, const Employee &approver, const QString &approverPin);
    // For the back office's remote command: no PIN.
    bool unlockAsEmployee(std::int64_t employeeId);
    // Signs the employee in without a check; for callers that have checked the PIN themselves.
    void set(const Employee &employee);

private:
    std::optional<Employee> storedEmployee(std::int64_t id);
    void publishEmployee(const Employee &employee, bool isManager);
    void rememberLast(const Employee &employee);

    AppDatabase &m_database;
};

// Every employee by name; follows writes to the employees and to the server profile.
LivePtr<std::vector<Employee>> watchEmployees(AppDatabase &database);
// The employees who may work the till: all but the waiters, in the same order.
LivePtr<std::vector<Employee>> watchTillEmployees(LivePtr<std::vector<Employee>> employees);
// The id of the employee who last unlocked, when one is stored.
LivePtr<std::optional<std::int64_t>> watchLastEmployee(AppDatabase &database);
LivePtr<bool> watchDevicePinSet(AppDatabase &database);

} // namespace zarvo
