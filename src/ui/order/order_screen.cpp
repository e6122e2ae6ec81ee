/*
 * Shows one order beside the catalogue it is filled from, and turns taps, scans, search and
 * shortcuts into writes on that order. Writes go to the sales engine through `run`, which turns
 * its failures into a short message; the panel gets the same runner. Nothing is redrawn by the
 * writer: the watched order and catalogue announce their change, and `onOrder` and `onCatalog`
 * bring the title, chips, grid and panel up to date. The chosen category and the search text live
 * here and reach the grid through `refilter`. The watches must exist before `build`, and the
 * widgets before the first refresh.
 */
#include "ui/order/order_screen.h"

#include "data/store_exception.h"
#include "l10n/app_localizations.h"
#include "look/error_text.h"
#include "root/app_scope.h"
#include "sell/sell_exception.h"
#include "sync/api_exception.h"
#include "ui/approval/dialog_parts.h"
#include "ui/order/order_actions.h"
#include "ui/order/order_panel.h"
#include "ui/order/product_grid.h"
#include "ui/payment/payment_screen.h"
#include "ui/widgets/app_style.h"
#include "ui/widgets/back_button.h"
#include "ui/widgets/common_controls.h"
#include "ui/widgets/elided_label.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/pos_shortcuts.h"
#include "ui/widgets/scan_routing.h"
#include "ui/widgets/screen_flow.h"
#include "ui/widgets/snack_bar.h"

#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zarvo {

namespace parts = dialog_parts;

namespace {

constexpr int kPanelWidth = 400;
// The widest a message gets; `toast` makes it narrower in a small window.
constexpr int kToastWidth = 340;

QString backgroundAsset(bool dark)
{
    return dark ? QStringLiteral("assets/backgrounds/home_bg_dark.png")
                : QStringLiteral("assets/backgrounds/home_bg_light.png");
}

} // namespace

// The three calls at the end show what the watches already hold, without waiting for a change to
// be announced. They use the title, chips, grid and panel unchecked, so they must follow `build`.
OrderScreen::OrderScreen(AppScope &scope, QString orderUuid, QString title, QWidget *parent)
    : QWidget(parent), m_scope(scope), m_orderUuid(std::move(orderUuid)), m_title(std::move(title))
{
    setObjectName(QStringLiteral("order"));
    m_order = m_scope.sellService().watchOrder(m_orderUuid);
    m_catalog = m_scope.catalog();
    // No handler is connected to this watch: its value is read at the moment the kitchen shortcut
    // is pressed.
    m_retail = m_scope.retailMode();
    build();
    connect(m_order.get(), &LiveBase::changed, this, &OrderScreen::onOrder);
    connect(m_catalog.get(), &LiveBase::changed, this, &OrderScreen::onCatalog);
    // Every complete scan adds its product, while this screen is the one in front.
    m_scans = new ScanListener(this, [this](const QString &code) { barcodeAdd(code); });
    retranslate();
    onCatalog();
    onOrder();
}

OrderScreen::~OrderScreen() = default;

// Gives none both while no value has come and when the watch has failed. The error is checked
// first, so a failed watch gives none whatever value it holds.
std::optional<LocalOrder> OrderScreen::order() const
{
    if (m_order->hasError())
        return std::nullopt;
    return m_order->current();
}

QWidget *OrderScreen::actionsSlot()
{
    return m_actions;
}

std::vector<std::int64_t> OrderScreen::shownProductIds() const
{
    return m_grid->shownIds();
}

