#include "data/catalog_tables.h"
#include "data/master_tables.h"
#include "sell/cashier.h"
#include "support/demo_restaurant.h"
#include "support/fake_back_office.h"
#include "support/fake_credential_store.h"
#include "support/run_task.h"
#include "support/temp_store.h"
#include "sync/auth_service.h"

#include <QImage>
#include <gtest/gtest.h>

namespace zarvo {
namespace {

// The demonstration server's restaurant goes through the till's own sign-in and load, pictures included.
TEST(DemoRestaurant, LoadsThroughTheRealLoaderWithItsFloorsProductsPicturesAndPins)
{
    test::TempStore store;
    test::FakeBackOffice office;
    test::DemoRestaurant::serveFrom(office);
    test::FakeCredentialStore credentials;
    AuthService auth(store.db(), credentials);
    const LoginResult result =
        test::runTask(auth.login(office.address(), QStringLiteral("admin"), QStringLiteral("secret")));
    ASSERT_EQ(result.configs.size(), 2u);
    auth.selectConfig(result.configs.front());
    std::optional<MasterDataLoader> loader = test::runTask(auth.loader());
    ASSERT_TRUE(loader);
    std::unique_ptr<LoadRun> run = loader->run(1);
    test::runTask(run->ended());
    if (run->failure()) {
        try {
            run->rethrowFailure();
        } catch (const std::exception &failure) {
            FAIL() << failure.what();
        }
    }
    ASSERT_EQ(run->outcome(), ProgressRun::Outcome::done);

    EXPECT_EQ(store.db().select<Product>().size(), 60u);
    EXPECT_EQ(store.db().select<RestaurantFloor>().size(), 2u);
    EXPECT_EQ(store.db().select<RestaurantTable>().size(), 18u);
    EXPECT_EQ(store.db().select<PaymentMethod>().size(), 2u);
    EXPECT_EQ(store.db().select<Taxe>().size(), 2u);
    const std::vector<StoredImage> pictures = store.db().select<StoredImage>();
    ASSERT_EQ(pictures.size(), 60u);
    EXPECT_EQ(QImage::fromData(pictures.front().bytes).size(), QSize(128, 128));
    const std::vector<Employee> employees = store.db().select<Employee>();
    ASSERT_EQ(employees.size(), test::DemoRestaurant::employees().size());
    for (std::size_t i = 0; i < employees.size(); ++i)
        EXPECT_TRUE(pinMatches(employees[i], test::DemoRestaurant::employees()[i].pin)) << i;
}

} // namespace
} // namespace zarvo
