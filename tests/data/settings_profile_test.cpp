/*
 * Checks the text settings and the single server profile through AppDatabase, each test on a fresh
 * store from StoreTest. Settings are written, overwritten and read back, also after the file is
 * reopened. The profile tests start from signedIn(), a record with only the required columns
 * present, and vary it to see how absent, null and filled columns merge into the stored row. The
 * last test follows that row through a watched value.
 */
#include "data/app_database.h"
#include "store_fixture.h"

#include <gtest/gtest.h>

namespace zarvo {
namespace {

using test::EmitCounter;
using test::StoreTest;

using SettingsTest = StoreTest;
using ProfileTest = StoreTest;

TEST_F(SettingsTest, ValuesAreTextUnderExactKeys)
{
    // A key that was never written reads as nullopt, distinct from the empty text stored next.
    EXPECT_EQ(db().getValue(QStringLiteral("pos.mode")), std::nullopt);
    db().setValue(QStringLiteral("pos.mode"), QString());
    EXPECT_EQ(db().getValue(QStringLiteral("pos.mode")), QString());
    db().setValue(QStringLiteral("pos.mode"), QStringLiteral("retail"));
    db().setValue(QStringLiteral("pos.mode"), QStringLiteral("restaurant"));
    // Keys differ by case, and the three writes to one key leave a single row holding the last
    // value.
    EXPECT_EQ(db().getValue(QStringLiteral("POS.MODE")), std::nullopt);
    const auto rows = db().select<KeyValue>();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].value, QStringLiteral("restaurant"));

    reopen();
    EXPECT_EQ(db().getValue(QStringLiteral("pos.mode")), QStringLiteral("restaurant"));
}

ServerProfilesCompanion signedIn()
{
    return ServerProfilesCompanion::insert(QStringLiteral("https://office.example"), QStringLiteral("admin"), 2,
                                           QStringLiteral("Admin"));
}

TEST_F(ProfileTest, SavesAlwaysRowOneAndOverwritesOnlyPresentColumns)
{
    EXPECT_EQ(db().getProfile(), std::nullopt);
    // The id 7 given here is not kept: the profile is stored under id 1.
    db().saveProfile(signedIn().copyWith(Value<std::int64_t>(7)));
    ServerProfile stored = db().getProfile().value();
    EXPECT_EQ(stored.id, 1);
    EXPECT_EQ(stored.companyName, QString());
    EXPECT_EQ(stored.serverVersion, QString());
    EXPECT_EQ(stored.configId, std::nullopt);

    ServerProfilesCompanion configured = signedIn();
    configured.companyName = QStringLiteral("Cafe");
    configured.configId = std::optional<std::int64_t>(5);
    configured.configName = std::optional(QStringLiteral("Bar"));
    db().saveProfile(configured);

    // Absent columns keep their values; a present null clears one.
    const DateTime loadedAt = DateTime::local(1709291109250000);
    // The three {} leave id, configId and configName absent, so 5 and Bar must survive from the
    // previous save.
    db().saveProfile(signedIn().copyWith({}, {}, {}, Value<std::optional<std::int64_t>>(9),
                                         Value<std::optional<DateTime>>(loadedAt)));
    stored = db().getProfile().value();
    EXPECT_EQ(stored.companyName, QStringLiteral("Cafe"));
    EXPECT_EQ(stored.configId, 5);
    EXPECT_EQ(stored.sessionId, 9);
    EXPECT_EQ(stored.lastLoadAt, loadedAt);
    EXPECT_FALSE(stored.lastLoadAt->isUtc());

    // The outer Value makes the column present and the inner nullopt makes it null, so configId is
    // cleared while the absent configName stays.
    db().saveProfile(signedIn().copyWith({}, Value<std::optional<std::int64_t>>(std::nullopt)));
    stored = db().getProfile().value();
    EXPECT_EQ(stored.configId, std::nullopt);
    EXPECT_EQ(stored.configName, QStringLiteral("Bar"));
    EXPECT_EQ(db().select<ServerProfile>().size(), 1u);

    // Round trip through toCompanion: nulls become absent and leave the stored values alone.
    db().saveProfile(stored.toCompanion(true));
    EXPECT_EQ(db().getProfile(), stored);
}

TEST_F(ProfileTest, IncompleteProfilesAreRefusedEvenOverAnExistingRow)
{
    db().saveProfile(signedIn());
    ServerProfilesCompanion partial;
    partial.configId = std::optional<std::int64_t>(3);
    try {
        // The stored row already has the four required columns, yet the record must bring them
        // itself; each missing one is listed, and configId 3 is not written.
        db().saveProfile(partial);
        FAIL() << "no error";
    } catch (const DataError &error) {
        QStringList fields;
        for (const auto &failure : error.failures())
            fields << failure.field;
        EXPECT_EQ(fields.join(QLatin1Char(',')), QStringLiteral("baseUrl,login,userId,userName"));
    }
    EXPECT_EQ(db().getProfile()->configId, std::nullopt);
}

TEST_F(ProfileTest, WatchersSeeSavesAndClears)
{
    auto profile = db().watchProfile();
    EmitCounter emits(*profile);
    EXPECT_EQ(profile->value(), std::nullopt);
    db().saveProfile(signedIn());
    EXPECT_EQ(profile->value()->login, QStringLiteral("admin"));
    db().clearProfile();
    // The save and the clear signal once each.
    EXPECT_EQ(emits.count, 2);
    EXPECT_EQ(profile->value(), std::nullopt);
    EXPECT_EQ(db().getProfile(), std::nullopt);
    db().saveProfile(signedIn());
    EXPECT_EQ(db().getProfile()->id, 1);
}

} // namespace
} // namespace zarvo