void OrderScreen::build()
{
    m_lightBackground = new ArtBackground(backgroundAsset(false), nullptr, m_scope.theme(), this);
    m_darkBackground = new ArtBackground(backgroundAsset(true), nullptr, m_scope.theme(), this);

    auto *content = new QWidget;
    auto *page = new QVBoxLayout(content);
    page->setContentsMargins(16, 10, 16, 16);
    page->setSpacing(12);

    // The app bar: back, title, the order actions.
    auto *bar = new QHBoxLayout;
    bar->setSpacing(8);
    m_back = new BackButton(QStringLiteral("order.back"));
    connect(m_back, &QPushButton::clicked, this, [this] { Navigator::leave(this); });
    addBackKeys(this, [this] { Navigator::leave(this); });
    bar->addWidget(m_back);
    // The title gives way to the order's actions on a narrow window rather than pushing the screen wider.
    m_titleLabel = new ElidedLabel(6);
    m_titleLabel->setObjectName(QStringLiteral("order.title"));
    m_titleLabel->setProperty("kind", u"sectionTitle"_qs);
    bar->addWidget(m_titleLabel, 1);
    m_actions = new QWidget;
    m_actions->setObjectName(QStringLiteral("order.actions"));
    auto *actionsRow = new QHBoxLayout(m_actions);
    actionsRow->setContentsMargins(0, 0, 0, 0);
    actionsRow->setSpacing(8);
    // The factory captures the scope itself and not this screen, so it can still make another
    // order's screen after this one is gone, as long as the scope lives.
    m_orderActions = new OrderActions(
        m_scope, this, m_orderUuid, m_title,
        [&scope = m_scope](const QString &uuid, const QString &title) { return new OrderScreen(scope, uuid, title); });
    actionsRow->addWidget(m_orderActions);
    bar->addWidget(m_actions);
    page->addLayout(bar);

    auto *body = new QHBoxLayout;
    body->setSpacing(16);

    // The catalogue.
    auto *left = new QVBoxLayout;
    left->setSpacing(10);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("order.search"));
    m_search->setMinimumHeight(44);
    m_search->addAction(QIcon(appIconPixmap(AppIcons::products, 20, qGuiApp->devicePixelRatio())),
                        QLineEdit::LeadingPosition);
    // The line edit makes its own tool button for the action, reachable only as a child. It gets a
    // name here and takes no focus, so Tab goes past the icon.
    for (QToolButton *icon : m_search->findChildren<QToolButton *>()) {
        icon->setObjectName(QStringLiteral("order.search.icon"));
        icon->setFocusPolicy(Qt::NoFocus);
    }
    // From here on a text change calls `refilter`, which uses `m_grid` unchecked, so no text may
    // be set in the field until the grid is made below.
    connect(m_search, &QLineEdit::textChanged, this, &OrderScreen::refilter);
    connect(m_search, &QLineEdit::returnPressed, this, &OrderScreen::submitSearch);
    left->addWidget(m_search);

    auto *chips = new QWidget;
    chips->setObjectName(QStringLiteral("order.categories"));
    m_chipRow = new QHBoxLayout(chips);
    m_chipRow->setContentsMargins(0, 0, 0, 4);
    m_chipRow->setSpacing(8);
    auto *chipScroll = new QScrollArea;
    chipScroll->setWidget(chips);
    chipScroll->setWidgetResizable(true);
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    chipScroll->setFixedHeight(54);
    chipScroll->viewport()->setAutoFillBackground(false);
    // `setWidget` switches this fill on for the widget it is given, so switching it off must come
    // after that call; otherwise the strip would cover the background art.
    chips->setAutoFillBackground(false);
    left->addWidget(chipScroll);

    m_grid = new ProductGrid(m_catalog, [this](const Product &product) { addProduct(product); });
    left->addWidget(m_grid, 1);
    body->addLayout(left, 1);

    // The order panel.
    m_right = new QStackedWidget;
    auto *loading = new QWidget;
    auto *loadingColumn = new QVBoxLayout(loading);
    auto *progress = new QProgressBar;
    progress->setObjectName(QStringLiteral("order.progress"));
    // An empty range makes the bar a busy indicator without a percentage.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedWidth(200);
    loadingColumn->addWidget(progress, 0, Qt::AlignCenter);
    // The stack's pages are chosen by number in `onOrder`: 0 is this waiting page and 1 the panel,
    // so the order of the two `addWidget` calls matters.
    m_right->addWidget(loading);
    m_panel = new OrderPanel(m_scope, m_orderUuid, [this](const std::function<void()> &write) { return run(write); });
    m_right->addWidget(m_panel);
    auto *card = new GlassCard(m_right, 0);
    card->setFixedWidth(kPanelWidth);
    body->addWidget(card);
    page->addLayout(body, 1);

    auto *shortcuts = new PosShortcuts(m_scope.shortcuts(),
                                       {{ShortcutAction::search,
                                         [this] {
                                             m_search->setFocus(Qt::ShortcutFocusReason);
                                             m_search->selectAll();
                                         }},
                                        {ShortcutAction::pay, [this] { payShortcut(); }},
                                        {ShortcutAction::sendToKitchen, [this] { kitchenShortcut(); }}},
                                       content);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(shortcuts);
    showBackground();
}

