/*
 * Draws the catalogue as a scrolling grid with tiles placed for just the rows in sight. reload
 * builds lists that run parallel to the catalogue's products, refilter turns them into m_shown, a
 * list of positions in that catalogue, and placeTiles gives those positions to a pool of reused
 * tiles. Tile size, scroll range and scrollToProduct share geometry, so they agree on where a tile
 * stands. As m_shown holds positions and not products, reload has to run as soon as the current
 * catalogue changes, before the grid scrolls or resizes.
 */
#include "ui/order/product_grid.h"

#include "domain/money.h"
#include "ui/widgets/app_style.h"
#include "ui/widgets/bidi_text.h"
#include "ui/widgets/common_controls.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace zarvo {

namespace {

// The text band under the picture: 6 pixels of gap, 22 for the name, 20 for the price and 6 left
// below. geometry adds the same height to the picture's, so a change here has to fit the offsets
// in paintEvent.
constexpr int kTextHeight = 54;
constexpr int kRadius = 14;
// Pictures kept scaled, by count: a few screens of tiles.
constexpr int kPictureCache = 400;

} // namespace

ProductTile::ProductTile(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void ProductTile::setProduct(std::int64_t productId, const QString &name, const QString &price, const QPixmap &picture)
{
    // placeTiles resets spare tiles to id 0 and blanks their object name, so a tile coming back
    // into use sees a new id here and gets its name again.
    if (productId != m_productId)
        setObjectName(QStringLiteral("product.%1").arg(productId));
    m_productId = productId;
    m_name = name;
    m_price = price;
    m_picture = picture;
    setAccessibleName(name);
    setToolTip(name);
    update();
}

void ProductTile::paintEvent(QPaintEvent *)
{
    const ColorScheme &colors = appThemeInForce().colors;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(box, kRadius, kRadius);
    QColor fill = isDown() ? colors.surfaceContainerHigh : colors.surfaceContainerLow;
    fill.setAlphaF(0.94);
    painter.fillPath(outline, fill);

    const int pictureHeight = height() - kTextHeight;
    const QRect pictureArea(0, 0, width(), pictureHeight);
    if (!m_picture.isNull()) {
        painter.save();
        QPainterPath top;
        top.addRect(QRectF(pictureArea));
        painter.setClipPath(outline.intersected(top));
        const QSize size = m_picture.deviceIndependentSize().toSize();
        // A picture of 166 by 166 in an area 166 by 102 starts at (102 - 166) / 2 = -32, and the
        // clip cuts 32 pixels above and 32 below.
        painter.drawPixmap(QPoint((width() - size.width()) / 2, (pictureHeight - size.height()) / 2), m_picture);
        painter.restore();
    } else {
        QColor wash = colors.primaryContainer;
        wash.setAlphaF(0.45);
        QPainterPath top;
        top.addRect(QRectF(pictureArea));
        painter.fillPath(outline.intersected(top), wash);
        const int iconSize = std::clamp(pictureHeight / 2, 24, 56);
        const QPixmap icon = appIconPixmap(AppIcons::products, iconSize, devicePixelRatioF());
        painter.drawPixmap(QPoint((width() - iconSize) / 2, (pictureHeight - iconSize) / 2), icon);
    }

    const int margin = 10;
    QFont nameFont = font();
    nameFont.setBold(true);
    painter.setFont(nameFont);
    painter.setPen(colors.onSurface);
    const QRect nameRect(margin, pictureHeight + 6, width() - 2 * margin, 22);
    const QString elided = QFontMetrics(nameFont).elidedText(m_name, Qt::ElideRight, nameRect.width());
    painter.drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine, elided);

    QFont priceFont = font();
    priceFont.setBold(true);
    painter.setFont(priceFont);
    painter.setPen(appThemeInForce().accentText);
    const QRect priceRect(margin, pictureHeight + 28, width() - 2 * margin, 20);
    painter.drawText(priceRect, Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine, m_price);

    painter.setPen(QPen(colors.outlineVariant, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
}

ProductGrid::ProductGrid(LivePtr<Catalog> catalog, std::function<void(const Product &)> onTap, QWidget *parent)
    : QAbstractScrollArea(parent), m_catalog(std::move(catalog)), m_onTap(std::move(onTap)), m_pictures(kPictureCache)
{
    setObjectName(QStringLiteral("order.grid"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    verticalScrollBar()->setSingleStep(40);
    reload();
}

void ProductGrid::reload()
{
    m_names.clear();
    m_barcodes.clear();
    m_categories.reset();
    // Pictures are kept by product id alone, so those of the previous catalogue would otherwise be
    // drawn for the new one.
    m_pictures.clear();
    if (const std::optional<Catalog> &catalog = m_catalog->current()) {
        m_names.reserve(catalog->products().size());
        m_barcodes.reserve(catalog->products().size());
        for (const Product &product : catalog->products()) {
            m_names.push_back(product.displayName.toLower());
            // One entry per product, in the same order, because refilter reads by position; a
            // product without a barcode gets an empty string.
            m_barcodes.push_back(product.barcode.value_or(QString()));
        }
    }
    refilter();
}

void ProductGrid::setFilter(const QString &query, std::optional<std::int64_t> category)
{
    const QString lowered = query.trimmed().toLower();
    // Returning early also keeps the scroll position, which refilter sets back to the top.
    if (lowered == m_query && category == m_category)
        return;
    m_query = lowered;
    m_category = category;
    refilter();
}

void ProductGrid::refilter()
{
    m_shown.clear();
    const std::optional<Catalog> &catalog = m_catalog->current();
    if (catalog) {
        const std::vector<Product> &products = catalog->products();
        if (m_category && !m_categories) {
            // Decoded once per catalogue, the first time a category is chosen.
            std::vector<std::vector<std::int64_t>> ids;
            ids.reserve(products.size());
            for (const Product &product : products) {
                try {
                    ids.push_back(Catalog::categoryIdsOf(product));
                } catch (const std::exception &) {
                    // A product whose categories can't be read still takes its place with an empty
                    // list, or the later entries would slip by one. It matches no category but
                    // shows when none is chosen.
                    ids.emplace_back();
                }
            }
            m_categories = std::move(ids);
        }
        m_shown.reserve(products.size());
        for (std::size_t i = 0; i < products.size(); ++i) {
            if (m_category) {
                const std::vector<std::int64_t> &ids = (*m_categories)[i];
                if (std::find(ids.begin(), ids.end(), *m_category) == ids.end())
                    continue;
            }
            if (!m_query.isEmpty() && !m_names[i].contains(m_query) && !m_barcodes[i].contains(m_query))
                continue;
            m_shown.push_back(i);
        }
    }
    // A real move places the tiles by itself, so m_shown must be complete by now. At 0 already
    // nothing happens, hence the call to placeTiles below.
    verticalScrollBar()->setValue(0);
    updateScrollRange();
    placeTiles();
}

std::vector<std::int64_t> ProductGrid::shownIds() const
{
    std::vector<std::int64_t> ids;
    const std::optional<Catalog> &catalog = m_catalog->current();
    if (!catalog)
        return ids;
    for (const std::size_t index : m_shown)
        ids.push_back(catalog->products()[index].id);
    return ids;
}

ProductGrid::Geometry ProductGrid::geometry() const
{
    Geometry g;
    // The tiles keep a gap from the scroll bar when it shows.
    const int width = std::max(1, viewport()->width() - (verticalScrollBar()->maximum() > 0 ? spacing / 2 : 0));
    // Rounding up gives the fewest columns that keep a tile within maxTileWidth. A width of 700
    // gives 712 / 180 = 3.96, so 4 columns of (700 - 36) / 4 = 166, and a height of int(102.92) +
    // 54 = 156.
    g.columns = std::max(1, int(std::ceil(double(width + spacing) / double(maxTileWidth + spacing))));
    g.tileWidth = std::max(1, (width - (g.columns - 1) * spacing) / g.columns);
    g.tileWidth = std::min(g.tileWidth, maxTileWidth);
    g.tileHeight = int(g.tileWidth * 0.62) + kTextHeight;
    return g;
}

void ProductGrid::updateScrollRange()
{
    const Geometry g = geometry();
    // Rounded up for a part-filled last row: 10 products in 4 columns take 13 / 4 = 3 rows. With
    // tiles 156 high that is 3 * 156 + 2 * 12 = 492, so a viewport of 400 scrolls to 92 at most.
    const int rows = (int(m_shown.size()) + g.columns - 1) / g.columns;
    const int content = rows == 0 ? 0 : rows * g.tileHeight + (rows - 1) * spacing;
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
}

QPixmap ProductGrid::pictureOf(std::int64_t productId, int width, int height)
{
    const std::optional<Catalog> &catalog = m_catalog->current();
    if (!catalog)
        return {};
    const auto bytes = catalog->images().constFind(productId);
    if (bytes == catalog->images().constEnd())
        return {};
    const QSize size(width, height);
    // The cache serves one tile size at a time; a new width or height empties it.
    if (size != m_pictureSize) {
        m_pictures.clear();
        m_pictureSize = size;
    }
    if (QPixmap *cached = m_pictures.object(productId))
        return *cached;
    QImage image = QImage::fromData(*bytes);
    QPixmap picture;
    if (!image.isNull()) {
        // The picture covers the tile's top, cut to its shape.
        const qreal ratio = devicePixelRatioF();
        // Scaled to device pixels: at a ratio of 2, an area of 166 by 102 asks for 332 by 204. The
        // ratio set on the pixmap afterwards makes it draw at the logical size.
        image = image.scaled(QSize(width, height) * ratio, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        picture = QPixmap::fromImage(std::move(image));
        picture.setDevicePixelRatio(ratio);
    }
    // Bytes that do not decode are cached as a null pixmap, so scrolling does not try them again
    // and the tile draws the icon. The cache owns the pointer and may drop it on a later insert,
    // so callers get a copy.
    m_pictures.insert(productId, new QPixmap(picture));
    return picture;
}

void ProductGrid::placeTiles()
{
    const Geometry g = geometry();
    const int offset = verticalScrollBar()->value();
    const int rowHeight = g.tileHeight + spacing;
    // Rows touched by the viewport, the last one included. With rows 168 apart, a scroll of 200
    // and a height of 400, these are 200 / 168 = 1 to 600 / 168 = 3; in 4 columns, positions 4 to
    // 15, cut to the number shown.
    const int firstRow = std::max(0, offset / rowHeight);
    const int lastRow = (offset + viewport()->height()) / rowHeight;
    const std::size_t first = std::size_t(firstRow) * std::size_t(g.columns);
    const std::size_t end = std::min(m_shown.size(), std::size_t(lastRow + 1) * std::size_t(g.columns));
    const std::optional<Catalog> &catalog = m_catalog->current();
    // The first column stands at the reading side's edge: the right in Arabic, away from the scroll bar.
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    const int usedWidth = viewport()->width();

    std::size_t used = 0;
    for (std::size_t i = first; catalog && i < end; ++i, ++used) {
        if (used == m_tiles.size()) {
            auto *tile = new ProductTile(viewport());
            // The tile is reused for other products, so the handler reads its id at the click
            // instead of capturing a product. An id that has left the catalogue does nothing.
            connect(tile, &QAbstractButton::clicked, this, [this, tile] {
                const std::optional<Catalog> &current = m_catalog->current();
                if (!current)
                    return;
                for (const Product &product : current->products()) {
                    if (product.id == tile->productId()) {
                        m_onTap(product);
                        return;
                    }
                }
            });
            m_tiles.push_back(tile);
        }
        const Product &product = catalog->products()[m_shown[i]];
        const int row = int(i / std::size_t(g.columns));
        const int column = int(i % std::size_t(g.columns));
        int x = column * (g.tileWidth + spacing);
        // In a viewport of 700, a tile of 166 in the first column moves from 0 to 700 - 0 - 166 =
        // 534.
        if (rightToLeft)
            x = usedWidth - x - g.tileWidth;
        const int y = row * rowHeight - offset;
        ProductTile *tile = m_tiles[used];
        tile->setProduct(product.id, product.displayName, moneyText(product.lstPrice, catalog->currencySymbol()),
                         pictureOf(product.id, g.tileWidth, g.tileHeight - kTextHeight));
        tile->setGeometry(x, y, g.tileWidth, g.tileHeight);
        tile->show();
    }
    for (std::size_t i = used; i < m_tiles.size(); ++i) {
        m_tiles[i]->hide();
        // Id 0 and the empty name below keep a hidden tile from being found as its former product,
        // and the empty pixmap lets go of its picture.
        m_tiles[i]->setProduct(0, QString(), QString(), QPixmap());
        m_tiles[i]->setObjectName(QString());
    }
}

bool ProductGrid::scrollToProduct(std::int64_t productId)
{
    const std::optional<Catalog> &catalog = m_catalog->current();
    if (!catalog)
        return false;
    for (std::size_t i = 0; i < m_shown.size(); ++i) {
        if (catalog->products()[m_shown[i]].id != productId)
            continue;
        const Geometry g = geometry();
        const int row = int(i / std::size_t(g.columns));
        const int top = row * (g.tileHeight + spacing);
        QScrollBar *bar = verticalScrollBar();
        // Moves no further than needed. Row 2, with its top at 336 and 156 high, brings a viewport
        // of 400 from 0 to 492 - 400 = 92.
        if (top < bar->value())
            bar->setValue(top);
        else if (top + g.tileHeight > bar->value() + viewport()->height())
            bar->setValue(top + g.tileHeight - viewport()->height());
        placeTiles();
        return true;
    }
    return false;
}

void ProductGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The range comes first, as setting it can pull the scroll position back, and placeTiles reads
    // that position.
    updateScrollRange();
    placeTiles();
}

void ProductGrid::scrollContentsBy(int, int)
{
    placeTiles();
}

void ProductGrid::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    // Direction mirrors the columns but leaves tile sizes and the scroll range as they are.
    if (event->type() == QEvent::LayoutDirectionChange)
        placeTiles();
}

} // namespace zarvo
