/*
 * Checks the JSON report the till gives of itself: machine, session, cashier, pending uploads,
 * open orders, what the screen shows, blocks and waiter service. Each test prepares the store and
 * the scope, then has the scope build the report afresh and compares it, often as dumped text so
 * that the order of keys and the spelling of numbers count too. The cart is present only when the
 * screen's snapshot names an order that is in the store. The start time is the exception to
 * building afresh: it is fixed by the first report.
 */
#include "root_fixture.h"
#include "support/run_task.h"

#include "sell/cashier.h"
#include "sync/live_state.h"
#include "sync/pending_uploads.h"
#include "sync/upload_refusals.h"

#include <QTcpServer>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace zarvo {
namespace {

using test::runTask;

class DeviceReport : public test::RootFixture {
protected:
    // Each call builds a new report from the present state, so a test can change one thing and ask
    // again.
    Json report() { return runTask(scope().deviceInfo()); }

    // Gives the keys in the order the object holds them; the order expected below is not
    // alphabetical, so it is the order of insertion that is checked.
    static std::vector<std::string> keysOf(const Json &object)
    {
        std::vector<std::string> keys;
        for (const auto &member : object.items())
            keys.push_back(member.key());
        return keys;
    }
};

TEST_F(DeviceReport, WithoutAProfile)
{
    db().clearProfile();
    const Json info = report();
    // Even with no profile the keys are all there, with empty lists, empty text or null as values,
    // so a reader need not tell a missing key from an empty one. Only the cart is left out, as no
    // order is on the screen.
    const Json expected = {
        {"app_version", "1.4.2+17"},
        {"os", "linux Debian GNU/Linux 12 (bookworm)"},
        {"hostname", "till-front"},
        {"ips", {"192.168.1.20", "10.0.0.5"}},
        {"started_at", "2026-03-01T13:05:00.000Z"},
        {"session", "No open session"},
        {"cashier", ""},
        {"pending", 0},
        {"pending_items", Json::array()},
        {"open_orders", Json::array()},
        {"ui", {{"screen", "app"}, {"updated_at", "2026-03-01T13:05:00.000Z"}}},
        {"blocks", Json::array()},
        {"waiter", "Off"},
        {"locale", "en"},
        {"last_load_at", nullptr},
    };
    // Compared as text, since comparing the values would let 0 and 0.0 pass as equal.
    EXPECT_EQ(info.dump(), expected.dump());
}

TEST_F(DeviceReport, AnOpenSessionWithOrdersACartAndABlock)
{
    const LocalSession session = openTill();
    // Two guests at the fixture's table, which the report shows by its number, 12, and not by its
    // id.
    LocalOrder atTable = sell().draftFor(cashier(), session.uuid, DraftOptions{2, false, kTableId});
    sell().addProduct(atTable.uuid, product(kCoffeeId));
    sell().addProduct(atTable.uuid, product(kSandwichId));
    // The note goes on the last line, the sandwich, so the cart shows one line with a note and one
    // without.
    sell().setNote(sell().linesOf(atTable.uuid).back().uuid, QStringLiteral("no onions"));
    // Read again, as the copy above was taken before the lines were added and the report is
    // compared with the stored order.
    atTable = sell().order(atTable.uuid);
    // A draft without lines is no open order.
    sell().draftFor(cashier(), session.uuid, DraftOptions{1, true, std::nullopt});

    // Naming the order in the snapshot is what brings the cart into the report and the order's
    // uuid into "ui".
    scope().uiSnapshot().set(QStringLiteral("order"), atTable.uuid);
    scope().blocks().raise(LiveBlock::openOrders(atTable.name, m_now));
    // Stands in for the waiter service: a port without an error reads as "On, port 8780".
    scope().setWaiterStatusSource([] { return std::optional(WaiterStatus{8780, std::nullopt}); });
    ServerProfilesCompanion loaded;
    // The stored 250 microseconds are dropped in the report, which expects .000Z.
    loaded.lastLoadAt = std::optional(DateTime::fromStoredText(QStringLiteral("2026-03-01T09:30:00.000250Z")));
    updateProfile(loaded);

    const Json info = report();
    EXPECT_EQ(keysOf(info), (std::vector<std::string>{"app_version", "os", "hostname", "ips", "started_at", "session",
                                                      "cashier", "pending", "pending_items", "open_orders", "ui",
                                                      "blocks", "waiter", "locale", "last_load_at", "cart"}));
    EXPECT_EQ(info["session"], "Open since 2026-03-01T10:00");
    EXPECT_EQ(info["cashier"], "Locked (Mona)");
    EXPECT_EQ(info["waiter"], "On, port 8780");
    EXPECT_EQ(info["last_load_at"], "2026-03-01T09:30:00.000Z");

    // Listed from the same source right after the report, with no write in between, so both must
    // hold the same items in the same order.
    const std::vector<PendingItem> pending = runTask(scope().pendingUploads().list(false));
    ASSERT_FALSE(pending.empty()) << "the session's opening waits for upload";
    EXPECT_EQ(info["pending"], Json(pending.size()));
    Json pendingItems = Json::array();
    for (const PendingItem &item : pending)
        pendingItems.push_back(item.toServerJson());
    EXPECT_EQ(info["pending_items"].dump(), pendingItems.dump());

    // The single entry also shows that the empty draft was left out. The amount is 3.50 for the
    // coffee plus 10.35 for the sandwich, 13.85.
    const Json openOrders = Json::array({{
        {"uuid", atTable.uuid},
        {"name", atTable.name},
        {"cashier", "Mona"},
        {"table_number", 12},
        {"guests", 2},
        {"amount", 13.85},
        {"lines", 2},
        {"opened_at", atTable.createdAt.toUtc().toStoredText()},
    }});
    EXPECT_EQ(info["open_orders"].dump(), openOrders.dump());
    EXPECT_EQ(
        info["ui"].dump(),
        Json({{"screen", "order"}, {"order_uuid", atTable.uuid}, {"updated_at", "2026-03-01T13:05:00.000Z"}}).dump());
    // The block carries the order's name as its detail, the action it stands in the way of and the
    // ways to resolve it, besides the time it was raised.
    EXPECT_EQ(info["blocks"].dump(), Json::array({{{"code", "open_orders"},
                                                   {"detail", atTable.name},
                                                   {"action", "close_session"},
                                                   {"resolutions", {"cancel_order", "force_close_session"}},
                                                   {"since", "2026-03-01T13:05:00.000Z"}}})
                                         .dump());

    // The sandwich costs 9.00 before tax and 10.35 with it, which accounts for the whole tax of
    // 1.35; the coffee adds none. Nothing is paid yet, so the payments are an empty list and the
    // paid amount is 0.0.
    const Json cart = {
        {"name", atTable.name},
        {"state", "draft"},
        {"table_number", 12},
        {"guests", 2},
        {"lines",
         {{{"product_id", 10},
           {"name", "Coffee"},
           {"qty", 1.0},
           {"price_unit", 3.5},
           {"discount", 0.0},
           {"subtotal_incl", 3.5}},
          {{"product_id", 11},
           {"name", "Sandwich"},
           {"qty", 1.0},
           {"price_unit", 9.0},
           {"discount", 0.0},
           {"subtotal_incl", 10.35},
           {"note", "no onions"}}}},
        {"payments", Json::array()},
        {"amount_total", 13.85},
        {"amount_tax", 1.35},
        {"amount_paid", 0.0},
        {"amount_return", 0.0},
    };
    EXPECT_EQ(info["cart"].dump(), cart.dump());
    // Real-valued columns stay real numbers in the text sent.
    EXPECT_NE(info["cart"].dump().find("\"qty\":1.0"), std::string::npos);
}

// A kitchen cancellation the back office refused waits at the till, where the staff see it among the pending
// uploads, but the report carries only the kinds the back office knows.
TEST_F(DeviceReport, ARefusedKitchenCancellationIsNotReported)
{
    const LocalSession session = openTill();
    // Inserted directly as a stored cancellation; its uuid, "void-1", is the key under which the
    // refusal below is recorded.
    db().insert(KitchenVoidsCompanion::insert(
        QStringLiteral("void-1"), session.uuid, QStringLiteral("o1"), kCoffeeId, QStringLiteral("Coffee"), 1.0,
        m_now.toUtc(), QStringLiteral("Order 0001-001"), std::optional<QString>(), QStringLiteral("Mona")));
    UploadRefusals::update(db(), {{QStringLiteral("void-1"), QStringLiteral("bad_product: Unknown product 10")}}, {});

    // Establishes first that the item is pending at the till, since its absence from the report
    // would otherwise say nothing about filtering.
    const std::vector<PendingItem> atTheTill = runTask(scope().pendingUploads().list(false));
    ASSERT_TRUE(std::any_of(atTheTill.begin(), atTheTill.end(), [](const PendingItem &item) {
        return item.kind == PendingKind::kitchenVoid;
    })) << "the staff still see the refused cancellation";

    const Json info = report();
    // The kinds a report may carry. A new kind of upload fails here until it is added to this set
    // or kept out of the report.
    const std::set<std::string> serverKinds{"order",   "refund",   "session_open", "session_close",
                                            "cash_in", "cash_out", "approval"};
    // With an empty list the loop below would check nothing.
    ASSERT_FALSE(info["pending_items"].empty()) << "the session's opening waits for upload";
    for (const Json &item : info["pending_items"]) {
        EXPECT_TRUE(serverKinds.contains(item["kind"].get<std::string>())) << item.dump();
        EXPECT_NE(item["uuid"], "void-1");
    }
    // The number has to match the filtered list and not the longer one shown at the till, or the
    // back office would count an item it never gets to see.
    EXPECT_EQ(info["pending"], Json(info["pending_items"].size()));
}

TEST_F(DeviceReport, CashierWaiterAndCartEdges)
{
    const LocalSession session = openTill();
    // The session was opened by Mona, but once the device is unlocked the name of whoever unlocked
    // it is reported, without brackets.
    scope().cashier().unlockDevice(QStringLiteral("0000"), false, QStringLiteral("Sami"));
    // No port but an error: the error text itself becomes the waiter's status.
    scope().setWaiterStatusSource([] { return std::optional(WaiterStatus{std::nullopt, u"Port 8780 is in use"_qs}); });
    // An order uuid that is not in the store gives no cart.
    scope().uiSnapshot().set(QStringLiteral("order"), QStringLiteral("gone"));

    Json info = report();
    EXPECT_EQ(info["cashier"], "Sami");
    EXPECT_EQ(info["waiter"], "Port 8780 is in use");
    EXPECT_FALSE(info.contains("cart"));

    // An order at a table that was deleted shows table 0.
    LocalOrder atTable = sell().draftFor(cashier(), session.uuid, DraftOptions{1, false, kTableId});
    sell().addProduct(atTable.uuid, product(kCoffeeId));
    // The order keeps pointing at the removed table, so its number can no longer be looked up, and
    // both the open order and the cart must cope with that.
    db().remove<RestaurantTable>(Query().eq(QStringLiteral("id"), kTableId));
    scope().uiSnapshot().set(QStringLiteral("order"), atTable.uuid);
    // Neither a port nor an error means the service is simply off.
    scope().setWaiterStatusSource([] { return std::optional(WaiterStatus{}); });
    info = report();
    EXPECT_EQ(info["open_orders"][0]["table_number"], 0);
    EXPECT_EQ(info["cart"]["table_number"], 0);
    // A line without a note has no such key, as opposed to an empty one.
    EXPECT_FALSE(info["cart"]["lines"][0].contains("note"));
    EXPECT_EQ(info["waiter"], "Off");

    // Once the back office has named the session, its name stands in front.
    LocalSessionsCompanion named;
    named.serverName = std::optional(QStringLiteral("POS/0042"));
    // Only the name changes, so the report keeps the same opening time and puts "POS/0042" where
    // "Open" stood.
    db().update(named, Query().eq(QStringLiteral("uuid"), session.uuid));
    EXPECT_EQ(report()["session"], "POS/0042 since 2026-03-01T10:00");

    // Locked again: the open session's cashier, in brackets.
    scope().cashier().lock();
    EXPECT_EQ(report()["cashier"], "Locked (Mona)");

    // The start instant is the first report's, whatever the clock says later.
    m_now = DateTime::local(m_now.microsSinceEpoch() + 3600LL * 1000000LL);
    // The clock now stands at 14:05 UTC, an hour on, and the reported start must not follow it.
    EXPECT_EQ(report()["started_at"], "2026-03-01T13:05:00.000Z");
}

// Unlike the tests above, this one sets no status source, so the text comes from the scope's real
// waiter service: off, then listening, then failing to bind.
TEST_F(DeviceReport, TheRunningWaiterServiceIsReported)
{
    EXPECT_EQ(report()["waiter"], "Off") << "not started yet";
    ServerProfilesCompanion loaded;
    loaded.lastLoadAt = std::optional(m_now.toUtc());
    updateProfile(loaded);
    // Switched off by default: started, but not listening.
    scope().startBackgroundServices();
    EXPECT_EQ(report()["waiter"], "Off");

    QTcpServer probe;
    // Listening without naming a port lets the system pick a free one. The number is noted and the
    // probe closed, so that the service can bind the same port.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const int port = probe.serverPort();
    probe.close();
    scope().waiterSettings().update(true, port);
    // The new settings take effect asynchronously, so the test waits for the service to have a
    // port before it asks for a report.
    ASSERT_TRUE(test::waitUntil([&] { return scope().waiterService().status().port.has_value(); }));
    EXPECT_EQ(report()["waiter"], Json(QStringLiteral("On, port %1").arg(port)));

    // The port taken by another program: the bind failure is what the report says.
    QTcpServer squatter;
    // Stays open to the end of the test, which keeps its port taken while the service tries to
    // bind it.
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost));
    // The empty first argument leaves the service switched on as set above; only the port changes.
    scope().waiterSettings().update(std::nullopt, int(squatter.serverPort()));
    ASSERT_TRUE(test::waitUntil([&] { return scope().waiterService().status().error.has_value(); }));
    // Compared with the service's own error, so the test does not depend on how the bind failure
    // is worded.
    EXPECT_EQ(report()["waiter"], Json(*scope().waiterService().status().error));
    EXPECT_NE(report()["waiter"], "Off");
}

} // namespace
} // namespace zarvo
