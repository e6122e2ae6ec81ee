/*
 * Checks how shop settings and the selling mode are read from JSON, normalised, stored and
 * watched. The reading tests work on values alone, from parsed JSON or from stored text. The store
 * tests go through save, compare the text left under the key and count writes in m_settingsWrites,
 * so a save that changes nothing must leave that counter alone. Live values are created once and
 * read again after each change to the store. A wrongly typed member can raise SettingsTypeError,
 * whereas unreadable text gives the defaults.
 */
#include "data/catalog_tables.h"
#include "sell/pos_mode.h"
#include "sell/pos_settings.h"
#include "sell/settings_json.h"
#include "sell_store_fixture.h"

namespace zarvo {
namespace {

using Json = nlohmann::ordered_json;

// The text must be valid JSON here, because Json::parse runs before fromJson; broken text is
// tested through PosSettings::parse.
PosSettings read(const char *json)
{
    return PosSettings::fromJson(Json::parse(json));
}

// The two flags lean opposite ways: a JSON false turns discount off and a JSON true turns
// service_charge on, while strings and numbers leave each at its default.
TEST(PosSettingsReading, LooseFlagsAndIdsFallBackWhileOtherWrongTypesFail)
{
    EXPECT_TRUE(read(R"({"discount": null})").discount);
    EXPECT_TRUE(read("{}").discount);
    EXPECT_FALSE(read(R"({"discount": false})").discount);
    EXPECT_TRUE(read(R"({"discount": "false"})").discount);
    EXPECT_TRUE(read(R"({"discount": 0})").discount);

    EXPECT_FALSE(read(R"({"service_charge": "true"})").serviceCharge);
    EXPECT_FALSE(read(R"({"service_charge": 1})").serviceCharge);
    const PosSettings charged = read(R"({"service_charge": true})");
    EXPECT_TRUE(charged.serviceCharge);
    EXPECT_EQ(charged.serviceChargePercent, 0.0);

    // The id must be an integer token: 12.0 parses as a floating-point number and is dropped
    // without an error, just like the string "12".
    EXPECT_EQ(read(R"({"service_charge_product_id": 12.0})").serviceChargeProductId, std::nullopt);
    EXPECT_EQ(read(R"({"service_charge_product_id": "12"})").serviceChargeProductId, std::nullopt);
    EXPECT_EQ(read(R"({"service_charge_product_id": 12})").serviceChargeProductId, 12);

    // Fractions are cut toward zero, so -2.9 gives -2 and not -3.
    EXPECT_EQ(read(R"({"max_offline_days": 2.9})").maxOfflineDays, 2);
    EXPECT_EQ(read(R"({"max_offline_days": -2.9})").maxOfflineDays, -2);
    EXPECT_EQ(read(R"({"max_offline_days": -1})").maxOfflineDays, -1);
    // Out-of-range days saturate rather than overflow.
    EXPECT_EQ(read(R"({"max_offline_days": 1e300})").maxOfflineDays, std::numeric_limits<int>::max());
    // The largest unsigned 64-bit integer: converted to a signed type before the range check, it
    // would turn into -1.
    EXPECT_EQ(read(R"({"max_offline_days": 18446744073709551615})").maxOfflineDays, std::numeric_limits<int>::max());
    EXPECT_EQ(read(R"({"max_offline_days": -1e300})").maxOfflineDays, std::numeric_limits<int>::min());

    EXPECT_EQ(read(R"({"receipt_header": "  Welcome \n", "receipt_footer": null})").receiptHeader, "Welcome");

    // Unlike the flags and the id, these members throw on a wrong type, and a JSON true does not
    // pass for the number 1.
    for (const char *wrong :
         {R"({"service_charge_percent": "10"})", R"({"receipt_header": 5})", R"({"receipt_footer": ["x"]})",
          R"({"max_offline_days": "3"})", R"({"max_offline_days": true})"}) {
        EXPECT_THROW(read(wrong), SettingsTypeError) << wrong;
    }
}

TEST(PosSettingsReading, ParseFallsBackOnUnreadableTextAndRefusesOtherShapes)
{
    EXPECT_EQ(PosSettings::parse(std::nullopt), PosSettings{});
    EXPECT_EQ(PosSettings::parse(QString()), PosSettings{});
    EXPECT_EQ(PosSettings::parse(QStringLiteral(R"({"discount": fal)")), PosSettings{});
    EXPECT_EQ(PosSettings::parse(QStringLiteral("not json")), PosSettings{});
    // Valid JSON that is not an object is refused, not replaced by defaults.
    for (const char *shape : {"[]", "[1, 2]", "3", "\"text\"", "null"})
        EXPECT_THROW(PosSettings::parse(QString::fromLatin1(shape)), SettingsTypeError) << shape;
}

TEST(PosSettingsReading, NormalFormKeepsMemberOrderAndWritesRealPercents)
{
    EXPECT_EQ(PosSettings{}.toJson().dump(),
              R"({"service_charge":false,"service_charge_percent":0.0,"service_charge_product_id":null,)"
              R"("discount":true,"receipt_header":"","receipt_footer":"","max_offline_days":0})");
    // The members are given out of order, yet the dump must follow the fixed order, with 12
    // written as 12.0 and 3.5 cut to 3.
    const PosSettings settings = read(R"({"max_offline_days": 3.5, "service_charge_percent": 12,
        "receipt_footer": " Thanks ", "service_charge": true, "service_charge_product_id": 7})");
    EXPECT_EQ(settings.toJson().dump(),
              R"({"service_charge":true,"service_charge_percent":12.0,"service_charge_product_id":7,)"
              R"("discount":true,"receipt_header":"","receipt_footer":"Thanks","max_offline_days":3})");
    EXPECT_EQ(PosSettings::fromJson(settings.toJson()), settings);
}

class PosSettingsStore : public test::SellStoreTest {};

TEST_F(PosSettingsStore, SavesTheNormalFormOnlyWhenItChanges)
{
    PosSettings::save(db(), Json::parse(R"({"receipt_header": "  Cafe  ", "service_charge_percent": 10})"));
    EXPECT_EQ(stored(PosSettings::key()),
              R"({"service_charge":false,"service_charge_percent":10.0,"service_charge_product_id":null,)"
              R"("discount":true,"receipt_header":"Cafe","receipt_footer":"","max_offline_days":0})");
    EXPECT_EQ(m_settingsWrites, 1);
    EXPECT_EQ(PosSettings::load(db()).receiptHeader, "Cafe");

    // The same settings in another order and spacing are no change.
    PosSettings::save(db(), Json::parse(R"({"service_charge_percent": 10.0, "receipt_header": "Cafe"})"));
    EXPECT_EQ(m_settingsWrites, 1);

    const std::optional<QString> before = stored(PosSettings::key());
    // Values that are not objects are passed over silently, while an object with a wrong member
    // throws; its valid "discount": false must not be stored either.
    for (const Json &ignored : {Json(nullptr), Json::array({1}), Json("text"), Json(3)})
        PosSettings::save(db(), ignored);
    EXPECT_THROW(PosSettings::save(db(), Json::parse(R"({"discount": false, "receipt_header": 1})")),
                 SettingsTypeError);
    EXPECT_EQ(m_settingsWrites, 1);
    EXPECT_EQ(stored(PosSettings::key()), before);
}

TEST_F(PosSettingsStore, WatchFollowsWritesAndHoldsTheFailureUntilGoodSettingsArrive)
{
    const LivePtr<PosSettings> watched = PosSettings::watch(db());
    EXPECT_EQ(watched->value(), PosSettings{});

    PosSettings::save(db(), Json::parse(R"({"discount": false})"));
    EXPECT_FALSE(watched->value().discount);

    // Writing raw text under the key bypasses save, which would not store such a value.
    db().setValue(PosSettings::key(), QStringLiteral("[1]"));
    EXPECT_THROW(watched->value(), SettingsTypeError);
    EXPECT_THROW(PosSettings::load(db()), SettingsTypeError);

    // Still an array, but nested 200000 deep: a reader that recursed once per level could exhaust
    // the stack before it reported the wrong shape.
    db().setValue(PosSettings::key(), QString(200000, QLatin1Char('[')) + QString(200000, QLatin1Char(']')));
    EXPECT_THROW(watched->value(), SettingsTypeError);

    db().setValue(PosSettings::key(), QStringLiteral(R"({"discount": fa)"));
    EXPECT_EQ(watched->value(), PosSettings{});
}

class PosModeStore : public test::SellStoreTest {
protected:
    void addFloor(std::int64_t id)
    {
        db().insert(RestaurantFloorsCompanion::insert(QStringLiteral("Floor %1").arg(id), Value<std::int64_t>(id)));
    }
};

TEST_F(PosModeStore, SavesOnlyTheTwoExactWordsAndOnlyWhenTheyChange)
{
    // Matching is exact, so a word in other letter case is ignored like a value of another type.
    for (const Json &ignored : {Json("Retail"), Json(nullptr), Json(1), Json("RESTAURANT"), Json::array()})
        PosMode::save(db(), ignored);
    EXPECT_EQ(m_settingsWrites, 0);
    EXPECT_EQ(stored(PosMode::key()), std::nullopt);

    PosMode::save(db(), Json("restaurant"));
    PosMode::save(db(), Json("restaurant"));
    EXPECT_EQ(m_settingsWrites, 1);
    PosMode::save(db(), Json("retail"));
    EXPECT_EQ(m_settingsWrites, 2);
    EXPECT_EQ(stored(PosMode::key()), "retail");
}

TEST_F(PosModeStore, RetailWhenTheWordSaysSoOrNoFloorExists)
{
    // The result depends on both the stored word and the floors, so the one live value must follow
    // changes to either.
    const LivePtr<bool> retail = PosMode::watchRetail(db());
    EXPECT_TRUE(retail->value());

    addFloor(1);
    addFloor(2);
    EXPECT_FALSE(retail->value()) << "no stored mode with floors sells as a restaurant";

    PosMode::save(db(), Json("retail"));
    EXPECT_TRUE(retail->value());

    PosMode::save(db(), Json("restaurant"));
    EXPECT_FALSE(retail->value());

    // The stored word is still "restaurant"; removing the floors is enough to flip the value.
    db().remove<RestaurantFloor>();
    EXPECT_TRUE(retail->value()) << "a restaurant without floors sells as a shop";
}

} // namespace
} // namespace zarvo
