/*
 * Signs a till in to a fake back office that serves a demonstration restaurant, loads it through
 * the till's own loader and checks what arrives in the local database. A helper class owns the
 * temporary store, the fake office and the sign-in service, and signs in only on its first load.
 * One test reads the result of a single load. The other saves changes through the edit service,
 * loads again into the same store to see them come back, and finally loads the second
 * configuration over the first.
 */
#include "base/sha1.h"
#include "data/catalog_tables.h"
#include "data/master_tables.h"
#include "printing/recipes.h"
#include "sell/cashier.h"
#include "sell/sell_service.h"
#include "support/demo_restaurant.h"
#include "support/fake_back_office.h"
#include "support/fake_credential_store.h"
#include "support/run_task.h"
#include "support/temp_store.h"
#include "sync/auth_service.h"
#include "sync/master_edit_service.h"

#include <QImage>
#include <gtest/gtest.h>

namespace zarvo {
namespace {

// The demonstration server's restaurant as the till signs in to it and loads one configuration.
class DemoLoad {
public:
    // The members are constructed before this body runs, so the office already exists and is
    // filled before a sign-in can reach it.
    DemoLoad() { test::DemoRestaurant::serveFrom(office); }

    // Signs in once, then loads the configuration through the till's own loader.
    void load(std::int64_t configId)
    {
        // A later call reuses the first sign-in, so a test can load again or load another
        // configuration. The flag is set last, after the selection, so a sign-in that failed an
        // assertion is tried again by the next call.
        if (!m_signedIn) {
            const LoginResult result =
                test::runTask(auth.login(office.address(), QStringLiteral("admin"), QStringLiteral("secret")));
            // A failed ASSERT returns from load, so front() below is never called on an empty
            // list.
            ASSERT_EQ(result.configs.size(), 2u);
            auth.selectConfig(result.configs.front());
            m_signedIn = true;
        }
        std::optional<MasterDataLoader> loader = test::runTask(auth.loader());
        ASSERT_TRUE(loader);
        std::unique_ptr<LoadRun> run = loader->run(configId);
        // The run has to end before its failure and outcome are read.
        test::runTask(run->ended());
        if (run->failure()) {
            // Rethrowing is how the stored failure's text gets into the test report. FAIL then
            // returns, so the outcome check below is reached only by a run without a failure.
            try {
                run->rethrowFailure();
            } catch (const std::exception &failure) {
                FAIL() << failure.what();
            }
        }
        ASSERT_EQ(run->outcome(), ProgressRun::Outcome::done);
    }

