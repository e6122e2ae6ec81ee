#include "waiter_fixture.h"

#include "support/gate.h"

#include "data/master_data_repository.h"
#include "data/master_tables.h"
#include "data/store_exception.h"

#include <QDateTime>
#include <QHostInfo>
#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <random>
#include <set>

namespace zarvo::test {
namespace {

using namespace std::chrono_literals;

class WaiterServerTest : public WaiterFixture {
protected:
    WaiterServerTest() { startServer(); }

    std::vector<LocalOrderLine> billLines(std::int64_t tableId = kTableId)
    {
        const std::vector<LocalOrder> bills = sell().tableBills(m_session.uuid, tableId);
        return bills.empty() ? std::vector<LocalOrderLine>{} : sell().linesOf(bills.front().uuid);
    }
    // How many coffees the session's bill of table 12 holds.
    double onTable(const QString &sessionUuid)
    {
        double qty = 0;
        for (const LocalOrder &bill : sell().tableBills(sessionUuid, kTableId)) {
            for (const LocalOrderLine &line : sell().linesOf(bill.uuid))
                qty += line.qty;
        }
        return qty;
    }
};

TEST_F(WaiterServerTest, PublicRoutesServeThePageAndTheStaffWhoMaySignIn)
{
    for (const QByteArray &path : {QByteArray("/"), QByteArray("/index.html"), QByteArray("/index.html?v=2")}) {
        const WireAnswer page = call("GET", path);
        EXPECT_EQ(page.status, 200) << path.toStdString();
        EXPECT_EQ(page.header("content-type"), "text/html; charset=utf-8");
        EXPECT_EQ(page.header("cache-control"), "no-store");
        EXPECT_TRUE(page.body.startsWith("<!DOCTYPE html>"));
    }
    const WireAnswer staff = call("GET", "/api/waiters");
    EXPECT_EQ(staff.status, 200);
    EXPECT_EQ(staff.header("content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(staff.header("cache-control"), "no-store");
    // By name; the cashier is left out.
    EXPECT_EQ(staff.json(), Json::parse(R"({"waiters":[{"id":24,"name":"Nadia"},{"id":22,"name":"Omar"},
                                           {"id":21,"name":"Sara"}]})"));
    EXPECT_EQ(call("POST", "/", "{}").code(), "not_found");
    EXPECT_EQ(call("GET", "/favicon.ico").status, 404);
}

TEST_F(WaiterServerTest, AFailureThatIsNotTheClientsIsAServerErrorWithItsText)
{
    WaiterServer::Collaborators with = collaborators();
    with.page = []() -> QByteArray { throw std::runtime_error("The phone page cannot be read"); };
    const auto broken = WaiterServer::create(db(), sell(), with);
    HttpRequest request;
    request.method = "GET";
    request.path = QStringLiteral("/");
    const HttpResponse answer = runTask(WaiterServer::handle(broken, request));
    EXPECT_EQ(answer.status, 500);
    EXPECT_EQ(parseJson(QByteArrayView(answer.body)),
              Json::parse(R"({"error":{"code":"server_error","message":"The phone page cannot be read"}})"));
}

TEST_F(WaiterServerTest, ProtectedPathsNeedAValidBearerToken)
{
    const QString token = signIn();
    EXPECT_EQ(token.size(), 32);
    const struct {
        HttpHeaders headers;
        QByteArray path;
        int status;
        const char *code;
    } cases[] = {
        {{}, "/api/floors", 401, "not_signed_in"},
        {{}, "/api/nothing", 401, "not_signed_in"},
        {{{"Authorization", "bearer " + token.toUtf8()}}, "/api/floors", 401, "not_signed_in"},
        {{{"Authorization", "Bearer"}}, "/api/floors", 401, "not_signed_in"},
        {{{"Authorization", "Token " + token.toUtf8()}}, "/api/catalog", 401, "not_signed_in"},
        {{{"Authorization", "Bearer   " + token.toUtf8() + "  "}}, "/api/floors", 200, ""},
        {{{"Authorization", "Bearer " + token.toUtf8()}}, "/api/nothing", 404, "not_found"},
        {{{"Authorization", "Bearer " + token.toUtf8()}}, "/api/order", 404, "not_found"},
    };
    for (const auto &c : cases) {
        const WireAnswer answer = call("GET", c.path, {}, c.headers);
        EXPECT_EQ(answer.status, c.status) << c.path.toStdString();
        EXPECT_EQ(answer.code(), c.code) << c.path.toStdString();
    }

    EXPECT_EQ(post("/api/logout", Json::object(), token).json(), Json::parse(R"({"ok":true})"));
    EXPECT_EQ(get("/api/floors", token).code(), "not_signed_in");
}

// A product the admin takes off sale is stored as the back office returns it, and the phones' catalogue drops it.
TEST_F(WaiterServerTest, AProductTakenOffSaleLeavesTheCatalogue)
{
    const QString token = signIn();
    const auto offered = [&] {
        std::set<std::int64_t> ids;
        const Json catalog = get("/api/catalog", token).json();
        for (const Json &product : catalog["products"])
            ids.insert(product["id"].get<std::int64_t>());
        return ids;
    };
    ASSERT_EQ(offered().count(kCoffeeId), 1u);
    MasterDataRepository(db()).upsertRecord(
        QStringLiteral("product.product"),
        Json{{"id", kCoffeeId}, {"display_name", "Coffee"}, {"lst_price", 3.5}, {"available_in_pos", false}});
    const std::set<std::int64_t> after = offered();
    EXPECT_EQ(after.count(kCoffeeId), 0u);
    EXPECT_EQ(after.count(kSandwichId), 1u);
}

TEST_F(WaiterServerTest, FloorsCatalogueTableAndPicturesAnswerFromTheStore)
{
    db().insert(
        ImagesCompanion::insert(QStringLiteral("product.product"), kCoffeeId, QByteArray("\xFF\xD8\xFF\xE0", 4)));
    db().insert(ImagesCompanion::insert(QStringLiteral("product.product"), kWaterId, QByteArray("\x89P", 2)));
    const QString token = signIn();
    const WireAnswer placed =
        post("/api/order", orderBody("phone-1", kTableId, Json::parse(R"([{"product_id":10,"qty":2,"note":" no sugar "},
                                                             {"product_id":11,"qty":1}])")),
             token);
    ASSERT_EQ(placed.status, 200) << placed.body.toStdString();

    const Json floors = get("/api/floors", token).json();
    EXPECT_EQ(floors["session_open"], true);
    EXPECT_EQ(floors["currency"], "SR");
    ASSERT_EQ(floors["floors"].size(), 2u);
    EXPECT_EQ(floors["floors"][0]["name"], "Terrace");
    EXPECT_EQ(floors["floors"][0]["tables"],
              Json::parse(R"([{"id":5,"number":12,"seats":4,"occupied":true,"total":17.35,"guests":1}])"));
    EXPECT_EQ(floors["floors"][1]["tables"],
              Json::parse(R"([{"id":6,"number":3,"seats":2,"occupied":false,"total":null,"guests":null}])"));

    const Json catalog = get("/api/catalog", token).json();
    EXPECT_EQ(catalog["currency"], "SR");
    EXPECT_EQ(catalog["categories"], Json::parse(R"([{"id":5,"name":"Drinks","parent_id":null}])"));
    const Json coffee = *std::find_if(catalog["products"].begin(), catalog["products"].end(),
                                      [](const Json &p) { return p["id"] == kCoffeeId; });
    EXPECT_EQ(coffee, Json::parse(R"({"id":10,"name":"Coffee","price":3.5,"taxes":[],"categ_ids":[5],"image":false})"));
    // What the page needs to add an order up as the till does: the taxes of each product and the service charge.
    const Json sandwich = *std::find_if(catalog["products"].begin(), catalog["products"].end(),
                                        [](const Json &p) { return p["id"] == kSandwichId; });
    EXPECT_EQ(sandwich["taxes"], Json::parse(R"([{"amount":15.0,"fixed":false,"included":false}])"));
    EXPECT_EQ(catalog["service_charge_percent"], 0.0);
    setServiceCharge(10, true);
    EXPECT_EQ(get("/api/catalog", token).json()["service_charge_percent"], 10.0);
    setServiceCharge(10, false);
    std::vector<std::string> names;
    for (const Json &p : catalog["products"])
        names.push_back(p["name"]);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));

    const Json table = get("/api/table/5", token).json();
    EXPECT_EQ(table["order"], placed.json()["order"]);
    EXPECT_EQ(table["guests"], 1);
    EXPECT_EQ(table["lines"], Json::parse(R"([{"name":"Coffee","qty":2.0,"note":"no sugar","total":7.0},
                                              {"name":"Sandwich","qty":1.0,"note":null,"total":10.35}])"));
    EXPECT_EQ(table["order_uuid"], sell().tableBills(m_session.uuid, kTableId).front().uuid.toStdString());
    Json empty = get("/api/table/6", token).json();
    // The bill the phone keys an order for: none here.
    EXPECT_EQ(empty["order_uuid"], nullptr);
    empty.erase("order_uuid");
    for (const char *stamp : {"service", "till_time", "order_hours", "paused", "last_service_closed_at"}) {
        EXPECT_TRUE(empty.contains(stamp)) << stamp;
        empty.erase(stamp);
    }
    EXPECT_EQ(empty, Json::parse(R"({"order":null,"total":null,"guests":null,"lines":[]})"));
    EXPECT_EQ(get("/api/table/999", token).json()["lines"], Json::array());
    EXPECT_EQ(get("/api/table/abc", token).code(), "unknown_table");

