/*
 * Pairs each row struct, which holds a complete record, with a companion that holds a change to
 * one. In a companion each column sits in a Value, so a column that was left out differs from one
 * set to null. The row's table() links both to the database columns, and the companion's Row alias
 * leads back to the row type. A companion is declared ahead of its row because table() names it in
 * its return type.
 */
#pragma once

#include "data/table.h"

#include <optional>

namespace zarvo {

struct LocalPrintersCompanion;

// A printer set up on this till; ids are never reused.
struct LocalPrinter {
    // The zeros and false values in this struct only keep a fresh object from being uninitialised.
    // They are not the column defaults: port starts as 0 here but defaults to 9100 in the table,
    // and active starts as false but defaults to true.
    std::int64_t id = 0;
    QString name;
    QString role;
    QString connection;
    std::optional<QString> host;
    std::int64_t port = 0;
    std::optional<QString> windowsPrinterName;
    std::int64_t paperWidth = 0;
    QString printMode;
    bool cashDrawer = false;
    // Held as one text value whose column default is [], two characters rather than an empty
    // string.
    QString categoryIds;
    bool active = false;
    bool autoPrint = false;

    static const Table<LocalPrinter, LocalPrintersCompanion> &table();
    // Compares every member, id included, so two printers with equal settings but different ids
    // are unequal.
    bool operator==(const LocalPrinter &) const = default;
};

struct LocalPrintersCompanion {
    using Row = LocalPrinter;
    // May be left out for a new printer, because the table declares this key as auto-incrementing.
    Value<std::int64_t> id;
    Value<QString> name;
    Value<QString> role;
    Value<QString> connection;
    // The nested types allow three cases: the column is left out, set to null, or set to a text.
    Value<std::optional<QString>> host;
    Value<std::int64_t> port;
    Value<std::optional<QString>> windowsPrinterName;
    Value<std::int64_t> paperWidth;
    Value<QString> printMode;
    Value<bool> cashDrawer;
    Value<QString> categoryIds;
    Value<bool> active;
    Value<bool> autoPrint;

    // Required columns first; every other column may be given.
    static LocalPrintersCompanion insert(QString name, Value<std::int64_t> id = {}, Value<QString> role = {},
                                         Value<QString> connection = {}, Value<std::optional<QString>> host = {},
                                         Value<std::int64_t> port = {},
                                         Value<std::optional<QString>> windowsPrinterName = {},
                                         Value<std::int64_t> paperWidth = {}, Value<QString> printMode = {},
                                         Value<bool> cashDrawer = {}, Value<QString> categoryIds = {},
                                         Value<bool> active = {}, Value<bool> autoPrint = {});
    bool operator==(const LocalPrintersCompanion &) const = default;
};

struct ReceiptTemplatesCompanion;

// A template that replaces the built-in one of its kind.
struct StoredTemplate {
    QString kind;
    QString content;
    DateTime updatedAt;

    static const Table<StoredTemplate, ReceiptTemplatesCompanion> &table();
    bool operator==(const StoredTemplate &) const = default;
};

struct ReceiptTemplatesCompanion {
    using Row = StoredTemplate;
    Value<QString> kind;
    Value<QString> content;
    Value<DateTime> updatedAt;
    // Has no counterpart in StoredTemplate and no entry in the column list of table(); insert
    // leaves it as a default Value.
    Value<std::int64_t> rowid;

    // Required columns first; every other column may be given.
    static ReceiptTemplatesCompanion insert(QString kind, QString content, DateTime updatedAt);
    bool operator==(const ReceiptTemplatesCompanion &) const = default;
};

struct KitchenSentCompanion;

// The quantity of one kitchen line key of an order that the kitchen has been told about.
struct KitchenSentData {
    QString orderUuid;
    QString lineKey;
    std::int64_t productId = 0;
    QString productName;
    std::optional<QString> note;
    double qty = 0.0;

    static const Table<KitchenSentData, KitchenSentCompanion> &table();
    // qty is compared exactly, so a sum of 0.1 and 0.2 is unequal to a stored 0.3.
    bool operator==(const KitchenSentData &) const = default;
    // Every column present; nulls stay present nulls unless nullToAbsent.
    KitchenSentCompanion toCompanion(bool nullToAbsent = false) const;
};

struct KitchenSentCompanion {
    using Row = KitchenSentData;
    Value<QString> orderUuid;
    Value<QString> lineKey;
    Value<std::int64_t> productId;
    Value<QString> productName;
    Value<std::optional<QString>> note;
    Value<double> qty;
    Value<std::int64_t> rowid;

