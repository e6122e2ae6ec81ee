/*
 * Builds the admin's product grid on top of a frame that switches between a spinner, an error text
 * and the page. The frame listens to the shared admin data: a change runs refresh(), which copies
 * the new snapshot, hands it to the subclass through showSnapshot() and brings the page to the
 * front. The products page answers by dropping its decoded pictures and resetting the grid, which
 * then asks makeCard() for cards by index into that copy. A click on a card or on the new-product
 * button ends in edit(). A subclass must have built its widgets before it calls start(), since
 * start() can call showSnapshot() at once.
 */
#include "ui/admin/products_page.h"

#include "domain/money.h"
#include "l10n/app_localizations.h"
#include "root/app_scope.h"
#include "ui/admin/admin_page.h"
#include "ui/admin/lazy_grid.h"
#include "ui/admin/product_dialog.h"
#include "ui/loader/busy_spinner.h"
#include "ui/widgets/app_style.h"
#include "ui/widgets/bidi_text.h"
#include "ui/widgets/screen_flow.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cmath>

namespace zarvo {

namespace {

QString productsTitle(const AppLocalizations &l10n, std::size_t count)
{
    return l10n.text(QStringLiteral("Products"), QStringLiteral("المنتجات")) + QStringLiteral(" (%1)").arg(count);
}

// A plus sign in the colour of a filled button's text.
QIcon plusIcon(qreal devicePixelRatio)
{
    const int size = 18;
    // Drawing happens in logical pixels: at a ratio of 2 the pixmap holds 36 by 36 device pixels,
    // while the coordinates below still run from 0 to 18.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(appThemeInForce().colors.onPrimary, 2.2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(size / 2.0, 3), QPointF(size / 2.0, size - 3));
    painter.drawLine(QPointF(3, size / 2.0), QPointF(size - 3, size / 2.0));
    return QIcon(pixmap);
}

} // namespace

// ---- The snapshot frame --------------------------------------------------------------------------------------

AdminSnapshotView::AdminSnapshotView(AppScope &scope, QWidget *parent)
    : QWidget(parent), m_scope(scope), m_data(adminDataProvider(scope).data())
{
    // The first widget added to a stacked layout becomes the current one, so the spinner shows
    // until refresh() chooses something else.
    m_stack = new QStackedLayout(this);
    m_loading = new QWidget;
    auto *loadingLayout = new QVBoxLayout(m_loading);
    loadingLayout->addWidget(new BusySpinner(36), 0, Qt::AlignCenter);
    m_stack->addWidget(m_loading);
    m_failure = new QLabel;
    m_failure->setObjectName(QStringLiteral("admin.failure"));
    m_failure->setAlignment(Qt::AlignCenter);
    m_failure->setWordWrap(true);
    m_stack->addWidget(m_failure);
}

void AdminSnapshotView::start(QWidget *page)
{
    m_page = page;
    m_stack->addWidget(page);
    connect(m_data.get(), &LiveBase::changed, this, &AdminSnapshotView::refresh);
    // Runs from the subclass's constructor body, where virtual calls already reach that subclass's
    // showSnapshot(). A further subclass's override would not be reached yet.
    refresh();
}

void AdminSnapshotView::refresh()
{
    // The error is tested first, so a failed load covers the page even after a snapshot was shown.
    // m_shown is kept, and snapshot() goes on returning it.
    if (m_data->hasError()) {
        m_failure->setText(m_data->errorText());
        m_stack->setCurrentWidget(m_failure);
        return;
    }
    if (!m_data->current()) {
        // Still loading: the snapshot before stays on screen when there is one.
        if (!m_shown)
            m_stack->setCurrentWidget(m_loading);
        return;
    }
    // A copy, so the page keeps its data while the provider reloads. The assignment replaces the
    // lists inside, so references to their elements must not be kept across a refresh.
    m_shown = *m_data->current();
    showSnapshot(*m_shown);
    m_stack->setCurrentWidget(m_page);
}

void AdminSnapshotView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // m_page is null until start(), which keeps an early language event from reaching widgets that
    // are not built yet. Texts that carry data, such as a count in a title, are renewed by
    // showSnapshot().
    if (event->type() == QEvent::LanguageChange && m_page) {
        retranslate();
        if (m_shown)
            showSnapshot(*m_shown);
    }
}