    const WireAnswer jpeg = get("/api/img/10", token);
    EXPECT_EQ(jpeg.status, 200);
    EXPECT_EQ(jpeg.header("content-type"), "image/jpeg");
    EXPECT_EQ(jpeg.header("cache-control"), "private, max-age=3600");
    EXPECT_EQ(jpeg.body, QByteArray("\xFF\xD8\xFF\xE0", 4));
    EXPECT_EQ(get("/api/img/12", token).header("content-type"), "image/png");
    EXPECT_EQ(get("/api/img/11", token).code(), "not_found");
    EXPECT_EQ(get("/api/img/1x", token).code(), "not_found");
}

TEST_F(WaiterServerTest, SeveralCurrencyRecordsGiveTheFirst)
{
    db().insert(MasterRecordsCompanion::insert(QStringLiteral("res.currency"), 2,
                                               QStringLiteral(R"({"id": 2, "name": "USD", "symbol": "$"})")));
    const QString token = signIn();
    EXPECT_EQ(get("/api/floors", token).json()["currency"], "SR");
    EXPECT_EQ(get("/api/catalog", token).json()["currency"], "SR");
}

TEST_F(WaiterServerTest, SignInRules)
{
    const struct {
        Json body;
        int status;
        const char *code;
    } cases[] = {
        {{{"employee_id", kSaraId}, {"pin", "1234"}}, 200, ""},
        {{{"employee_id", kSaraId}, {"pin", 1234}}, 200, ""},
        {{{"employee_id", kOmarId}, {"pin", "9999"}}, 200, ""},
        {{{"employee_id", kMonaId}, {"pin", "1111"}}, 404, "unknown_waiter"},
        {{{"employee_id", 999}, {"pin", "1234"}}, 404, "unknown_waiter"},
        {{{"employee_id", "21"}, {"pin", "1234"}}, 404, "unknown_waiter"},
        {{{"employee_id", kNadiaId}}, 401, "wrong_pin"},
        {{{"employee_id", kNadiaId}, {"pin", ""}}, 401, "wrong_pin"},
        {{{"employee_id", kOmarId}, {"pin", "1234"}}, 401, "wrong_pin"},
    };
    for (const auto &c : cases) {
        const WireAnswer answer = call("POST", "/api/login", toJsonBytes(c.body));
        EXPECT_EQ(answer.status, c.status) << c.body.dump();
        EXPECT_EQ(answer.code(), c.code) << c.body.dump();
        if (c.status == 200) {
            EXPECT_EQ(answer.json()["name"], c.body["employee_id"] == kSaraId ? "Sara" : "Omar");
        }
    }

    const WireAnswer array = call("POST", "/api/login", "[1,2]");
    EXPECT_EQ(array.status, 400);
    EXPECT_EQ(array.json()["error"]["message"], "The body must be a JSON object.");

    // A body of exactly the cap is read; one byte more is refused.
    QByteArray body = toJsonBytes(Json{{"employee_id", kSaraId}, {"pin", "1234"}});
    body += QByteArray(WaiterServer::maxBodyBytes - body.size(), ' ');
    EXPECT_EQ(call("POST", "/api/login", body).status, 200);
    body += ' ';
    const WireAnswer tooLarge = call("POST", "/api/login", body);
    EXPECT_EQ(tooLarge.status, 413);
    EXPECT_EQ(tooLarge.code(), "too_large");
}

TEST_F(WaiterServerTest, FiveWrongPinsLockTheWaiterOutForAMinuteOnTheMonotonicClock)
{
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(login(kSaraId, "0000").code(), "wrong_pin");
        m_monotonic += 1s;
    }
    // The right PIN is not even looked at, and the refusal is not counted.
    EXPECT_EQ(login(kSaraId, "1234").code(), "too_many_tries");
    EXPECT_EQ(login(kOmarId, "9999").status, 200) << "other waiters are not held up";
    m_monotonic += 54s; // 59 s after the first failure
    EXPECT_EQ(login(kSaraId, "1234").code(), "too_many_tries");
    m_monotonic += 1s; // the first failure is now 60 s old
    EXPECT_EQ(login(kSaraId, "1234").status, 200);
    // The success cleared the record.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(login(kSaraId, "0000").code(), "wrong_pin");
    EXPECT_EQ(login(kSaraId, "1234").status, 200);
}

TEST_F(WaiterServerTest, TokensLapseTwelveHoursAfterSignInWhateverTheTillClockSays)
{
    const QString token = signIn();
    const QString later = [&] {
        m_monotonic += 1h;
        return signIn();
    }();
    m_monotonic += 11h;
    // Use does not extend a token; moving the wall clock (the sales engine's) changes nothing either.
    m_nowMicros -= std::int64_t(24) * 3600 * 1000000;
    EXPECT_EQ(get("/api/floors", token).status, 200);
    m_monotonic += 1s;
    EXPECT_EQ(get("/api/floors", token).code(), "not_signed_in");
    EXPECT_EQ(get("/api/floors", later).status, 200);
    m_monotonic += 1h;
    EXPECT_EQ(get("/api/floors", later).code(), "not_signed_in");
}

