#include "admin_catalog/catalog_fixture.h"
#include "home/root_till.h"

#include "sell/catalog.h"
#include "ui/order/order_screen.h"
#include "ui/order/product_grid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

namespace zarvo::test {
namespace {

class CatalogScenarioTest : public RootTillOn<CatalogFixture> {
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

// The manager adds a dessert with a photo and a barcode; the order screen shows it under Desserts with its picture
// and a scan of its barcode adds it. A price change while the back office is away is refused, then goes through.
TEST_F(CatalogScenarioTest, AManagerAddsALemonTartThatTheTillSells)
{
    storePicture(16, picture(300, 300, QColor(0xC0, 0x60, 0x30)));
    ASSERT_NO_FATAL_FAILURE(startAsManager());
    clickWhenUsable(u"sell.admin"_qs);
    clickWhenUsable(u"admin.nav.products"_qs);
    ASSERT_TRUE(waitUntil([this] { return usable(u"products.new"_qs); }));
    openProduct(std::nullopt);
    pickPicture(QStringLiteral("lemon-tart.jpg"), picture(4000, 3000, QColor(0xF2, 0xD0, 0x3B)), "JPEG");
    click(QStringLiteral("product.image"));
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("product.imagePreview")); }));
    type(QStringLiteral("product.name"), QStringLiteral("Lemon tart"));
    type(QStringLiteral("product.price"), QStringLiteral("18,5"));
    type(QStringLiteral("product.barcode"), QStringLiteral("6291000000777"));
    // The category is picked with the keyboard: the field takes the focus and the arrow key walks its list.
    auto *category = find<QComboBox>(QStringLiteral("product.category"));
    ASSERT_NE(category, nullptr);
    category->setFocus(Qt::TabFocusReason);
    const int target = category->findText(QStringLiteral("Desserts"));
    ASSERT_GE(target, 0);
    const int from = category->currentIndex();
    for (int step = 0; step < category->count() && category->currentIndex() != target; ++step)
        QTest::keyClick(category, target > from ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_EQ(category->currentText(), QStringLiteral("Desserts"));
    saveProduct();
    ASSERT_FALSE(shown(QStringLiteral("product")));

    const std::optional<Product> tart = storedProduct(QStringLiteral("Lemon tart"));
    ASSERT_TRUE(tart.has_value());
    EXPECT_EQ(tart->lstPrice, 18.5);
    EXPECT_EQ(tart->barcode, QStringLiteral("6291000000777"));
    EXPECT_TRUE(tart->hasImage) << "answered with its thumbnail, so the waiters' phones show the picture too";
    EXPECT_EQ(find<AdminPage>(QStringLiteral("admin.page"))->sectionTitle()->titleLabel()->text(),
              QStringLiteral("Products (22)"));
    EXPECT_TRUE(card(tart->id)->hasPicture());

    // The till's catalogue has it under Desserts with its picture and finds it by its barcode.
    const Catalog &catalog = scope().catalog()->value();
    ASSERT_TRUE(catalog.images().contains(tart->id));
    EXPECT_EQ(QImage::fromData(catalog.images().value(tart->id)).size(), QSize(256, 192));
    ASSERT_TRUE(catalog.byBarcode(QStringLiteral("6291000000777")).has_value());
    clickWhenUsable(u"admin.back"_qs);
    ASSERT_TRUE(waitUntil([this] { return atHome(); }));

    // On the order screen of a takeaway: under Desserts with its picture, and a scan of its barcode adds it.
    clickWhenUsable(u"sell.takeaway"_qs);
    clickWhenUsable(u"order.category.3"_qs);
    auto *screen = dynamic_cast<OrderScreen *>(pages()->top());
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(waitUntil([&] {
        const std::vector<std::int64_t> desserts = screen->shownProductIds();
        return std::find(desserts.begin(), desserts.end(), tart->id) != desserts.end();
    }));
    const QString tileKey = QStringLiteral("product.%1").arg(tart->id);
    ASSERT_TRUE(waitUntil([&] { return usable(tileKey); }));
    auto *tile = dynamic_cast<ProductTile *>(find<QAbstractButton>(tileKey));
    ASSERT_NE(tile, nullptr);
    EXPECT_TRUE(tile->hasPicture());
    const QString draft = screen->orderUuid();
    scan(QStringLiteral("6291000000777"));
    ASSERT_TRUE(waitUntil([&] { return !sell().linesOf(draft).empty(); }));
    const LocalOrderLine line = sell().linesOf(draft).front();
    EXPECT_EQ(line.productId, tart->id);
    EXPECT_EQ(line.productName, QStringLiteral("Lemon tart"));
    EXPECT_EQ(line.priceUnit, 18.5);
    click(QStringLiteral("order.back"));
    ASSERT_TRUE(waitUntil([this] { return atHome(); }));
    clickWhenUsable(u"sell.admin"_qs);
    clickWhenUsable(u"admin.nav.products"_qs);
    ASSERT_TRUE(waitUntil([&] { return usable(u"admin.product."_qs + QString::number(tart->id)); }));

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

// The manager takes the lemonade off sale. From then on the till's grid, its search and a scan no longer offer it;
// the lemonade already on table 2's bill keeps its price when the bill changes.
TEST_F(CatalogScenarioTest, AProductTakenOffSaleIsOfferedNowhere)
{
    const QString lemonadeBarcode = u"6291000000007"_qs;
    ASSERT_NO_FATAL_FAILURE(startAsManager());
    const auto openTable2 = [this]() -> OrderScreen * {
        clickWhenUsable(u"table.2"_qs);
        OrderScreen *screen = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            screen = dynamic_cast<OrderScreen *>(pages()->top());
            return screen && usable(u"order.search"_qs);
        }));
        return screen;
    };
    OrderScreen *screen = openTable2();
    ASSERT_NE(screen, nullptr);
    const QString bill = screen->orderUuid();
    const auto lemonade = [&]() -> std::optional<LocalOrderLine> {
        for (const LocalOrderLine &line : sell().linesOf(bill))
            if (line.productId == 7)
                return line;
        return std::nullopt;
    };
    scan(lemonadeBarcode);
    ASSERT_TRUE(waitUntil([&] { return lemonade().has_value(); }));
    const LocalOrderLine sold = *lemonade();
    click(u"order.back"_qs);
    ASSERT_TRUE(waitUntil([this] { return atHome(); }));

    clickWhenUsable(u"sell.admin"_qs);
    clickWhenUsable(u"admin.nav.products"_qs);
    ASSERT_TRUE(waitUntil([this] { return usable(u"admin.product.7"_qs); }));
    openProduct(7);
    ASSERT_TRUE(find<QCheckBox>(u"product.available"_qs)->isChecked());
    click(u"product.available"_qs);
    saveProduct();
    ASSERT_FALSE(shown(u"product"_qs));
    EXPECT_EQ(lastValues().at("available_in_pos"), Json(false));
    EXPECT_FALSE(db().selectOptional<Product>(Query().eq(u"id"_qs, 7)).has_value());
    EXPECT_FALSE(scope().catalog()->value().byBarcode(lemonadeBarcode).has_value());
    clickWhenUsable(u"admin.back"_qs);
    ASSERT_TRUE(waitUntil([this] { return atHome(); }));

    screen = openTable2();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->orderUuid(), bill);
    // The grid: the other drinks, not the lemonade.
    clickWhenUsable(u"order.category.1"_qs);
    ASSERT_TRUE(waitUntil([&] { return usable(u"product.6"_qs); }));
    const std::vector<std::int64_t> drinks = screen->shownProductIds();
    EXPECT_EQ(std::count(drinks.begin(), drinks.end(), 6), 1);
    EXPECT_EQ(std::count(drinks.begin(), drinks.end(), 7), 0);
    // The search: "Le" finds the lentil soup, not the lemonade.
    clickWhenUsable(u"order.category.all"_qs);
    type(u"order.search"_qs, u"Le"_qs);
    ASSERT_TRUE(waitUntil([&] { return usable(u"product.13"_qs); }));
    EXPECT_FALSE(shown(u"product.7"_qs));
    find<QLineEdit>(u"order.search"_qs)->clear();
    // The scan adds nothing; the water scanned after it is added.
    scan(lemonadeBarcode);
    scan(u"6291000000006"_qs);
    ASSERT_TRUE(waitUntil([&] {
        const std::vector<LocalOrderLine> now = sell().linesOf(bill);
        return std::any_of(now.begin(), now.end(), [](const LocalOrderLine &line) { return line.productId == 6; });
    }));
    EXPECT_EQ(lemonade()->qty, 1.0);

    // The bill changes: the lemonade keeps its price and taxes.
    const double total = sell().order(bill).amountTotal;
    addBurger();
    ASSERT_TRUE(waitUntil([&] { return sell().order(bill).amountTotal > total; }));
    const LocalOrderLine kept = db().selectSingle<LocalOrderLine>(Query().eq(u"uuid"_qs, sold.uuid));
    EXPECT_EQ(kept.priceUnit, sold.priceUnit);
    EXPECT_EQ(kept.subtotalIncl, sold.subtotalIncl);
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
    // A code scanned into the price: the sentence and "Clear" under the price and the barcode.
    saveScreens(QStringLiteral("admin_product_dialog_scan"), [this]() -> QWidget * {
        openPanel(AdminSection::products);
        ProductDialog *dialog = openProduct(16);
        click(QStringLiteral("product.price"));
        clock().advance(std::chrono::seconds(1));
        strokes(scannerKeys(u"5901234123457"_qs, std::chrono::milliseconds(10), -1, std::chrono::milliseconds(0), {}));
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