void alignAtStart(QLabel *label)
{
    const bool rightToLeft = QGuiApplication::layoutDirection() == Qt::RightToLeft;
    // AlignLeft is normally mirrored in a right-to-left layout; AlignAbsolute turns that off, so
    // the side picked here is the physical one. It is fixed at the time of the call, so a change
    // of direction needs another call.
    label->setAlignment(Qt::AlignVCenter | Qt::AlignAbsolute | (rightToLeft ? Qt::AlignRight : Qt::AlignLeft));
}

QPushButton *makeNewButton(const QString &key, const QString &text)
{
    QPushButton *button = makeButton(ButtonKind::filled, key, text);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setIcon(plusIcon(button->devicePixelRatioF()));
    button->setIconSize(QSize(18, 18));
    return button;
}

// ---- Product card --------------------------------------------------------------------------------------------

ProductCard::ProductCard(const Product &product, QPixmap picture, QString price, QWidget *parent)
    : QPushButton(parent), m_product(product), m_picture(std::move(picture)), m_price(std::move(price))
{
    setObjectName(QStringLiteral("admin.product.%1").arg(product.id));
    // The button has no text of its own, as paintEvent() draws everything, so assistive tools get
    // the name from here. The tooltip gives the full name when the painted one is cut short.
    setAccessibleName(product.displayName);
    setToolTip(product.displayName);
    setCursor(Qt::PointingHandCursor);
    setFlat(true);
    // The card lightens under the pointer.
    setAttribute(Qt::WA_Hover);
}