TEST_F(WaiterServerTest, OrderBodiesAreCheckedBeforeAnythingIsWritten)
{
    const QString token = signIn();
    const Json coffee = Json::parse(R"([{"product_id":10,"qty":1}])");
    const struct {
        Json body;
        int status;
        const char *code;
        const char *message;
    } cases[] = {
        {{{"table_id", 5}, {"lines", coffee}}, 400, "bad_request", "uuid, table_id and lines are required."},
        {orderBody("", 5, coffee), 400, "bad_request", "uuid, table_id and lines are required."},
        {{{"uuid", "a"}, {"table_id", "5"}, {"lines", coffee}},
         400,
         "bad_request",
         "uuid, table_id and lines are required."},
        {orderBody("a", 5, Json::array()), 400, "bad_request", "uuid, table_id and lines are required."},
        {orderBody("a", 5, Json::parse(R"([{"product_id":10,"qty":1}, 7])")), 400, "bad_request",
         "Each line must be a JSON object."},
        {orderBody("a", 5, Json::parse(R"([{"product_id":10,"qty":"2"}])")), 400, "bad_request",
         "A line's qty must be a number."},
        {orderBody("a", 5, Json::parse(R"([{"product_id":10,"qty":1,"note":5}])")), 400, "bad_request",
         "A line's note must be text."},
        {orderBody("a", 5, Json::parse(R"([{"product_id":77,"qty":1},{"product_id":10,"qty":0}])")), 422,
         "no_known_items", ""},
        {orderBody("a", 999, coffee), 409, "unknown_table", ""},
    };
    const QString before = salesSnapshot();
    for (const auto &c : cases) {
        const WireAnswer answer = post("/api/order", c.body, token);
        EXPECT_EQ(answer.status, c.status) << c.body.dump();
        EXPECT_EQ(answer.code(), c.code) << c.body.dump();
        EXPECT_EQ(answer.json()["error"]["message"], c.message) << c.body.dump();
    }
    EXPECT_EQ(salesSnapshot(), before);
    EXPECT_TRUE(m_events.empty());

    // A note that is not text on a line that is dropped anyway is no fault.
    const WireAnswer kept = post(
        "/api/order",
        orderBody("b", 5, Json::parse(R"([{"product_id":10,"qty":1},{"product_id":77,"qty":1,"note":3}])")), token);
    EXPECT_EQ(kept.status, 200);
    EXPECT_EQ(kept.json()["skipped"], Json::parse(R"(["#77"])"));
}

TEST_F(WaiterServerTest, AnOrderLandsOnTheTablesBillAndIsAnnounced)
{
    const QString token = signIn();
    Json body =
        orderBody("phone-1", kTableId,
                  Json::parse(R"([{"product_id":10,"qty":2},{"product_id":77,"qty":1},{"product_id":11,"qty":0}])"));
    body["guests"] = 0;
    const WireAnswer first = post("/api/order", body, token);
    ASSERT_EQ(first.status, 200) << first.body.toStdString();
    const Json answer = first.json();
    std::vector<std::string> keys;
    for (const auto &item : answer.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"ok", "order", "total", "skipped", "kitchen"}));
    EXPECT_EQ(answer["skipped"], Json::parse(R"(["#77"])"));
    EXPECT_EQ(answer["kitchen"], "off");
    EXPECT_EQ(answer["total"], 7.0);
    EXPECT_TRUE(m_kitchenCalls.empty());

    const LocalOrder bill = sell().tableBills(m_session.uuid, kTableId).front();
    EXPECT_EQ(bill.employeeName, "Sara");
    EXPECT_EQ(bill.employeeId, kSaraId);
    EXPECT_EQ(bill.customerCount, 1);
    ASSERT_EQ(m_events.size(), 1u);
    EXPECT_EQ(m_events[0].waiterName, "Sara");
    EXPECT_EQ(m_events[0].tableNumber, 12);
    EXPECT_EQ(m_events[0].result.skipped, QStringList{QStringLiteral("#77")});
    EXPECT_EQ(m_events[0].kitchenError, std::nullopt);

    // Guests given as text are ignored; a higher count raises the bill's.
    body = orderBody("phone-2", kTableId, Json::parse(R"([{"product_id":10,"qty":1}])"));
    body["guests"] = "4";
    EXPECT_EQ(post("/api/order", body, token).status, 200);
    EXPECT_EQ(sell().order(bill.uuid).customerCount, 1);
    body["uuid"] = "phone-3";
    body["guests"] = 3;
    EXPECT_EQ(post("/api/order", body, token).json()["order"], bill.name.toStdString());
    EXPECT_EQ(sell().order(bill.uuid).customerCount, 3);
    EXPECT_EQ(billLines().front().qty, 4.0);
}

TEST_F(WaiterServerTest, KitchenSendIsAskedPerOrderAndItsFailureNeverFailsTheOrder)
{
    const QString token = signIn();
    m_autoKitchen = true;
    const WireAnswer sent =
        post("/api/order", orderBody("k-1", kTableId, Json::parse(R"([{"product_id":10}])")), token);
    EXPECT_EQ(sent.code(), "no_known_items") << "a missing qty counts as 0";
    const WireAnswer ok =
        post("/api/order", orderBody("k-2", kTableId, Json::parse(R"([{"product_id":10,"qty":1}])")), token);
    EXPECT_EQ(ok.json()["kitchen"], "sent");
    ASSERT_EQ(m_kitchenCalls.size(), 1u);
    EXPECT_EQ(m_kitchenCalls[0], sell().tableBills(m_session.uuid, kTableId).front().uuid);

    m_kitchenFailure = QStringLiteral("Exception: Grill: printer off");
    const Json failed =
        post("/api/order", orderBody("k-3", kTableId, Json::parse(R"([{"product_id":11,"qty":1}])")), token).json();
    EXPECT_EQ(failed["ok"], true);
    EXPECT_EQ(failed["kitchen"], "failed");
    EXPECT_EQ(failed["kitchen_error"], "Exception: Grill: printer off");
    EXPECT_EQ(m_events.back().kitchenError, QStringLiteral("Exception: Grill: printer off"));
    EXPECT_EQ(billLines().size(), 2u);
}

// Once its lines are on the bill an order has its answer, whatever the steps after meet: the automatic kitchen
// setting that cannot be read, or a store another program has locked when the table's number is read. A retry of
// the order gets that same answer and adds nothing.
TEST_F(WaiterServerTest, AStoredOrderIsAnsweredOnceWhateverTheLaterStepsMeet)
{
    SQLite::Database other(db().path().toStdString(), SQLite::OPEN_READWRITE);
    db().setBusyTimeout(0);
    int kitchenSends = 0;
    bool locked = false;
    const struct {
        const char *name;
        std::function<bool()> autoKitchen;
        std::function<void()> kitchen;
        const char *kitchenAnswer;
    } cases[] = {
        {"unreadable setting",
         []() -> bool { throw StoreException(StoreFailure::Busy, QStringLiteral("database is locked"), 5); }, [] {},
         "failed"},
        {"locked table", [] { return true; },
         [&] {
             // Another program takes the store while the kitchen prints.
             if (kitchenSends == 1) {
                 other.exec("BEGIN EXCLUSIVE;");
                 locked = true;
             }
         },
         "sent"},
    };
    for (const auto &c : cases) {
        WaiterServer::Collaborators with = collaborators();
        with.autoKitchen = c.autoKitchen;
        with.kitchen = [&, kitchen = c.kitchen](QString) -> QCoro::Task<> {
            ++kitchenSends;
            kitchen();
            return []() -> QCoro::Task<> { co_return; }();
        };
        startServer(std::move(with));
        const QString token = signIn();
        kitchenSends = 0;
        m_events.clear();
        const std::string uuid = std::string("stored-") + c.name;
        const Json body = orderBody(uuid, kGardenTableId, Json::parse(R"([{"product_id":10,"qty":1}])"));

        const WireAnswer first = post("/api/order", body, token);
        if (std::exchange(locked, false))
            other.exec("ROLLBACK;");
        EXPECT_EQ(first.status, 200) << c.name << ": " << first.body.toStdString();
        EXPECT_EQ(first.json()["ok"], true) << c.name;
        EXPECT_EQ(first.json()["kitchen"], c.kitchenAnswer) << c.name;
        const WireAnswer retry = post("/api/order", body, token);
        EXPECT_EQ(retry.status, 200) << c.name;
        EXPECT_EQ(retry.body, first.body) << c.name;
        const std::vector<LocalOrderLine> lines = billLines(kGardenTableId);
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_EQ(lines.front().qty, 1.0) << c.name;
        sell().discardDraft(lines.front().orderUuid);
        EXPECT_EQ(m_events.size(), 1u) << c.name;
        EXPECT_LE(kitchenSends, 1) << c.name;
    }
}

// A sign-in lasts only while its waiter does: each request finds the waiter still serving tables with the PIN they
// signed in with, or the phone is signed out (401, which sends the phone page back to its sign-in).
TEST_F(WaiterServerTest, ASignInEndsWhenItsWaiterIsRemovedMovedOrGivenAnotherPin)
{
    const QString sara = signIn(kSaraId, "1234");
    const QString omar = signIn(kOmarId, "9999");
    const QString before = salesSnapshot();

    EmployeesCompanion newPin;
    newPin.pinHash = std::optional(sha1Hex(QStringLiteral("5678")));
    db().update(newPin, Query().eq(QStringLiteral("id"), kSaraId));
    EXPECT_EQ(get("/api/floors", sara).code(), "not_signed_in");
    // The old token is gone for good, even with the old PIN back.
    EmployeesCompanion oldPin;
    oldPin.pinHash = std::optional(sha1Hex(QStringLiteral("1234")));
    db().update(oldPin, Query().eq(QStringLiteral("id"), kSaraId));
    EXPECT_EQ(get("/api/floors", sara).code(), "not_signed_in");
    const QString again = signIn(kSaraId, "1234");
    EXPECT_EQ(get("/api/floors", again).status, 200);

    // Moved to the cash desk: not a waiter any more.
    EmployeesCompanion cashierRole;
    cashierRole.role = QStringLiteral("cashier");
    db().update(cashierRole, Query().eq(QStringLiteral("id"), kSaraId));
    EXPECT_EQ(get("/api/catalog", again).code(), "not_signed_in");

    // Removed: his order is refused and nothing reaches a bill in his name.
    db().remove<Employee>(Query().eq(QStringLiteral("id"), kOmarId));
    const WireAnswer order =
        post("/api/order", orderBody("gone", kTableId, Json::parse(R"([{"product_id":10,"qty":1}])")), omar);
    EXPECT_EQ(order.status, 401);
    EXPECT_EQ(order.code(), "not_signed_in");
    EXPECT_EQ(salesSnapshot(), before);
    EXPECT_TRUE(m_events.empty());
}

TEST_F(WaiterServerTest, PausedTillOrClosedSessionRefusesNewOrdersButRepeatsStoredAnswers)
{
    const QString token = signIn();
    const Json body = orderBody("same", kTableId, Json::parse(R"([{"product_id":10,"qty":1}])"));
    const WireAnswer first = post("/api/order", body, token);
    ASSERT_EQ(first.status, 200);
    db().setValue(QStringLiteral("control.frozen"), QStringLiteral("1"));
    EXPECT_EQ(post("/api/order", orderBody("other", kTableId, body["lines"]), token).code(), "till_frozen");
    const WireAnswer repeated = post("/api/order", body, token);
    EXPECT_EQ(repeated.body, first.body);
    EXPECT_EQ(repeated.status, 200);
    db().setValue(QStringLiteral("control.frozen"), QStringLiteral("0"));

    sell().discardDraft(sell().tableBills(m_session.uuid, kTableId).front().uuid);
    sell().closeSession(m_session.uuid, std::nullopt, 100.0);
    EXPECT_EQ(post("/api/order", orderBody("other", kTableId, body["lines"]), token).code(), "no_session");
    EXPECT_EQ(get("/api/floors", token).json()["session_open"], false);
    EXPECT_EQ(m_events.size(), 1u);
}

// The phone sends an order again until it hears the answer: the till's answer to a uuid it has stored stays the
// first one, however many orders came since and whatever server answers now.
TEST_F(WaiterServerTest, AStoredOrderIsAnsweredFromTheStoreAfterFiveHundredOthersAndAfterTheServerIsMadeAgain)
{
    m_autoKitchen = true;
    QString token = signIn();
    const Json body = orderBody("first", kTableId, Json::parse(R"([{"product_id":10,"qty":2}])"));
    const WireAnswer first = post("/api/order", body, token);
    ASSERT_EQ(first.status, 200);
    EXPECT_EQ(first.json()["kitchen"], "sent");
    EXPECT_EQ(post("/api/order", body, token).body, first.body);

    // The others go to the garden table, through the handler itself: the sockets are not what is tested here.
    for (int i = 0; i < 500; ++i) {
        HttpRequest request;
        request.method = "POST";
        request.path = QStringLiteral("/api/order");
        request.headers = {{"authorization", "Bearer " + token.toUtf8()}};
        request.body = toJsonBytes(orderBody("other-" + std::to_string(i), kGardenTableId, body["lines"]));
        ASSERT_EQ(runTask(WaiterServer::handle(m_server, request)).status, 200);
    }
    const auto check = [&](const char *when) {
        const WireAnswer again = post("/api/order", body, token);
        EXPECT_EQ(again.status, 200) << when;
        EXPECT_EQ(again.body, first.body) << when;
        const std::vector<LocalOrderLine> lines = billLines();
        ASSERT_EQ(lines.size(), 1u) << when;
        EXPECT_EQ(lines.front().qty, 2.0) << when;
    };
    check("after 500 other orders");

    // A restart, a master-data load or a changed setting makes the server again over the same store.
    startServer();
    token = signIn();
    check("after the server was made again");
    EXPECT_EQ(m_events.size(), 501u) << "a repeat is not announced";
    EXPECT_EQ(m_kitchenCalls.size(), 501u) << "nor sent to the kitchen again";

    // A refused order is not stored: sent again once the till can take it, it is added.
    const Json refused = orderBody("refused", kTableId, Json::parse(R"([{"product_id":11,"qty":1}])"));
    db().setValue(QStringLiteral("control.frozen"), QStringLiteral("1"));
    EXPECT_EQ(post("/api/order", refused, token).code(), "till_frozen");
    db().setValue(QStringLiteral("control.frozen"), QStringLiteral("0"));
    EXPECT_EQ(post("/api/order", refused, token).status, 200);
    EXPECT_EQ(billLines().size(), 2u);
}

// The store keeps each order's answer for a week: a server starting drops older ones and nothing else.
TEST_F(WaiterServerTest, AnOrdersStoredAnswerIsDroppedAfterAWeek)
{
    const QString token = signIn();
    ASSERT_EQ(
        post("/api/order", orderBody("recent", kTableId, Json::parse(R"([{"product_id":10,"qty":1}])")), token).status,
        200);
    const QString old = WaiterServer::orderKeyPrefix() + QStringLiteral("old");
    db().setValue(
        old, QString::fromUtf8(toJsonBytes(
                 Json{{"at", QDateTime::currentDateTimeUtc().addDays(-8).toString(Qt::ISODateWithMs).toStdString()},
                      {"answer", {{"ok", true}}}})));
    db().setValue(WaiterServer::orderKeyPrefix() + QStringLiteral("unreadable"), QStringLiteral("{"));
    db().setValue(QStringLiteral("waiter.port"), QStringLiteral("8780"));
    startServer();
    EXPECT_EQ(db().getValue(old), std::nullopt);
    EXPECT_EQ(db().getValue(WaiterServer::orderKeyPrefix() + QStringLiteral("unreadable")), std::nullopt);
    EXPECT_NE(db().getValue(WaiterServer::orderKeyPrefix() + QStringLiteral("recent")), std::nullopt);
    EXPECT_EQ(db().getValue(QStringLiteral("waiter.port")), QStringLiteral("8780"));
}

// The floors and table answers give the phone the till's session and time, which the page stamps its orders with.
// An order the till has no answer for is taken only within that session and the hours the answers name, by the till's
// clock; anything else, an order stamped as taken while no session was open included, is refused with a sentence the
// page shows, and nothing is written. Orders without stamps are taken as before.
TEST_F(WaiterServerTest, AnOrderTheTillNeverHadIsTakenOnlyWithinTheServiceAndHoursItWasTakenIn)
{
    QDateTime wall = QDateTime::fromString(QStringLiteral("2026-03-01T09:30:00.000Z"), Qt::ISODateWithMs);
    WaiterServer::Collaborators with = collaborators();
    with.wallClock = [&wall] { return wall; };
    bool paused = false;
    with.frozen = [&paused] { return paused; };
    startServer(with);
    const QString token = signIn();
    const Json floors = get("/api/floors", token).json();
    EXPECT_EQ(floors["service"], m_session.uuid.toStdString());
    EXPECT_EQ(floors["till_time"], wall.toMSecsSinceEpoch());
    EXPECT_EQ(floors["order_hours"], 12);
    // Whether the office pauses the till, so that a phone can tell when a refusal for the pause no longer holds.
    EXPECT_EQ(floors["paused"], false);
    paused = true;
    EXPECT_EQ(get("/api/table/5", token).json()["paused"], true);
    paused = false;
    EXPECT_EQ(get("/api/table/5", token).json()["service"], m_session.uuid.toStdString());
    const qint64 hours = floors["order_hours"].get<qint64>();
    const qint64 now = wall.toMSecsSinceEpoch();
    const qint64 hour = 3600 * 1000;

    const std::string session = m_session.uuid.toStdString();
    const std::string other = "5d1c0d9e-0000-4000-8000-000000000000";
    // The stamps each order carries (an absent member is no stamp; a null "service" says no session was open).
    const struct {
        const char *name;
        Json stamps;
        int status;
        const char *code;
    } cases[] = {
        {"just taken", {{"service", session}, {"taken_at", now}}, 200, ""},
        {"taken the hours ago", {{"service", session}, {"taken_at", now - hours * hour}}, 200, ""},
        {"taken a moment longer ago",
         {{"service", session}, {"taken_at", now - hours * hour - 1}},
         409,
         "earlier_service"},
        {"taken 8 days ago", {{"service", session}, {"taken_at", now - 8 * 24 * hour}}, 409, "earlier_service"},
        {"a little ahead of the till", {{"service", session}, {"taken_at", now + 5 * 60 * 1000}}, 200, ""},
        {"stamped ahead of the till",
         {{"service", session}, {"taken_at", now + 5 * 60 * 1000 + 1}},
         409,
         "earlier_service"},
        {"stamped far ahead", {{"service", session}, {"taken_at", std::uint64_t(1) << 63}}, 409, "earlier_service"},
        {"in another session", {{"service", other}, {"taken_at", now}}, 409, "earlier_service"},
        {"taken while no session was open", {{"service", nullptr}, {"taken_at", now}}, 409, "earlier_service"},
        {"in no session, no time", {{"service", nullptr}}, 409, "earlier_service"},
        {"without a session stamp", {{"taken_at", now}}, 200, ""},
        {"in another session, no time", {{"service", other}}, 409, "earlier_service"},
        {"without stamps", Json::object(), 200, ""},
        {"a session that is not text", {{"service", 7}, {"taken_at", now}}, 400, "bad_request"},
        {"a time that is not whole", {{"service", session}, {"taken_at", 1.5}}, 400, "bad_request"},
        {"a time that is text", {{"service", session}, {"taken_at", "now"}}, 400, "bad_request"},
    };
    int taken = 0;
    for (const auto &c : cases) {
        Json body = orderBody(c.name, kTableId, Json::parse(R"([{"product_id":10,"qty":1}])"));
        body.update(c.stamps);
        const WireAnswer answer = post("/api/order", body, token);
        EXPECT_EQ(answer.status, c.status) << c.name << answer.body.toStdString();
        EXPECT_EQ(answer.code(), c.code) << c.name;
        if (c.status == 200)
            ++taken;
        if (c.status == 409) {
            EXPECT_EQ(answer.json()["error"]["message"],
                      "This order is from an earlier service: check the table and enter it again.")
                << c.name;
        }
        const std::vector<LocalOrderLine> lines = billLines();
        EXPECT_EQ(lines.empty() ? 0.0 : lines.front().qty, double(taken)) << c.name << ": nothing of a refusal stays";
        EXPECT_EQ(db().getValue(WaiterServer::orderKeyPrefix() + QString::fromUtf8(c.name)).has_value(),
                  c.status == 200)
            << c.name;
    }
    EXPECT_EQ(m_events.size(), std::size_t(taken));
}

// An order keyed while the phone knew no session open carries a null "service", its "taken_at" and
// "joins_next_service": it belongs to the first session that had not closed when it was taken (the first to open after
// it), and the till, which knows when each session opened and closed, takes it into that one only, whatever the phone
// saw meanwhile. The floors and table answers say when the last session that has closed closed, so that the phone
// judges the same way. An order of a page that does not send the new member is taken as before: a null "service" takes
// it from nobody.
TEST_F(WaiterServerTest, AnOrderKeyedWithNoSessionOpenGoesIntoTheFirstSessionOpenedAfterItAndNoOther)
{
    WaiterServer::Collaborators with = collaborators();
    // The till's clock, by which its sessions open and close.
    with.wallClock = [this] { return QDateTime::fromMSecsSinceEpoch(m_nowMicros / 1000, Qt::UTC); };
    startServer(with);
    const QString token = signIn();
    const auto now = [this] { return qint64(m_nowMicros / 1000); };
    const auto later = [this](int minutes) { m_nowMicros += std::int64_t(minutes) * 60 * 1000 * 1000; };
    // The cashier closes the session, its open bills discarded first.
    const auto closeTill = [this](const QString &sessionUuid) {
        for (const LocalOrder &bill : sell().tableBills(sessionUuid, kTableId))
            sell().discardDraft(bill.uuid);
        return sell().closeSession(sessionUuid, std::nullopt, 100.0).closedAt->microsSinceEpoch() / 1000;
    };
    const Json lines = Json::parse(R"([{"product_id":10,"qty":1}])");
    // An order's body as the page sends it; without `joins`, as a page that does not know the member.
    const auto keyed = [&](const char *uuid, Json service, Json takenAt, std::optional<Json> joins) {
        Json body = orderBody(uuid, kTableId, lines);
        body["service"] = std::move(service);
        body["taken_at"] = std::move(takenAt);
        if (joins)
            body["joins_next_service"] = std::move(*joins);
        return body;
    };

    EXPECT_EQ(get("/api/floors", token).json()["last_service_closed_at"], nullptr) << "no session has closed yet";
    const qint64 firstClosed = closeTill(m_session.uuid);
    later(60);
    const qint64 morning = now();
    const Json floors = get("/api/floors", token).json();
    EXPECT_EQ(floors["service"], nullptr);
    EXPECT_EQ(floors["last_service_closed_at"], firstClosed);
    EXPECT_EQ(post("/api/order", keyed("before-the-opening", nullptr, morning, true), token).code(), "no_session");

    later(60);
    const LocalSession second = openTill();
    later(5);
    const qint64 duringSecond = now();
    EXPECT_EQ(get("/api/table/5", token).json()["last_service_closed_at"], firstClosed);
    const struct {
        const char *uuid;
        Json service;
        Json takenAt;
        std::optional<Json> joins;
        int status;
        const char *code;
    } whileSecondIsOpen[] = {
        {"keyed in the morning", nullptr, morning, true, 200, ""},
        {"keyed in the morning, again", nullptr, morning, true, 200, ""},
        // The phone had not heard that the session opened.
        {"keyed after the opening", nullptr, duringSecond, true, 200, ""},
        // A page that does not send the new member: its null service takes the order from nobody, as before.
        {"of a page without the member", nullptr, morning, std::nullopt, 409, "earlier_service"},
        {"not joining", nullptr, morning, false, 409, "earlier_service"},
        // With a session stamped, that session holds.
        {"joining, with a session", second.uuid.toStdString(), duringSecond, true, 200, ""},
        {"joining, of another session", "5d1c0d9e", duringSecond, true, 409, "earlier_service"},
        {"joining, stamped ahead of the till", nullptr, duringSecond + 6 * 60 * 1000, true, 409, "earlier_service"},
        {"joining, not true or false", nullptr, morning, "yes", 400, "bad_request"},
        {"joining, with no time", nullptr, nullptr, true, 400, "bad_request"},
    };
    int taken = 0;
    for (const auto &c : whileSecondIsOpen) {
        const WireAnswer answer = post("/api/order", keyed(c.uuid, c.service, c.takenAt, c.joins), token);
        EXPECT_EQ(answer.status, c.status) << c.uuid << answer.body.toStdString();
        EXPECT_EQ(answer.code(), c.code) << c.uuid;
        taken += c.status == 200;
    }
    EXPECT_EQ(onTable(second.uuid), double(taken));

    later(120);
    const qint64 secondClosed = closeTill(second.uuid);
    later(30);
    const qint64 evening = now();
    EXPECT_EQ(get("/api/floors", token).json()["last_service_closed_at"], secondClosed);
    // The session the morning's order belonged to has closed: it never goes into a later one, open or not.
    const WireAnswer missedWithNoneOpen = post("/api/order", keyed("missed, none open", nullptr, morning, true), token);
    EXPECT_EQ(missedWithNoneOpen.status, 409);
    EXPECT_EQ(missedWithNoneOpen.code(), "missed_service");
    EXPECT_EQ(post("/api/order", keyed("keyed after the close", nullptr, evening, true), token).code(), "no_session");
    later(60);
    const LocalSession third = openTill();
    for (const auto &[uuid, takenAt] :
         {std::pair{"missed", morning}, std::pair{"keyed while the second was open", duringSecond}}) {
        const WireAnswer answer = post("/api/order", keyed(uuid, nullptr, takenAt, true), token);
        EXPECT_EQ(answer.status, 409) << uuid;
        EXPECT_EQ(answer.code(), "missed_service") << uuid;
        EXPECT_EQ(answer.json()["error"]["message"],
                  "This order was keyed before a service that has closed since: check the table and enter it again.");
        EXPECT_FALSE(db().getValue(WaiterServer::orderKeyPrefix() + QString::fromUtf8(uuid)).has_value()) << uuid;
    }
    // Keyed after the second closed, while none was open: the third is the first to open after it.
    EXPECT_EQ(post("/api/order", keyed("keyed after the close", nullptr, evening, true), token).status, 200);
    // An order the till took in the morning is still answered from its store.
    EXPECT_EQ(post("/api/order", keyed("keyed in the morning", nullptr, morning, true), token).status, 200);
    EXPECT_EQ(onTable(third.uuid), 1.0);
    EXPECT_EQ(m_events.size(), std::size_t(taken + 1));
}

// An order the till took is answered from the store whenever it comes again, whatever its stamps say by then: after the
// hours in which the page sends it, after the service closed and a new one opened, after the server is made again. The
// store keeps its answer far longer than that; once a server starting has dropped it, the order's stamps still keep it
// from being added again.
TEST_F(WaiterServerTest, AnOrderTheTillTookIsAnsweredFromTheStoreLongAfterThePageStopsSendingIt)
{
    QDateTime wall = QDateTime::fromString(QStringLiteral("2026-03-01T09:30:00.000Z"), Qt::ISODateWithMs);
    WaiterServer::Collaborators with = collaborators();
    with.wallClock = [&wall] { return wall; };
    startServer(with);
    QString token = signIn();
    Json body = orderBody("held-long", kTableId, Json::parse(R"([{"product_id":10,"qty":2}])"));
    body["service"] = m_session.uuid.toStdString();
    body["taken_at"] = wall.toMSecsSinceEpoch();
    const WireAnswer first = post("/api/order", body, token);
    ASSERT_EQ(first.status, 200) << first.body.toStdString();
    const QDateTime taken = wall;

    const auto repeated = [&](const char *when) {
        startServer(with);
        token = signIn();
        const WireAnswer again = post("/api/order", body, token);
        EXPECT_EQ(again.status, 200) << when;
        EXPECT_EQ(again.body, first.body) << when;
    };
    wall = taken.addSecs(std::chrono::seconds(WaiterServer::orderLife).count() + 1);
    repeated("past the hours in which the page sends it");
    sell().discardDraft(sell().tableBills(m_session.uuid, kTableId).front().uuid);
    sell().closeSession(m_session.uuid, std::nullopt, 100.0);
    const LocalSession next = openTill();
    repeated("in the next service");
    EXPECT_TRUE(sell().tableBills(next.uuid, kTableId).empty()) << "nothing reaches the next service's bill";
    wall = taken.addDays(WaiterServer::orderRecordDays);
    repeated("as long as the store keeps it");

    wall = taken.addDays(WaiterServer::orderRecordDays).addMSecs(1);
    startServer(with);
    EXPECT_EQ(db().getValue(WaiterServer::orderKeyPrefix() + QStringLiteral("held-long")), std::nullopt);
    token = signIn();
    EXPECT_EQ(post("/api/order", body, token).code(), "earlier_service");
    EXPECT_TRUE(sell().tableBills(next.uuid, kTableId).empty());
    EXPECT_EQ(m_events.size(), 1u);
}

// Every status the service sends carries its standard reason phrase.
TEST_F(WaiterServerTest, EveryStatusCarriesItsStandardReasonPhrase)
{
    const QString token = signIn();
    const QByteArray lines = R"([{"product_id":10,"qty":1}])";
    const auto order = [&](const char *uuid, const QByteArray &orderLines) {
        return toJsonBytes(orderBody(uuid, kTableId, Json::parse(orderLines)));
    };
    const QByteArray bearer = "Bearer " + token.toUtf8();
    const struct {
        QByteArray request;
        int status;
        const char *reason;
    } cases[] = {
        {requestBytes("GET", "/api/waiters", {}, {}), 200, "OK"},
        {requestBytes("POST", "/api/login", "[]", {}), 400, "Bad Request"},
        {requestBytes("GET", "/api/floors", {}, {}), 401, "Unauthorized"},
        {requestBytes("GET", "/nothing", {}, {}), 404, "Not Found"},
        {requestBytes("POST", "/api/order", order("o", R"([{"product_id":10,"qty":1}])"), {{"Authorization", bearer}}),
         200, "OK"},
        {requestBytes("POST", "/api/order", order("unknown", R"([{"product_id":77,"qty":1}])"),
                      {{"Authorization", bearer}}),
         422, "Unprocessable Content"},
        {requestBytes("POST", "/api/order", QByteArray(WaiterServer::maxBodyBytes + 1, ' '),
                      {{"Authorization", bearer}}),
         413, "Content Too Large"},
        {"GET /api/waiters HTTP/1.1\r\nHost: attacker.example\r\nConnection: close\r\n\r\n", 421,
         "Misdirected Request"},
    };
    for (const auto &c : cases) {
        const WireAnswer answer = sendRaw(m_port, c.request);
        EXPECT_EQ(answer.status, c.status) << c.request.left(40).toStdString();
        EXPECT_EQ(answer.reason, c.reason) << c.request.left(40).toStdString();
    }

    const auto lastReason = [&](const Json &body) { return post("/api/order", body, token).reason; };
    db().setValue(QStringLiteral("control.frozen"), QStringLiteral("1"));
    EXPECT_EQ(lastReason(orderBody("frozen", kTableId, Json::parse(lines))), "Locked");
    db().setValue(QStringLiteral("control.frozen"), QStringLiteral("0"));
    EXPECT_EQ(lastReason(orderBody("table", 999, Json::parse(lines))), "Conflict");
    for (int i = 0; i < WaiterServer::maxFailures; ++i)
        login(kOmarId, "0000");
    const WireAnswer locked = login(kOmarId, "9999");
    EXPECT_EQ(locked.status, 429);
    EXPECT_EQ(locked.reason, "Too Many Requests");
}

// HTTP/1.1 has a request that names two hosts refused: it is answered 400 before anything of it is read, whichever
// of the two names this machine.
TEST_F(WaiterServerTest, ARequestWithTwoHostLinesIsABadRequest)
{
    const QByteArray signInBody = toJsonBytes(Json{{"employee_id", kSaraId}, {"pin", "1234"}});
    for (const QByteArray &hosts : {QByteArray("Host: 127.0.0.1\r\nHost: attacker.example\r\n"),
                                    QByteArray("Host: attacker.example\r\nhost: 127.0.0.1\r\n"),
                                    QByteArray("HOST: 127.0.0.1\r\nHost: 127.0.0.1\r\n")}) {
        const WireAnswer answer = sendRaw(m_port, "POST /api/login HTTP/1.1\r\n" + hosts +
                                                      "Content-Type: application/json\r\nContent-Length: " +
                                                      QByteArray::number(signInBody.size()) + "\r\n\r\n" + signInBody);
        EXPECT_EQ(answer.status, 400) << hosts.toStdString();
        EXPECT_EQ(answer.reason, "Bad Request") << hosts.toStdString();
        EXPECT_FALSE(answer.body.contains("token")) << hosts.toStdString();
    }
    EXPECT_EQ(m_randomCount, 0) << "nobody was signed in";
    EXPECT_EQ(sendRaw(m_port, "GET /api/waiters HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").status, 200);
}

// HTTP/1.1 asks every request to name its host: an order without a Host line is answered 400 before it is read, and
// nothing of it is stored. A request of HTTP/1.0, which has no such rule, is answered as before.
TEST_F(WaiterServerTest, AnHttp11RequestWithoutAHostIsABadRequestAndWritesNothing)
{
    const QString token = signIn();
    const QByteArray order = toJsonBytes(orderBody("no-host", kTableId, Json::parse(R"([{"product_id":10,"qty":1}])")));
    const WireAnswer answer = sendRaw(m_port, "POST /api/order HTTP/1.1\r\nAuthorization: Bearer " + token.toUtf8() +
                                                  "\r\nContent-Type: application/json\r\nContent-Length: " +
                                                  QByteArray::number(order.size()) + "\r\n\r\n" + order);
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(answer.reason, "Bad Request");
    EXPECT_TRUE(sell().tableBills(m_session.uuid, kTableId).empty()) << "nothing stored";
    EXPECT_TRUE(m_events.empty());
    EXPECT_EQ(sendRaw(m_port, "GET /api/waiters HTTP/1.0\r\n\r\n").status, 200);
}

// A page elsewhere can point its own name at the till's address (DNS rebinding): the phone's browser then sends that
// name as the Host, and is refused before anything is read.
TEST_F(WaiterServerTest, OnlyAHostThatNamesThisMachineIsAnswered)
{
    const QByteArray machine = QHostInfo::localHostName().toUtf8();
    const struct {
        QByteArray host;
        bool answered;
    } cases[] = {
        {"127.0.0.1", true},
        {"192.168.1.20:8780", true},
        {"[::1]:8780", true},
        {"[fe80::1]", true},
        {"localhost:8780", true},
        {"LOCALHOST.", true},
        {machine, true},
        {machine + ".local:8780", true},
        {"attacker.example", false},
        {"attacker.example:8780", false},
        {"127.0.0.1.nip.io", false},
        {machine + ".attacker.example", false},
        {"localhost.attacker.example", false},
        {"", false},
        {"::1", false},
        {"[::1", false},
        {"[example]", false},
        {"127.0.0.1:", false},
        {"127.0.0.1:80x", false},
        {"127.0.0.1:8780:1", false},
    };
    const QString token = signIn();
    for (const auto &c : cases) {
        for (const QByteArray &path : {QByteArray("/"), QByteArray("/api/waiters"), QByteArray("/api/floors")}) {
            const QByteArray request = "GET " + path + " HTTP/1.1\r\nHost: " + c.host + "\r\nAuthorization: Bearer " +
                                       token.toUtf8() + "\r\nConnection: close\r\n\r\n";
            const WireAnswer answer = sendRaw(m_port, request);
            if (c.answered) {
                EXPECT_EQ(answer.status, 200) << c.host.toStdString() << path.toStdString();
            } else if (path == "/") {
                // A browser asking for the page is shown the address to use instead, and nothing else.
                EXPECT_EQ(answer.status, 421) << c.host.toStdString();
                EXPECT_EQ(answer.header("content-type"), "text/html; charset=utf-8") << c.host.toStdString();
                EXPECT_FALSE(answer.body.contains("<title>phone</title>")) << c.host.toStdString();
            } else {
                EXPECT_EQ(answer.status, 421) << c.host.toStdString() << path.toStdString();
                EXPECT_EQ(answer.code(), "misdirected_request") << c.host.toStdString();
            }
        }
    }
    // Nothing is signed in or ordered through a foreign name.
    const QByteArray body = toJsonBytes(orderBody("foreign", kTableId, Json::parse(R"([{"product_id":10,"qty":1}])")));
    const WireAnswer order = sendRaw(
        m_port, "POST /api/order HTTP/1.1\r\nHost: attacker.example\r\nAuthorization: Bearer " + token.toUtf8() +
                    "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    EXPECT_EQ(order.status, 421);
    EXPECT_TRUE(billLines().empty());
}

// A phone that opened the till by the router's name for it gets, for the page, a page in both languages that links
// the address the request came to; the API by that name stays refused as JSON, and signs nobody in.
TEST_F(WaiterServerTest, APageAskedForByAnUnknownNameNamesTheTillsAddress)
{
    const QByteArray link = "http://127.0.0.1:" + QByteArray::number(m_port) + "/";
    for (const QByteArray &path : {QByteArray("/"), QByteArray("/index.html")}) {
        const WireAnswer page =
            sendRaw(m_port, "GET " + path + " HTTP/1.1\r\nHost: till.lan:" + QByteArray::number(m_port) + "\r\n\r\n");
        EXPECT_EQ(page.status, 421) << path.toStdString();
        EXPECT_EQ(page.header("content-type"), "text/html; charset=utf-8");
        EXPECT_EQ(page.header("cache-control"), "no-store");
        EXPECT_TRUE(
            page.body.contains(QByteArray("<a class=\"go\" id=\"address\" href=\"" + link + "\">" + link + "</a>")))
            << page.body.toStdString();
        EXPECT_TRUE(page.body.contains("Open the till by its address"));
        EXPECT_TRUE(page.body.contains(QStringLiteral("افتح الكاشير بعنوانه").toUtf8()));
        EXPECT_FALSE(page.body.contains("till.lan"));
        EXPECT_FALSE(page.body.contains("<title>phone</title>"));
    }
    const QByteArray signInBody = toJsonBytes(Json{{"employee_id", kSaraId}, {"pin", "1234"}});
    for (const QByteArray &request : {QByteArray("GET /api/waiters HTTP/1.1\r\nHost: till.lan\r\n\r\n"),
                                      QByteArray("POST / HTTP/1.1\r\nHost: till.lan\r\nContent-Length: 0\r\n\r\n"),
                                      QByteArray("POST /api/login HTTP/1.1\r\nHost: till.home\r\nContent-Length: " +
                                                 QByteArray::number(signInBody.size()) + "\r\n\r\n" + signInBody)}) {
        const WireAnswer refused = sendRaw(m_port, request);
        EXPECT_EQ(refused.status, 421) << request.toStdString();
        EXPECT_EQ(refused.code(), "misdirected_request") << request.toStdString();
        EXPECT_FALSE(refused.body.contains("127.0.0.1"));
    }
}

// The machine is given a name while the service runs: once its names are read again it is answered, with no restart.
// A crowd of requests by names it does not have reads them once in a while only.
TEST_F(WaiterServerTest, ANameTheMachineTakesWhileRunningIsAnsweredOnceItsNamesAreReadAgain)
{
    QStringList names{QStringLiteral("localhost")};
    int reads = 0;
    WaiterServer::Collaborators with = collaborators();
    with.hostNames = [&] {
        ++reads;
        return names;
    };
    startServer(with);
    ASSERT_EQ(reads, 1);
    const auto pageBy = [this](const QByteArray &host) {
        return sendRaw(m_port, "GET / HTTP/1.1\r\nHost: " + host + "\r\n\r\n").status;
    };
    EXPECT_EQ(pageBy("till.lan"), 421);
    names << QStringLiteral("till.lan");
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(pageBy(i % 2 ? "till.lan" : "other.home"), 421) << i;
    EXPECT_EQ(reads, 1) << "read again at most once every " << WaiterServer::hostNamesReread.count() << " s";

    m_monotonic += WaiterServer::hostNamesReread;
    EXPECT_EQ(pageBy("till.lan"), 200);
    EXPECT_EQ(pageBy("TILL.LAN.:8780"), 200);
    EXPECT_EQ(pageBy("other.home"), 421);
    EXPECT_EQ(reads, 2);
    m_monotonic += WaiterServer::hostNamesReread;
    EXPECT_EQ(pageBy("other.home"), 421);
    EXPECT_EQ(reads, 3);
}

TEST_F(WaiterServerTest, ARetryWhileTheFirstAttemptIsUnderWayWaitsForItsAnswer)
{
    const QString token = signIn();
    Gate kitchenDone;
    int sends = 0;
    WaiterServer::Collaborators with = collaborators();
    with.autoKitchen = [] { return true; };
    with.kitchen = [&](QString) -> QCoro::Task<> {
        ++sends;
        return [](Gate *gate) -> QCoro::Task<> {
            QCoro::Task<> passing = gate->passed();
            co_await std::move(passing);
        }(&kitchenDone);
    };
    auto server = WaiterServer::create(db(), sell(), with);
    const QByteArray login = toJsonBytes(Json{{"employee_id", kSaraId}, {"pin", "1234"}});
    HttpRequest signInRequest{"POST", "/api/login", QStringLiteral("/api/login"), {}, {}, login};
    const QString own = QString::fromStdString(
        parseJson(QByteArrayView(runTask(WaiterServer::handle(server, signInRequest)).body))->value("token", ""));

    HttpRequest order;
    order.method = "POST";
    order.path = QStringLiteral("/api/order");
    order.headers = {{"authorization", "Bearer " + own.toUtf8()}};
    order.body = toJsonBytes(orderBody("twice", kTableId, Json::parse(R"([{"product_id":10,"qty":1}])")));
    // Both start now; the first waits in the kitchen, the second for the first.
    QCoro::Task<HttpResponse> first = WaiterServer::handle(server, order);
    QCoro::Task<HttpResponse> second = WaiterServer::handle(server, order);
    EXPECT_EQ(sends, 1);
    EXPECT_EQ(billLines().front().qty, 1.0);
    kitchenDone.open();
    const HttpResponse a = runTask(std::move(first));
    const HttpResponse b = runTask(std::move(second));
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, b.body);
    EXPECT_EQ(sends, 1);
    EXPECT_EQ(billLines().front().qty, 1.0);
    EXPECT_EQ(m_events.size(), 1u);

    // A refused first attempt: the retry hears the same refusal.
    db().setValue(QStringLiteral("control.frozen"), QStringLiteral("1"));
    order.body = toJsonBytes(orderBody("frozen", kTableId, Json::parse(R"([{"product_id":10,"qty":1}])")));
    EXPECT_EQ(runTask(WaiterServer::handle(server, order)).status, 423);
    server->stop();
}

TEST_F(WaiterServerTest, TenCopiesOfOneOrderSentAtOnceAllGetTheWholeAnswer)
{
    // The first copy waits in the kitchen until every copy has arrived; each copy is seen arriving by the one
    // look at the clock its sign-in check makes.
    Gate kitchenDone;
    int sends = 0;
    int clockReads = 0;
    WaiterServer::Collaborators with = collaborators();
    with.clock = [&] {
        ++clockReads;
        return m_monotonic;
    };
    with.autoKitchen = [] { return true; };
    with.kitchen = [&](QString) -> QCoro::Task<> {
        ++sends;
        return [](Gate *gate) -> QCoro::Task<> {
            QCoro::Task<> passing = gate->passed();
            co_await std::move(passing);
        }(&kitchenDone);
    };
    startServer(with);
    const QString token = signIn();
    clockReads = 0;

    const QByteArray request =
        requestBytes("POST", "/api/order",
                     toJsonBytes(orderBody("one-order", kTableId, Json::parse(R"([{"product_id":10,"qty":2}])"))),
                     {{"Authorization", "Bearer " + token.toUtf8()}});
    constexpr int kCopies = 10;
    std::vector<std::unique_ptr<QTcpSocket>> phones;
    std::vector<QByteArray> received(kCopies);
    int closed = 0;
    for (int i = 0; i < kCopies; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        QTcpSocket *s = socket.get();
        QObject::connect(s, &QTcpSocket::connected, s, [s, request] { s->write(request); });
        QObject::connect(s, &QTcpSocket::readyRead, s, [s, &received, i] { received[size_t(i)] += s->readAll(); });
        QObject::connect(s, &QTcpSocket::disconnected, s, [&closed] { ++closed; });
        socket->connectToHost(QHostAddress::LocalHost, m_port);
        phones.push_back(std::move(socket));
    }
    ASSERT_TRUE(waitUntil([&] { return clockReads == kCopies; })) << clockReads << " copies arrived";
    EXPECT_EQ(sends, 1);
    kitchenDone.open();
    ASSERT_TRUE(waitUntil([&] { return closed == kCopies; })) << closed << " answers";

    const WireAnswer first = parseAnswer(received[0]);
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.json()["kitchen"], "sent");
    for (int i = 0; i < kCopies; ++i) {
        const WireAnswer copy = parseAnswer(received[size_t(i)]);
        EXPECT_EQ(copy.status, 200) << "copy " << i;
        EXPECT_EQ(copy.header("content-type"), "application/json; charset=utf-8") << "copy " << i;
        EXPECT_EQ(copy.body, first.body) << "copy " << i;
    }
    EXPECT_EQ(sends, 1);
    EXPECT_EQ(m_events.size(), 1u);
    EXPECT_EQ(sell().tableBills(m_session.uuid, kTableId).size(), 1u);
    ASSERT_EQ(billLines().size(), 1u);
    EXPECT_EQ(billLines().front().qty, 2.0);
}

TEST_F(WaiterServerTest, QuantitiesThatCannotBePricedAreRefusedBeforeAnythingIsWritten)
{
    const QString token = signIn();
    // A free jug of water, a gold-leaf dessert at 9,000,000 with 15 % VAT on top, and a crate whose only price is a
    // fixed deposit tax of 20,000,000 a unit.
    constexpr std::int64_t kJugId = 30;
    constexpr std::int64_t kGoldId = 31;
    constexpr std::int64_t kCrateId = 32;
    db().insert(TaxesCompanion::insert(QStringLiteral("Deposit"), 2e7, QStringLiteral("fixed"), 3, false, 3));
    db().insert(
        ProductsCompanion::insert(kJugId, QStringLiteral("Water jug"), 0.0, kJugId, {}, {}, u"[]"_qs, u"[]"_qs));
    db().insert(
        ProductsCompanion::insert(kGoldId, QStringLiteral("Gold leaf"), 9e6, kGoldId, {}, {}, u"[]"_qs, u"[1]"_qs));
    db().insert(
        ProductsCompanion::insert(kCrateId, QStringLiteral("Crate"), 0.0, kCrateId, {}, {}, u"[]"_qs, u"[3]"_qs));
    const struct {
        std::int64_t product;
        QByteArray qty;
        const char *message;
    } cases[] = {
        // No quantity beyond a million, whatever it costs: the free jug's 1e300 would reach the kitchen ticket.
        {kJugId, "1e300", "A line's quantity is too large."},
        {kJugId, "1000001", "A line's quantity is too large."},
        {kCoffeeId, "1e308", "A line's quantity is too large."},
        {kCoffeeId, "1.7976931348623157e308", "A line's quantity is too large."},
        // Within that, the whole line with its taxes must stay an amount the till keeps to the cent.
        {kGoldId, "1000000", "A line's amount is too large."},
        {kCrateId, "1000000", "A line's amount is too large."},
        // Past what a double holds, or no number at all: not JSON the till reads.
        {kCoffeeId, "1e400", "The body must be a JSON object."},
        {kCoffeeId, "-1e400", "The body must be a JSON object."},
        {kCoffeeId, "NaN", "The body must be a JSON object."},
        {kCoffeeId, "Infinity", "The body must be a JSON object."},
    };
    const QString before = salesSnapshot();
    for (const auto &c : cases) {
        const QByteArray body = R"({"uuid":"q-)" + c.qty + R"(","table_id":5,"lines":[{"product_id":11,"qty":1},)" +
                                R"({"product_id":)" + QByteArray::number(c.product) + R"(,"qty":)" + c.qty + "}]}";
        const WireAnswer answer = call("POST", "/api/order", body, {{"Authorization", "Bearer " + token.toUtf8()}});
        const std::string label = std::to_string(c.product) + " x " + c.qty.toStdString();
        EXPECT_EQ(answer.status, 400) << label << " -> " << answer.body.toStdString();
        EXPECT_EQ(answer.code(), "bad_request") << label;
        EXPECT_EQ(answer.json()["error"]["message"], c.message) << label;
    }
    EXPECT_EQ(salesSnapshot(), before);
    EXPECT_TRUE(m_events.empty());

    // Just inside the bounds, the lines are priced and kept: 8.1e12 with 15 % VAT, and 400,000 deposits of 2e7.
    const WireAnswer large =
        post("/api/order", orderBody("q-large", kTableId, Json::parse(R"([{"product_id":30,"qty":1000000},
                                                            {"product_id":31,"qty":900000},
                                                            {"product_id":32,"qty":400000}])")),
             token);
    EXPECT_EQ(large.status, 200) << large.body.toStdString();
    EXPECT_EQ(large.json()["total"], 17315000000000.0);
}

// The bounds hold for a line as the bill stores it: plain lines of one product merge, with each other and with the
// equal line already on the bill, and an order that would take one past them is refused whole.
TEST_F(WaiterServerTest, TheBoundsHoldForLinesAsStoredAfterMerging)
{
    const QString token = signIn();
    constexpr std::int64_t kGoldId = 31;
    db().insert(
        ProductsCompanion::insert(kGoldId, QStringLiteral("Gold leaf"), 9e6, kGoldId, {}, {}, u"[]"_qs, u"[1]"_qs));
    ASSERT_EQ(
        post("/api/order", orderBody("held", kTableId, Json::parse(R"([{"product_id":10,"qty":1}])")), token).status,
        200);
    const QString before = salesSnapshot();
    const std::size_t announced = m_events.size();
    const struct {
        const char *lines;
        const char *message;
    } cases[] = {
        {R"([{"product_id":10,"qty":1000000},{"product_id":10,"qty":1000000},{"product_id":10,"qty":1000000}])",
         "A line's quantity is too large."},
        // The bill holds one coffee already.
        {R"([{"product_id":10,"qty":1000000}])", "A line's quantity is too large."},
        // 5,175,000,000,000 each with its VAT, past 10^13 together; the sandwich before them is not stored either.
        {R"([{"product_id":11,"qty":1},{"product_id":31,"qty":500000},{"product_id":31,"qty":500000,"note":"  "}])",
         "A line's amount is too large."},
    };
    for (const auto &c : cases) {
        const WireAnswer answer = post("/api/order", orderBody("merged", kTableId, Json::parse(c.lines)), token);
        EXPECT_EQ(answer.status, 400) << c.lines << " -> " << answer.body.toStdString();
        EXPECT_EQ(answer.code(), "bad_request") << c.lines;
        EXPECT_EQ(answer.json()["error"]["message"], c.message) << c.lines;
    }
    EXPECT_EQ(salesSnapshot(), before);
    EXPECT_EQ(m_events.size(), announced);

    // Lines with notes stay lines of their own, each within the bounds; a refused uuid was not remembered.
    const WireAnswer noted =
        post("/api/order", orderBody("merged", kTableId, Json::parse(R"([{"product_id":10,"qty":999999},
                                                         {"product_id":10,"qty":1000000,"note":"for the staff"}])")),
             token);
    EXPECT_EQ(noted.status, 200) << noted.body.toStdString();
    std::vector<double> quantities;
    for (const LocalOrderLine &line : billLines())
        quantities.push_back(line.qty);
    EXPECT_EQ(quantities, (std::vector<double>{1000000.0, 1000000.0}));
}

TEST_F(WaiterServerTest, AnOrderIsServedWhileTwoHundredIdleConnectionsAreOpen)
{
    // No connection times out while the test runs: the order gets in only if the server makes room for it.
    WaiterServer::Collaborators with = collaborators();
    with.connectionTimeout = std::chrono::hours(1);
    // The idle clients have been silent for a second by the time the order comes: only then may one be cut.
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    with.connectionClock = [&now] { return now; };
    startServer(with);
    const QString token = signIn();

    constexpr int kIdle = 200;
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    int connected = 0;
    for (int i = 0; i < kIdle; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        QObject::connect(socket.get(), &QTcpSocket::connected, socket.get(), [&connected] { ++connected; });
        socket->connectToHost(QHostAddress::LocalHost, m_port);
        idle.push_back(std::move(socket));
    }
    ASSERT_TRUE(waitUntil([&] { return connected == kIdle; })) << connected << " idle clients connected";
    const auto open = [&idle] {
        return std::count_if(idle.begin(), idle.end(),
                             [](const auto &socket) { return socket->state() == QAbstractSocket::ConnectedState; });
    };
    // The crowd beyond its address's places is turned away as it comes; the rest wait for their requests.
    ASSERT_TRUE(waitUntil([&] { return open() == WaiterServer::maxConnectionsPerAddress; })) << open() << " open";
    now += std::chrono::seconds(1);

    const WireAnswer placed =
        post("/api/order", orderBody("among-idle", kTableId, Json::parse(R"([{"product_id":10,"qty":1}])")), token);
    EXPECT_EQ(placed.status, 200) << placed.body.toStdString();
    EXPECT_EQ(billLines().size(), 1u);
    EXPECT_GT(open(), 0) << "only the idle connections in the way were closed";
}

// Hostile or broken phones: whatever arrives, the answer is a client error and the till's data stays as it was.
TEST_F(WaiterServerTest, FuzzedBodiesAndHeadersGetClientErrorsAndChangeNothing)
{
    const QString token = signIn();
    const QString before = salesSnapshot();
    std::mt19937 random(20261214);
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    const auto junkValue = [&]() -> Json {
        switch (pick(12)) {
        case 0:
            return nullptr;
        case 1:
            return pick(2) == 0;
        case 2:
            return std::int64_t(random()) - (1ll << 31);
        case 3:
            return -1.5e308;
        case 4:
            return std::numeric_limits<std::int64_t>::max();
        case 5:
            return std::numeric_limits<std::uint64_t>::max();
        case 6:
            return "\xD9\x82\xD9\x87\xD9\x88\xD8\xA9"; // Arabic text
        case 7:
            return std::string(size_t(pick(300)), 'x');
        case 8:
            return Json::array({1, "2", nullptr});
        case 9:
            return Json::object({{"product_id", 9999}, {"qty", 1}});
        case 10: {
            Json deep = Json::array();
            for (int i = 0; i < 300; ++i)
                deep = Json::array({deep});
            return deep;
        }
        default:
            return "";
        }
    };
    // Valid in shape but naming no known product, so that no mutation can make an order that the till keeps.
    const Json base = Json::parse(R"({"uuid":"fuzz","table_id":5,"guests":2,
        "lines":[{"product_id":9999,"qty":1,"note":"n"},{"product_id":-4,"qty":2.5,"note":null}]})");
    for (int round = 0; round < 150; ++round) {
        Json body = base;
        body["uuid"] = "fuzz-" + std::to_string(round);
        const int mutations = 1 + pick(3);
        for (int m = 0; m < mutations; ++m) {
            Json &lines = body["lines"];
            Json *line = lines.is_array() && lines.size() >= 2 ? &lines[size_t(pick(2))] : nullptr;
            switch (pick(5)) {
            case 0:
                body[std::array{"uuid", "table_id", "guests", "lines"}[size_t(pick(4))]] = junkValue();
                break;
            case 1:
                if (line && line->is_object())
                    (*line)[std::array{"product_id", "qty", "note"}[size_t(pick(3))]] = junkValue();
                break;
            case 2:
                if (lines.is_array())
                    lines.push_back(junkValue());
                break;
            case 3:
                body.erase(std::array{"uuid", "table_id", "lines"}[size_t(pick(3))]);
                break;
            default:
                if (line)
                    *line = junkValue();
                break;
            }
        }
        QByteArray bytes = QByteArray::fromStdString(body.dump(-1, ' ', false, Json::error_handler_t::replace));
        if (pick(4) == 0)
            bytes.truncate(pick(int(bytes.size())));
        if (pick(4) == 0 && !bytes.isEmpty())
            bytes[pick(int(bytes.size()))] = char(pick(256));
        const QByteArray path = pick(3) == 0 ? QByteArray("/api/login") : QByteArray("/api/order");
        const WireAnswer answer = call("POST", path, bytes, {{"Authorization", "Bearer " + token.toUtf8()}});
        EXPECT_GE(answer.status, 400) << bytes.left(300).toStdString();
        EXPECT_LT(answer.status, 500) << bytes.left(300).toStdString() << " -> " << answer.body.toStdString();
    }

    const QByteArray badHeaders[] = {
        "Authorization: Bearer " + QByteArray(8000, 'A') + "\r\n",
        "Authorization: Bearer \xFF\xFE\r\n",
        "Authorization: \r\n",
        "Authorization: Bearer " + token.toUtf8().left(31) + "\r\n",
        "Authorization: Bearer " + token.toUtf8() + "x\r\n",
        "X-" + QByteArray(5000, 'h') + ": 1\r\n",
        "Content-Length: 99999999\r\n",
        "Authorization: Bearer a\r\nAuthorization: Bearer b\r\n",
        "Broken header line\r\n",
    };
    const QByteArray paths[] = {
        "/api/floors",   "/api/img/%00", "/api/table/%FF%FE", "/api/../api/catalog", "/api/img/99999999999999999999999",
        "/api/table/-1", "/api/order"};
    for (const QByteArray &header : badHeaders) {
        for (const QByteArray &path : paths) {
            const QByteArray method = path == "/api/order" ? "POST" : "GET";
            const QByteArray request =
                method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + header + "Content-Length: 0\r\n\r\n";
            const WireAnswer answer = sendRaw(m_port, request);
            EXPECT_GE(answer.status, 400) << header.left(80).toStdString() << path.toStdString();
            EXPECT_LT(answer.status, 500) << header.left(80).toStdString() << path.toStdString();
        }
    }
    for (int round = 0; round < 60; ++round) {
        QByteArray garbage(1 + pick(600), Qt::Uninitialized);
        for (char &c : garbage)
            c = char(pick(256));
        const WireAnswer answer = sendRaw(m_port, "POST /api/order HTTP/1.1\r\n" + garbage + "\r\n\r\n");
        EXPECT_TRUE(answer.status == 0 || (answer.status >= 400 && answer.status < 500)) << answer.status;
    }

    EXPECT_EQ(salesSnapshot(), before);
    EXPECT_TRUE(m_events.empty());
    EXPECT_EQ(get("/api/floors", token).status, 200) << "the service goes on";
}