// Also builds the chips and the title again: "All" is translated, and the title's leading
// direction mark depends on the language.
void OrderScreen::retranslate()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    const QString hint = l10n.text(u"Search or scan a barcode"_qs, u"ابحث أو امسح الباركود"_qs);
    m_search->setPlaceholderText(hint);
    m_search->setAccessibleName(hint);
    for (QToolButton *icon : m_search->findChildren<QToolButton *>())
        icon->setAccessibleName(hint);
    rebuildChips();
    onOrder();
}

void OrderScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    else if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        showBackground();
}

// The backgrounds stand in no layout, so they are sized by hand here, and a new width can change
// whether the title fits beside the labelled actions.
void OrderScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    showBackground();
    fitTitle();
}

// Switches the order actions between labelled and compact, one step a call. Say the title needs
// 300, has 250, and going compact frees 200: the title then has 450. Labels return only once 200
// less still leaves 300, that is at 500. Comparing 450 with 300 directly would bring them back at
// once and the bar would flip to and fro.
void OrderScreen::fitTitle()
{
    if (!isVisible())
        return;
    const int needed = m_titleLabel->fontMetrics().horizontalAdvance(m_titleLabel->text());
    const int room = m_titleLabel->contentsRect().width();
    if (!m_orderActions->isCompact() && room < needed) {
        // Measured before the switch, since afterwards the hint is the compact one; the difference
        // is the width that the labels will need again.
        const int labelled = m_actions->sizeHint().width();
        m_orderActions->setCompact(true);
        m_labelsWidth = labelled - m_actions->sizeHint().width();
    } else if (m_orderActions->isCompact() && room - m_labelsWidth >= needed) {
        m_orderActions->setCompact(false);
    }
}

// The title is fitted at every show, because `fitTitle` does nothing while the screen is hidden.
// The report below is made for the first show only.
void OrderScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    QTimer::singleShot(0, this, [this] { fitTitle(); });
    if (m_reported)
        return;
    m_reported = true;
    // Once the first frame is drawn, the back office hears which order is on screen.
    QTimer::singleShot(0, this, [this] {
        // Checked when the timer fires, since the screen may have been left or hidden after the
        // show that started it.
        if (stillShown(this) && isVisible())
            m_scope.uiSnapshot().set(QStringLiteral("order"), m_orderUuid);
    });
}

// Both pictures are sized, the hidden one too, so a change of theme has only to swap which is
// visible. Lowering keeps them behind the page.
void OrderScreen::showBackground()
{
    const bool dark = appThemeInForce().colors.dark;
    for (ArtBackground *background : {m_lightBackground, m_darkBackground}) {
        background->setGeometry(rect());
        background->lower();
    }
    m_darkBackground->setVisible(dark);
    m_lightBackground->setVisible(!dark);
}

