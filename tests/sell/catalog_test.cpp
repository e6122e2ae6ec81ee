/*
 * Builds catalog snapshots from a database in a temporary folder and checks what they hold:
 * ordering, category and picture selection, currency symbol, barcode lookup and the parsing of
 * category lists. Tests write rows first and then load, because a snapshot does not follow later
 * writes. The last test covers the watched catalog, which is rebuilt when the version is bumped or
 * the profile changes, and which holds a failed build as an error.
 */
#include "data/app_database.h"
#include "data/catalog_tables.h"
#include "data/master_tables.h"
#include "sell/catalog.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zarvo {
namespace {

class CatalogTest : public ::testing::Test {
protected:
    // Declared before m_db so that the folder exists when the database opens and is removed only
    // after it has closed.
    QTemporaryDir m_dir;
    AppDatabase m_db{QDir(m_dir.path()).filePath(AppDatabase::fileName())};

    // The categories are JSON text stored as given, "[]" meaning none.
    void addProduct(std::int64_t id, const QString &name, std::optional<QString> barcode, double price = 1.0,
                    const QString &categories = "[]")
    {
        m_db.insert(ProductsCompanion::insert(id, name, price, id, barcode, {}, categories));
    }
    // Takes the record's raw text, so a test can also store JSON of the wrong shape.
    void addCurrency(std::int64_t id, const QString &data)
    {
        m_db.insert(MasterRecordsCompanion::insert("res.currency", id, data));
    }
    QStringList names(const Catalog &catalog)
    {
        QStringList result;
        for (const Product &product : catalog.products())
            result << product.displayName;
        return result;
    }
};

TEST_F(CatalogTest, BuildReadsProductsCategoriesPicturesAndCurrency)
{
    addProduct(1, "Water", "111");
    addProduct(2, "Coffee", "222");
    addProduct(3, "Tea", std::nullopt);
    m_db.insert(PosCategoriesCompanion::insert("Food", 10, {}, 5));
    m_db.insert(PosCategoriesCompanion::insert("Drinks", 11, {}, 1));
    m_db.insert(ImagesCompanion::insert("product.product", 2, QByteArray("png")));
    // Only pictures of product.product belong in the snapshot, keyed by product id, so this logo
    // must not be counted below.
    m_db.insert(ImagesCompanion::insert("receipt.logo", 1, QByteArray("logo")));
    addCurrency(1, R"({"id":1,"name":"SAR","symbol":"SR"})");

    const Catalog catalog = Catalog::load(m_db);
    EXPECT_EQ(names(catalog), QStringList({"Coffee", "Tea", "Water"}));
    ASSERT_EQ(catalog.categories().size(), 2u);
    EXPECT_EQ(catalog.categories()[0].name, "Drinks");
    EXPECT_EQ(catalog.images().size(), 1);
    EXPECT_EQ(catalog.images().value(2), QByteArray("png"));
    EXPECT_EQ(catalog.currencySymbol(), "SR");
}

TEST_F(CatalogTest, ProductsFollowTheStoresTextOrder)
{
    // The names are chosen to tell byte order from QString order. U+1F600 is the pair D83D DE00 in
    // UTF-16 and sorts before U+E000 and U+FF5E there, but in UTF-8 it starts with F0 and sorts
    // after their EE and EF.
    const QStringList names = {"b", "a", "Z", "", "\u00e9", "\U0001F600", "\uFF5E", "a ", "\uE000"};
    for (qsizetype i = 0; i < names.size(); ++i)
        addProduct(i + 1, names[i], std::nullopt);
    // The expected order is asked of the database itself, so the test holds whatever rule the
    // store sorts by.
    QStringList expected;
    for (const Product &product : m_db.select<Product>(Query().orderBy("display_name")))
        expected << product.displayName;
    EXPECT_EQ(this->names(Catalog::load(m_db)), expected);
}

TEST_F(CatalogTest, CurrencySymbolIsEmptyWithoutOneAndTheBuildFailsOnAWrongShape)
{
    EXPECT_EQ(Catalog::load(m_db).currencySymbol(), "");
    addCurrency(1, R"({"id":1})");
    EXPECT_EQ(Catalog::load(m_db).currencySymbol(), "");
    for (const char *data : {R"({"symbol":null})", R"({"symbol":5})", R"([1])", "not json"}) {
        SCOPED_TRACE(data);
        // Currency 1 is already stored, so its text is replaced. A null symbol counts as none,
        // while a number, an array or unreadable text makes the whole load fail.
        m_db.upsert(MasterRecordsCompanion::insert("res.currency", 1, data));
        if (QByteArray(data).contains("null"))
            EXPECT_EQ(Catalog::load(m_db).currencySymbol(), "");
        else
            EXPECT_THROW(Catalog::load(m_db), std::exception);
    }
}

TEST_F(CatalogTest, BarcodeLookupTrimsTheScanButNotTheStoredCodes)
{
    addProduct(1, "B second", "628100");
    addProduct(2, "A first", "628100");
    addProduct(3, "Padded", " 777 ");
    addProduct(4, "Empty code", "");
    addProduct(5, "Case", "abc");
    const Catalog catalog = Catalog::load(m_db);

    // Code 628100 belongs to two products, and "A first" (id 2) wins because it comes first by
    // name. The scan " 777 " is trimmed to "777", which does not equal the stored " 777 ", so
    // product 3 is never found. A blank scan trims to "" and finds the product whose code is
    // empty.
    const std::vector<std::pair<QString, std::optional<std::int64_t>>> cases = {
        {"628100", 2},
        {"628100\n", 2},
        {"  628100 \r\n", 2},
        {" 777 ", std::nullopt},
        {"777", std::nullopt},
        {"   ", 4},
        {"", 4},
        {"ABC", std::nullopt},
        {"abc", 5},
        {"999", std::nullopt},
    };
    for (const auto &[scan, id] : cases) {
        SCOPED_TRACE(scan.toStdString());
        const std::optional<Product> found = catalog.byBarcode(scan);
        EXPECT_EQ(found ? std::optional(found->id) : std::nullopt, id);
    }

    Product noCode;
    noCode.displayName = "No code";
    const Catalog withoutCodes({noCode}, {}, {}, {});
    // A missing barcode is not an empty one: this product is not found by an empty scan, unlike
    // product 4 above.
    EXPECT_FALSE(withoutCodes.byBarcode("").has_value());
}

TEST_F(CatalogTest, CategoryIdsAreReadFromTheProductsList)
{
    Product product;
    product.posCategIds = "[]";
    EXPECT_TRUE(Catalog::categoryIdsOf(product).empty());
    product.posCategIds = "[4,2]";
    EXPECT_EQ(Catalog::categoryIdsOf(product), (std::vector<std::int64_t>{4, 2}));
    // An empty text is an error here, unlike "[]", and one wrong element spoils the whole list:
    // "2" in quotes or 1.5 is not skipped or converted.
    for (const char *text : {"{}", "[1,\"2\"]", "[1.5]", "", "nope"}) {
        product.posCategIds = text;
        EXPECT_THROW(Catalog::categoryIdsOf(product), std::exception) << text;
    }
}

TEST_F(CatalogTest, SnapshotIsRebuiltOnABumpOrANewProfile)
{
    addProduct(1, "Water", "111", 1.0);
    // The version and the profile are declared before the catalog that watches them, so they are
    // destroyed after it.
    CatalogVersion version;
    auto profile = m_db.watchProfile();
    auto catalog = watchCatalog(m_db, *profile, version);
    EXPECT_EQ(catalog->value().products()[0].lstPrice, 1.0);

    m_db.update(ProductsCompanion{.lstPrice = 2.0}, Query().eq("id", 1));
    EXPECT_EQ(catalog->value().products()[0].lstPrice, 1.0);
    // The price written above shows only after the bump, which returns the value before the
    // increment.
    EXPECT_EQ(version.bump(), 0);
    EXPECT_EQ(version.value(), 1);
    EXPECT_EQ(catalog->value().products()[0].lstPrice, 2.0);

    m_db.update(ProductsCompanion{.lstPrice = 3.0}, Query().eq("id", 1));
    // No bump follows this price change: saving the profile alone brings the new price in.
    m_db.saveProfile(ServerProfilesCompanion::insert("https://example.com", "cashier", 2, "Cashier"));
    EXPECT_EQ(catalog->value().products()[0].lstPrice, 3.0);

    // A failed build is held until the next one.
    addCurrency(1, "[]");
    // The array is not a currency record, so this build fails, yet bump itself does not throw; the
    // error is kept in the watched catalog.
    version.bump();
    EXPECT_TRUE(catalog->hasError());
    // Removing without a query deletes the stored master records, the bad currency among them, so
    // the next build succeeds.
    m_db.remove<MasterRecord>();
    version.bump();
    EXPECT_FALSE(catalog->hasError());
}

} // namespace
} // namespace zarvo