    // The sign-in service is built from the store's database and the credentials, so it is
    // declared after them: members are constructed in this order and destroyed in reverse.
    test::TempStore store;
    test::FakeBackOffice office;
    test::FakeCredentialStore credentials;
    AuthService auth{store.db(), credentials};

private:
    bool m_signedIn = false;
};

// The demonstration server's restaurant goes through the till's own sign-in and load, pictures included.
TEST(DemoRestaurant, LoadsThroughTheRealLoaderWithItsFloorsProductsPicturesAndPins)
{
    DemoLoad demo;
    // A fatal assertion inside load ends only load. This wrapper ends the test too, so the counts
    // below are not checked against a store that was never filled.
    ASSERT_NO_FATAL_FAILURE(demo.load(1));
    test::TempStore &store = demo.store;

    EXPECT_EQ(store.db().select<Product>().size(), 60u);
    EXPECT_EQ(store.db().select<RestaurantFloor>().size(), 2u);
    EXPECT_EQ(store.db().select<RestaurantTable>().size(), 18u);
    EXPECT_EQ(store.db().select<PaymentMethod>().size(), 3u);
    EXPECT_EQ(store.db().select<Taxe>().size(), 2u);
    const std::vector<StoredImage> pictures = store.db().select<StoredImage>();
    ASSERT_EQ(pictures.size(), 60u);
    // Decoding proves that the stored bytes are a picture and not just a row: bytes that cannot be
    // decoded give a null image of size 0 by 0.
    EXPECT_EQ(QImage::fromData(pictures.front().bytes).size(), QSize(128, 128));
    const std::vector<Employee> employees = store.db().select<Employee>();
    ASSERT_EQ(employees.size(), test::DemoRestaurant::employees().size());
    // Employees are paired by position, so the store has to return them in the order of the
    // demonstration list. The equal sizes asserted above keep the index inside both lists.
    for (std::size_t i = 0; i < employees.size(); ++i)
        EXPECT_TRUE(pinMatches(employees[i], test::DemoRestaurant::employees()[i].pin)) << i;

    // A dozen customers, the dining room's customer-account method, and recipes that the kitchen's consumption
    // reads.
    EXPECT_EQ(
        store.db().select<MasterRecord>(Query().eq(QStringLiteral("model"), QStringLiteral("res.partner"))).size(),
        12u);
    EXPECT_EQ(test::DemoRestaurant::regulars().size(), 2u);
    SellService sell(store.db());
    const std::optional<PaymentMethod> account = sell.creditMethod(1);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->id, test::DemoRestaurant::accountMethodId);
    const auto recipes = Recipes::load(store.db());
    // Asserted first, because at(1) throws when the key is absent.
    ASSERT_TRUE(recipes.contains(1));
    EXPECT_EQ(recipes.at(1).front().value("name", Json()), Json("Beef patty"));
}

// What the till creates and edits on the demonstration server is served by the next load: a new product, category,
// customer, floor and table, a new cashier with a PIN that works, an edited price and an archived waiter.
TEST(DemoRestaurant, KeepsWhatTheTillSavesForLaterLoads)
{
    DemoLoad demo;
    ASSERT_NO_FATAL_FAILURE(demo.load(1));
    // The service borrows demo through the lambda, so demo is declared first and outlives it.
    MasterEditService edits(demo.store.db(), [&demo] { return demo.auth.authenticatedApi(); });
    // The answer carries the new record's id, which the product below refers to, so the category
    // is saved before it. The floor and its table follow the same order.
    const Json category = test::runTask(edits.save(QStringLiteral("pos.category"), Json{{"name", "Soups"}}));
    const Json soup =
        test::runTask(edits.save(QStringLiteral("product.product"), Json{{"display_name", "Lentil Soup"},
                                                                         {"lst_price", 14.0},
                                                                         {"pos_categ_ids", {category["id"]}},
                                                                         {"available_in_pos", true}}));
    // The last argument is the id of an existing product. Only the price is sent, and the checks
    // after the next load expect the name to be unchanged.
    test::runTask(edits.save(QStringLiteral("product.product"), Json{{"lst_price", 25.0}}, 1));
    test::runTask(edits.save(QStringLiteral("res.partner"), Json{{"name", "Layla"}, {"phone", "0500000001"}}));
    const Json floor = test::runTask(edits.save(QStringLiteral("restaurant.floor"), Json{{"name", "Garden"}}));
    test::runTask(edits.save(QStringLiteral("restaurant.table"),
                             Json{{"floor_id", floor["id"]}, {"table_number", 40}, {"seats", 4}}));
    const Json hala = test::runTask(edits.saveEmployee(Json{{"name", "Hala"}, {"role", "cashier"}, {"pin", "5678"}}));
    // The PIN goes in as plain digits and comes back only as its SHA-1 hash, under another key.
    EXPECT_EQ(hala.value("_pin", Json()), Json(sha1Hex(QStringLiteral("5678"))));
    EXPECT_FALSE(hala.contains("pin"));
    // An edit without a PIN keeps the one the back office holds.
    const Json omar = test::runTask(edits.saveEmployee(Json{{"name", "Omar"}, {"role", "manager"}}, 2));
    EXPECT_EQ(omar.value("_pin", Json()), Json(sha1Hex(QStringLiteral("1111"))));
    test::runTask(edits.saveEmployee(Json{{"active", false}}, 4));

    ASSERT_NO_FATAL_FAILURE(demo.load(1));
    AppDatabase &db = demo.store.db();
    // The second load replaces the rows of the first instead of adding to them: 60 products and
    // the new one make 61, not 121. In the same way 2 floors become 3, 18 tables 19 and 12
    // customers 13.
    EXPECT_EQ(db.select<Product>().size(), 61u);
    EXPECT_EQ(db.select<Product>(Query().eq(QStringLiteral("id"), soup["id"].get<std::int64_t>())).front().displayName,
              QStringLiteral("Lentil Soup"));
    EXPECT_EQ(db.select<Product>(Query().eq(QStringLiteral("id"), 1)).front().lstPrice, 25.0);
    EXPECT_EQ(db.select<Product>(Query().eq(QStringLiteral("id"), 1)).front().displayName,
              QStringLiteral("Classic Burger"));
    EXPECT_EQ(db.select<RestaurantFloor>().size(), 3u);
    EXPECT_EQ(db.select<RestaurantTable>().size(), 19u);
    EXPECT_EQ(db.select<MasterRecord>(Query().eq(QStringLiteral("model"), QStringLiteral("res.partner"))).size(), 13u);
    std::map<QString, Employee> staff;
    for (const Employee &employee : db.select<Employee>())
        staff.emplace(employee.name, employee);
    EXPECT_EQ(staff.size(), 4u) << "the waiter was archived, Hala added";
    ASSERT_TRUE(staff.contains(QStringLiteral("Hala")));
    EXPECT_TRUE(pinMatches(staff.at(QStringLiteral("Hala")), QStringLiteral("5678")));
    // The PIN of another employee has to fail, which shows that the match above depends on the
    // digits.
    EXPECT_FALSE(pinMatches(staff.at(QStringLiteral("Hala")), QStringLiteral("1111")));
    ASSERT_TRUE(staff.contains(QStringLiteral("Omar")));
    EXPECT_EQ(staff.at(QStringLiteral("Omar")).role, QStringLiteral("manager"));
    EXPECT_TRUE(pinMatches(staff.at(QStringLiteral("Omar")), QStringLiteral("1111")));

    // The take-away counter stays a shop: no floors, its own two methods, but the same products and people.
    ASSERT_NO_FATAL_FAILURE(demo.load(2));
    // The three floors of the first configuration are gone from the same store, while the product
    // created earlier is still among the 61.
    EXPECT_TRUE(db.select<RestaurantFloor>().empty());
    EXPECT_EQ(db.select<Product>().size(), 61u);
    SellService sell(db);
    EXPECT_FALSE(sell.creditMethod(2));
}

} // namespace
} // namespace zarvo
