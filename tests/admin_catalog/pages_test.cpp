/*
 * Runs the categories and customers pages of the admin panel through their forms and lists. Most
 * tests put records straight into the database, open a section, then compare the labels shown, the
 * exact JSON sent on Save and the record stored from the answer. Records must be in place before
 * the panel opens or be followed by an invalidate, which is how the pages learn of them. The rest
 * check plural texts, lists of many rows, a snapshot that cannot be read, and how a stored value
 * becomes a field's first text.
 */
#include "admin_catalog/catalog_fixture.h"

#include "l10n/app_localizations.h"
#include "ui/admin/categories_page.h"
#include "ui/admin/customers_page.h"
#include "ui/admin/master_form_dialog.h"

#include <QScrollArea>
#include <QScrollBar>

namespace zarvo::test {
namespace {

class CatalogPagesTest : public CatalogFixture {
protected:
    // All rows go in before the one invalidate, so the admin data is marked stale once per call
    // and not once per customer. The catalogue version is left alone, unlike in storeRecord().
    void addCustomers(const std::vector<Json> &customers)
    {
        MasterDataRepository repository(db());
        for (const Json &customer : customers)
            repository.upsertRecord(QStringLiteral("res.partner"), customer);
        adminDataProvider(scope()).invalidate();
    }
};

TEST_F(CatalogPagesTest, RecordCountsFollowEachLanguagesPlurals)
{
    const AppLocalizationsEn en;
    EXPECT_EQ(en.records(0), QStringLiteral("no records"));
    EXPECT_EQ(en.records(1), QStringLiteral("1 record"));
    EXPECT_EQ(en.records(5), QStringLiteral("5 records"));
    const AppLocalizationsAr ar;
    // Arabic has six plural forms, and each count here picks a different one: zero, one, two, few
    // (5), many (11) and other (100). The forms for one and two carry no digit.
    const std::pair<int, QString> arabic[] = {
        {0, QStringLiteral("لا توجد سجلات")}, {1, QStringLiteral("سجل واحد")}, {2, QStringLiteral("سجلان")},
        {5, QStringLiteral("5 سجلات")},       {11, QStringLiteral("11 سجلًا")}, {100, QStringLiteral("100 سجل")},
    };
    for (const auto &[count, text] : arabic)
        EXPECT_EQ(ar.records(count), text) << count;
}

TEST_F(CatalogPagesTest, EachCategoryCountsTheProductsListingIt)
{
    // Desserts gets a sixth product that is also a drink; Mains loses all but one; a new category has none.
    storeRecord(QStringLiteral("product.product"),
                Json{{"id", 50}, {"display_name", "Affogato"}, {"lst_price", 5.0}, {"pos_categ_ids", {3, 1, 3}}});
    // These seven replace stored products of the same ids with ones in no category, which leaves
    // Mains with one. Affogato names category 3 twice but counts once there: five desserts and
    // this one make 6, not 7. It also counts under category 1.
    for (int id = 9; id <= 15; ++id)
        storeRecord(QStringLiteral("product.product"), Json{{"id", id},
                                                            {"display_name", "Main " + std::to_string(id)},
                                                            {"lst_price", 5.0},
                                                            {"pos_categ_ids", Json::array()}});
    storeRecord(QStringLiteral("pos.category"), Json{{"id", 4}, {"name", "Soups"}, {"sequence", 4}});
    openPanel(AdminSection::categories);
    EXPECT_EQ(textOf(QStringLiteral("admin.category.1.count")), QStringLiteral("8 records"));
    EXPECT_EQ(textOf(QStringLiteral("admin.category.2.count")), QStringLiteral("1 record"));
    EXPECT_EQ(textOf(QStringLiteral("admin.category.3.count")), QStringLiteral("6 records"));
    EXPECT_EQ(textOf(QStringLiteral("admin.category.4.count")), QStringLiteral("no records"));
    // The panel stays open across the switch, so this checks that labels already built are
    // translated again.
    setLanguage(QStringLiteral("ar"));
    QCoreApplication::processEvents();
    EXPECT_EQ(textOf(QStringLiteral("admin.category.4.count")), QStringLiteral("لا توجد سجلات"));
    EXPECT_EQ(textOf(QStringLiteral("admin.category.2.count")), QStringLiteral("سجل واحد"));
    setLanguage(QStringLiteral("en"));
}

TEST_F(CatalogPagesTest, CategoriesAreCreatedAndRenamedByName)
{
    openPanel(AdminSection::categories);
    click(QStringLiteral("categories.new"));
    waitForDialog(QStringLiteral("form"));
    // Spaces alone count as no name: the form refuses them itself and no request goes out.
    type(QStringLiteral("form.name"), QStringLiteral("   "));
    saveDialog(QStringLiteral("form"), QStringLiteral("form.save"));
    EXPECT_EQ(errorLine(QStringLiteral("form.error")), QStringLiteral("Required"));
    EXPECT_TRUE(saves(QStringLiteral("/master/pos.category")).empty());
    setText(QStringLiteral("form.name"), QStringLiteral(" Soups "));
    // Taken before Save, so the later check proves that one save bumps the version by exactly one.
    const int versionBefore = scope().catalogVersion().value();
    saveDialog(QStringLiteral("form"), QStringLiteral("form.save"));
    EXPECT_FALSE(shown(QStringLiteral("form")));
    const Json created = saves(QStringLiteral("/master/pos.category")).back().json();
    // The whole body is compared as text, so an extra key or an untrimmed name fails as well.
    EXPECT_EQ(created.dump(), R"({"op":"create","values":{"name":"Soups"}})");
    // The back office chooses the id of a new category, so it is looked up by name.
    const std::int64_t id =
        db().selectSingle<PosCategory>(Query().eq(QStringLiteral("name"), QStringLiteral("Soups"))).id;
    EXPECT_TRUE(shown(QStringLiteral("admin.category.%1").arg(id)));
    EXPECT_EQ(scope().catalogVersion().value(), versionBefore + 1);

    // Renaming while the back office is away keeps the entry and says why.
    click(QStringLiteral("admin.category.3"));
    waitForDialog(QStringLiteral("form"));
    EXPECT_EQ(textOf(QStringLiteral("form.name")), QStringLiteral("Desserts"));
    setText(QStringLiteral("form.name"), QStringLiteral("Sweets"));
    // The connection goes after the form is open and filled in, so only the save itself can fail.
    goOffline();
    saveDialog(QStringLiteral("form"), QStringLiteral("form.save"));
    EXPECT_EQ(errorLine(QStringLiteral("form.error")), QStringLiteral("Saving needs a connection to the server."));
    EXPECT_EQ(textOf(QStringLiteral("form.name")), QStringLiteral("Sweets"));
    comeBack();
    // Nothing is typed again: the same open form must send the kept text once the server answers.
    saveDialog(QStringLiteral("form"), QStringLiteral("form.save"));
    EXPECT_FALSE(shown(QStringLiteral("form")));
    EXPECT_EQ(saves(QStringLiteral("/master/pos.category")).back().json().dump(),
              R"({"op":"write","id":3,"values":{"name":"Sweets"}})");
    EXPECT_EQ(find<QPushButton>(QStringLiteral("admin.category.3"))->accessibleName(), QStringLiteral("Sweets"));
}

TEST_F(CatalogPagesTest, CustomerRowsShowANameAndWhatThereIsToReachThem)
{
    // A false, an empty text and a missing key are three ways of having no value. Each must leave
    // its part out of the row, together with the dot that joins phone and email.
    addCustomers({Json{{"id", 1}, {"name", "Nadia"}, {"phone", "+966 50 111 2222"}, {"email", "nadia@example.com"}},
                  Json{{"id", 2}, {"name", "Omar"}, {"phone", false}, {"email", "omar@example.com"}},
                  Json{{"id", 3}, {"name", "Rami"}, {"phone", ""}}, Json{{"id", 4}, {"name", ""}, {"phone", "0500"}},
                  Json{{"id", 5}, {"name", false}}});
    openPanel(AdminSection::customers);
    EXPECT_EQ(find<AdminPage>(QStringLiteral("admin.page"))->sectionTitle()->titleLabel()->text(),
              QStringLiteral("Customers (5)"));
    const struct {
        int id;
        QString title;
        QString subtitle;
    } rows[] = {
        {1, QStringLiteral("Nadia"), QStringLiteral("+966 50 111 2222 · nadia@example.com")},
        {2, QStringLiteral("Omar"), QStringLiteral("omar@example.com")},
        {3, QStringLiteral("Rami"), QString()},
        {4, QStringLiteral("—"), QStringLiteral("0500")},
        {5, QStringLiteral("—"), QString()},
    };
    for (const auto &row : rows) {
        const QString key = QStringLiteral("admin.customer.%1").arg(row.id);
        EXPECT_EQ(textOf(key + QStringLiteral(".title")), row.title) << row.id;
        // findChild() also finds hidden labels, so the rows with nothing to show can still be
        // checked for an empty text.
        auto *subtitle = panel()->findChild<QLabel *>(key + QStringLiteral(".subtitle"));
        ASSERT_NE(subtitle, nullptr);
        // U+2066 and U+2069 are invisible marks that keep a left-to-right run in order inside
        // right-to-left text. They are removed so that the table can hold plain strings.
        EXPECT_EQ(QString(subtitle->text()).remove(QChar(0x2066)).remove(QChar(0x2069)), row.subtitle) << row.id;
    }
}

TEST_F(CatalogPagesTest, ACustomersClearedPhoneIsSentAsFalse)
{
    // The vat is stored as a number on purpose: the form shows it as text and sends it back as the
    // string "300123".
    addCustomers({Json{{"id", 7},
                       {"name", "Nadia"},
                       {"phone", "0500"},
                       {"email", "nadia@example.com"},
                       {"street", "King Fahd Rd"},
                       {"city", "Riyadh"},
                       {"vat", 300123},
                       {"write_date", "2026-02-01 08:00:00"}}});
    openPanel(AdminSection::customers);
    click(QStringLiteral("admin.customer.7"));
    waitForDialog(QStringLiteral("form"));
    EXPECT_EQ(textOf(QStringLiteral("form.vat")), QStringLiteral("300123"));
    setText(QStringLiteral("form.phone"), QString());
    // The email is trimmed but its shape is not checked, so this text is sent and the form closes.
    setText(QStringLiteral("form.email"), QStringLiteral(" not-an-address "));
    saveDialog(QStringLiteral("form"), QStringLiteral("form.save"));
    EXPECT_FALSE(shown(QStringLiteral("form")));
    const Json body = saves(QStringLiteral("/master/res.partner")).back().json();
    // The write_date of the stored record travels beside the values, not among them.
    EXPECT_EQ(body.value("base_write_date", ""), "2026-02-01 08:00:00");
    // Every field of the form is sent, changed or not, and the cleared phone goes as false rather
    // than as an empty string.
    EXPECT_EQ(body["values"].dump(), R"({"name":"Nadia","phone":false,"email":"not-an-address",)"
                                     R"("street":"King Fahd Rd","city":"Riyadh","vat":"300123"})");
    // The stored record is the back office's answer, and the list shows it.
    EXPECT_EQ(storedRecord(QStringLiteral("res.partner"), 7)->at("phone"), Json(false));
    EXPECT_EQ(textOf(QStringLiteral("admin.customer.7.title")), QStringLiteral("Nadia"));
    EXPECT_FALSE(panel()->findChild<QLabel *>(QStringLiteral("admin.customer.7.subtitle"))->text().contains("0500"));

    click(QStringLiteral("customers.new"));
    waitForDialog(QStringLiteral("form"));
    type(QStringLiteral("form.name"), QStringLiteral("Huda"));
    saveDialog(QStringLiteral("form"), QStringLiteral("form.save"));
    EXPECT_EQ(saves(QStringLiteral("/master/res.partner")).back().json().dump(),
              R"({"op":"create","values":{"name":"Huda","phone":false,"email":false,"street":false,)"
              R"("city":false,"vat":false}})");
    EXPECT_TRUE(shown(QStringLiteral("admin.customer.1000")));
}

TEST_F(CatalogPagesTest, LongListsMakeOnlyTheRowsInView)
{
    std::vector<Json> customers;
    // Padding to five digits makes order by name equal order by id: "Customer 00001" comes first
    // and "Customer 20000" last, as the checks on the first and last row need.
    for (int i = 1; i <= 20000; ++i)
        customers.push_back(Json{{"id", i}, {"name", QStringLiteral("Customer %1").arg(i, 5, 10, QLatin1Char('0'))}});
    // One transaction around the 20,000 upserts spares a commit for each row.
    db().transaction([&] { addCustomers(customers); });
    openPanel(AdminSection::customers);
    auto *list = panel()->findChild<LazyGrid *>(QStringLiteral("customers.list"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), 20000);
    // 60 is a ceiling, not the expected number, since how many rows fit depends on the window's
    // height.
    EXPECT_LT(list->builtCells().size(), 60u);
    EXPECT_TRUE(shown(QStringLiteral("admin.customer.1")));

    auto *page = panel()->findChild<QScrollArea *>(QStringLiteral("admin.page"));
    // The scroll range must span all 20,000 rows though few are built, or its maximum would not
    // bring the last one into view.
    page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown(QStringLiteral("admin.customer.20000")));
    EXPECT_FALSE(shown(QStringLiteral("admin.customer.1")));
    // Checked again after the jump: cells made for the new place must not pile up on top of the
    // old ones.
    EXPECT_LT(list->builtCells().size(), 60u);
    click(QStringLiteral("admin.customer.20000"));
    waitForDialog(QStringLiteral("form"));
    EXPECT_EQ(textOf(QStringLiteral("form.name")), QStringLiteral("Customer 20000"));
    click(QStringLiteral("form.cancel"));
}

// A snapshot that fails shows its failure in place of each page; once it loads again the page is back.
TEST_F(CatalogPagesTest, ADamagedSnapshotShowsItsFailureInPlaceOfThePage)
{
    for (const AdminSection section : {AdminSection::products, AdminSection::categories, AdminSection::customers}) {
        // The text is valid JSON but an array, so it parses and only the check for an object
        // refuses it. The row is a customer, yet the products and categories pages must fail too.
        db().insert(MasterRecordsCompanion::insert(QStringLiteral("res.partner"), 900, QStringLiteral("[\"not\", 1]")));
        adminDataProvider(scope()).invalidate();
        openPanel(section);
        EXPECT_TRUE(textOf(QStringLiteral("admin.failure")).contains(QStringLiteral("not a JSON object")));
        EXPECT_FALSE(shown(QStringLiteral("admin.page")));
        // This removes the customer rows, so the snapshot can load again and the next round can
        // insert id 900 anew.
        db().remove<MasterRecord>(Query().eq(QStringLiteral("model"), QStringLiteral("res.partner")));
        adminDataProvider(scope()).invalidate();
        EXPECT_FALSE(shown(QStringLiteral("admin.failure")));
        EXPECT_TRUE(shown(QStringLiteral("admin.page")));
        closePanel();
    }
}

TEST_F(CatalogPagesTest, FormFieldsStartFromTextsAndNumbersOnly)
{
    EXPECT_EQ(MasterFormDialog::initialText(Json("Nadia")), QStringLiteral("Nadia"));
    EXPECT_EQ(MasterFormDialog::initialText(Json(42)), QStringLiteral("42"));
    EXPECT_EQ(MasterFormDialog::initialText(Json(2.5)), QStringLiteral("2.5"));
    // A false must give an empty field, not the word "false", as with a customer whose phone is
    // stored as false.
    for (const Json &other : {Json(), Json(false), Json::array({1, 2}), Json::object()})
        EXPECT_EQ(MasterFormDialog::initialText(other), QString()) << other.dump();
}

} // namespace
} // namespace zarvo::test
