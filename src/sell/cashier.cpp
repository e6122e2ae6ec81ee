/*
 * Signs users in at the till by publishing a Cashier, and locks it by publishing none. The unlocks
 * that name an employee take only the id from the caller, read the row again with storedEmployee()
 * and judge by that row, then publish it and note its id as the last employee. A device PIN, or a
 * verified user without a usable row, publishes a name without an id and leaves that note as it
 * was. The functions at the end give live views of the employees and of the stored keys.
 */
#include "sell/cashier.h"

#include "base/sha1.h"
#include "data/app_database.h"
#include "domain/digits.h"

#include <QDebug>
#include <QPointer>

#include <unordered_map>

namespace zarvo {

namespace {

const QString kManager = QStringLiteral("manager");

bool isManagerRole(const Employee &employee)
{
    return employee.role == kManager;
}

// Falls back to the trimmed login when the answer has no "user" object or its "name" is missing,
// not a text or empty: " ann " then gives "ann".
QString answerName(const nlohmann::ordered_json &answer, const QString &login)
{
    const auto user = answer.find("user");
    if (user != answer.end() && user->is_object()) {
        const auto name = user->find("name");
        if (name != user->end() && name->is_string() && !name->get<std::string>().empty())
            return QString::fromStdString(name->get<std::string>());
    }
    return login.trimmed();
}

std::optional<std::int64_t> answerEmployeeId(const nlohmann::ordered_json &answer)
{
    const auto id = answer.find("employee_id");
    // Only a JSON integer counts: 7 gives 7, while null, false or "7" mean that the answer names
    // no employee.
    if (id == answer.end() || !id->is_number_integer())
        return std::nullopt;
    return id->get<std::int64_t>();
}

} // namespace

bool pinMatches(const Employee &employee, const QString &pin)
{
    // The digits are made Western before hashing, so the stored digest has to be that of the
    // Western form.
    return !employee.pinHash || *employee.pinHash == sha1Hex(westernDigits(pin));
}

CashierNotifier::CashierNotifier(AppDatabase &database) : StateNotifier(std::nullopt), m_database(database) {}

void CashierNotifier::lock()
{
    publish(std::nullopt);
}

bool CashierNotifier::unlockEmployee(const Employee &employee, const QString &pin)
{
    const std::optional<Employee> stored = storedEmployee(employee.id);
    if (!stored || !pinMatches(*stored, pin))
        return false;
    set(*stored);
    return true;
}

std::optional<Employee> CashierNotifier::unlockBadge(const std::vector<Employee> &employees, const QString &code)
{
    // Unlike a PIN, the scanned code is hashed exactly as it comes, without converting digits.
    const QString digest = sha1Hex(code);
    std::vector<std::int64_t> ids;
    ids.reserve(employees.size());
    for (const Employee &employee : employees)
        ids.push_back(employee.id);
    std::unordered_map<std::int64_t, Employee> stored;
    // One query fetches all the rows; keying them by id lets the loop below follow the caller's
    // order instead of the query's.
    for (Employee &row : m_database.select<Employee>(Query().in(QStringLiteral("id"), ids)))
        stored.emplace(row.id, std::move(row));

    // The caller's order decides when two employees share a badge: with ids 5, 3 and equal
    // digests, 5 is signed in. An employee who is no longer stored is passed over.
    for (const Employee &employee : employees) {
        const auto row = stored.find(employee.id);
        if (row != stored.end() && row->second.barcodeHash == digest) {
            set(row->second);
            return row->second;
        }
    }
    return std::nullopt;
}

bool CashierNotifier::unlockDevice(const QString &pin, bool isManager, const QString &name)
{
    const std::optional<QString> digest = m_database.getValue(devicePinKey());
    if (digest && *digest != sha1Hex(westernDigits(pin)))
        return false;
    publish(Cashier{std::nullopt, name, isManager});
    return true;
}

void CashierNotifier::unlockVerifiedUser(const std::optional<Employee> &employee, bool isManager, const QString &name)
{
    // An employee removed since the list was read signs in by name only: the password was verified.
    const std::optional<Employee> stored = employee ? storedEmployee(employee->id) : std::nullopt;
    if (!stored) {
        publish(Cashier{std::nullopt, name, isManager});
        return;
    }
    // Not set(), which looks at the role alone: here the caller's flag or the stored role is
    // enough to make a manager.
    publishEmployee(*stored, isManager || isManagerRole(*stored));
    rememberLast(*stored);
}

QCoro::Task<bool> CashierNotifier::unlockWithPassword(PasswordVerifier &verifier, QString login, QString password)
{
    // The notifier may be destroyed while the answer is awaited, so no member may be touched after
    // the wait until this pointer has been checked.
    const QPointer<CashierNotifier> self(this);
    // The login is copied because answerName() may need it afterwards, while the password is
    // moved. A refusal throws from here, before anything is published.
    const nlohmann::ordered_json answer = co_await verifier.verifyPassword(login, std::move(password));
    if (!self)
        co_return false;
    std::optional<Employee> employee;
    if (const std::optional<std::int64_t> id = answerEmployeeId(answer)) {
        employee = storedEmployee(*id);
        // A waiter is not signed in as an employee: clearing the row sends unlockVerifiedUser()
        // down its name-only path.
        if (employee && employee->role == QLatin1String("waiter"))
            employee.reset();
    }
    const auto isManager = answer.find("is_manager");
    // Only a JSON true makes a manager; a missing entry, null, 1 or "true" does not.
    unlockVerifiedUser(employee, isManager != answer.end() && *isManager == true, answerName(answer, login));
    co_return true;
}

bool CashierNotifier::unlockWithApproval(const Employee &employee, const Employee &approver, const QString &approverPin)
{
    const std::optional<Employee> storedApprover = storedEmployee(approver.id);
    // The digest must be required here, because pinMatches() accepts any PIN for an employee
    // without one.
    if (!storedApprover || !isManagerRole(*storedApprover) || !storedApprover->pinHash ||
        !pinMatches(*storedApprover, approverPin))
        return false;
    // The approver's PIN stands in for the employee's own, and it is the employee, not the
    // approver, who is signed in.
    const std::optional<Employee> stored = storedEmployee(employee.id);
    if (!stored)
        return false;
    set(*stored);
    return true;
}

bool CashierNotifier::unlockAsEmployee(std::int64_t employeeId)
{
    const std::optional<Employee> stored = storedEmployee(employeeId);
    if (!stored)
        return false;
    set(*stored);
    return true;
}

void CashierNotifier::set(const Employee &employee)
{
    publishEmployee(employee, isManagerRole(employee));
    rememberLast(employee);
}

std::optional<Employee> CashierNotifier::storedEmployee(std::int64_t id)
{
    return m_database.selectOptional<Employee>(Query().eq(QStringLiteral("id"), id));
}

void CashierNotifier::publishEmployee(const Employee &employee, bool isManager)
{
    publish(Cashier{employee.id, employee.name, isManager});
}

void CashierNotifier::rememberLast(const Employee &employee)
{
    // The sign-in stands whatever happens to this note.
    try {
        m_database.setValue(lastEmployeeKey(), QString::number(employee.id));
    } catch (const std::exception &error) {
        qWarning() << "Last employee not stored:" << error.what();
    }
}

LivePtr<std::vector<Employee>> watchEmployees(AppDatabase &database)
{
    return database.watchComputed<std::vector<Employee>>(
        {Employee::table().name(), ServerProfile::table().name()}, [&database] {
            // The id settles the order of employees with the same name, so the list does not
            // shuffle between reads.
            return database.select<Employee>(Query().orderBy(QStringLiteral("name")).orderBy(QStringLiteral("id")));
        });
}

LivePtr<std::vector<Employee>> watchTillEmployees(LivePtr<std::vector<Employee>> employees)
{
    // The function keeps its own copy of the source pointer, so the source lives as long as this
    // view does.
    auto tillEmployees = std::make_shared<Live<std::vector<Employee>>>([employees] {
        std::vector<Employee> result;
        for (const Employee &employee : employees->value()) {
            if (employee.role != QLatin1String("waiter"))
                result.push_back(employee);
        }
        return result;
    });
    tillEmployees->refreshOnChangeOf(*employees);
    return tillEmployees;
}

LivePtr<std::optional<std::int64_t>> watchLastEmployee(AppDatabase &database)
{
    return database.watchComputed<std::optional<std::int64_t>>(
        {KeyValue::table().name()}, [&database]() -> std::optional<std::int64_t> {
            const std::optional<QString> text = database.getValue(CashierNotifier::lastEmployeeKey());
            bool ok = false;
            const qint64 id = text ? text->toLongLong(&ok) : 0;
            // Absent text and text that is not a whole number both leave ok false, so "12" gives
            // 12 and "abc" gives none.
            if (!ok)
                return std::nullopt;
            return id;
        });
}

LivePtr<bool> watchDevicePinSet(AppDatabase &database)
{
    return database.watchComputed<bool>({KeyValue::table().name()}, [&database] {
        return database.getValue(CashierNotifier::devicePinKey()).has_value();
    });
}

} // namespace zarvo