    // Required columns first; every other column may be given.
    static KitchenSentCompanion insert(QString orderUuid, QString lineKey, std::int64_t productId, QString productName,
                                       double qty, Value<std::optional<QString>> note = {});
    bool operator==(const KitchenSentCompanion &) const = default;
};

struct KitchenVoidsCompanion;

// A cancelled kitchen item waiting for upload.
struct KitchenVoid {
    QString uuid;
    QString sessionUuid;
    QString orderUuid;
    // Cannot be null: a missing name is empty text here, while ApprovalLog allows a null
    // orderName.
    QString orderName;
    std::int64_t productId = 0;
    QString productName;
    std::optional<QString> note;
    double qty = 0.0;
    DateTime voidedAt;
    QString voidedBy;
    // Plain text, so the compiler does not check its spelling; code that looks for waiting rows
    // must use exactly the table's default, pending.
    QString syncState;

    static const Table<KitchenVoid, KitchenVoidsCompanion> &table();
    bool operator==(const KitchenVoid &) const = default;
};

struct KitchenVoidsCompanion {
    using Row = KitchenVoid;
    Value<QString> uuid;
    Value<QString> sessionUuid;
    Value<QString> orderUuid;
    Value<QString> orderName;
    Value<std::int64_t> productId;
    Value<QString> productName;
    Value<std::optional<QString>> note;
    Value<double> qty;
    Value<DateTime> voidedAt;
    Value<QString> voidedBy;
    Value<QString> syncState;
    Value<std::int64_t> rowid;

    // Required columns first; every other column may be given.
    static KitchenVoidsCompanion insert(QString uuid, QString sessionUuid, QString orderUuid, std::int64_t productId,
                                        QString productName, double qty, DateTime voidedAt,
                                        Value<QString> orderName = {}, Value<std::optional<QString>> note = {},
                                        Value<QString> voidedBy = {}, Value<QString> syncState = {});
    bool operator==(const KitchenVoidsCompanion &) const = default;
};

struct ApprovalLogsCompanion;

// A recorded approval or sensitive action.
struct ApprovalLog {
    QString uuid;
    // Can be null, so test it before reading the value.
    std::optional<QString> sessionUuid;
    QString action;
    QString detail;
    std::optional<QString> orderName;
    QString requestedBy;
    QString approvedBy;
    // The optional keeps a missing employee distinct from an employee with id 0.
    std::optional<std::int64_t> approverEmployeeId;
    DateTime createdAt;
    QString syncState;

    static const Table<ApprovalLog, ApprovalLogsCompanion> &table();
    bool operator==(const ApprovalLog &) const = default;
};

// insert asks for uuid, action and createdAt, but a companion filled member by member can carry
// fewer columns, for example syncState alone.
struct ApprovalLogsCompanion {
    using Row = ApprovalLog;
    Value<QString> uuid;
    Value<std::optional<QString>> sessionUuid;
    Value<QString> action;
    Value<QString> detail;
    Value<std::optional<QString>> orderName;
    Value<QString> requestedBy;
    Value<QString> approvedBy;
    Value<std::optional<std::int64_t>> approverEmployeeId;
    Value<DateTime> createdAt;
    Value<QString> syncState;
    Value<std::int64_t> rowid;

    // Required columns first; every other column may be given.
    static ApprovalLogsCompanion insert(QString uuid, QString action, DateTime createdAt,
                                        Value<std::optional<QString>> sessionUuid = {}, Value<QString> detail = {},
                                        Value<std::optional<QString>> orderName = {}, Value<QString> requestedBy = {},
                                        Value<QString> approvedBy = {},
                                        Value<std::optional<std::int64_t>> approverEmployeeId = {},
                                        Value<QString> syncState = {});
    bool operator==(const ApprovalLogsCompanion &) const = default;
};

struct RemoteInboxCompanion;

// An order received from the back office, kept to import it once and to acknowledge it.
struct RemoteInboxData {
    QString remoteUuid;
    std::optional<QString> orderUuid;
    std::optional<QString> orderName;
    QString state;
    std::optional<QString> message;
    DateTime receivedAt;
    // This initial value agrees with the column default, unlike active in LocalPrinter.
    bool acked = false;

    static const Table<RemoteInboxData, RemoteInboxCompanion> &table();
    // acked is part of the comparison, so a row read after its acknowledgement is unequal to a
    // copy read before it.
    bool operator==(const RemoteInboxData &) const = default;
};

struct RemoteInboxCompanion {
    using Row = RemoteInboxData;
    Value<QString> remoteUuid;
    Value<std::optional<QString>> orderUuid;
    Value<std::optional<QString>> orderName;
    Value<QString> state;
    Value<std::optional<QString>> message;
    Value<DateTime> receivedAt;
    // If this is left out of a new row, the table's default of false applies, so marking an order
    // as acknowledged takes an explicit true.
    Value<bool> acked;
    Value<std::int64_t> rowid;

    // Required columns first; every other column may be given.
    static RemoteInboxCompanion insert(QString remoteUuid, QString state, DateTime receivedAt,
                                       Value<std::optional<QString>> orderUuid = {},
                                       Value<std::optional<QString>> orderName = {},
                                       Value<std::optional<QString>> message = {}, Value<bool> acked = {});
    bool operator==(const RemoteInboxCompanion &) const = default;
};

} // namespace zarvo
