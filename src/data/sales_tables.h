/*
 * Holds the typed form of the five local sales tables, in pairs: a row struct for a record as
 * stored, and a companion whose fields are each wrapped in Value so that a column can be left out
 * of a write. The row's static table() links the two to the SQL columns, and the companion's
 * insert() is the usual way to start a new record. Nullable columns are std::optional in the row
 * and a Value around an optional in the companion. Both structs must list the same columns, with
 * rowid as the companion's one extra.
 */
#pragma once

#include "data/table.h"

#include <optional>

namespace zarvo {

// Declared ahead because table() names the companion in its return type, while the companion needs
// the row for its Row alias. A reference to the Table type does not need the full definition.
struct LocalSessionsCompanion;

// A till session, from opening to closing.
struct LocalSession {
    QString uuid;
    std::int64_t configId = 0;
    std::optional<std::int64_t> serverId;
    std::optional<QString> serverName;
    // Empty in a row made in code, whereas the table's default is "opened"; the initializers in
    // these structs are not the column defaults.
    QString state;
    double openingCash = 0.0;
    std::optional<QString> openingNotes;
    DateTime openedAt;
    QString openedBy;
    std::optional<std::int64_t> cashierEmployeeId;
    QString cashierName;
    std::optional<DateTime> closedAt;
    // Null and 0.0 mean different things: no figure, or a figure of zero.
    std::optional<double> countedCash;
    std::optional<QString> closingNotes;
    // Starts at 0 in a fresh struct but at 1 by the column default, so a row built by hand needs
    // it set.
    std::int64_t nextSequence = 0;
    std::optional<std::int64_t> zNumber;
    QString syncState;
    std::optional<QString> lastError;

    // Returns the same object on each call; compare or keep it by reference.
    static const Table<LocalSession, LocalSessionsCompanion> &table();
    // Compares member by member, and doubles exactly: an openingCash of 0.1 + 0.2 does not equal
    // one of 0.3. Two empty optionals are equal.
    bool operator==(const LocalSession &) const = default;
};

// Carries a set of column values that may be partial. A nullable column has three states here:
// empty Value, Value with null, and Value with content. Mixing up the first two turns "not given"
// into "set to null".
struct LocalSessionsCompanion {
    using Row = LocalSession;
    Value<QString> uuid;
    Value<std::int64_t> configId;
    Value<std::optional<std::int64_t>> serverId;
    Value<std::optional<QString>> serverName;
    Value<QString> state;
    Value<double> openingCash;
    Value<std::optional<QString>> openingNotes;
    Value<DateTime> openedAt;
    Value<QString> openedBy;
    Value<std::optional<std::int64_t>> cashierEmployeeId;
    Value<QString> cashierName;
    Value<std::optional<DateTime>> closedAt;
    Value<std::optional<double>> countedCash;
    Value<std::optional<QString>> closingNotes;
    Value<std::int64_t> nextSequence;
    Value<std::optional<std::int64_t>> zNumber;
    Value<QString> syncState;
    Value<std::optional<QString>> lastError;
    // Not a member of the row and not in the column list of table(); insert() leaves it empty.
    Value<std::int64_t> rowid;

    // Required columns first; every other column may be given.
    static LocalSessionsCompanion
    insert(QString uuid, std::int64_t configId, DateTime openedAt, Value<std::optional<std::int64_t>> serverId = {},
           Value<std::optional<QString>> serverName = {}, Value<QString> state = {}, Value<double> openingCash = {},
           Value<std::optional<QString>> openingNotes = {}, Value<QString> openedBy = {},
           Value<std::optional<std::int64_t>> cashierEmployeeId = {}, Value<QString> cashierName = {},
           Value<std::optional<DateTime>> closedAt = {}, Value<std::optional<double>> countedCash = {},
           Value<std::optional<QString>> closingNotes = {}, Value<std::int64_t> nextSequence = {},
           Value<std::optional<std::int64_t>> zNumber = {}, Value<QString> syncState = {},
           Value<std::optional<QString>> lastError = {});
    // Takes rowid into account, so two companions with the same columns but different rowid are
    // unequal.
    bool operator==(const LocalSessionsCompanion &) const = default;
};

struct LocalOrdersCompanion;

// An order, bill, refund or customer-credit settlement.
struct LocalOrder {
    QString uuid;
    QString sessionUuid;
    QString name;
    std::int64_t sequenceNumber = 0;
    std::optional<std::int64_t> tableId;
    // 0 in a fresh struct, though the column default is 1.
    std::int64_t customerCount = 0;
    std::optional<std::int64_t> partnerId;
    std::optional<std::int64_t> employeeId;
    QString employeeName;
    QString state;
    DateTime createdAt;
    std::optional<DateTime> paidAt;
    // These four are independent stored figures in floating point; nothing in the struct keeps
    // them consistent with each other or with the lines and payments of the order.
    double amountTotal = 0.0;
    double amountTax = 0.0;
    double amountPaid = 0.0;
    double amountReturn = 0.0;
    QString syncState;
    std::optional<std::int64_t> serverId;
    std::optional<QString> lastError;
    // The uuid of another LocalOrder. Its counterpart for single lines is refundedLineUuid.
    std::optional<QString> refundOfUuid;

