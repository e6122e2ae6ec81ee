/*
 * Checks edits of master records against a fake back office and a temporary store. An edit goes to
 * the server first, and what is then stored is the record in its answer, or the server's current
 * record if it reports a conflict; the other failures tested leave the store alone. The fixture
 * holds product 5 with a write date, and the tests compare the request sent with the record and
 * the product row afterwards. Pictures passed to storeImage go into the store without a request.
 */
#include "sync/master_edit_service.h"

#include "data/app_database.h"
#include "data/catalog_tables.h"
#include "data/master_data_repository.h"
#include "data/master_tables.h"

#include "support/fake_back_office.h"
#include "support/run_task.h"
#include "support/temp_store.h"

#include <gtest/gtest.h>

namespace zarvo {
namespace {

using test::FakeBackOffice;
using test::runTask;

// The address is taken by value because the coroutine's frame then keeps its own copy; a reference
// could outlive the caller's string.
QCoro::Task<std::optional<OdooApi>> clientFor(QString address)
{
    co_return OdooApi(address, QStringLiteral("device-token-1"));
}

// An empty optional is how the service learns that nobody is signed in.
QCoro::Task<std::optional<OdooApi>> noClient()
{
    co_return std::nullopt;
}

class MasterEditServiceTest : public ::testing::Test {
protected:
    MasterEditServiceTest() : m_edits(db(), [address = m_fake.address()] { return clientFor(address); })
    {
        // Written straight into the store, so the back office has no request on record when a test
        // begins.
        MasterDataRepository(db()).upsertRecord(
            "product.product",
            Json{{"id", 5}, {"display_name", "Coffee"}, {"lst_price", 3.5}, {"write_date", "2026-01-05 10:00:00"}});
    }

    AppDatabase &db() { return m_store.db(); }
    // Gives a null Json when there is no such record, which tests use to check that it is gone.
    Json stored(const QString &model, std::int64_t id)
    {
        const auto record = db().selectOptional<MasterRecord>(Query().eq("model", model).eq("id", id));
        return record ? Json::parse(record->data.toStdString()) : Json();
    }
    Product product(std::int64_t id) { return db().selectSingle<Product>(Query().eq("id", id)); }