// Runs for a new order value, and also after a change of language or catalogue, since the title
// and the currency symbol depend on those.
void OrderScreen::onOrder()
{
    const std::optional<LocalOrder> current = order();
    // In Arabic the title reads from the right even when the place's name is Latin.
    QString title = (AppLocalizations::of(this).isEnglish() ? QString() : QString(QChar(0x200F))) + m_title;
    if (current)
        title += u"  ·  "_qs + current->name;
    m_titleLabel->setText(title);
    // Once the bar is laid out with the new text.
    QTimer::singleShot(0, this, [this] { fitTitle(); });
    if (current) {
        // Without a catalogue the order is shown with an empty symbol; `onCatalog` ends by calling
        // this method again, which brings the real one.
        const std::optional<Catalog> &catalog = m_catalog->current();
        m_panel->setOrder(*current, catalog ? catalog->currencySymbol() : QString());
        m_right->setCurrentIndex(1);
    } else {
        // An order that fails after it was shown also takes the screen back to the waiting page.
        m_right->setCurrentIndex(0);
    }
    // Emitted on every pass, also when there is no order or only the language changed, so a
    // listener has to read `order()` and expect none.
    Q_EMIT orderChanged();
}

void OrderScreen::onCatalog()
{
    // The grid takes the new products first; `rebuildChips` then ends in `refilter`, which applies
    // the search and the category to them.
    m_grid->reload();
    rebuildChips();
    onOrder();
}

// Makes the chips anew from the catalogue, keeping the chosen category while it still exists.
void OrderScreen::rebuildChips()
{
    for (QPushButton *chip : m_chips) {
        // Deletion waits for the event loop, so the old chip is hidden at once and does not show
        // among the new ones.
        chip->hide();
        chip->deleteLater();
    }
    m_chips.clear();
    // Deletes the layout's items, the trailing stretch among them, and not the chips they held.
    while (QLayoutItem *item = m_chipRow->takeAt(0))
        delete item;
    const AppLocalizations &l10n = AppLocalizations::of(this);
    const std::optional<Catalog> &catalog = m_catalog->current();
    // A category that has left the catalogue is let go, or the grid would stay filtered by
    // something no chip shows. While no catalogue is loaded the choice is kept, as nothing can be
    // said about it yet.
    if (m_category && catalog) {
        const auto &categories = catalog->categories();
        if (std::none_of(categories.begin(), categories.end(),
                         [this](const PosCategory &category) { return category.id == *m_category; }))
            m_category.reset();
    }
    const auto addChip = [this](const QString &key, const QString &text, std::optional<std::int64_t> category) {
        QPushButton *chip = parts::choice(key, text);
        // Two empty optionals compare equal, so "All", which carries no category, is marked when
        // none is chosen.
        parts::setChosen(chip, category == m_category);
        connect(chip, &QPushButton::clicked, this, [this, category] { chooseCategory(category); });
        m_chipRow->addWidget(chip);
        m_chips.push_back(chip);
    };
    // "All" has to come first and the categories in catalogue order: `chooseCategory` finds a
    // chip's category by its position.
    addChip(QStringLiteral("order.category.all"), l10n.text(u"All"_qs, u"الكل"_qs), std::nullopt);
    if (catalog) {
        for (const PosCategory &category : catalog->categories())
            addChip(QStringLiteral("order.category.%1").arg(category.id), category.name, category.id);
    }
    m_chipRow->addStretch(1);
    refilter();
}

// Marks the existing chips anew without rebuilding them. With categories 7 and 9 the chips are
// All, 7, 9; choosing 9, the chip at index 2 reads `categories()[1]`, gets 9 and is marked, while
// index 0 keeps an empty id.
void OrderScreen::chooseCategory(std::optional<std::int64_t> category)
{
    m_category = category;
    const std::optional<Catalog> &catalog = m_catalog->current();
    std::size_t index = 0;
    for (QPushButton *chip : m_chips) {
        std::optional<std::int64_t> id;
        if (index > 0 && catalog && index - 1 < catalog->categories().size())
            id = catalog->categories()[index - 1].id;
        parts::setChosen(chip, id == m_category);
        ++index;
    }
    refilter();
}

void OrderScreen::refilter()
{
    m_grid->setFilter(m_search->text(), m_category);
}