void ProductCard::paintEvent(QPaintEvent *)
{
    const ColorScheme &colors = appThemeInForce().colors;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The half-pixel inset puts the middle of a 1-pixel border on pixel centres: on a card 160
    // wide the left edge lies at 0.5 and the line covers 0 to 1, inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 18, 18);
    QColor fill = colors.surface;
    fill.setAlphaF(underMouse() ? 0.95f : 0.85f);
    painter.fillPath(shape, fill);

    const QFontMetrics metrics(font());
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics boldMetrics(bold);
    const int textHeight = 10 + metrics.height() + 4 + boldMetrics.height() + 10;
    const QRectF pictureArea(box.left(), box.top(), box.width(), std::max(0.0, box.height() - textHeight));
    if (!m_picture.isNull()) {
        // The picture covers the upper part, cut to the card's rounded top.
        painter.save();
        QPainterPath top;
        // The rounded shape reaches 18 below the picture area, so its lower corners fall outside
        // the clip and the picture ends in a straight edge above the text.
        top.addRoundedRect(pictureArea.adjusted(0, 0, 0, 18), 18, 18);
        QPainterPath clip;
        clip.addRect(pictureArea);
        painter.setClipPath(top.intersected(clip).intersected(shape));
        const QSizeF source = m_picture.deviceIndependentSize();
        // The larger scale fills the area and the clip cuts the excess. A 256 by 256 picture in an
        // area of 160 by 120 gives 0.625 and about 0.47; at 0.625 it is drawn 160 by 160, losing
        // 20 above and below.
        const double scale = std::max(pictureArea.width() / source.width(), pictureArea.height() / source.height());
        const QSizeF drawn = source * scale;
        const QRectF target(pictureArea.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn);
        // The target is in logical pixels, but the source rectangle counts the pixmap's own device
        // pixels, hence size() here and not the size used for the scale.
        painter.drawPixmap(target, m_picture, QRectF(QPointF(0, 0), m_picture.size()));
        painter.restore();
    } else {
        const QPixmap icon = appIconPixmap(AppIcons::image, 44, devicePixelRatioF());
        const QPointF corner = pictureArea.center() - QPointF(22, 22);
        painter.drawPixmap(QRectF(corner, QSizeF(44, 44)), icon, QRectF(QPointF(0, 0), icon.size()));
    }

    const QRectF textBox = QRectF(box.left() + 12, pictureArea.bottom() + 10, box.width() - 24, textHeight - 20);
    const Qt::Alignment start = Qt::AlignLeading | Qt::AlignTop;
    painter.setPen(colors.onSurface);
    painter.setFont(font());
    painter.drawText(QRectF(textBox.left(), textBox.top(), textBox.width(), metrics.height()), start,
                     metrics.elidedText(m_product.displayName, Qt::ElideRight, int(textBox.width())));
    painter.setPen(appThemeInForce().accentText);
    painter.setFont(bold);
    painter.drawText(
        QRectF(textBox.left(), textBox.top() + metrics.height() + 4, textBox.width(), boldMetrics.height()), start,
        boldMetrics.elidedText(m_price, Qt::ElideRight, int(textBox.width())));

    // Drawn last, so that the picture does not cover it. The thicker, opaque line is the card's
    // focus mark, since the base class's painting is not called.
    QColor border = colors.outlineVariant.isValid() ? colors.outlineVariant : colors.onSurface;
    border.setAlphaF(hasFocus() ? 1.0f : 0.5f);
    painter.setPen(QPen(border, hasFocus() ? 2 : 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

// ---- Products page -------------------------------------------------------------------------------------------

ProductsPage::ProductsPage(AppScope &scope, QWidget *parent) : AdminSnapshotView(scope, parent)
{
    setObjectName(QStringLiteral("products"));
    const AppLocalizations &l10n = AppLocalizations::of(&scope);
    m_new = makeNewButton(QStringLiteral("products.new"),
                          l10n.text(QStringLiteral("New product"), QStringLiteral("منتج جديد")));
    connect(m_new, &QPushButton::clicked, this, [this] { edit(std::nullopt); });
    // The second function gives a card's height from its width: 160 wide makes 160 / 0.8 = 200
    // high.
    m_grid = new LazyGrid([this](int index) { return makeCard(index); }, kMaxCardWidth,
                          [](int width) { return int(std::lround(width / 0.8)); }, kSpacing);
    m_grid->setObjectName(QStringLiteral("products.grid"));
    m_page = new AdminPage(AppIcons::products, productsTitle(l10n, 0), {m_grid}, m_new);
    start(m_page);
}

void ProductsPage::showSnapshot(const AdminData &data)
{
    // Product ids stay the same across snapshots while their pictures may change, so the cache has
    // to be emptied before the grid is told to start over.
    m_pictures.clear();
    m_page->sectionTitle()->titleLabel()->setText(productsTitle(AppLocalizations::of(this), data.products.size()));
    m_grid->reset(int(data.products.size()));
}

void ProductsPage::retranslate()
{
    m_new->setText(AppLocalizations::of(this).text(QStringLiteral("New product"), QStringLiteral("منتج جديد")));
    m_new->setAccessibleName(m_new->text());
}

QPixmap ProductsPage::pictureOf(std::int64_t productId)
{
    const auto cached = m_pictures.constFind(productId);
    if (cached != m_pictures.constEnd())
        return *cached;
    QPixmap picture;
    const auto bytes = snapshot()->images.find(productId);
    if (bytes != snapshot()->images.end())
        picture.loadFromData(bytes->second);
    // A null pixmap is cached as well, so a product whose image is absent or does not decode is
    // not tried again when its card is made anew. The card then paints the icon.
    m_pictures.insert(productId, picture);
    return picture;
}

QWidget *ProductsPage::makeCard(int index)
{
    // Relies on a snapshot being there and on the index being within its products; the grid's
    // count comes from showSnapshot(), which runs after the snapshot is stored.
    const AdminData &data = *snapshot();
    const Product &product = data.products[std::size_t(index)];
    auto *card = new ProductCard(product, pictureOf(product.id), moneyText(product.lstPrice, data.symbol));
    // The click handler owns a copy, because the next snapshot replaces the list that `product`
    // refers to.
    const Product chosen = product;
    connect(card, &QPushButton::clicked, this, [this, chosen] { edit(chosen); });
    return card;
}

void ProductsPage::edit(std::optional<Product> product)
{
    // The dialog needs the snapshot's categories, so nothing opens before the first one. They are
    // passed by value, and a reload while the dialog is open does not touch its list.
    if (!snapshot())
        return;
    startAction(this, showProductDialog(scope(), this, std::move(product), snapshot()->categories));
}

} // namespace zarvo