    test::TempStore m_store;
    FakeBackOffice m_fake;
    // Declared last because its initializer uses the store and the fake back office, and members
    // are built in the order they are declared.
    MasterEditService m_edits;
};

TEST_F(MasterEditServiceTest, SignedOutSendsAndStoresNothing)
{
    MasterEditService signedOut(db(), [] { return noClient(); });
    // The plus turns each lambda into a plain function pointer. Both then have the same type,
    // which one initializer list requires.
    for (auto *call : {+[](MasterEditService &s) {
                           return s.save("product.product", Json{{"lst_price", 4}}, 5);
                       },
                       +[](MasterEditService &s) {
                           return s.saveEmployee(Json{{"name", "Ali"}});
                       }}) {
        const ApiException e = test::failureOf<ApiException>(call(signedOut));
        EXPECT_EQ(e.code(), QStringLiteral("invalid_token"));
        EXPECT_EQ(e.message(), QStringLiteral("Not signed in"));
    }
    EXPECT_TRUE(m_fake.requests().empty());
    EXPECT_EQ(product(5).lstPrice, 3.5);
}

TEST_F(MasterEditServiceTest, AnEditCarriesTheLocalWriteDateAndStoresTheServersRecord)
{
    const Json saved = runTask(m_edits.save("product.product", Json{{"lst_price", 4.25}}, 5));
    EXPECT_EQ(m_fake.lastRequest().path, QStringLiteral("/vantrel/v1/master/product.product"));
    EXPECT_EQ(m_fake.lastRequest().json(), (Json{{"op", "write"},
                                                 {"id", 5},
                                                 {"values", {{"lst_price", 4.25}}},
                                                 {"base_write_date", "2026-01-05 10:00:00"}}));
    // The fake's write date is earlier than the local 2026-01-05 and is stored all the same: the
    // server's record is taken as it comes, without comparing dates.
    EXPECT_EQ(saved["write_date"], "2026-01-01 00:00:00");
    EXPECT_EQ(stored("product.product", 5), saved);
    EXPECT_EQ(product(5).lstPrice, 4.25);
}

TEST_F(MasterEditServiceTest, NewRecordsAndRecordsNotHeldLocallySendNoBaseWriteDate)
{
    const Json created = runTask(m_edits.save("product.product", Json{{"display_name", "Tea"}}));
    EXPECT_EQ(m_fake.lastRequest().json(), (Json{{"op", "create"}, {"values", {{"display_name", "Tea"}}}}));
    EXPECT_EQ(product(created["id"].get<std::int64_t>()).displayName, QStringLiteral("Tea"));

    // The id makes this a write, but the store holds no partner 40 and so there is no date to send
    // along. The answer then adds the record locally.
    runTask(m_edits.save("res.partner", Json{{"name", "Mona"}}, 40));
    EXPECT_EQ(m_fake.lastRequest().json(), (Json{{"op", "write"}, {"id", 40}, {"values", {{"name", "Mona"}}}}));
    EXPECT_EQ(stored("res.partner", 40)["name"], "Mona");
}

TEST_F(MasterEditServiceTest, AConflictLeavesTheServersRecordAndStillReachesTheCaller)
{
    const Json current = {
        {"id", 5}, {"display_name", "Espresso"}, {"lst_price", 3.9}, {"write_date", "2026-02-01 09:00:00"}};
    // The server's record is dated 2026-02-01 while the edit is based on 2026-01-05, so the edit
    // is refused as a conflict.
    m_fake.setMasterRecord("product.product", current);
    const ApiException e =
        test::failureOf<ApiException>(m_edits.save("product.product", Json{{"display_name", "Cafe"}}, 5));
    EXPECT_EQ(e.code(), QStringLiteral("conflict"));
    EXPECT_EQ(stored("product.product", 5), current);
    EXPECT_EQ(product(5).displayName, QStringLiteral("Espresso"));
}

TEST_F(MasterEditServiceTest, OtherFailuresLeaveTheLocalCopyAsItWas)
{
    const Json before = stored("product.product", 5);
    struct Case {
        const char *name;
        std::function<void(FakeBackOffice &)> arrange;
    };
    const std::vector<Case> cases = {
        {"conflict without a record",
         [](FakeBackOffice &f) { f.answerError("/master/product.product", "conflict", "Changed"); }},
        {"conflict whose record is no object",
         [](FakeBackOffice &f) {
             f.answer("/master/product.product", 200,
                      Json{{"error", {{"code", "conflict"}, {"message", "Changed"}, {"data", {{"record", 7}}}}}});
         }},
        {"server error", [](FakeBackOffice &f) { f.answerRaw("/master/product.product", 500, "oops"); }},
        {"no record in the answer",
         [](FakeBackOffice &f) {
             f.answer("/master/product.product", 200, Json{{"ok", true}});
         }},
    };
    for (const Case &c : cases) {
        // Removes the answer set by the previous case, so that only this case's answer is in
        // force.
        m_fake.clearOverrides();
        c.arrange(m_fake);
        EXPECT_ANY_THROW(runTask(m_edits.save("product.product", Json{{"lst_price", 9}}, 5))) << c.name;
        EXPECT_EQ(stored("product.product", 5), before) << c.name;
        // The record and the product row are stored separately, so both are checked.
        EXPECT_EQ(product(5).lstPrice, 3.5) << c.name;
    }
}

TEST_F(MasterEditServiceTest, AnInactiveEmployeeLeavesTheStoreAndReturnsWhenActiveAgain)
{
    runTask(m_edits.saveEmployee(Json{{"name", "Ali"}, {"_role", "cashier"}}, 12));
    EXPECT_EQ(m_fake.lastRequest().json(),
              (Json{{"op", "write"}, {"id", 12}, {"values", {{"name", "Ali"}, {"_role", "cashier"}}}}));
    EXPECT_EQ(db().select<Employee>().size(), 1u);

    // The edit names only the active flag, and both the employee row and its record are removed.
    runTask(m_edits.saveEmployee(Json{{"active", false}}, 12));
    EXPECT_TRUE(db().select<Employee>().empty());
    EXPECT_TRUE(stored("hr.employee", 12).is_null());

    runTask(m_edits.saveEmployee(Json{{"name", "Ali"}, {"active", true}}, 12));
    EXPECT_EQ(db().selectSingle<Employee>().name, QStringLiteral("Ali"));
    // Deactivating removed the local record and its write date with it, so this edit goes out like
    // one for an employee the store has never held.
    EXPECT_FALSE(m_fake.lastRequest().json().contains("base_write_date"));
}

TEST_F(MasterEditServiceTest, StoreImageReplacesOrRemovesTheProductsPicture)
{
    // Reads the store anew at each call, so every check sees the state after the latest
    // storeImage.
    const auto picture = [this] {
        return db().selectOptional<StoredImage>(Query().eq("model", "product.product").eq("id", 5));
    };
    m_edits.storeImage(5, QByteArray("first"), QStringLiteral("2026-01-05 10:00:00"));
    m_edits.storeImage(5, QByteArray("second"), QStringLiteral("2026-01-06 10:00:00"));
    ASSERT_TRUE(picture().has_value());
    EXPECT_EQ(picture()->bytes, QByteArray("second"));
    EXPECT_EQ(picture()->writeDate, QStringLiteral("2026-01-06 10:00:00"));
    // No bytes means remove the picture, not store an empty one.
    m_edits.storeImage(5, std::nullopt, std::nullopt);
    EXPECT_FALSE(picture().has_value());
    EXPECT_TRUE(m_fake.requests().empty());
}

} // namespace
} // namespace zarvo
