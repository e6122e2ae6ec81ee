/*
 * Describes the five tables of local sales data and builds and edits the companions that carry
 * values for them. Sessions are the root: orders and cash moves hold a session_uuid, and order
 * lines and payments hold an order_uuid, so the parent's uuid must be known before a child can be
 * built. Each table() returns one shared descriptor that binds SQL names to struct members. Each
 * insert() only copies what the caller passes: it makes no uuid, reads no clock and computes no
 * amount. Order lines also convert from a stored row and can be copied with some fields changed.
 */
#include "data/sales_tables.h"

namespace zarvo {

// The column list follows one rule that the other tables here keep too: a column whose member is
// not optional either has a default or is a required parameter of insert(). Of the 18 columns,
// uuid, config_id and opened_at are required, six have a default and nine may be null. A new
// column that is neither nullable nor given a default needs a required parameter as well.
const Table<LocalSession, LocalSessionsCompanion> &LocalSession::table()
{
    using R = LocalSession;
    using C = LocalSessionsCompanion;
    // Built on the first call and shared from then on. The two type names are plain texts that the
    // compiler does not compare with the structs, so a renamed struct needs its text changed by
    // hand. Queries name columns by the SQL names listed here.
    static const Table<R, C> table(QStringLiteral("local_sessions"), QStringLiteral("LocalSession"),
                                   QStringLiteral("LocalSessionsCompanion"),
                                   {
                                       column("uuid", &R::uuid, &C::uuid),
                                       column("config_id", &R::configId, &C::configId),
                                       column("server_id", &R::serverId, &C::serverId),
                                       column("server_name", &R::serverName, &C::serverName),
                                       column("state", &R::state, &C::state, withDefault("opened")),
                                       column("opening_cash", &R::openingCash, &C::openingCash, withDefault(0.0)),
                                       column("opening_notes", &R::openingNotes, &C::openingNotes),
                                       column("opened_at", &R::openedAt, &C::openedAt),
                                       column("opened_by", &R::openedBy, &C::openedBy, withDefault("")),
                                       column("cashier_employee_id", &R::cashierEmployeeId, &C::cashierEmployeeId),
                                       column("cashier_name", &R::cashierName, &C::cashierName, withDefault("")),
                                       column("closed_at", &R::closedAt, &C::closedAt),
                                       column("counted_cash", &R::countedCash, &C::countedCash),
                                       column("closing_notes", &R::closingNotes, &C::closingNotes),
                                       column("next_sequence", &R::nextSequence, &C::nextSequence, withDefault(1)),
                                       column("z_number", &R::zNumber, &C::zNumber),
                                       column("sync_state", &R::syncState, &C::syncState, withDefault("pending_open")),
                                       column("last_error", &R::lastError, &C::lastError),
                                   },
                                   {QStringLiteral("uuid")});
    return table;
}

// The parameters run in two groups, required ones and then optional ones, so their order is not
// that of the columns: openedAt comes third here but eighth in the table. An omitted argument
// arrives as an empty Value and is assigned as such; the default of the column is not filled in at
// this point, so code that reads the companion before it is stored must not expect "opened" in
// state.
LocalSessionsCompanion LocalSessionsCompanion::insert(
    QString uuid, std::int64_t configId, DateTime openedAt, Value<std::optional<std::int64_t>> serverId,
    Value<std::optional<QString>> serverName, Value<QString> state, Value<double> openingCash,
    Value<std::optional<QString>> openingNotes, Value<QString> openedBy,
    Value<std::optional<std::int64_t>> cashierEmployeeId, Value<QString> cashierName,
    Value<std::optional<DateTime>> closedAt, Value<std::optional<double>> countedCash,
    Value<std::optional<QString>> closingNotes, Value<std::int64_t> nextSequence,
    Value<std::optional<std::int64_t>> zNumber, Value<QString> syncState, Value<std::optional<QString>> lastError)
{
    LocalSessionsCompanion record;
    record.uuid = std::move(uuid);
    // For integers std::move is an ordinary copy; it matters for the texts, whose buffers are
    // handed over instead of shared. No parameter is read again after its move.
    record.configId = std::move(configId);
    record.serverId = std::move(serverId);
    record.serverName = std::move(serverName);
    record.state = std::move(state);
    record.openingCash = std::move(openingCash);
    record.openingNotes = std::move(openingNotes);
    record.openedAt = std::move(openedAt);
    record.openedBy = std::move(openedBy);
    record.cashierEmployeeId = std::move(cashierEmployeeId);
    record.cashierName = std::move(cashierName);
    record.closedAt = std::move(closedAt);
    // Three cases stay apart here: an empty Value when the argument is left out, a Value holding
    // null, and a Value holding a number. A count of 0.0 is a real number and must not be used to
    // mean that nothing was counted.
    record.countedCash = std::move(countedCash);
    record.closingNotes = std::move(closingNotes);
    // The column default is 1, but it applies only when this Value is empty. Passing 0 stores 0 in
    // the companion, not 1.
    record.nextSequence = std::move(nextSequence);
    record.zNumber = std::move(zNumber);
    record.syncState = std::move(syncState);
    record.lastError = std::move(lastError);
    return record;
}

// Twenty columns: five required, eight with a default and seven nullable. state and sync_state are
// separate columns with separate defaults, "draft" and "local", and nothing here moves one when
// the other changes. The column list declares no link for session_uuid or refund_of_uuid; they are
// ordinary text columns, so the code that fills them has to supply a uuid that exists.
const Table<LocalOrder, LocalOrdersCompanion> &LocalOrder::table()
{
    using R = LocalOrder;
    using C = LocalOrdersCompanion;
    static const Table<R, C> table(QStringLiteral("local_orders"), QStringLiteral("LocalOrder"),
                                   QStringLiteral("LocalOrdersCompanion"),
                                   {
                                       column("uuid", &R::uuid, &C::uuid),
                                       column("session_uuid", &R::sessionUuid, &C::sessionUuid),
                                       column("name", &R::name, &C::name),
                                       column("sequence_number", &R::sequenceNumber, &C::sequenceNumber),
                                       column("table_id", &R::tableId, &C::tableId),
                                       column("customer_count", &R::customerCount, &C::customerCount, withDefault(1)),
                                       column("partner_id", &R::partnerId, &C::partnerId),
                                       column("employee_id", &R::employeeId, &C::employeeId),
                                       column("employee_name", &R::employeeName, &C::employeeName, withDefault("")),
                                       column("state", &R::state, &C::state, withDefault("draft")),
                                       column("created_at", &R::createdAt, &C::createdAt),
                                       column("paid_at", &R::paidAt, &C::paidAt),
                                       column("amount_total", &R::amountTotal, &C::amountTotal, withDefault(0.0)),
                                       column("amount_tax", &R::amountTax, &C::amountTax, withDefault(0.0)),
                                       column("amount_paid", &R::amountPaid, &C::amountPaid, withDefault(0.0)),
                                       column("amount_return", &R::amountReturn, &C::amountReturn, withDefault(0.0)),
                                       column("sync_state", &R::syncState, &C::syncState, withDefault("local")),
                                       column("server_id", &R::serverId, &C::serverId),
                                       column("last_error", &R::lastError, &C::lastError),
                                       column("refund_of_uuid", &R::refundOfUuid, &C::refundOfUuid),
                                   },
                                   {QStringLiteral("uuid")});
    return table;
}

LocalOrdersCompanion
LocalOrdersCompanion::insert(QString uuid, QString sessionUuid, QString name, std::int64_t sequenceNumber,
                             DateTime createdAt, Value<std::optional<std::int64_t>> tableId,
                             Value<std::int64_t> customerCount, Value<std::optional<std::int64_t>> partnerId,
                             Value<std::optional<std::int64_t>> employeeId, Value<QString> employeeName,
                             Value<QString> state, Value<std::optional<DateTime>> paidAt, Value<double> amountTotal,
                             Value<double> amountTax, Value<double> amountPaid, Value<double> amountReturn,
                             Value<QString> syncState, Value<std::optional<std::int64_t>> serverId,
                             Value<std::optional<QString>> lastError, Value<std::optional<QString>> refundOfUuid)
{
    LocalOrdersCompanion record;
    record.uuid = std::move(uuid);
    record.sessionUuid = std::move(sessionUuid);
    record.name = std::move(name);
    record.sequenceNumber = std::move(sequenceNumber);
    record.tableId = std::move(tableId);
    record.customerCount = std::move(customerCount);
    record.partnerId = std::move(partnerId);
    record.employeeId = std::move(employeeId);
    record.employeeName = std::move(employeeName);
    record.state = std::move(state);
    record.createdAt = std::move(createdAt);
    record.paidAt = std::move(paidAt);
    // The four amounts are stored as given. None is worked out from another, so a caller that
    // passes 50.0 as paid and 20.0 as total but leaves out the return gets an empty Value there,
    // not 30.0.
    record.amountTotal = std::move(amountTotal);
    record.amountTax = std::move(amountTax);
    record.amountPaid = std::move(amountPaid);
    record.amountReturn = std::move(amountReturn);
    record.syncState = std::move(syncState);
    record.serverId = std::move(serverId);
    record.lastError = std::move(lastError);
    // Left empty or null for an order that refunds no other one.
    record.refundOfUuid = std::move(refundOfUuid);
    return record;
}

// tax_ids is a text column whose default is the two characters [], not an empty text, so a reader
// can count on finding a list even when no taxes were given. qty and price_unit have no default
// and must be passed, while discount and both subtotals start at 0.0.
const Table<LocalOrderLine, LocalOrderLinesCompanion> &LocalOrderLine::table()
{
    using R = LocalOrderLine;
    using C = LocalOrderLinesCompanion;
    static const Table<R, C> table(QStringLiteral("local_order_lines"), QStringLiteral("LocalOrderLine"),
                                   QStringLiteral("LocalOrderLinesCompanion"),
                                   {
                                       column("uuid", &R::uuid, &C::uuid),
                                       column("order_uuid", &R::orderUuid, &C::orderUuid),
                                       column("position", &R::position, &C::position),
                                       column("product_id", &R::productId, &C::productId),
                                       column("product_name", &R::productName, &C::productName),
                                       column("qty", &R::qty, &C::qty),
                                       column("price_unit", &R::priceUnit, &C::priceUnit),
                                       column("discount", &R::discount, &C::discount, withDefault(0.0)),
                                       column("note", &R::note, &C::note),
                                       column("tax_ids", &R::taxIds, &C::taxIds, withDefault("[]")),
                                       column("subtotal", &R::subtotal, &C::subtotal, withDefault(0.0)),
                                       column("subtotal_incl", &R::subtotalIncl, &C::subtotalIncl, withDefault(0.0)),
                                       column("refunded_line_uuid", &R::refundedLineUuid, &C::refundedLineUuid),
                                   },
                                   {QStringLiteral("uuid")});
    return table;
}

// position comes from the caller; it is neither counted up here nor compared with the other lines
// of the order.
LocalOrderLinesCompanion LocalOrderLinesCompanion::insert(QString uuid, QString orderUuid, std::int64_t position,
                                                          std::int64_t productId, QString productName, double qty,
                                                          double priceUnit, Value<double> discount,
                                                          Value<std::optional<QString>> note, Value<QString> taxIds,
                                                          Value<double> subtotal, Value<double> subtotalIncl,
                                                          Value<std::optional<QString>> refundedLineUuid)
{
    LocalOrderLinesCompanion record;
    record.uuid = std::move(uuid);
    record.orderUuid = std::move(orderUuid);
    record.position = std::move(position);
    record.productId = std::move(productId);
    record.productName = std::move(productName);
    record.qty = std::move(qty);
    record.priceUnit = std::move(priceUnit);
    record.discount = std::move(discount);
    record.note = std::move(note);
    record.taxIds = std::move(taxIds);
    // The subtotals are not computed from qty, priceUnit and discount. For a quantity of 3 at 4.0
    // with no subtotal passed, the field stays empty and the column default is 0.0, not 12.0.
    record.subtotal = std::move(subtotal);
    record.subtotalIncl = std::move(subtotalIncl);
    record.refundedLineUuid = std::move(refundedLineUuid);
    return record;
}

// Hands the work to the shared descriptor, which knows the member pairs, so a column added to the
// list in table() needs no change here. nullToAbsent can matter only for note and
// refundedLineUuid, the two members of the row that can be null.
LocalOrderLinesCompanion LocalOrderLine::toCompanion(bool nullToAbsent) const
{
    return table().toCompanion(*this, nullToAbsent);
}

// The outer optional tells whether a field is to change, the Value inside it what it becomes. An
// argument of {} is an empty optional and keeps the old field; to empty a field, pass an explicit
// empty Value of its type. Arguments are positional, so changing only the quantity takes five {}
// before it. The header declares the same parameters without the "new" prefix.
LocalOrderLinesCompanion LocalOrderLinesCompanion::copyWith(
    std::optional<Value<QString>> newUuid, std::optional<Value<QString>> newOrderUuid,
    std::optional<Value<std::int64_t>> newPosition, std::optional<Value<std::int64_t>> newProductId,
    std::optional<Value<QString>> newProductName, std::optional<Value<double>> newQty,
    std::optional<Value<double>> newPriceUnit, std::optional<Value<double>> newDiscount,
    std::optional<Value<std::optional<QString>>> newNote, std::optional<Value<QString>> newTaxIds,
    std::optional<Value<double>> newSubtotal, std::optional<Value<double>> newSubtotalIncl,
    std::optional<Value<std::optional<QString>>> newRefundedLineUuid) const
{
    // Starting from a full copy keeps the fields that are not given, and also rowid, which has no
    // parameter and so cannot be changed through this method.
    LocalOrderLinesCompanion copy = *this;
    if (newUuid)
        copy.uuid = *newUuid;
    if (newOrderUuid)
        copy.orderUuid = *newOrderUuid;
    if (newPosition)
        copy.position = *newPosition;
    if (newProductId)
        copy.productId = *newProductId;
    if (newProductName)
        copy.productName = *newProductName;
    // A new quantity does not touch the amounts. A line with qty 1.0 and subtotal 4.0, copied with
    // qty 3.0, still has subtotal 4.0, so the caller must pass subtotal and subtotalIncl in the
    // same call if they are to match.
    if (newQty)
        copy.qty = *newQty;
    if (newPriceUnit)
        copy.priceUnit = *newPriceUnit;
    if (newDiscount)
        copy.discount = *newDiscount;
    // This tests only the outer optional. A Value that holds null passes the test and replaces the
    // old note with null, which is how a note is removed.
    if (newNote)
        copy.note = *newNote;
    if (newTaxIds)
        copy.taxIds = *newTaxIds;
    if (newSubtotal)
        copy.subtotal = *newSubtotal;
    if (newSubtotalIncl)
        copy.subtotalIncl = *newSubtotalIncl;
    // As with note, a given null replaces the old link instead of being taken for "not given".
    if (newRefundedLineUuid)
        copy.refundedLineUuid = *newRefundedLineUuid;
    return copy;
}

// is_cash is the one column with a default, false. A cash payment must therefore say so
// explicitly; nothing here looks it up from payment_method_id or method_name.
const Table<LocalPayment, LocalPaymentsCompanion> &LocalPayment::table()
{
    using R = LocalPayment;
    using C = LocalPaymentsCompanion;
    static const Table<R, C> table(QStringLiteral("local_payments"), QStringLiteral("LocalPayment"),
                                   QStringLiteral("LocalPaymentsCompanion"),
                                   {
                                       column("uuid", &R::uuid, &C::uuid),
                                       column("order_uuid", &R::orderUuid, &C::orderUuid),
                                       column("payment_method_id", &R::paymentMethodId, &C::paymentMethodId),
                                       column("method_name", &R::methodName, &C::methodName),
                                       column("is_cash", &R::isCash, &C::isCash, withDefault(false)),
                                       column("amount", &R::amount, &C::amount),
                                       column("created_at", &R::createdAt, &C::createdAt),
                                   },
                                   {QStringLiteral("uuid")});
    return table;
}

// isCash comes last because it may be left out, though its column stands before amount.
LocalPaymentsCompanion LocalPaymentsCompanion::insert(QString uuid, QString orderUuid, std::int64_t paymentMethodId,
                                                      QString methodName, double amount, DateTime createdAt,
                                                      Value<bool> isCash)
{
    LocalPaymentsCompanion record;
    record.uuid = std::move(uuid);
    record.orderUuid = std::move(orderUuid);
    record.paymentMethodId = std::move(paymentMethodId);
    record.methodName = std::move(methodName);
    record.isCash = std::move(isCash);
    // Taken with its sign and without comparison to the order's total, so an order may have
    // several payments whose sum is the caller's concern.
    record.amount = std::move(amount);
    record.createdAt = std::move(createdAt);
    return record;
}

// type, amount and reason have no default, so each move has to state all three. sync_state starts
// as "pending", a different word from the defaults of sessions ("pending_open") and orders
// ("local"); code that looks for unsent rows cannot use one value for all three tables.
const Table<LocalCashMove, LocalCashMovesCompanion> &LocalCashMove::table()
{
    using R = LocalCashMove;
    using C = LocalCashMovesCompanion;
    static const Table<R, C> table(QStringLiteral("local_cash_moves"), QStringLiteral("LocalCashMove"),
                                   QStringLiteral("LocalCashMovesCompanion"),
                                   {
                                       column("uuid", &R::uuid, &C::uuid),
                                       column("session_uuid", &R::sessionUuid, &C::sessionUuid),
                                       column("type", &R::type, &C::type),
                                       column("amount", &R::amount, &C::amount),
                                       column("reason", &R::reason, &C::reason),
                                       column("employee_name", &R::employeeName, &C::employeeName, withDefault("")),
                                       column("created_at", &R::createdAt, &C::createdAt),
                                       column("sync_state", &R::syncState, &C::syncState, withDefault("pending")),
                                       column("last_error", &R::lastError, &C::lastError),
                                   },
                                   {QStringLiteral("uuid")});
    return table;
}

// uuid, sessionUuid and type are three texts in a row, and a swap among them still compiles.
LocalCashMovesCompanion LocalCashMovesCompanion::insert(QString uuid, QString sessionUuid, QString type, double amount,
                                                        QString reason, DateTime createdAt, Value<QString> employeeName,
                                                        Value<QString> syncState,
                                                        Value<std::optional<QString>> lastError)
{
    LocalCashMovesCompanion record;
    record.uuid = std::move(uuid);
    record.sessionUuid = std::move(sessionUuid);
    record.type = std::move(type);
    // The amount is not checked against type, nor is its sign adjusted to it.
    record.amount = std::move(amount);
    record.reason = std::move(reason);
    record.employeeName = std::move(employeeName);
    record.createdAt = std::move(createdAt);
    record.syncState = std::move(syncState);
    record.lastError = std::move(lastError);
    return record;
}

} // namespace zarvo
