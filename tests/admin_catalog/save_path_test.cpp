#include "admin_catalog/catalog_fixture.h"

#include "admin/save_master.h"
#include "sell/catalog.h"

namespace zarvo::test {
namespace {

using SavePathTest = CatalogFixture;

// A price change of the espresso as the product dialog sends it, against each answer of the back office.
TEST_F(SavePathTest, EveryAnswerOfTheBackOfficeEndsAsStoredOrAsItsSentence)
{
    // Each case gives the setup that provokes an answer, the sentence expected in the dialog
    // (unused when the save succeeds) and whether the new price may reach the store.
    const struct Case {
        const char *name;
        std::function<void()> arrange;
        QString sentence;
        bool stored;
    } cases[] = {
        {"saved", [] {}, QString(), true},
        {"unreachable", [this] { goOffline(); }, QStringLiteral("Saving needs a connection to the server."), false},
        {"invalid token",
         [this] {
             backOffice().answerError(kProductPath, QStringLiteral("invalid_token"),
                                      QStringLiteral("Invalid or revoked device token"), 401);
         },
         QStringLiteral("This device was signed out. Please sign in again."), false},
        {"unknown code",
         [this] {
             // A code without a sentence of its own shows the back office's message behind
             // "Something went wrong: ", whereas invalid_token above gets a fixed sentence and its
             // message is not shown.
             backOffice().answerError(kProductPath, QStringLiteral("access_denied"),
                                      QStringLiteral("You may not edit products"));
         },
         QStringLiteral("Something went wrong: You may not edit products"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        backOffice().clearOverrides();
        // The checks below expect exactly one save, or none when unreachable, so requests of
        // earlier cases must not count.
        backOffice().clearRequests();
        // Stored afresh for every case: the first one leaves 3.25 behind, while the failing ones
        // expect to find 2.5 and this write date.
        storeRecord(QStringLiteral("product.product"), Json{{"id", kEspressoId},
                                                            {"display_name", "Espresso"},
                                                            {"lst_price", 2.5},
                                                            {"pos_categ_ids", {1}},
                                                            {"taxes_id", Json::array()},
                                                            {"barcode", "6291000000001"},
                                                            {"write_date", "2026-02-01 08:00:00"}});
        openPanel(AdminSection::products);
        // Runs after the panel is open, so that only the save meets the arranged failure.
        c.arrange();
        // Read after the record is stored and the panel opened, so the difference checked below
        // comes from the save alone: one step when stored, none when refused.
        const int versionBefore = scope().catalogVersion().value();
        openProduct(kEspressoId);
        setText(QStringLiteral("product.price"), QStringLiteral("3,25"));
        saveProduct();

        // The std::string makes this compare the text; two plain char pointers would compare
        // addresses.
        if (c.name != std::string("unreachable")) {
            // What the back office received: the values in their order, with the local copy's write date.
            ASSERT_EQ(saves().size(), 1u);
            const Json body = saves().back().json();
            EXPECT_EQ(body.value("op", ""), "write");
            EXPECT_EQ(body.value("id", 0), kEspressoId);
            EXPECT_EQ(body.value("base_write_date", ""), "2026-02-01 08:00:00");
            // Compared as text, so a changed order of keys fails too. The typed "3,25" goes out as
            // the number 3.25, and the stored display_name goes out as name.
            EXPECT_EQ(body["values"].dump(), R"({"name":"Espresso","lst_price":3.25,"barcode":"6291000000001",)"
                                             R"("pos_categ_ids":[1],"taxes_id":[],"available_in_pos":true})");
        } else {
            EXPECT_TRUE(saves().empty());
        }
        // Exact comparison works here because 2.5 and 3.25 have exact binary forms.
        EXPECT_EQ(product(kEspressoId).lstPrice, c.stored ? 3.25 : 2.5);
        EXPECT_EQ(scope().catalogVersion().value(), versionBefore + (c.stored ? 1 : 0));
        if (c.stored) {
            EXPECT_FALSE(shown(QStringLiteral("product")));
            // The page and the till's catalogue follow.
            EXPECT_EQ(card(kEspressoId)->product().lstPrice, 3.25);
            const Catalog &catalog = scope().catalog()->value();
            const auto espresso = std::find_if(catalog.products().begin(), catalog.products().end(),
                                               [](const Product &p) { return p.id == kEspressoId; });
            ASSERT_NE(espresso, catalog.products().end());
            EXPECT_EQ(espresso->lstPrice, 3.25);
        } else {
            EXPECT_EQ(errorLine(QStringLiteral("product.error")), c.sentence);
            EXPECT_TRUE(enabled(QStringLiteral("product.save")));
            EXPECT_EQ(textOf(QStringLiteral("product.price")), QStringLiteral("3,25"));
            // A refused save leaves the dialog open, so it is closed here before the next case
            // opens its own.
            click(QStringLiteral("product.cancel"));
        }
        // The next cases need the connection again, as their answers come from the back office
        // itself.
        if (c.name == std::string("unreachable"))
            comeBack();
        closePanel();
    }
}

// The local copy dates from 1 February and the back office's from 3 February, so the first save
// carries an outdated base_write_date and is refused. Storing the newer copy also brings its write
// date, which lets the second save through.
TEST_F(SavePathTest, AConflictLoadsTheBackOfficesCopyAndTheSecondSaveSucceeds)
{
    storeRecord(QStringLiteral("product.product"), Json{{"id", kEspressoId},
                                                        {"display_name", "Espresso"},
                                                        {"lst_price", 2.5},
                                                        {"pos_categ_ids", {1}},
                                                        {"taxes_id", Json::array()},
                                                        {"write_date", "2026-02-01 08:00:00"}});
    backOffice().setMasterRecord(QStringLiteral("product.product"), Json{{"id", kEspressoId},
                                                                         {"display_name", "Espresso doppio"},
                                                                         {"lst_price", 4.0},
                                                                         {"pos_categ_ids", {1}},
                                                                         {"taxes_id", Json::array()},
                                                                         {"write_date", "2026-02-03 12:00:00"}});
    openPanel(AdminSection::products);
    openProduct(kEspressoId);
    setText(QStringLiteral("product.price"), QStringLiteral("3"));
    saveProduct();

    EXPECT_EQ(errorLine(QStringLiteral("product.error")),
              QStringLiteral("This was changed on the server meanwhile. The latest version is loaded; please redo "
                             "your change."));
    // The back office's copy is stored and the grid behind the dialog shows it; the dialog keeps the entries.
    EXPECT_EQ(product(kEspressoId).displayName, QStringLiteral("Espresso doppio"));
    EXPECT_EQ(product(kEspressoId).lstPrice, 4.0);
    EXPECT_EQ(card(kEspressoId)->product().displayName, QStringLiteral("Espresso doppio"));
    EXPECT_EQ(textOf(QStringLiteral("product.price")), QStringLiteral("3"));

    // Nothing is retyped: the kept "3" is sent again, now based on the copy of 3 February, and
    // replaces that copy's price of 4.0.
    saveProduct();
    // The refused save counts as well, so back() is the second attempt.
    ASSERT_EQ(saves().size(), 2u);
    EXPECT_EQ(saves().back().json().value("base_write_date", ""), "2026-02-03 12:00:00");
    EXPECT_EQ(saves().back().json()["values"].value("lst_price", 0.0), 3.0);
    EXPECT_FALSE(shown(QStringLiteral("product")));
    EXPECT_EQ(product(kEspressoId).lstPrice, 3.0);
}

// Calls saveMaster directly, without a dialog. The missing token gives the same sentence as a
// token the back office rejects, but before any request is made.
TEST_F(SavePathTest, WithoutADeviceTokenNothingIsSent)
{
    credentials().token.reset();
    const std::optional<QString> answer =
        finish(saveMaster(scope(), &scope(), QStringLiteral("pos.category"), Json{{"name", "Soups"}}));
    EXPECT_EQ(answer, QStringLiteral("This device was signed out. Please sign in again."));
    EXPECT_TRUE(saves(QStringLiteral("/master/pos.category")).empty());
}

TEST_F(SavePathTest, SaveStaysDisabledWhileTheBackOfficeAnswers)
{
    openPanel(AdminSection::products);
    openProduct(kEspressoId);
    // Set before the click, otherwise the answer could arrive before the disabled button is looked
    // at.
    backOffice().holdAnswersTo(kProductPath);
    click(QStringLiteral("product.save"));
    // One held answer proves that the request has arrived and the save is still under way, which
    // is the moment the next check is about.
    ASSERT_TRUE(waitUntil([&] { return backOffice().heldAnswersTo(kProductPath) == 1; }));
    EXPECT_FALSE(enabled(QStringLiteral("product.save")));
    backOffice().releaseAnswersTo(kProductPath);
    EXPECT_TRUE(waitForDialogGone(QStringLiteral("product")));
    EXPECT_EQ(saves().size(), 1u);
}

// Failures that are not the back office's: a reply the store refuses, a picture file that cannot be read.
TEST_F(SavePathTest, OtherFailuresShowTheirSentenceAndSaveWorksAgain)
{
    // The status is 200, so the save fails only when the reply's record, whose id is text, is to
    // be stored.
    backOffice().answer(kProductPath, 200, Json{{"record", {{"id", "not a number"}, {"name", "Espresso"}}}});
    openPanel(AdminSection::products);
    openProduct(kEspressoId);
    saveProduct();
    EXPECT_TRUE(errorLine(QStringLiteral("product.error")).startsWith(QStringLiteral("Something went wrong: ")))
        << errorLine(QStringLiteral("product.error")).toStdString();
    EXPECT_TRUE(enabled(QStringLiteral("product.save")));

    pickNext(QStringLiteral("/nonexistent/folder/cake.png"));
    click(QStringLiteral("product.image"));
    // Both failures begin with the same words, so the prefix alone could match the old sentence.
    // The wait ends once the text about the refused id is gone.
    ASSERT_TRUE(waitUntil([&] { return !errorLine(QStringLiteral("product.error")).contains("not a number"); }));
    EXPECT_TRUE(errorLine(QStringLiteral("product.error")).startsWith(QStringLiteral("Something went wrong: ")));
    EXPECT_FALSE(shown(QStringLiteral("product.imagePreview")));

    // Removes the unusable reply set at the start; the same dialog, still open after both
    // failures, can then save and close.
    backOffice().clearOverrides();
    saveProduct();
    EXPECT_FALSE(shown(QStringLiteral("product")));
}

} // namespace
} // namespace zarvo::test
