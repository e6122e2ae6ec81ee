/*
 * Covers orders that reach the till as JSON, and the dropping of records still waiting to be
 * synced. importRemoteOrder writes a bill and an inbox row keyed by the remote uuid, and that row
 * makes a repeated delivery harmless. addWaiterOrder adds to a table's bill without such a key.
 * The tests compare snapshots of the sales tables and the inbox to show that malformed or failing
 * input leaves nothing behind, and the last one follows dropPending over sessions, orders, cash
 * moves and approvals.
 */
#include "support/sell_fixture.h"

#include "data/device_tables.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zarvo {
namespace {

using test::SellFixture;
using Json = nlohmann::ordered_json;

// The setup gives barcodes to two products, 5012345 to the water and 4000 to the coffee, so lines
// can name a product by id, by barcode or by both.
class SellRemoteTest : public SellFixture {
protected:
    void SetUp() override
    {
        m_session = openTill();
        // One companion serves both updates: it sets nothing but the barcode, so the other columns
        // stay as they are.
        ProductsCompanion barcoded;
        barcoded.barcode = std::optional(QStringLiteral("5012345"));
        db().update(barcoded, Query().eq(QStringLiteral("id"), kWaterId));
        barcoded.barcode = std::optional(QStringLiteral("4000"));
        db().update(barcoded, Query().eq(QStringLiteral("id"), kCoffeeId));
    }

    // Cashier and session are the same for each import, so results differ only by the JSON passed
    // in.
    RemoteImport import(const Json &remote) { return sell().importRemoteOrder(cashier(), remote, m_session.uuid); }
    // Empty when the uuid has no row, which means that no outcome was recorded for that delivery.
    std::optional<RemoteInboxData> inbox(const QString &remoteUuid)
    {
        return db().selectOptional<RemoteInboxData>(Query().eq(QStringLiteral("remote_uuid"), remoteUuid));
    }
    // The sales tables and the inbox, to show that a failed import left nothing behind.
    QString snapshot()
    {
        QString text = salesSnapshot() + QStringLiteral("\ninbox\n");
        // Sorted by the key, so that two snapshots with the same rows give the same text.
        for (const RemoteInboxData &row : db().select<RemoteInboxData>(Query().orderBy(QStringLiteral("remote_uuid"))))
            text += RemoteInboxData::table().rowText(row) + QLatin1Char('\n');
        return text;
    }
    // (product, quantity, note) of every line.
    std::vector<std::tuple<std::int64_t, double, std::optional<QString>>> contents(const QString &orderUuid)
    {
        std::vector<std::tuple<std::int64_t, double, std::optional<QString>>> result;
        for (const LocalOrderLine &line : sell().linesOf(orderUuid))
            result.emplace_back(line.productId, line.qty, line.note);
        return result;
    }