    static const Table<LocalOrder, LocalOrdersCompanion> &table();
    bool operator==(const LocalOrder &) const = default;
};

// The types mirror LocalOrder field by field. Changing whether a member there is optional means
// changing it here and in insert() as well, since both member pointers go into one column entry.
struct LocalOrdersCompanion {
    using Row = LocalOrder;
    Value<QString> uuid;
    Value<QString> sessionUuid;
    Value<QString> name;
    Value<std::int64_t> sequenceNumber;
    Value<std::optional<std::int64_t>> tableId;
    Value<std::int64_t> customerCount;
    Value<std::optional<std::int64_t>> partnerId;
    Value<std::optional<std::int64_t>> employeeId;
    Value<QString> employeeName;
    Value<QString> state;
    Value<DateTime> createdAt;
    Value<std::optional<DateTime>> paidAt;
    Value<double> amountTotal;
    Value<double> amountTax;
    Value<double> amountPaid;
    Value<double> amountReturn;
    Value<QString> syncState;
    Value<std::optional<std::int64_t>> serverId;
    Value<std::optional<QString>> lastError;
    Value<std::optional<QString>> refundOfUuid;
    Value<std::int64_t> rowid;

    // Required columns first; every other column may be given.
    static LocalOrdersCompanion
    insert(QString uuid, QString sessionUuid, QString name, std::int64_t sequenceNumber, DateTime createdAt,
           Value<std::optional<std::int64_t>> tableId = {}, Value<std::int64_t> customerCount = {},
           Value<std::optional<std::int64_t>> partnerId = {}, Value<std::optional<std::int64_t>> employeeId = {},
           Value<QString> employeeName = {}, Value<QString> state = {}, Value<std::optional<DateTime>> paidAt = {},
           Value<double> amountTotal = {}, Value<double> amountTax = {}, Value<double> amountPaid = {},
           Value<double> amountReturn = {}, Value<QString> syncState = {},
           Value<std::optional<std::int64_t>> serverId = {}, Value<std::optional<QString>> lastError = {},
           Value<std::optional<QString>> refundOfUuid = {});
    bool operator==(const LocalOrdersCompanion &) const = default;
};

struct LocalOrderLinesCompanion;

// A line of an order, the service-charge line included.
struct LocalOrderLine {
    QString uuid;
    QString orderUuid;
    std::int64_t position = 0;
    std::int64_t productId = 0;
    QString productName;
    double qty = 0.0;
    double priceUnit = 0.0;
    double discount = 0.0;
    std::optional<QString> note;
    // A list kept as a single text. The column default is [], but a fresh struct holds an empty
    // text, and toCompanion() passes that on as a present value, so set it before converting a row
    // built by hand.
    QString taxIds;
    double subtotal = 0.0;
    double subtotalIncl = 0.0;
    std::optional<QString> refundedLineUuid;

    static const Table<LocalOrderLine, LocalOrderLinesCompanion> &table();
    // qty, priceUnit and the subtotals are compared without tolerance, so a recomputed line may
    // differ from the stored one by a rounding step.
    bool operator==(const LocalOrderLine &) const = default;
    // Every column present; nulls stay present nulls unless nullToAbsent.
    LocalOrderLinesCompanion toCompanion(bool nullToAbsent = false) const;
};

// The only companion here with copyWith(), which returns a changed copy and leaves the original as
// it was.
struct LocalOrderLinesCompanion {
    using Row = LocalOrderLine;
    Value<QString> uuid;
    Value<QString> orderUuid;
    Value<std::int64_t> position;
    Value<std::int64_t> productId;
    Value<QString> productName;
    Value<double> qty;
    Value<double> priceUnit;
    Value<double> discount;
    Value<std::optional<QString>> note;
    Value<QString> taxIds;
    Value<double> subtotal;
    Value<double> subtotalIncl;
    Value<std::optional<QString>> refundedLineUuid;
    Value<std::int64_t> rowid;

