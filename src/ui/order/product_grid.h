#pragma once

#include "data/catalog_tables.h"
#include "data/live.h"
#include "sell/catalog.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCache>
#include <QPixmap>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace zarvo {

// One product tile: the picture (or the products icon) on top, the name on one line and the price. Painted by
// itself; the grid gives it a product and moves it as the list scrolls.
class ProductTile : public QAbstractButton {
public:
    explicit ProductTile(QWidget *parent = nullptr);

    void setProduct(std::int64_t productId, const QString &name, const QString &price, const QPixmap &picture);
    std::int64_t productId() const { return m_productId; }
    bool hasPicture() const { return !m_picture.isNull(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::int64_t m_productId = 0;
    QString m_name;
    QString m_price;
    QPixmap m_picture;
};

// The catalogue's products as a grid of tiles at most `maxTileWidth` wide. Only the rows in sight have tiles: a
// catalogue of tens of thousands of products makes a few dozen widgets, reused as the grid scrolls, and filtering
// walks a lower-cased copy of the names and barcodes made once per catalogue.
class ProductGrid : public QAbstractScrollArea {
public:
    static constexpr int maxTileWidth = 168;
    static constexpr int spacing = 12;

    ProductGrid(LivePtr<Catalog> catalog, std::function<void(const Product &)> onTap, QWidget *parent = nullptr);

    // The search text (trimmed and lower-cased here) and the chosen category (none: all).
    void setFilter(const QString &query, std::optional<std::int64_t> category);
    // The products shown, in catalogue order.
    std::vector<std::int64_t> shownIds() const;
    int shownCount() const { return int(m_shown.size()); }
    // The tile widgets that exist now (shown or kept for reuse).
    int tileWidgetCount() const { return int(m_tiles.size()); }
    // Scrolls so that the product's tile is in sight; false when the product is not shown.
    bool scrollToProduct(std::int64_t productId);
    // The catalogue changed: index it again and redraw.
    void reload();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent *event) override;

private:
    struct Geometry {
        int columns = 1;
        int tileWidth = maxTileWidth;
        int tileHeight = 0;
    };
    Geometry geometry() const;
    void refilter();
    void updateScrollRange();
    void placeTiles();
    QPixmap pictureOf(std::int64_t productId, int width, int height);

    LivePtr<Catalog> m_catalog;
    std::function<void(const Product &)> m_onTap;
    QString m_query;
    std::optional<std::int64_t> m_category;

    // The catalogue's index: lower-cased names and barcodes, and the category ids once a category is chosen.
    std::vector<QString> m_names;
    std::vector<QString> m_barcodes;
    std::optional<std::vector<std::vector<std::int64_t>>> m_categories;
    // Indexes into the catalogue's products.
    std::vector<std::size_t> m_shown;

    std::vector<ProductTile *> m_tiles;
    // Pictures scaled for the tile size they were made for.
    QCache<std::int64_t, QPixmap> m_pictures;
    QSize m_pictureSize;
};

} // namespace zarvo