    LocalSession m_session;
};

using Contents = std::vector<std::tuple<std::int64_t, double, std::optional<QString>>>;

TEST_F(SellRemoteTest, ImportsOnceAndRemembersTheOutcome)
{
    // The lines cover an id with a padded note, a barcode with a fractional quantity, and an
    // explicit null note, which counts as none.
    const Json remote = {{"uuid", "r-1"},
                         {"table_id", kTableId},
                         {"note", "for the terrace"},
                         {"lines",
                          {{{"product_id", kCoffeeId}, {"qty", 2}, {"note", " no sugar "}},
                           {{"barcode", "5012345"}, {"qty", 1.5}},
                           {{"product_id", kCoffeeId}, {"qty", 1}, {"note", nullptr}}}}};
    const RemoteImport first = import(remote);
    ASSERT_TRUE(first.order);
    EXPECT_FALSE(first.duplicate);
    EXPECT_TRUE(first.skipped.isEmpty());
    EXPECT_EQ(first.order->tableId, std::optional(kTableId));
    // The JSON gives no guest count, and a new bill starts with one guest.
    EXPECT_EQ(first.order->customerCount, 1);
    EXPECT_EQ(first.order->employeeName, u"Mona");
    // Three coffees at 3.50 make 10.50 and 1.5 waters at 2.20 make 3.30, together 13.80.
    EXPECT_EQ(first.order->amountTotal, 13.8);
    // The note is trimmed, and the two coffees stay separate lines because only one of them has a
    // note.
    EXPECT_EQ(contents(first.order->uuid), (Contents{{kCoffeeId, 2, QStringLiteral("no sugar")},
                                                     {kWaterId, 1.5, std::nullopt},
                                                     {kCoffeeId, 1, std::nullopt}}));
    const std::optional<RemoteInboxData> row = inbox(QStringLiteral("r-1"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->orderUuid, first.order->uuid);
    EXPECT_EQ(row->orderName, first.order->name);
    EXPECT_EQ(row->state, u"received");
    // With no item skipped there is nothing to report, so the message is null and not an empty
    // text.
    EXPECT_EQ(row->message, std::nullopt);
    EXPECT_TRUE(row->receivedAt.isUtc());
    EXPECT_FALSE(row->acked);

    // The bill is read again on a repeat, with what happened to it since; nothing is written.
    sell().addProduct(first.order->uuid, product(kSandwichId));
    const QString before = snapshot();
    const RemoteImport again = import(remote);
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(again.duplicate);
    EXPECT_TRUE(again.skipped.isEmpty());
    ASSERT_TRUE(again.order);
    EXPECT_EQ(*again.order, sell().order(first.order->uuid));

    // A bill that no longer exists gives none.
    sell().discardDraft(first.order->uuid);
    EXPECT_EQ(import(remote), (RemoteImport{std::nullopt, {}, true}));
}

TEST_F(SellRemoteTest, UnknownAndRefusedLinesAreReported)
{
    // The bill is expected exactly when added is not empty; the state, message and order columns
    // of the inbox row follow from the two lists.
    struct Case {
        const char *name;
        Json lines;
        QStringList skipped;
        Contents added;
    };
    // A skipped line is labelled by its id with a hash, else by its barcode, else as null. When id
    // and barcode name two products, neither field has fixed precedence: the sandwich by id beats
    // the water by barcode, yet the coffee by barcode beats the water by id. Known products with a
    // quantity of zero, below zero or NaN are skipped under the label they were asked by.
    const std::vector<Case> cases = {
        {"unknown id", {{{"product_id", 42}, {"qty", 1}}}, {"#42"}, {}},
        {"known and unknown barcode",
         {{{"product_id", kCoffeeId}, {"qty", 1}}, {{"barcode", "123"}, {"qty", 1}}},
         {"123"},
         {{kCoffeeId, 1, std::nullopt}}},
        {"neither id nor barcode", {{{"qty", 1}, {"note", 5}}}, {"null"}, {}},
        // An unknown id is labelled by it, even when the barcode is known to be someone else's.
        {"id before barcode", {{{"product_id", 42}, {"barcode", "nope"}, {"qty", 1}}}, {"#42"}, {}},
        {"id and barcode of two products",
         {{{"product_id", kWaterId}, {"barcode", "5012345"}, {"qty", 1}},
          {{"product_id", kSandwichId}, {"barcode", "5012345"}, {"qty", 1}},
          {{"product_id", kWaterId}, {"barcode", "4000"}, {"qty", 1}}},
         {},
         {{kWaterId, 1, std::nullopt}, {kSandwichId, 1, std::nullopt}, {kCoffeeId, 1, std::nullopt}}},
        {"quantities that would take back lines",
         {{{"product_id", kCoffeeId}, {"qty", 0}},
          {{"product_id", kSandwichId}, {"qty", -2}},
          {{"barcode", "5012345"}, {"qty", std::nan("")}}},
         {"#10", "#11", "5012345"},
         {}},
        {"no lines", Json::array(), {}, {}},
    };
    int count = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new uuid for each case; a repeated one would be answered from the inbox as a
        // duplicate.
        const QString uuid = QStringLiteral("r-%1").arg(++count);
        Json remote = {{"uuid", uuid.toStdString()}, {"lines", c.lines}};
        const RemoteImport result = import(remote);
        EXPECT_EQ(result.skipped, c.skipped);
        // Without a single added line no bill is made, so a rejected order leaves no empty draft
        // at the till.
        EXPECT_EQ(result.order.has_value(), !c.added.empty());
        const std::optional<RemoteInboxData> row = inbox(uuid);
        ASSERT_TRUE(row);
        // One good line is enough for received, even when others were skipped.
        EXPECT_EQ(row->state, c.added.empty() ? u"rejected" : u"received");
        // The same text covers unknown products and refused quantities. An order without lines is
        // rejected too, but has no item to name and so no message.
        EXPECT_EQ(row->message, c.skipped.isEmpty()
                                    ? std::nullopt
                                    : std::optional(QStringLiteral("Unknown items: ") + c.skipped.join(", ")));
        if (result.order) {
            EXPECT_EQ(contents(result.order->uuid), c.added);
            EXPECT_EQ(row->orderUuid, result.order->uuid);
        } else {
            EXPECT_EQ(row->orderUuid, std::nullopt);
            EXPECT_EQ(row->orderName, std::nullopt);
        }
    }
    // Absent lines are no lines.
    EXPECT_EQ(import(Json{{"uuid", "r-none"}}), RemoteImport{});
    EXPECT_EQ(inbox(QStringLiteral("r-none"))->state, u"rejected");
}

TEST_F(SellRemoteTest, TableChoice)
{
    // Two bills are open at the table, so the test can tell which one is used: the import joins
    // the one opened first and keeps its two guests.
    const LocalOrder older = sell().draftFor(cashier(), m_session.uuid, {.guests = 2, .tableId = kTableId});
    // The new bill flag is needed here, as the table already has an open bill that would otherwise
    // be used.
    sell().draftFor(cashier(), m_session.uuid, {.newBill = true, .tableId = kTableId});
    const Json line = {{{"product_id", kCoffeeId}, {"qty", 1}}};

    const RemoteImport atTable = import({{"uuid", "r-1"}, {"table_id", kTableId}, {"lines", line}});
    EXPECT_EQ(atTable.order->uuid, older.uuid);
    EXPECT_EQ(atTable.order->customerCount, 2);
    // An unknown table does not stop an import; the bill is made without one. A waiter's order for
    // such a table is refused instead.
    const RemoteImport unknownTable = import({{"uuid", "r-2"}, {"table_id", 404}, {"lines", line}});
    EXPECT_EQ(unknownTable.order->tableId, std::nullopt);
    const RemoteImport noTable = import({{"uuid", "r-3"}, {"lines", line}});
    EXPECT_EQ(noTable.order->tableId, std::nullopt);
    // Bills without a table are not shared: each of the two orders gets its own.
    EXPECT_NE(noTable.order->uuid, unknownTable.order->uuid);
}

TEST_F(SellRemoteTest, MapOfTheWrongShapeFailsBeforeAnyWrite)
{
    const Json coffee = {{"product_id", kCoffeeId}, {"qty", 1}};
    // Where a single line is wrong, a good coffee stands before it, so a check made line by line
    // during writing would leave that coffee behind and show up in the snapshot.
    const std::vector<std::pair<const char *, Json>> cases = {
        {"not a map", Json::array({1})},
        {"no uuid", {{"lines", {coffee}}}},
        {"uuid not text", {{"uuid", 7}, {"lines", {coffee}}}},
        {"table id as text", {{"uuid", "r-1"}, {"table_id", "5"}, {"lines", {coffee}}}},
        {"table id fractional", {{"uuid", "r-1"}, {"table_id", 5.5}, {"lines", {coffee}}}},
        {"lines as a map", {{"uuid", "r-1"}, {"lines", coffee}}},
        {"line not a map", {{"uuid", "r-1"}, {"lines", {coffee, 3}}}},
        {"product id as text", {{"uuid", "r-1"}, {"lines", {coffee, {{"product_id", "10"}, {"qty", 1}}}}}},
        {"barcode as number", {{"uuid", "r-1"}, {"lines", {coffee, {{"barcode", 5012345}, {"qty", 1}}}}}},
        {"quantity as text", {{"uuid", "r-1"}, {"lines", {coffee, {{"product_id", kCoffeeId}, {"qty", "2"}}}}}},
        {"quantity missing", {{"uuid", "r-1"}, {"lines", {coffee, {{"product_id", kWaterId}}}}}},
        {"note as number", {{"uuid", "r-1"}, {"lines", {coffee, {{"product_id", kWaterId}, {"qty", 1}, {"note", 1}}}}}},
    };
    const QString before = snapshot();
    for (const auto &[name, remote] : cases) {
        SCOPED_TRACE(name);
        // The uuid r-1 can be used again and again because a failed import writes no inbox row;
        // with one, the next case would return as a duplicate instead of throwing.
        EXPECT_THROW(import(remote), std::invalid_argument);
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(SellRemoteTest, FailurePartWayLeavesNothingAndTheNextDeliveryImportsOnce)
{
    // A product whose taxes cannot be read fails the import after the bill and a first line were written.
    db().insert(ProductsCompanion::insert(13, QStringLiteral("Broken"), 1.0, 13, {}, {}, QStringLiteral("[]"),
                                          QStringLiteral("not a list")));
    const Json remote = {{"uuid", "r-1"},
                         {"table_id", kTableId},
                         {"lines", {{{"product_id", kCoffeeId}, {"qty", 1}}, {{"product_id", 13}, {"qty", 1}}}}};
    const QString before = snapshot();
    EXPECT_ANY_THROW(import(remote));
    // Covers the inbox as well: had its row stayed, the retry below would be taken for a duplicate
    // and the order would be lost.
    EXPECT_EQ(snapshot(), before);

    // Mends the product only; the same JSON with the same uuid is then delivered again.
    ProductsCompanion mended;
    mended.taxIds = QStringLiteral("[]");
    db().update(mended, Query().eq(QStringLiteral("id"), 13));
    const RemoteImport imported = import(remote);
    ASSERT_TRUE(imported.order);
    EXPECT_EQ(contents(imported.order->uuid), (Contents{{kCoffeeId, 1, std::nullopt}, {13, 1, std::nullopt}}));
    // Still the first number, so the failed attempt did not use one up.
    EXPECT_EQ(imported.order->name, u"Z1-00001");
    EXPECT_TRUE(import(remote).duplicate);
    // Two lines after three deliveries: one failed, one imported and one recognised as a repeat.
    EXPECT_EQ(sell().linesOf(imported.order->uuid).size(), 2u);
}

TEST_F(SellRemoteTest, WaiterOrderGoesToTheTablesBill)
{
    // The bill belongs to Mona and has two guests and one coffee; the checks below show what a
    // waiter's order changes about it and what it leaves.
    const LocalOrder bill = sell().draftFor(cashier(), m_session.uuid, {.guests = 2, .tableId = kTableId});
    sell().addProduct(bill.uuid, product(kCoffeeId));
    const Cashier waiter{std::int64_t(9), QStringLiteral("Rami")};
    // The blank note counts as none, so these 2 coffees join the 1 already there and make 3. The
    // water with quantity 0 is passed over without a report, and its numeric note is not looked
    // at. A text id is reported as unknown here, while an import throws on it. Product 42 needs no
    // quantity, because it is already unknown.
    const Json items = {{{"product_id", kCoffeeId}, {"qty", 2}, {"note", "  "}},
                        {{"product_id", kSandwichId}, {"qty", 1}, {"note", " toasted "}},
                        {{"product_id", kWaterId}, {"qty", 0}, {"note", 5}},
                        {{"product_id", "abc"}, {"qty", 1}},
                        {{"product_id", 42}},
                        {{"qty", 1}}};

    const RemoteImport result = sell().addWaiterOrder(std::nullopt, items, m_session.uuid, kTableId, waiter);
    EXPECT_FALSE(result.duplicate);
    EXPECT_EQ(result.skipped, (QStringList{"#abc", "#42", "#null"}));
    ASSERT_TRUE(result.order);
    EXPECT_EQ(*result.order, sell().order(bill.uuid));
    // Adding to a bill does not hand it over: it keeps the name of the employee who opened it.
    EXPECT_EQ(result.order->employeeName, u"Mona");
    EXPECT_EQ(contents(bill.uuid),
              (Contents{{kCoffeeId, 3, std::nullopt}, {kSandwichId, 1, QStringLiteral("toasted")}}));

    // Guests only ever raise the count.
    const Json one = {{{"product_id", kCoffeeId}, {"qty", 1}}};
    // One guest is fewer than the two on the bill, so the count stays. Four raises it, and leaving
    // the number out afterwards keeps the four.
    EXPECT_EQ(sell().addWaiterOrder(1, one, m_session.uuid, kTableId, waiter).order->customerCount, 2);
    EXPECT_EQ(sell().addWaiterOrder(4, one, m_session.uuid, kTableId, waiter).order->customerCount, 4);
    EXPECT_EQ(sell().addWaiterOrder(std::nullopt, one, m_session.uuid, kTableId, waiter).order->customerCount, 4);

    // A table without a bill gets one for the waiter and the guests.
    db().insert(RestaurantTablesCompanion::insert(1, 13, 6, 2));
    const RemoteImport fresh = sell().addWaiterOrder(3, one, m_session.uuid, 6, waiter);
    EXPECT_NE(fresh.order->uuid, bill.uuid);
    EXPECT_EQ(fresh.order->tableId, std::optional<std::int64_t>(6));
    EXPECT_EQ(fresh.order->customerCount, 3);
    // A bill opened by the call carries the waiter's name, unlike the existing one above.
    EXPECT_EQ(fresh.order->employeeName, u"Rami");
}

TEST_F(SellRemoteTest, WaiterOrderRefusalsWriteNothing)
{
    const Cashier waiter{std::int64_t(9), QStringLiteral("Rami")};
    const Json coffee = {{{"product_id", kCoffeeId}, {"qty", 1}}};
    const QString before = snapshot();
    // Caught by hand to check both the kind and the empty message; the added failure covers the
    // case where nothing is thrown.
    try {
        sell().addWaiterOrder(2, coffee, m_session.uuid, 404, waiter);
        ADD_FAILURE() << "no failure";
    } catch (const SellException &failure) {
        EXPECT_EQ(failure.kind(), SellCode::UnknownTable);
        EXPECT_EQ(failure.message(), QString());
    }

    // Nothing here can be added, so no bill is opened for the table. An unknown product is
    // reported even with quantity 0, while known ones with zero or less are dropped in silence.
    const Json nothingKnown = {{{"product_id", 42}, {"qty", 0}},
                               {{"product_id", kCoffeeId}, {"qty", 0}},
                               {{"product_id", kWaterId}, {"qty", -1}}};
    EXPECT_EQ(sell().addWaiterOrder(2, nothingKnown, m_session.uuid, kTableId, waiter),
              (RemoteImport{std::nullopt, {"#42"}, false}));

    // Each list holding a bad item starts with a good coffee, which must not be written either. An
    // unknown product may lack its quantity, but one given as text still fails the whole order.
    const std::vector<std::pair<const char *, Json>> malformed = {
        {"items not a list", coffee.front()},
        {"item not a map", {coffee.front(), 1}},
        {"quantity as text, unknown product", {coffee.front(), {{"product_id", 42}, {"qty", "1"}}}},
        {"note as number on an added item", {coffee.front(), {{"product_id", kWaterId}, {"qty", 1}, {"note", 1}}}},
    };
    for (const auto &[name, items] : malformed) {
        SCOPED_TRACE(name);
        EXPECT_THROW(sell().addWaiterOrder(2, items, m_session.uuid, kTableId, waiter), std::invalid_argument);
    }
    // One comparison covers every call since the snapshot was taken, from the unknown table to the
    // last malformed list.
    EXPECT_EQ(snapshot(), before);
}

TEST_F(SellRemoteTest, DropPendingMarksEveryKindInOneTransaction)
{
    // Sessions are written straight to the table, so each can be given its sync state without
    // going through opening and closing.
    const auto session = [this](const char *uuid, const char *syncState) {
        db().insert(LocalSessionsCompanion::insert(QString::fromUtf8(uuid), kConfigId, DateTime::utc(kStartMicros), {},
                                                   {}, QStringLiteral("closed"), {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                                   QString::fromUtf8(syncState)));
    };
    session("s-open", "pending_open");
    session("s-close", "pending_close");
    session("s-before", "close_dropped");
    session("s-synced", "synced");
    // Works for any companion that has a sync state and a last error, and changes a copy of the
    // one passed in.
    const auto withState = [this](const auto &companionOf, const QString &uuid, const char *syncState) {
        auto change = companionOf;
        change.syncState = QString::fromUtf8(syncState);
        // A recognisable earlier error, used at the end to show that dropping a record keeps it.
        change.lastError = std::optional(QStringLiteral("earlier"));
        db().update(change, Query().eq(QStringLiteral("uuid"), uuid));
    };
    const auto order = [&](const char *syncState) {
        const QString uuid = sell().draftFor(cashier(), m_session.uuid).uuid;
        withState(LocalOrdersCompanion{}, uuid, syncState);
        return uuid;
    };
    const auto cashMove = [&](const char *syncState) {
        const QString uuid =
            sell().addCashMove(5, cashier(), QStringLiteral("float"), m_session.uuid, QStringLiteral("in")).uuid;
        withState(LocalCashMovesCompanion{}, uuid, syncState);
        return uuid;
    };
    const auto approval = [&](const char *syncState) {
        sell().logApproval(QStringLiteral("no_sale"), QStringLiteral("Mona"), 7, {}, QStringLiteral("Mona"), {});
        // The uuid is rebuilt from the fixture's counter instead of being returned, which holds as
        // long as the log entry's uuid is the last one handed out.
        const QString uuid = QStringLiteral("uuid-%1").arg(m_uuidCount);
        ApprovalLogsCompanion change;
        change.syncState = QString::fromUtf8(syncState);
        db().update(change, Query().eq(QStringLiteral("uuid"), uuid));
        return uuid;
    };
    const QString orderLocal = order("local"), orderPending = order("pending"), orderError = order("error"),
                  orderSynced = order("synced");
    const QString movePending = cashMove("pending"), moveError = cashMove("error"), moveSynced = cashMove("synced");
    const QString approvalPending = approval("pending"), approvalSynced = approval("synced");

    // Attached after the records are made, so it counts only the writes of dropPending.
    QSignalSpy writes(&db(), &AppDatabase::tablesChanged);
    EXPECT_TRUE(sell().dropPending({}).isEmpty());
    // With no uuids given, not even an empty write is announced.
    EXPECT_EQ(writes.count(), 0);

    // Mixes records that can be dropped with synced ones, a session dropped before and a uuid that
    // matches nothing.
    const QSet<QString> named = {"s-open",     "s-close",       "s-before",     "s-synced",  orderLocal,
                                 orderPending, orderError,      orderSynced,    movePending, moveError,
                                 moveSynced,   approvalPending, approvalSynced, "unknown"};
    const QSet<QString> dropped = sell().dropPending(named);
    // Synced records and the unknown uuid are missing from the answer, but s-before is in it
    // although it was already dropped.
    EXPECT_EQ(dropped, (QSet<QString>{"s-open", "s-close", "s-before", orderLocal, orderPending, orderError,
                                      movePending, moveError, approvalPending}));
    // One signal naming all four tables shows a single transaction; separate ones would announce
    // themselves one by one. Asserted because the next line reads the first signal.
    ASSERT_EQ(writes.count(), 1);
    EXPECT_EQ(writes.front().front().value<TableSet>(),
              (TableSet{"local_sessions", "local_orders", "local_cash_moves", "approval_logs"}));

    // The row type cannot be deduced from the argument, so callers spell out the template
    // operator.
    const auto stateOf = [this]<class Row>(const QString &uuid) {
        return db().selectSingle<Row>(Query().eq(QStringLiteral("uuid"), uuid)).syncState;
    };
    // A session remembers which step was given up, its opening or its closing, while the other
    // kinds share the plain state dropped.
    EXPECT_EQ(stateOf.operator()<LocalSession>("s-open"), u"open_dropped");
    EXPECT_EQ(stateOf.operator()<LocalSession>("s-close"), u"close_dropped");
    EXPECT_EQ(stateOf.operator()<LocalSession>("s-synced"), u"synced");
    for (const QString &uuid : {orderLocal, orderPending, orderError})
        EXPECT_EQ(stateOf.operator()<LocalOrder>(uuid), u"dropped");
    EXPECT_EQ(stateOf.operator()<LocalOrder>(orderSynced), u"synced");
    EXPECT_EQ(stateOf.operator()<LocalCashMove>(moveError), u"dropped");
    EXPECT_EQ(stateOf.operator()<LocalCashMove>(moveSynced), u"synced");
    EXPECT_EQ(stateOf.operator()<ApprovalLog>(approvalPending), u"dropped");
    EXPECT_EQ(stateOf.operator()<ApprovalLog>(approvalSynced), u"synced");
    EXPECT_EQ(db().selectSingle<LocalOrder>(Query().eq(QStringLiteral("uuid"), orderError)).lastError,
              QStringLiteral("earlier"));

    // A second call changes nothing more but still names the dropped sessions.
    EXPECT_EQ(sell().dropPending(named), (QSet<QString>{"s-open", "s-close", "s-before"}));
}

} // namespace
} // namespace zarvo
