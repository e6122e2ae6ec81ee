/*
 * Turns orders that arrive as JSON into lines on a draft bill, and marks rows still waiting to be
 * synced as dropped. Both imports first read and check the JSON into KeptLine entries, then write
 * the bill inside one transaction. JSON of the wrong shape throws std::invalid_argument, while a
 * line whose product is not found is listed in skipped and does not stop the rest. A remote order
 * leaves an inbox row under its uuid, which importing and rejecting both look up before they
 * write, so one uuid is handled once; a waiter order leaves no such row.
 */
#include "sell/sell_service.h"

#include "base/json.h"

#include <cmath>
#include <map>
#include <stdexcept>
#include <string>

namespace zarvo {

namespace {

const QString kReceived = QStringLiteral("received");
const QString kRejected = QStringLiteral("rejected");

// A line that found its product, ready to be added.
struct KeptLine {
    // Points into the products container of the importing method, which must stay alive and
    // unchanged until the lines have been added.
    const Product *product;
    double qty;
    std::optional<QString> note;
};

// Being noreturn, it lets a caller use the checked value right after the test, with no else
// branch.
[[noreturn]] void shapeError(const std::string &what)
{
    throw std::invalid_argument(what);
}

// The JSON library throws its own type error if the value is not a string, so callers test
// is_string first.
QString text(const Json &value)
{
    return QString::fromStdString(value.get<std::string>());
}

// An absent member gives nullopt, but one of the wrong type throws instead of counting as absent.
// A number written as 5.0 is a floating value to the JSON library and is refused too.
std::optional<std::int64_t> optionalInteger(const Json &object, const char *name, const char *owner)
{
    const Json *value = presentMember(object, name);
    if (!value)
        return std::nullopt;
    if (!value->is_number_integer())
        shapeError(std::string(owner) + " \"" + name + "\" is not an integer");
    return value->get<std::int64_t>();
}

std::optional<QString> optionalText(const Json &object, const char *name, const char *owner)
{
    const Json *value = presentMember(object, name);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        shapeError(std::string(owner) + " \"" + name + "\" is not text");
    return text(*value);
}

// Absent counts as 0.
double quantity(const Json &object, const char *owner)
{
    // Only the type is checked here. Zero and negative values pass through, and addWaiterOrder
    // leaves those items out.
    const Json *value = presentMember(object, "qty");
    if (!value)
        return 0.0;
    if (!value->is_number())
        shapeError(std::string(owner) + " \"qty\" is not a number");
    return value->get<double>();
}

// "#" and the value as it came: "#42", "#abc", "#null".
QString productLabel(const Json *productId)
{
    if (!productId)
        return QStringLiteral("#null");
    // Text is added without its quotes; other values appear as their JSON form, so 4.5 gives
    // "#4.5".
    return QLatin1Char('#') + (productId->is_string() ? text(*productId) : QString::fromStdString(productId->dump()));
}

} // namespace

RemoteImport SellService::importRemoteOrder(const Cashier &cashier, const Json &remoteOrder, const QString &sessionUuid)
{
    static constexpr const char *kOrder = "The remote order's";
    static constexpr const char *kLine = "A remote order line's";
    if (!remoteOrder.is_object())
        shapeError("The remote order is not a map");
    const Json *uuidValue = presentMember(remoteOrder, "uuid");
    if (!uuidValue || !uuidValue->is_string())
        shapeError(std::string(kOrder) + " \"uuid\" is missing or not text");
    const QString remoteUuid = text(*uuidValue);

    // A rejected order has an inbox row as well, so its second delivery is also reported as a
    // duplicate. The order stays empty when the row names no bill or that bill can no longer be
    // found.
    if (const auto seen =
            m_store.selectOptional<RemoteInboxData>(Query().eq(QStringLiteral("remote_uuid"), remoteUuid))) {
        RemoteImport repeated;
        repeated.duplicate = true;
        if (seen->orderUuid)
            repeated.order = m_store.selectOptional<LocalOrder>(Query().eq(QStringLiteral("uuid"), *seen->orderUuid));
        return repeated;
    }

    // The whole map is read before anything is written, so a map of the wrong shape writes nothing.
    const std::vector<Product> products = m_store.select<Product>(Query().orderBy(QStringLiteral("id")));
    // An unknown table does not stop the import: the id is cleared and the order goes in without a
    // table.
    std::optional<std::int64_t> tableId = optionalInteger(remoteOrder, "table_id", kOrder);
    if (tableId && !m_store.selectOptional<RestaurantTable>(Query().eq(QStringLiteral("id"), *tableId)))
        tableId.reset();

    const Json *lines = presentMember(remoteOrder, "lines");
    if (lines && !lines->is_array())
        shapeError(std::string(kOrder) + " \"lines\" is not a list");

    RemoteImport result;
    std::vector<KeptLine> kept;
    // A named constant lets both branches of the conditional below refer to an existing array, so
    // the list of lines is not copied.
    static const Json kNoLines = Json::array();
    for (const Json &remoteLine : lines ? *lines : kNoLines) {
        if (!remoteLine.is_object())
            shapeError("A remote order line is not a map");
        const std::optional<std::int64_t> productId = optionalInteger(remoteLine, "product_id", kLine);
        const std::optional<QString> barcode = optionalText(remoteLine, "barcode", kLine);
        // Either the id or the barcode is enough, and the first match in id order wins: product_id
        // 7 sent with the barcode of product 3 finds product 3. A line without a barcode cannot
        // match a product that has none.
        const auto match = std::ranges::find_if(products, [&](const Product &product) {
            return (productId && product.id == *productId) || (barcode && product.barcode == barcode);
        });
        const QString label =
            productId ? QLatin1Char('#') + QString::number(*productId) : barcode.value_or(QStringLiteral("null"));
        if (match == products.end()) {
            result.skipped.push_back(label);
            continue;
        }
        // Looked at only once the product is known, so a line for an unknown product is skipped
        // even if its quantity is missing or malformed.
        const Json *qty = presentMember(remoteLine, "qty");
        if (!qty || !qty->is_number())
            shapeError(std::string(kLine) + " \"qty\" is missing or not a number");
        const double value = qty->get<double>();
        // Read before the quantity is judged, so a note that is not text throws even on a line
        // that would have been skipped.
        const std::optional<QString> note = optionalText(remoteLine, "note", kLine);
        // A quantity of 0 or below would take back lines the kitchen may already have.
        if (!(std::isfinite(value) && value > 0)) {
            result.skipped.push_back(label);
            continue;
        }
        kept.push_back({&*match, value, note});
    }

    std::optional<QString> message;
    if (!result.skipped.isEmpty())
        message = QStringLiteral("Unknown items: ") + result.skipped.join(QStringLiteral(", "));

    // One transaction, so a failure part-way leaves neither a half bill nor an inbox row, and the next
    // delivery of the order imports it whole.
    m_store.transaction([&] {
        // Stays empty when no line was kept. No draft is then requested, and the inbox row is
        // written as rejected.
        std::optional<LocalOrder> bill;
        if (!kept.empty()) {
            const LocalOrder draft =
                draftFor(cashier, sessionUuid, {.guests = 1, .newBill = false, .tableId = tableId});
            for (const KeptLine &line : kept)
                addProduct(draft.uuid, *line.product, line.note, line.qty);
            bill = order(draft.uuid);
        }
        // Written for a rejected order too, since this row is what makes a repeated delivery a
        // duplicate.
        m_store.insert(RemoteInboxCompanion::insert(remoteUuid, bill ? kReceived : kRejected, now(),
                                                    bill ? std::optional(bill->uuid) : std::nullopt,
                                                    bill ? std::optional(bill->name) : std::nullopt, message));
        // Moved out last, because the inbox row above still reads the bill's uuid and name.
        result.order = std::move(bill);
    });
    return result;
}

// Returns false and leaves the existing row as it is when the uuid is already known, so an order
// imported earlier stays received.
bool SellService::rejectRemoteOrder(const QString &remoteUuid, const QString &message)
{
    return m_store.transaction([&] {
        if (m_store.selectOptional<RemoteInboxData>(Query().eq(QStringLiteral("remote_uuid"), remoteUuid)))
            return false;
        m_store.insert(RemoteInboxCompanion::insert(remoteUuid, kRejected, now(), std::optional<QString>(),
                                                    std::optional<QString>(), std::optional<QString>(message)));
        return true;
    });
}

// With billUuid the items go onto that draft; otherwise draftFor supplies one for the table. The
// table must exist in both cases. If no item is usable, the method returns before touching a bill,
// with an empty order and the unknown products in skipped.
RemoteImport SellService::addWaiterOrder(std::optional<int> guests, const Json &items, const QString &sessionUuid,
                                         std::int64_t tableId, const Cashier &waiter,
                                         const std::optional<QString> &billUuid)
{
    static constexpr const char *kItem = "A waiter order item's";
    if (!m_store.selectOptional<RestaurantTable>(Query().eq(QStringLiteral("id"), tableId)))
        throw SellException(SellCode::UnknownTable);
    if (!items.is_array())
        shapeError("The waiter order's items are not a list");

    // Ids are gathered first so the products come from one query. An id that is not an integer is
    // passed over here and ends up in skipped in the loop below.
    std::vector<std::int64_t> ids;
    for (const Json &item : items) {
        if (!item.is_object())
            shapeError("A waiter order item is not a map");
        if (const Json *id = presentMember(item, "product_id"); id && id->is_number_integer())
            ids.push_back(id->get<std::int64_t>());
    }
    std::map<std::int64_t, Product> products;
    for (Product &product : m_store.select<Product>(Query().in(QStringLiteral("id"), ids)))
        products.emplace(product.id, std::move(product));

    RemoteImport result;
    std::vector<KeptLine> kept;
    for (const Json &item : items) {
        const double qty = quantity(item, kItem);
        const Json *id = presentMember(item, "product_id");
        const auto match = id && id->is_number_integer() ? products.find(id->get<std::int64_t>()) : products.end();
        if (match == products.end()) {
            result.skipped.push_back(productLabel(id));
            continue;
        }
        // An item with a missing, zero or negative quantity is left out without an entry in
        // skipped, unlike a remote order's line.
        if (!(std::isfinite(qty) && qty > 0))
            continue;
        // Trimmed where the line is added, like a note typed at the till.
        kept.push_back({&match->second, qty, optionalText(item, "note", kItem)});
    }
    if (kept.empty())
        return result;

    // All or nothing, like a remote order: a phone that retries a failed order must not find half of it.
    m_store.transaction([&] {
        const LocalOrder bill =
            billUuid
                ? ensureDraft(*billUuid)
                : draftFor(waiter, sessionUuid, {.guests = guests.value_or(1), .newBill = false, .tableId = tableId});
        // Quantities from before the items are added. A line whose quantity is unchanged is exempt
        // from the bounds, so an old large line does not block a new order.
        std::map<QString, double> before;
        for (const LocalOrderLine &line : linesOf(bill.uuid))
            before.emplace(line.uuid, line.qty);
        for (const KeptLine &line : kept)
            addProduct(bill.uuid, *line.product, line.note, line.qty);
        // The bounds hold for the lines as stored: a plain line merges into the equal one already on the bill.
        for (const LocalOrderLine &line : linesOf(bill.uuid)) {
            if (const auto was = before.find(line.uuid); was != before.end() && was->second == line.qty)
                continue;
            // Written as a negated comparison so that NaN fails it as well. Throwing inside the
            // transaction undoes the lines already added.
            if (!(std::abs(line.qty) <= WaiterLineBounds::maxQty))
                throw WaiterLineTooLarge("A line's quantity is too large.");
            if (!(std::abs(line.subtotal) < WaiterLineBounds::maxAmount &&
                  std::abs(line.subtotalIncl) < WaiterLineBounds::maxAmount))
                throw WaiterLineTooLarge("A line's amount is too large.");
        }
        // The guest count is only raised: 2 guests on a bill for 4 leave it at 4, while 6 make it
        // 6.
        if (guests && *guests > bill.customerCount)
            setGuests(bill.uuid, *guests);
        result.order = order(bill.uuid);
    });
    return result;
}

// The uuids may belong to sessions, orders, cash moves or approvals, and each table is searched
// for all of them. A row in a state not listed as waiting is left alone.
QSet<QString> SellService::dropPending(const QSet<QString> &uuids)
{
    QSet<QString> dropped;
    if (uuids.isEmpty())
        return dropped;
    const std::vector<QString> named(uuids.begin(), uuids.end());
    const auto inNamed = [&named] { return Query().in(QStringLiteral("uuid"), named); };
    const QString syncState = QStringLiteral("sync_state");
    const std::vector<QString> waitingOrders = {QStringLiteral("pending"), QStringLiteral("error"),
                                                QStringLiteral("local")};
    const std::vector<QString> waitingMoves = {QStringLiteral("pending"), QStringLiteral("error")};
    const std::vector<QString> waitingApprovals = {QStringLiteral("pending")};

    m_store.transaction([&] {
        // Sessions get two separate marks, which keep on record whether the opening or the closing
        // was given up.
        LocalSessionsCompanion openDropped;
        openDropped.syncState = QStringLiteral("open_dropped");
        m_store.update(openDropped, inNamed().eq(syncState, QStringLiteral("pending_open")));
        LocalSessionsCompanion closeDropped;
        closeDropped.syncState = QStringLiteral("close_dropped");
        m_store.update(closeDropped, inNamed().eq(syncState, QStringLiteral("pending_close")));
        // Read after the updates and by the resulting state, so a session dropped by an earlier
        // call is reported again. The other tables report only rows dropped by this call.
        for (const LocalSession &session : m_store.select<LocalSession>(
                 inNamed().in(syncState, std::vector{QStringLiteral("open_dropped"), QStringLiteral("close_dropped")})))
            dropped.insert(session.uuid);

        const auto drop = [&]<class Row, class Companion>(const std::vector<QString> &waiting) {
            // The rows must be read before the update, because afterwards their state no longer
            // matches the waiting filter.
            const std::vector<Row> rows = m_store.select<Row>(inNamed().in(syncState, waiting));
            if (rows.empty())
                return;
            Companion change;
            change.syncState = QStringLiteral("dropped");
            m_store.update(change, inNamed().in(syncState, waiting));
            for (const Row &row : rows)
                dropped.insert(row.uuid);
        };
        drop.template operator()<LocalOrder, LocalOrdersCompanion>(waitingOrders);
        drop.template operator()<LocalCashMove, LocalCashMovesCompanion>(waitingMoves);
        drop.template operator()<ApprovalLog, ApprovalLogsCompanion>(waitingApprovals);
    });
    return dropped;
}

} // namespace zarvo
