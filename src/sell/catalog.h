#pragma once

#include "data/catalog_tables.h"
#include "data/live.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace zarvo {

class AppDatabase;

// What the till can sell, read whole from the store: products by display name, categories by
// sequence, product pictures and the currency symbol. A snapshot: later writes to the store do
// not show until the catalogue is built again.
class Catalog {
public:
    Catalog(std::vector<Product> products, std::vector<PosCategory> categories, QHash<std::int64_t, QByteArray> images,
            QString currencySymbol);

    // Reads the store. Fails when the first currency record is not a JSON object whose "symbol" is
    // text, null or absent.
    static Catalog load(AppDatabase &database);

    const std::vector<Product> &products() const { return m_products; }
    const std::vector<PosCategory> &categories() const { return m_categories; }
    // Picture bytes by product id; products without a stored picture have no entry.
    const QHash<std::int64_t, QByteArray> &images() const { return m_images; }
    const QString &currencySymbol() const { return m_currencySymbol; }

    // The first product (in display-name order) whose barcode is exactly the scan without the white
    // space around it; stored barcodes are compared as they are.
    std::optional<Product> byBarcode(const QString &scan) const;
    // The product's category ids. Throws when its list is not a JSON array of integers.
    static std::vector<std::int64_t> categoryIdsOf(const Product &product);

private:
    std::vector<Product> m_products;
    std::vector<PosCategory> m_categories;
    QHash<std::int64_t, QByteArray> m_images;
    QString m_currencySymbol;
    // The first product of each barcode, made by the first scan: most readers of the catalogue only
    // want the currency symbol.
    mutable std::optional<QHash<QString, qsizetype>> m_byBarcode;
};

// Bumped by whoever changed catalogue data in the store, so the catalogue is built again. Starts at 0
// with every run of the program and is never stored.
class CatalogVersion : public Live<int> {
public:
    CatalogVersion() : Live<int>(std::in_place, 0) {}

    // Gives the value before the call; the version moves on by one and watchers hear of it.
    int bump();
};

// The catalogue, built now and again after each bump of the version and each new value of the
// server profile; a failed build is held until the next one.
LivePtr<Catalog> watchCatalog(AppDatabase &database, const LiveBase &profile, const CatalogVersion &version);

} // namespace zarvo
