/*
 * Describes six database tables and how to build a change record for a new row in each. A table()
 * ties every column name to a member of the row struct and to the matching member of the
 * companion, together with defaults and key columns. Columns that are neither nullable, defaulted
 * nor auto-numbered are plain parameters of insert; the others are Value parameters that may be
 * left out. A new column therefore has to be added to the row, the companion, the table and, if
 * callers are to set it, insert.
 */
#include "data/device_tables.h"

namespace zarvo {

// The table object is built on the first call and shared afterwards; C++ runs this initialisation
// once even when several threads arrive together. The reference stays valid until static objects
// are destroyed at program exit, so callers need not copy it.
const Table<LocalPrinter, LocalPrintersCompanion> &LocalPrinter::table()
{
    using R = LocalPrinter;
    using C = LocalPrintersCompanion;
    // The strings are the names used in the database, so renaming a member is harmless while
    // changing a string needs a matching schema. Of all the columns, name alone has no default, no
    // null and no automatic number.
    static const Table<R, C> table(QStringLiteral("local_printers"), QStringLiteral("LocalPrinter"),
                                   QStringLiteral("LocalPrintersCompanion"),
                                   {
                                       column("id", &R::id, &C::id, autoIncrementKey()),
                                       column("name", &R::name, &C::name),
                                       column("role", &R::role, &C::role, withDefault("receipt")),
                                       column("connection", &R::connection, &C::connection, withDefault("network")),
                                       column("host", &R::host, &C::host),
                                       column("port", &R::port, &C::port, withDefault(9100)),
                                       column("windows_printer_name", &R::windowsPrinterName, &C::windowsPrinterName),
                                       column("paper_width", &R::paperWidth, &C::paperWidth, withDefault(80)),
                                       column("print_mode", &R::printMode, &C::printMode, withDefault("raster")),
                                       column("cash_drawer", &R::cashDrawer, &C::cashDrawer, withDefault(false)),
                                       column("category_ids", &R::categoryIds, &C::categoryIds, withDefault("[]")),
                                       column("active", &R::active, &C::active, withDefault(true)),
                                       column("auto_print", &R::autoPrint, &C::autoPrint, withDefault(true)),
                                   },
                                   {QStringLiteral("id")});
    return table;
}

// A call with just a name leaves the other twelve columns as default Value objects. Port 9100 or
// paper width 80 is not filled in here; those figures stand only in the table definition.
LocalPrintersCompanion LocalPrintersCompanion::insert(QString name, Value<std::int64_t> id, Value<QString> role,
                                                      Value<QString> connection, Value<std::optional<QString>> host,
                                                      Value<std::int64_t> port,
                                                      Value<std::optional<QString>> windowsPrinterName,
                                                      Value<std::int64_t> paperWidth, Value<QString> printMode,
                                                      Value<bool> cashDrawer, Value<QString> categoryIds,
                                                      Value<bool> active, Value<bool> autoPrint)
{
    // The parameters are this function's own copies, so moving out of them leaves the caller's
    // variables untouched.
    LocalPrintersCompanion record;
    record.id = std::move(id);
    record.name = std::move(name);
    record.role = std::move(role);
    record.connection = std::move(connection);
    record.host = std::move(host);
    record.port = std::move(port);
    record.windowsPrinterName = std::move(windowsPrinterName);
    record.paperWidth = std::move(paperWidth);
    record.printMode = std::move(printMode);
    record.cashDrawer = std::move(cashDrawer);
    record.categoryIds = std::move(categoryIds);
    record.active = std::move(active);
    record.autoPrint = std::move(autoPrint);
    return record;
}

// Keyed by kind, so a kind has one stored template, and saving another for it has to replace or
// update the first. The row and companion names are passed separately because neither follows from
// the other: StoredTemplate goes with ReceiptTemplatesCompanion.
const Table<StoredTemplate, ReceiptTemplatesCompanion> &StoredTemplate::table()
{
    using R = StoredTemplate;
    using C = ReceiptTemplatesCompanion;
    static const Table<R, C> table(QStringLiteral("receipt_templates"), QStringLiteral("StoredTemplate"),
                                   QStringLiteral("ReceiptTemplatesCompanion"),
                                   {
                                       column("kind", &R::kind, &C::kind),
                                       column("content", &R::content, &C::content),
                                       column("updated_at", &R::updatedAt, &C::updatedAt),
                                   },
                                   {QStringLiteral("kind")});
    return table;
}

// No column here is nullable or defaulted, so the caller must supply all three. That includes
// updatedAt, which is not taken from the clock.
ReceiptTemplatesCompanion ReceiptTemplatesCompanion::insert(QString kind, QString content, DateTime updatedAt)
{
    ReceiptTemplatesCompanion record;
    record.kind = std::move(kind);
    record.content = std::move(content);
    record.updatedAt = std::move(updatedAt);
    return record;
}

// The key is the pair of order_uuid and line_key: one order can have rows for several line keys,
// and a line key can recur in another order. product_id is outside the key, so one product may
// have several rows within an order.
const Table<KitchenSentData, KitchenSentCompanion> &KitchenSentData::table()
{
    using R = KitchenSentData;
    using C = KitchenSentCompanion;
    static const Table<R, C> table(QStringLiteral("kitchen_sent"), QStringLiteral("KitchenSentData"),
                                   QStringLiteral("KitchenSentCompanion"),
                                   {
                                       column("order_uuid", &R::orderUuid, &C::orderUuid),
                                       column("line_key", &R::lineKey, &C::lineKey),
                                       column("product_id", &R::productId, &C::productId),
                                       column("product_name", &R::productName, &C::productName),
                                       column("note", &R::note, &C::note),
                                       column("qty", &R::qty, &C::qty),
                                   },
                                   {QStringLiteral("order_uuid"), QStringLiteral("line_key")});
    return table;
}

// note comes last although its column stands before qty, because parameters with a default must
// follow the required ones. orderUuid and lineKey are both QString, so swapping them compiles and
// files the row under the wrong key.
KitchenSentCompanion KitchenSentCompanion::insert(QString orderUuid, QString lineKey, std::int64_t productId,
                                                  QString productName, double qty, Value<std::optional<QString>> note)
{
    KitchenSentCompanion record;
    record.orderUuid = std::move(orderUuid);
    record.lineKey = std::move(lineKey);
    record.productId = std::move(productId);
    record.productName = std::move(productName);
    record.note = std::move(note);
    record.qty = std::move(qty);
    return record;
}

// The work is left to the table object, so the mapping of columns is kept in one place. note is
// the only nullable column, so nullToAbsent can make a difference for note alone.
KitchenSentCompanion KitchenSentData::toCompanion(bool nullToAbsent) const
{
    return table().toCompanion(*this, nullToAbsent);
}

// Each void has its own uuid as key, so two voids of the same product in one order are separate
// rows, where kitchen_sent has one row per line key. With sync_state defaulting to pending, a new
// void starts out as waiting unless the caller says otherwise.
const Table<KitchenVoid, KitchenVoidsCompanion> &KitchenVoid::table()
{
    using R = KitchenVoid;
    using C = KitchenVoidsCompanion;
    static const Table<R, C> table(QStringLiteral("kitchen_voids"), QStringLiteral("KitchenVoid"),
                                   QStringLiteral("KitchenVoidsCompanion"),
                                   {
                                       column("uuid", &R::uuid, &C::uuid),
                                       column("session_uuid", &R::sessionUuid, &C::sessionUuid),
                                       column("order_uuid", &R::orderUuid, &C::orderUuid),
                                       column("order_name", &R::orderName, &C::orderName, withDefault("")),
                                       column("product_id", &R::productId, &C::productId),
                                       column("product_name", &R::productName, &C::productName),
                                       column("note", &R::note, &C::note),
                                       column("qty", &R::qty, &C::qty),
                                       column("voided_at", &R::voidedAt, &C::voidedAt),
                                       column("voided_by", &R::voidedBy, &C::voidedBy, withDefault("")),
                                       column("sync_state", &R::syncState, &C::syncState, withDefault("pending")),
                                   },
                                   {QStringLiteral("uuid")});
    return table;
}

// The first three arguments are all strings, in the order void, session, order, and the compiler
// cannot catch a mix-up. orderName and voidedBy cannot be null and default to empty text in the
// table, while note may be null.
KitchenVoidsCompanion KitchenVoidsCompanion::insert(QString uuid, QString sessionUuid, QString orderUuid,
                                                    std::int64_t productId, QString productName, double qty,
                                                    DateTime voidedAt, Value<QString> orderName,
                                                    Value<std::optional<QString>> note, Value<QString> voidedBy,
                                                    Value<QString> syncState)
{
    KitchenVoidsCompanion record;
    record.uuid = std::move(uuid);
    record.sessionUuid = std::move(sessionUuid);
    record.orderUuid = std::move(orderUuid);
    record.orderName = std::move(orderName);
    record.productId = std::move(productId);
    record.productName = std::move(productName);
    record.note = std::move(note);
    record.qty = std::move(qty);
    record.voidedAt = std::move(voidedAt);
    record.voidedBy = std::move(voidedBy);
    record.syncState = std::move(syncState);
    return record;
}

// session_uuid and order_name are nullable here, whereas kitchen_voids requires the session and
// gives order_name an empty default. The approver is held in two columns: approved_by is text that
// defaults to empty, and approver_employee_id is a number that may be null, so a reader cannot
// count on either being filled.
const Table<ApprovalLog, ApprovalLogsCompanion> &ApprovalLog::table()
{
    using R = ApprovalLog;
    using C = ApprovalLogsCompanion;
    static const Table<R, C> table(QStringLiteral("approval_logs"), QStringLiteral("ApprovalLog"),
                                   QStringLiteral("ApprovalLogsCompanion"),
                                   {
                                       column("uuid", &R::uuid, &C::uuid),
                                       column("session_uuid", &R::sessionUuid, &C::sessionUuid),
                                       column("action", &R::action, &C::action),
                                       column("detail", &R::detail, &C::detail, withDefault("")),
                                       column("order_name", &R::orderName, &C::orderName),
                                       column("requested_by", &R::requestedBy, &C::requestedBy, withDefault("")),
                                       column("approved_by", &R::approvedBy, &C::approvedBy, withDefault("")),
                                       column("approver_employee_id", &R::approverEmployeeId, &C::approverEmployeeId),
                                       column("created_at", &R::createdAt, &C::createdAt),
                                       column("sync_state", &R::syncState, &C::syncState, withDefault("pending")),
                                   },
                                   {QStringLiteral("uuid")});
    return table;
}

// action is the second argument although session_uuid is the second column, since only uuid,
// action and createdAt are required. For a call with just these three, the table's defaults are
// empty detail, requestedBy and approvedBy, and a pending syncState.
ApprovalLogsCompanion ApprovalLogsCompanion::insert(QString uuid, QString action, DateTime createdAt,
                                                    Value<std::optional<QString>> sessionUuid, Value<QString> detail,
                                                    Value<std::optional<QString>> orderName, Value<QString> requestedBy,
                                                    Value<QString> approvedBy,
                                                    Value<std::optional<std::int64_t>> approverEmployeeId,
                                                    Value<QString> syncState)
{
    ApprovalLogsCompanion record;
    record.uuid = std::move(uuid);
    record.sessionUuid = std::move(sessionUuid);
    record.action = std::move(action);
    record.detail = std::move(detail);
    record.orderName = std::move(orderName);
    record.requestedBy = std::move(requestedBy);
    record.approvedBy = std::move(approvedBy);
    record.approverEmployeeId = std::move(approverEmployeeId);
    record.createdAt = std::move(createdAt);
    record.syncState = std::move(syncState);
    return record;
}

// The key is the uuid of the remote order, so a second delivery of the same order meets the
// existing row instead of adding another. order_uuid, order_name and message may be null, so
// readers must test them before use.
const Table<RemoteInboxData, RemoteInboxCompanion> &RemoteInboxData::table()
{
    using R = RemoteInboxData;
    using C = RemoteInboxCompanion;
    static const Table<R, C> table(QStringLiteral("remote_inbox"), QStringLiteral("RemoteInboxData"),
                                   QStringLiteral("RemoteInboxCompanion"),
                                   {
                                       column("remote_uuid", &R::remoteUuid, &C::remoteUuid),
                                       column("order_uuid", &R::orderUuid, &C::orderUuid),
                                       column("order_name", &R::orderName, &C::orderName),
                                       column("state", &R::state, &C::state),
                                       column("message", &R::message, &C::message),
                                       column("received_at", &R::receivedAt, &C::receivedAt),
                                       column("acked", &R::acked, &C::acked, withDefault(false)),
                                   },
                                   {QStringLiteral("remote_uuid")});
    return table;
}

// state has no default, so the caller must decide it when recording the order, and receivedAt has
// to be passed in too. The order uuid and name can be left out when they are not known.
RemoteInboxCompanion RemoteInboxCompanion::insert(QString remoteUuid, QString state, DateTime receivedAt,
                                                  Value<std::optional<QString>> orderUuid,
                                                  Value<std::optional<QString>> orderName,
                                                  Value<std::optional<QString>> message, Value<bool> acked)
{
    RemoteInboxCompanion record;
    record.remoteUuid = std::move(remoteUuid);
    record.orderUuid = std::move(orderUuid);
    record.orderName = std::move(orderName);
    record.state = std::move(state);
    record.message = std::move(message);
    record.receivedAt = std::move(receivedAt);
    record.acked = std::move(acked);
    return record;
}

} // namespace zarvo
