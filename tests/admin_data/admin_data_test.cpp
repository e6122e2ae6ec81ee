/*
 * Checks what loadAdminData makes of a temporary store, then how AdminDataProvider keeps that
 * result live for the pages that share it. The plain tests write rows first and take the snapshot
 * by value afterwards, so each sees what its own store held at the call. The last test moves one
 * live snapshot by invalidation, by a saved profile and by release. Its steps build on the rows
 * left by the steps before, so their order matters.
 */
#include "support/temp_platform.h"
#include "support/temp_store.h"

#include "admin/admin_data.h"
#include "data/master_tables.h"
#include "data/settings_tables.h"
#include "root/app_scope.h"

#include <gtest/gtest.h>

namespace zarvo {
namespace {

using test::TempStore;

void addRecord(AppDatabase &db, const QString &model, std::int64_t id, const QString &data)
{
    db.insert(MasterRecordsCompanion::insert(model, id, data));
}

// Gives each name as its JSON text, so a string keeps its quotes and a number has none. A partner
// without the key gives "-", which tells it apart from a stored null.
QStringList partnerNames(const AdminData &data)
{
    QStringList names;
    for (const Json &partner : data.partners)
        names << QString::fromStdString(partner.contains("name") ? partner["name"].dump() : "-");
    return names;
}

TEST(AdminDataTest, AnEmptyStoreGivesZeroCountsAndNoSymbol)
{
    TempStore store;
    const AdminData data = loadAdminData(store.db());
    EXPECT_TRUE(data.modelCounts.empty());
    // A model with no entry counts as 0, so a caller can ask for one without checking modelCounts
    // first.
    EXPECT_EQ(data.countOf(QStringLiteral("account.tax")), 0);
    EXPECT_EQ(data.countOf(QStringLiteral("pos.payment.method")), 0);
    EXPECT_TRUE(data.products.empty());
    EXPECT_TRUE(data.partners.empty());
    EXPECT_EQ(data.symbol, QString());
}

TEST(AdminDataTest, ReadsEveryPartOfTheMasterData)
{
    TempStore store;
    AppDatabase &db = store.db();
    const DateTime loaded = DateTime::utc(1772442000LL * 1000000LL);
    db.insert(ModelMetasCompanion::insert(QStringLiteral("account.tax"), 3, QStringLiteral("[]"), QStringLiteral("{}"),
                                          loaded));
    db.insert(ModelMetasCompanion::insert(QStringLiteral("pos.payment.method"), 2, QStringLiteral("[]"),
                                          QStringLiteral("{}"), loaded));
    // Drinks has the lower id and is written first, but its last value is 5 against 1 for Food.
    // Food must still come out first, so the order follows that value.
    db.insert(PosCategoriesCompanion::insert(QStringLiteral("Drinks"), std::int64_t(1), {}, std::int64_t(5)));
    db.insert(PosCategoriesCompanion::insert(QStringLiteral("Food"), std::int64_t(2), {}, std::int64_t(1)));
    db.insert(ImagesCompanion::insert(QStringLiteral("product.product"), 7, QByteArray("png")));
    // The snapshot keys its images by record id alone, so an image of another model must stay out
    // or it could pass for a product's.
    db.insert(ImagesCompanion::insert(QStringLiteral("res.company"), 1, QByteArray("logo")));
    // With two currencies stored, the symbol of id 1 is the one expected.
    addRecord(db, QStringLiteral("res.currency"), 1, QStringLiteral(R"({"id":1,"symbol":"SAR"})"));
    addRecord(db, QStringLiteral("res.currency"), 2, QStringLiteral(R"({"id":2,"symbol":"€"})"));
    // Code unit order: capitals first, a missing name as "null", a number by its JSON text.
    addRecord(db, QStringLiteral("res.partner"), 1, QStringLiteral(R"({"id":1,"name":"anna"})"));
    addRecord(db, QStringLiteral("res.partner"), 2, QStringLiteral(R"({"id":2,"name":"Zoe"})"));
    addRecord(db, QStringLiteral("res.partner"), 3, QStringLiteral(R"({"id":3})"));
    addRecord(db, QStringLiteral("res.partner"), 4, QStringLiteral(R"({"id":4,"name":42})"));
    addRecord(db, QStringLiteral("res.partner"), 5, QStringLiteral(R"({"id":5,"name":"Émile"})"));

    const AdminData data = loadAdminData(db);
    EXPECT_EQ(data.countOf(QStringLiteral("account.tax")), 3);
    EXPECT_EQ(data.countOf(QStringLiteral("pos.payment.method")), 2);
    ASSERT_EQ(data.categories.size(), 2u);
    EXPECT_EQ(data.categories[0].name, QStringLiteral("Food"));
    ASSERT_EQ(data.images.size(), 1u);
    EXPECT_EQ(data.images.at(7), QByteArray("png"));
    // The first code units decide: 4 is 0x34, Z 0x5A, a 0x61, the n of null 0x6E and É 0xC9. The
    // nameless partner therefore comes fourth, although partnerNames shows it as "-".
    EXPECT_EQ(partnerNames(data), (QStringList{"42", "\"Zoe\"", "\"anna\"", "-", "\"Émile\""}));
    EXPECT_EQ(data.symbol, QStringLiteral("SAR"));
}

TEST(AdminDataTest, ANullSymbolCountsAsAbsent)
{
    TempStore store;
    addRecord(store.db(), QStringLiteral("res.currency"), 1, QStringLiteral(R"({"id":1,"symbol":null})"));
    EXPECT_EQ(loadAdminData(store.db()).symbol, QString());
}

TEST(AdminDataTest, DamagedRecordsFailTheWholeSnapshot)
{
    // Covers JSON that is no object, text that does not parse and an object whose symbol has the
    // wrong type. One such row is enough to throw.
    const struct {
        const char *model;
        const char *data;
    } cases[] = {
        {"res.partner", "[1, 2]"},
        {"res.partner", "not json"},
        {"res.currency", R"({"id":1,"symbol":5})"},
        {"res.currency", "\"SAR\""},
    };
    for (const auto &damaged : cases) {
        SCOPED_TRACE(damaged.data);
        // A new store for each case, so that a throw cannot come from the bad row of the case
        // before.
        TempStore store;
        addRecord(store.db(), QString::fromLatin1(damaged.model), 1, QString::fromUtf8(damaged.data));
        EXPECT_THROW(loadAdminData(store.db()), AdminDataError);
    }
}

TEST(AdminDataTest, TheProviderLoadsAgainOnAProfileChangeAndWhenInvalidatedAndLetsGoWithTheLastPage)
{
    TempStore store;
    AppScope scope(std::make_shared<test::TempPlatform>(), store.db());
    AdminDataProvider &provider = adminDataProvider(scope);
    EXPECT_EQ(&provider, &adminDataProvider(scope));
    // Held as a page holds it; a second page shares it.
    LivePtr<AdminData> data = provider.data();
    EXPECT_EQ(provider.data(), data);
    EXPECT_TRUE(data->value().products.empty());

    // A write the provider does not watch shows only after an invalidation or a new profile.
    store.db().insert(ProductsCompanion::insert(1, QStringLiteral("Tea"), 2.5, std::int64_t(1)));
    EXPECT_TRUE(data->value().products.empty());
    provider.invalidate();
    EXPECT_EQ(data->value().products.size(), 1u);

    // Written without an invalidation, so the count of 2 below can only come from saving the
    // profile.
    store.db().insert(ProductsCompanion::insert(2, QStringLiteral("Cake"), 4.0, std::int64_t(2)));
    store.db().saveProfile(ServerProfilesCompanion::insert(QStringLiteral("http://127.0.0.1:1"),
                                                           QStringLiteral("manager"), 1, QStringLiteral("Majid")));
    EXPECT_EQ(data->value().products.size(), 2u);
    // Cake has id 2 and Tea id 1, so the products are not in id order.
    EXPECT_EQ(data->value().products[0].displayName, QStringLiteral("Cake"));

    // A bad row met on a reload does not throw out of invalidate(): the live object takes the
    // error and hands on its text.
    addRecord(store.db(), QStringLiteral("res.partner"), 1, QStringLiteral("[]"));
    provider.invalidate();
    EXPECT_TRUE(data->hasError());
    EXPECT_TRUE(data->errorText().contains(QStringLiteral("not a JSON object")));

    // Let go by the last page, the snapshot goes; the next page that asks finds the store as it stands.
    const std::weak_ptr<Live<AdminData>> released = data;
    // The earlier data() calls gave temporaries that are gone by now, so this is the last owner.
    // The weak pointer does not keep the snapshot alive.
    data.reset();
    EXPECT_TRUE(released.expired());
    provider.invalidate();
    // The broken partner row has to go before the next data() call, or that load would fail as
    // well.
    store.db().remove<MasterRecord>();
    store.db().insert(ProductsCompanion::insert(3, QStringLiteral("Juice"), 3.0, std::int64_t(3)));
    data = provider.data();
    ASSERT_FALSE(data->hasError());
    EXPECT_EQ(data->value().products.size(), 3u);
}

} // namespace
} // namespace zarvo