// A phone order goes only onto the bill of the guests it was keyed for. It names the bill the phone knew at the tap:
// the till adds it there while that bill is open, on whatever table it stands, and refuses it once it was paid (or
// discarded). One keyed while the table had no bill open joins the bill opened since, unless a bill of the table was
// paid after it was keyed; with none, it opens one. A body without the member is taken as before: the table's oldest
// open bill.
TEST_F(WaiterServerTest, AnOrderGoesOnlyOntoTheBillOfTheGuestsItWasKeyedFor)
{
    WaiterServer::Collaborators with = collaborators();
    with.wallClock = [this] { return QDateTime::fromMSecsSinceEpoch(m_nowMicros / 1000, Qt::UTC); };
    startServer(with);
    const QString token = signIn();
    const auto now = [this] { return qint64(m_nowMicros / 1000); };
    const Json coffee = Json::parse(R"([{"product_id":10,"qty":1}])");
    const auto keyed = [&](const char *uuid, Json bill, qint64 takenAt) {
        Json body = orderBody(uuid, kTableId, coffee);
        body["service"] = m_session.uuid.toStdString();
        body["taken_at"] = takenAt;
        body["bill"] = std::move(bill);
        return body;
    };
    const auto coffeesOn = [this](const QString &billUuid) {
        double qty = 0;
        for (const LocalOrderLine &line : sell().linesOf(billUuid))
            qty += line.qty;
        return qty;
    };

    // The first guests' bill, as the phone read it.
    const LocalOrder first = sell().draftFor(cashier(), m_session.uuid, {.guests = 2, .tableId = kTableId});
    sell().addProduct(first.uuid, product(kSandwichId));
    const Json table = get("/api/table/5", token).json();
    EXPECT_EQ(table["order_uuid"], first.uuid.toStdString());
    const qint64 whileFirstSat = now();
    EXPECT_EQ(post("/api/order", keyed("for the first guests", first.uuid.toStdString(), whileFirstSat), token).status,
              200);
    EXPECT_EQ(coffeesOn(first.uuid), 2.0) << "the sandwich and the coffee";

    // The first guests pay and leave; the next sit down and their bill is opened at the till.
    m_nowMicros += 60'000'000;
    pay(first.uuid);
    m_nowMicros += 60'000'000;
    const LocalOrder next = sell().draftFor(cashier(), m_session.uuid, {.guests = 3, .tableId = kTableId});
    sell().addProduct(next.uuid, product(kSandwichId));
    const WireAnswer late =
        post("/api/order", keyed("late, for the first guests", first.uuid.toStdString(), whileFirstSat), token);
    EXPECT_EQ(late.status, 409);
    EXPECT_EQ(late.code(), "bill_closed");
    EXPECT_EQ(late.json()["error"]["message"], "The bill this order was keyed for is no longer open: check the table, "
                                               "then send it as a new order or discard it.");
    // Keyed while the table had no bill open, before the first guests paid: they may have gone.
    const WireAnswer none = post("/api/order", keyed("keyed with no bill", nullptr, whileFirstSat - 1000), token);
    EXPECT_EQ(none.status, 409);
    EXPECT_EQ(none.code(), "table_paid_since");
    EXPECT_EQ(none.json()["error"]["message"], "A bill of this table was paid after this order was keyed: check the "
                                               "table, then send it as a new order or discard it.");
    EXPECT_EQ(coffeesOn(next.uuid), 1.0) << "nothing of the first guests' orders on the next guests' bill";
    EXPECT_FALSE(db().getValue(WaiterServer::orderKeyPrefix() + QStringLiteral("keyed with no bill")).has_value());

    // Keyed with no bill open after the payment: it joins the bill opened since.
    EXPECT_EQ(post("/api/order", keyed("for the next guests", nullptr, now() - 30'000), token).status, 200);
    EXPECT_EQ(coffeesOn(next.uuid), 2.0);
    // A repeat of an order the till took is answered from its store, whatever has become of its bill.
    EXPECT_EQ(post("/api/order", keyed("for the first guests", first.uuid.toStdString(), whileFirstSat), token).status,
              200);

    // A second bill on the table: the order goes onto the one it names, not the oldest.
    const LocalOrder second =
        sell().draftFor(cashier(), m_session.uuid, {.guests = 1, .newBill = true, .tableId = kTableId});
    sell().addProduct(second.uuid, product(kSandwichId));
    EXPECT_EQ(post("/api/order", keyed("for the second bill", second.uuid.toStdString(), now()), token).status, 200);
    EXPECT_EQ(coffeesOn(second.uuid), 2.0);
    EXPECT_EQ(coffeesOn(next.uuid), 2.0);
    // Moved to the garden's table 3 since: the order goes with it, and the answer and the till's notice name table 3.
    sell().moveOrderToTable(second.uuid, kGardenTableId);
    const Json moved = post("/api/order", keyed("after the move", second.uuid.toStdString(), now()), token).json();
    EXPECT_EQ(moved["table"], 3) << moved.dump();
    EXPECT_EQ(moved["table_id"], kGardenTableId) << moved.dump();
    EXPECT_EQ(coffeesOn(second.uuid), 3.0);
    ASSERT_FALSE(m_events.empty());
    EXPECT_EQ(m_events.back().tableNumber, 3);
    // Discarded at the till: no longer open.
    sell().discardDraft(second.uuid);
    EXPECT_EQ(post("/api/order", keyed("after the discard", second.uuid.toStdString(), now()), token).code(),
              "bill_closed");

    // Without the member, as before: the table's oldest open bill.
    Json plain = orderBody("of another caller", kTableId, coffee);
    EXPECT_EQ(post("/api/order", plain, token).status, 200);
    EXPECT_EQ(coffeesOn(next.uuid), 3.0);
    // A bill that is not text, and no bill without the moment it was keyed, are the caller's mistakes.
    Json wrong = keyed("a number", 7, now());
    EXPECT_EQ(post("/api/order", wrong, token).code(), "bad_request");
    Json untimed = keyed("untimed", nullptr, now());
    untimed.erase("taken_at");
    untimed.erase("service");
    EXPECT_EQ(post("/api/order", untimed, token).code(), "bad_request");
}

// Every answer names the version of the page served, so that a tab of another version reloads itself before it sends;
// an order sent from one names its version and is refused. One that names none is taken as before.
TEST_F(WaiterServerTest, EveryAnswerNamesThePageVersionAndAnOrderOfAnotherVersionIsRefused)
{
    WaiterServer::Collaborators with = collaborators();
    with.page = [] {
        return QByteArrayLiteral("<!DOCTYPE html><meta name=\"zarvo-page-version\" content=\"7\"><title>phone</title>");
    };
    startServer(with);
    const QString token = signIn();
    for (const WireAnswer &answer : {call("GET", "/"), get("/api/floors", token), get("/api/nothing", token),
                                     get("/api/floors", QStringLiteral("not-a-token"))})
        EXPECT_EQ(answer.header(WaiterServer::pageVersionHeader), "7") << answer.status;
    const Json coffee = Json::parse(R"([{"product_id":10,"qty":1}])");
    Json other = orderBody("of version 6", kTableId, coffee);
    other["page_version"] = "6";
    const WireAnswer refused = post("/api/order", other, token);
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(refused.code(), "page_outdated");
    Json same = orderBody("of version 7", kTableId, coffee);
    same["page_version"] = "7";
    EXPECT_EQ(post("/api/order", same, token).status, 200);
    EXPECT_EQ(post("/api/order", orderBody("of no version", kTableId, coffee), token).status, 200);
    EXPECT_EQ(billLines().front().qty, 2.0);

    // A page that names no version: no header, and no order refused for it.
    startServer();
    const QString again = signIn();
    EXPECT_TRUE(get("/api/floors", again).header(WaiterServer::pageVersionHeader).isEmpty());
    other["uuid"] = "of version 6, to a till that names none";
    EXPECT_EQ(post("/api/order", other, again).status, 200);
}

// A page from before the versions names no "page_version" but sends the page's own members: its orders are refused
// before anything is written, in a sentence that such a page shows as it is, whatever else the body says (a bill of
// the table, the pause). A body with none of those members is another caller's, taken as the API says; a repeat of an
// order the till took is answered from its answer.
TEST_F(WaiterServerTest, AnOrderOfAPageBeforeTheVersionsIsRefusedAndOneOfAnotherCallerTakenAsBefore)
{
    WaiterServer::Collaborators with = collaborators();
    with.page = [] {
        return QByteArrayLiteral("<!DOCTYPE html><meta name=\"zarvo-page-version\" content=\"7\"><title>phone</title>");
    };
    startServer(with);
    const QString token = signIn();
    const Json coffee = Json::parse(R"([{"product_id":10,"qty":1}])");
    const qint64 now = get("/api/floors", token).json()["till_time"].get<qint64>();
    const std::string session = m_session.uuid.toStdString();
    const struct {
        const char *name;
        Json members;
    } cases[] = {
        {"stamped at the send", {{"service", session}, {"taken_at", now}}},
        {"a service alone", {{"service", session}}},
        {"a moment alone", {{"taken_at", now}}},
        {"for the next service", {{"service", nullptr}, {"taken_at", now}, {"joins_next_service", true}}},
        {"with its bill", {{"service", session}, {"taken_at", now}, {"bill", nullptr}}},
        {"a page mark", {{"page", "3"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Json body = orderBody(std::string("earlier page, ") + c.name, kTableId, coffee);
        body.update(c.members);
        const WireAnswer refused = post("/api/order", body, token);
        EXPECT_EQ(refused.status, 409);
        EXPECT_EQ(refused.code(), "page_outdated");
        EXPECT_EQ(refused.json()["error"]["message"],
                  "This page is older than the till's. Reload it, then check the table before sending again.");
        EXPECT_FALSE(
            db().getValue(WaiterServer::orderKeyPrefix() + QString::fromStdString(body["uuid"].get<std::string>()))
                .has_value());
    }
    EXPECT_TRUE(billLines().empty()) << "nothing written";
    EXPECT_TRUE(m_events.empty());

    // Another caller: none of the page's members, taken onto the table's oldest open bill (a new one here).
    Json plain = orderBody("of another caller", kTableId, coffee);
    const WireAnswer taken = post("/api/order", plain, token);
    EXPECT_EQ(taken.status, 200);
    ASSERT_EQ(billLines().size(), 1u);
    EXPECT_EQ(billLines().front().qty, 1.0);
    // Its repeat is answered from its answer, whatever members it carries now.
    plain["service"] = session;
    EXPECT_EQ(post("/api/order", plain, token).json(), taken.json());
    EXPECT_EQ(billLines().front().qty, 1.0);
}

} // namespace
} // namespace zarvo::test