// Gives true only when the write returned without throwing. The three known failures become a
// sentence and false; an exception of another type passes on to the caller.
bool OrderScreen::run(const std::function<void()> &write)
{
    std::optional<QString> sentence;
    try {
        write();
        return true;
    } catch (const SellException &failure) {
        sentence = errorText(AppLocalizations::of(this), failure);
    } catch (const ApiException &failure) {
        sentence = errorText(AppLocalizations::of(this), failure);
    } catch (const StoreException &failure) {
        sentence = errorText(AppLocalizations::of(this), failure);
    }
    // Each handler above has set the sentence, so it can be read without a check. A screen no
    // longer shown stays silent but still answers false.
    if (stillShown(this))
        toast(*sentence);
    return false;
}

void OrderScreen::toast(const QString &text)
{
    // The earlier message goes first, so quick scans replace each other's messages and do not pile
    // up.
    hideSnack(this);
    SnackBar *bar = SnackBar::show(window(), text, kToastMilliseconds);
    // The bar stands over the window, or over a dialog open in front of it.
    QWidget *host = bar->parentWidget();
    // Leaves at least 32 pixels of the host free: a host 1200 wide gives 340, one 320 wide gives
    // 288. The width is fixed before `adjustSize`, so the height is worked out for that width.
    const int width = std::min(kToastWidth, host->width() - 32);
    bar->setFixedWidth(width);
    bar->adjustSize();
    // A bar that floats (not one in a dialog's own place for messages) takes its place again at its new size.
    if (!host->layout() || host->layout()->indexOf(bar) < 0)
        placeMessage(bar, width);
}

void OrderScreen::addProduct(const Product &product)
{
    m_scope.clickSound().click();
    SellService &sell = m_scope.sellService();
    // The line the add raised or made comes into view in the panel.
    m_panel->runShowingLine([&] { sell.addProduct(m_orderUuid, product); });
}

// Adds the product with this barcode, for a scan or for Enter in the search field. A catalogue not
// loaded yet is answered like an unknown barcode.
void OrderScreen::barcodeAdd(const QString &code)
{
    const std::optional<Catalog> &catalog = m_catalog->current();
    const std::optional<Product> product = catalog ? catalog->byBarcode(code) : std::nullopt;
    // Cleared whether or not a product is found; the change also refilters the grid, so it goes
    // back to the whole chosen category. `submitSearch` passes its own copy of the text, so `code`
    // survives this.
    m_search->clear();
    const AppLocalizations &l10n = AppLocalizations::of(this);
    if (!product) {
        toast(l10n.text(u"No product with barcode "_qs, u"لا يوجد منتج بالباركود "_qs) + code);
        return;
    }
    m_scope.clickSound().click();
    SellService &sell = m_scope.sellService();
    // The name is confirmed only after a successful write; on a failure `run` has put up its own
    // sentence, which this message would replace.
    if (m_panel->runShowingLine([&] { sell.addProduct(m_orderUuid, *product); }))
        toast(l10n.isEnglish() ? product->displayName + u" added"_qs : u"أُضيف "_qs + product->displayName);
}

// Enter adds a product only when the trimmed text is a barcode in the catalogue. Other text stays
// in the field as the filter, with no message.
void OrderScreen::submitSearch()
{
    const QString text = m_search->text().trimmed();
    const std::optional<Catalog> &catalog = m_catalog->current();
    if (text.isEmpty() || !catalog)
        return;
    if (catalog->byBarcode(text))
        barcodeAdd(text);
}

void OrderScreen::payShortcut()
{
    // The key press asks the panel first, so an order that cannot be paid does not open the
    // payment screen.
    if (!m_panel->canPay())
        return;
    if (Navigator *navigator = Navigator::of(this))
        navigator->push(new PaymentScreen(m_scope, m_orderUuid));
}

// Does nothing in retail mode or without an order. While the mode is not known yet it counts as
// not retail, so the press goes through.
void OrderScreen::kitchenShortcut()
{
    const std::optional<LocalOrder> current = order();
    if (m_retail->current().value_or(false) || !current)
        return;
    // The order is handed over by value, so the running send keeps its own copy when the watch
    // moves on to a newer one.
    startAction(this, sendOrderToKitchen(this, *current));
}

} // namespace zarvo
