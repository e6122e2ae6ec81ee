#include "admin_catalog/catalog_fixture.h"

#include "sell/catalog.h"

#include <QComboBox>

namespace zarvo::test {
namespace {

class CatalogScenarioTest : public CatalogFixture {
protected:
    void addSomeCustomers()
    {
        MasterDataRepository repository(db());
        repository.upsertRecord(
            QStringLiteral("res.partner"),
            Json{{"id", 1}, {"name", "Nadia Haddad"}, {"phone", "+966 50 111 2222"}, {"email", "nadia@example.com"}});
        repository.upsertRecord(QStringLiteral("res.partner"),
                                Json{{"id", 2}, {"name", "Omar"}, {"email", "omar@example.com"}});
        repository.upsertRecord(QStringLiteral("res.partner"),
                                Json{{"id", 3}, {"name", "شركة النور"}, {"phone", "0500"}});
        adminDataProvider(scope()).invalidate();
    }
};

// The manager adds a dessert with a photo and a barcode; the till's catalogue has it under Desserts with its
// picture and finds it by its barcode. A price change while the back office is away is refused, then goes through.
TEST_F(CatalogScenarioTest, AManagerAddsALemonTartThatTheTillSells)
{
    storePicture(16, picture(300, 300, QColor(0xC0, 0x60, 0x30)));
    openPanel(AdminSection::products);
    openProduct(std::nullopt);
    pickPicture(QStringLiteral("lemon-tart.jpg"), picture(4000, 3000, QColor(0xF2, 0xD0, 0x3B)), "JPEG");
    click(QStringLiteral("product.image"));
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("product.imagePreview")); }));
    type(QStringLiteral("product.name"), QStringLiteral("Lemon tart"));
    type(QStringLiteral("product.price"), QStringLiteral("18,5"));
    type(QStringLiteral("product.barcode"), QStringLiteral("6291000000777"));
    auto *category = find<QComboBox>(QStringLiteral("product.category"));
    category->setCurrentIndex(category->findText(QStringLiteral("Desserts")));
    Q_EMIT category->activated(category->currentIndex());
    saveProduct();
    ASSERT_FALSE(shown(QStringLiteral("product")));

    const std::optional<Product> tart = storedProduct(QStringLiteral("Lemon tart"));
    ASSERT_TRUE(tart.has_value());
    EXPECT_EQ(tart->lstPrice, 18.5);
    EXPECT_EQ(tart->barcode, QStringLiteral("6291000000777"));
    EXPECT_EQ(find<AdminPage>(QStringLiteral("admin.page"))->sectionTitle()->titleLabel()->text(),
              QStringLiteral("Products (22)"));
    EXPECT_TRUE(card(tart->id)->hasPicture());

    // The till's catalogue: under Desserts, with its picture, found by a scan of its barcode.
    const Catalog &catalog = scope().catalog()->value();
    std::vector<QString> desserts;
    for (const Product &product : catalog.products()) {
        const std::vector<std::int64_t> ids = Catalog::categoryIdsOf(product);
        if (!ids.empty() && ids.front() == 3)
            desserts.push_back(product.displayName);
    }
    EXPECT_NE(std::find(desserts.begin(), desserts.end(), QStringLiteral("Lemon tart")), desserts.end());
    ASSERT_TRUE(catalog.images().contains(tart->id));
    EXPECT_EQ(QImage::fromData(catalog.images().value(tart->id)).size(), QSize(256, 192));
    const std::optional<Product> scanned = catalog.byBarcode(QStringLiteral(" 6291000000777 "));
    ASSERT_TRUE(scanned.has_value());
    EXPECT_EQ(scanned->id, tart->id);
    const LocalSession session = openSession(kCashierA);
    const LocalOrder draft =
        sell().draftFor(Cashier{kCashierA, QStringLiteral("Amal")}, session.uuid, {.newBill = true});
    sell().addProduct(draft.uuid, *scanned);
    const std::vector<LocalOrderLine> lines = sell().linesOf(draft.uuid);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().productId, tart->id);
    EXPECT_EQ(lines.front().productName, QStringLiteral("Lemon tart"));
    EXPECT_EQ(lines.front().priceUnit, 18.5);

    // A price change while the back office is away.
    goOffline();
    openProduct(tart->id);
    EXPECT_EQ(textOf(QStringLiteral("product.price")), QStringLiteral("18.5"));
    setText(QStringLiteral("product.price"), QStringLiteral("19"));
    saveProduct();
    EXPECT_EQ(errorLine(QStringLiteral("product.error")), QStringLiteral("Saving needs a connection to the server."));
    EXPECT_EQ(product(tart->id).lstPrice, 18.5);
    comeBack();
    saveProduct();
    EXPECT_FALSE(shown(QStringLiteral("product")));
    EXPECT_EQ(product(tart->id).lstPrice, 19.0);
    EXPECT_EQ(scope().catalog()->value().byBarcode(QStringLiteral("6291000000777"))->lstPrice, 19.0);
    // The picture stayed: nothing was said about it.
    EXPECT_FALSE(lastValues().contains("image_1920"));
    EXPECT_TRUE(scope().catalog()->value().images().contains(tart->id));
}

TEST_F(CatalogScenarioTest, ThePagesAndDialogsLookRightInBothLanguagesAndThemes)
{
    storePicture(16, picture(300, 300, QColor(0xC0, 0x60, 0x30)));
    storePicture(1, picture(400, 300, QColor(0x6A, 0x3E, 0x2A)));
    addSomeCustomers();
    const auto page = [this](AdminSection section) {
        return [this, section]() -> QWidget * {
            openPanel(section);
            return panel();
        };
    };
    saveScreens(QStringLiteral("admin_products"), page(AdminSection::products));
    saveScreens(QStringLiteral("admin_categories"), page(AdminSection::categories));
    saveScreens(QStringLiteral("admin_customers"), page(AdminSection::customers));
    saveScreens(QStringLiteral("admin_product_dialog"), [this]() -> QWidget * {
        openPanel(AdminSection::products);
        ProductDialog *dialog = openProduct(16);
        find<QLineEdit>(QStringLiteral("product.name"))->clear();
        click(QStringLiteral("product.save"));
        return dialog;
    });
    saveScreens(QStringLiteral("admin_new_product_dialog"), [this]() -> QWidget * {
        openPanel(AdminSection::products);
        return openProduct(std::nullopt);
    });
    saveScreens(QStringLiteral("admin_form_dialog"), [this]() -> QWidget * {
        openPanel(AdminSection::customers);
        click(QStringLiteral("admin.customer.1"));
        return waitForDialog(QStringLiteral("form"));
    });
    for (const AdminSection section : {AdminSection::products, AdminSection::categories, AdminSection::customers}) {
        openPanel(section);
        expectKeysAndNames(panel());
    }
}

} // namespace
} // namespace zarvo::test