    // Required columns first; every other column may be given.
    static LocalOrderLinesCompanion insert(QString uuid, QString orderUuid, std::int64_t position,
                                           std::int64_t productId, QString productName, double qty, double priceUnit,
                                           Value<double> discount = {}, Value<std::optional<QString>> note = {},
                                           Value<QString> taxIds = {}, Value<double> subtotal = {},
                                           Value<double> subtotalIncl = {},
                                           Value<std::optional<QString>> refundedLineUuid = {});
    // Each given field replaces the old one; the others stay.
    LocalOrderLinesCompanion
    copyWith(std::optional<Value<QString>> uuid = {}, std::optional<Value<QString>> orderUuid = {},
             std::optional<Value<std::int64_t>> position = {}, std::optional<Value<std::int64_t>> productId = {},
             std::optional<Value<QString>> productName = {}, std::optional<Value<double>> qty = {},
             std::optional<Value<double>> priceUnit = {}, std::optional<Value<double>> discount = {},
             std::optional<Value<std::optional<QString>>> note = {}, std::optional<Value<QString>> taxIds = {},
             std::optional<Value<double>> subtotal = {}, std::optional<Value<double>> subtotalIncl = {},
             std::optional<Value<std::optional<QString>>> refundedLineUuid = {}) const;
    bool operator==(const LocalOrderLinesCompanion &) const = default;
};

struct LocalPaymentsCompanion;

// A payment taken on an order.
struct LocalPayment {
    QString uuid;
    QString orderUuid;
    std::int64_t paymentMethodId = 0;
    QString methodName;
    // Stored with the payment itself, next to methodName, so reading either needs no lookup by
    // paymentMethodId.
    bool isCash = false;
    double amount = 0.0;
    DateTime createdAt;

    static const Table<LocalPayment, LocalPaymentsCompanion> &table();
    bool operator==(const LocalPayment &) const = default;
};

// isCash is a Value of bool, so "not given" and false are distinct until the column default,
// false, is applied.
struct LocalPaymentsCompanion {
    using Row = LocalPayment;
    Value<QString> uuid;
    Value<QString> orderUuid;
    Value<std::int64_t> paymentMethodId;
    Value<QString> methodName;
    Value<bool> isCash;
    Value<double> amount;
    Value<DateTime> createdAt;
    Value<std::int64_t> rowid;

    // Required columns first; every other column may be given.
    static LocalPaymentsCompanion insert(QString uuid, QString orderUuid, std::int64_t paymentMethodId,
                                         QString methodName, double amount, DateTime createdAt,
                                         Value<bool> isCash = {});
    bool operator==(const LocalPaymentsCompanion &) const = default;
};

struct LocalCashMovesCompanion;

// Cash put into or taken out of the drawer during a session.
struct LocalCashMove {
    QString uuid;
    QString sessionUuid;
    // Free text as far as this struct goes: no enum limits it, and a misspelt value compiles.
    QString type;
    double amount = 0.0;
    QString reason;
    QString employeeName;
    DateTime createdAt;
    QString syncState;
    std::optional<QString> lastError;

    static const Table<LocalCashMove, LocalCashMovesCompanion> &table();
    bool operator==(const LocalCashMove &) const = default;
};

// Only employeeName, syncState and lastError may be left out of insert(); the other columns have
// neither a default nor a null state.
struct LocalCashMovesCompanion {
    using Row = LocalCashMove;
    Value<QString> uuid;
    Value<QString> sessionUuid;
    Value<QString> type;
    Value<double> amount;
    Value<QString> reason;
    Value<QString> employeeName;
    Value<DateTime> createdAt;
    Value<QString> syncState;
    Value<std::optional<QString>> lastError;
    Value<std::int64_t> rowid;

    // Required columns first; every other column may be given.
    static LocalCashMovesCompanion insert(QString uuid, QString sessionUuid, QString type, double amount,
                                          QString reason, DateTime createdAt, Value<QString> employeeName = {},
                                          Value<QString> syncState = {}, Value<std::optional<QString>> lastError = {});
    bool operator==(const LocalCashMovesCompanion &) const = default;
};

} // namespace zarvo
