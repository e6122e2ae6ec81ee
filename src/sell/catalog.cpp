/*
 * Holds the products, categories, pictures and currency symbol in memory and finds products by
 * barcode. load() reads the four tables, sorts the products and passes everything to the
 * constructor; a malformed currency record makes it throw, so no partly filled catalogue appears.
 * watchCatalog() wraps load() in a live value that is computed again when the profile or the
 * version changes, which makes bump() the way to ask for a fresh read.
 */
#include "sell/catalog.h"

#include "base/json.h"
#include "data/app_database.h"
#include "data/master_tables.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace zarvo {
namespace {

// The store's default text order: the bytes of the UTF-8 form, which is the order of code points. UTF-16
// units agree with it except that surrogates (code points above U+FFFF) must follow U+E000-U+FFFF.
char16_t codePointRank(char16_t unit)
{
    if (unit < 0xD800)
        return unit;
    // The two upper ranges swap places without overlapping: U+E000-U+FFFF moves down to
    // 0xD800-0xF7FF, and the surrogates 0xD800-0xDFFF move up to 0xF800-0xFFFF.
    return unit >= 0xE000 ? char16_t(unit - 0x800) : char16_t(unit + 0x2000);
}

bool storeTextLess(const QString &a, const QString &b)
{
    const qsizetype common = std::min(a.size(), b.size());
    const QChar *left = a.constData();
    const QChar *right = b.constData();
    for (qsizetype i = 0; i < common; ++i) {
        if (left[i] != right[i])
            return codePointRank(left[i].unicode()) < codePointRank(right[i].unicode());
    }
    // With no difference in the common part the shorter text comes first: "Tea" before "Tea bag".
    return a.size() < b.size();
}

// Sorted here rather than by the query: SQLite's sorter made reading 20,000 products half as fast again.
// The rows are ordered through their positions, so each is moved once.
std::vector<Product> sortedByName(std::vector<Product> products)
{
    std::vector<size_t> order(products.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::sort(order.begin(), order.end(), [&products](size_t a, size_t b) {
        // The comparison reads the names in place, so no product may be moved out until the sort
        // has finished.
        return storeTextLess(products[a].displayName, products[b].displayName);
    });
    std::vector<Product> sorted;
    sorted.reserve(products.size());
    for (size_t position : order)
        sorted.push_back(std::move(products[position]));
    return sorted;
}

QString currencySymbolOf(const std::vector<MasterRecord> &currencies)
{
    // Only the first record is used; with none stored, the symbol is empty.
    if (currencies.empty())
        return {};
    // The view passed to the parser points into these bytes, so they need a variable that outlives
    // the call.
    const QByteArray data = currencies.front().data.toUtf8();
    const Json record =
        requireJson(std::string_view(data.constData(), std::size_t(data.size())), "The currency record");
    if (!record.is_object())
        throw std::invalid_argument("The currency record is not a JSON object");
    const auto symbol = record.find("symbol");
    // A missing or null symbol is an accepted case and gives an empty text, whereas a symbol of
    // another type throws below.
    if (symbol == record.end() || symbol->is_null())
        return {};
    if (!symbol->is_string())
        throw std::invalid_argument("The currency's \"symbol\" is not a text");
    return QString::fromStdString(symbol->get_ref<const std::string &>());
}

} // namespace

Catalog::Catalog(std::vector<Product> products, std::vector<PosCategory> categories,
                 QHash<std::int64_t, QByteArray> images, QString currencySymbol)
    : m_products(std::move(products)), m_categories(std::move(categories)), m_images(std::move(images)),
      m_currencySymbol(std::move(currencySymbol))
{
}

Catalog Catalog::load(AppDatabase &database)
{
    const std::vector<MasterRecord> currencies =
        database.select<MasterRecord>(Query().eq(QStringLiteral("model"), QStringLiteral("res.currency")));
    const std::vector<StoredImage> pictures =
        database.select<StoredImage>(Query().eq(QStringLiteral("model"), QStringLiteral("product.product")));
    std::vector<Product> products = sortedByName(database.select<Product>());
    std::vector<PosCategory> categories = database.select<PosCategory>(Query().orderBy(QStringLiteral("sequence")));

    QHash<std::int64_t, QByteArray> images;
    images.reserve(qsizetype(pictures.size()));
    for (const StoredImage &picture : pictures)
        images.insert(picture.id, picture.bytes);
    return Catalog(std::move(products), std::move(categories), std::move(images), currencySymbolOf(currencies));
}

std::optional<Product> Catalog::byBarcode(const QString &scan) const
{
    // The index is built by the first look-up and kept. It stores positions in m_products, so it
    // holds only while that list keeps its order.
    if (!m_byBarcode) {
        QHash<QString, qsizetype> index;
        index.reserve(qsizetype(m_products.size()));
        for (qsizetype i = 0; i < qsizetype(m_products.size()); ++i) {
            const std::optional<QString> &barcode = m_products[size_t(i)].barcode;
            // The first product in name order keeps a shared barcode: if "Apple" and "Pear" carry
            // the same one, a scan finds "Apple".
            if (barcode && !index.contains(*barcode))
                index.insert(*barcode, i);
        }
        m_byBarcode = std::move(index);
    }
    // Whitespace around the scan is dropped, so "123" followed by a line end still finds "123".
    const auto found = m_byBarcode->constFind(scan.trimmed());
    if (found == m_byBarcode->constEnd())
        return std::nullopt;
    return m_products[size_t(*found)];
}

std::vector<std::int64_t> Catalog::categoryIdsOf(const Product &product)
{
    return parseIdList(product.posCategIds, "The product's category list");
}

int CatalogVersion::bump()
{
    const int before = value();
    set(before + 1);
    // Gives the version from before the step: at 4 it sets 5 and returns 4.
    return before;
}

LivePtr<Catalog> watchCatalog(AppDatabase &database, const LiveBase &profile, const CatalogVersion &version)
{
    // The database is captured by reference and read at each recompute, so it must outlive the
    // returned value.
    auto catalog = std::make_shared<Live<Catalog>>([&database] { return Catalog::load(database); });
    // A large shop's catalogue runs to many megabytes: the old one goes before the new one is read.
    catalog->releaseBeforeRecompute();
    catalog->refreshOnChangeOf(profile);
    catalog->refreshOnChangeOf(version);
    return catalog;
}

} // namespace zarvo
