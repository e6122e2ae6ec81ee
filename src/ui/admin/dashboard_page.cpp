/*
 * Fills the admin dashboard from two flows that run side by side. DashboardPage listens to the
 * admin data and the server profile and renews the profile line and the count tiles, or switches
 * its stack to an error text when there is no data. ChartsSection listens to the sales statistics
 * and replaces its chart cards. Both discard the old widgets and build new ones, which is also how
 * the cards and tiles follow a change of language. A change of width only moves the existing chart
 * cards.
 */
#include "ui/admin/dashboard_page.h"

#include "domain/money.h"
#include "l10n/app_localizations.h"
#include "root/app_scope.h"
#include "ui/admin/admin_page.h"
#include "ui/admin/dashboard_charts.h"
#include "ui/widgets/bidi_text.h"
#include "ui/widgets/common_controls.h"
#include "ui/widgets/flow_layout.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QShowEvent>
#include <QStackedLayout>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace zarvo {

namespace {

QLabel *boldLabel(const QString &text, int pixelSize)
{
    auto *label = new QLabel(text);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(true);
    label->setFont(font);
    return label;
}

// One card of the charts section: a bold title at the start, an optional small text at the end, the content 12
// pixels below.
QWidget *chartCard(const QString &key, const QString &title, const QString &endText, QWidget *content)
{
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    // The stretch gives the title all spare width, which pushes the end text to the far side.
    titleRow->addWidget(boldLabel(title, 16), 1);
    if (!endText.isEmpty()) {
        auto *end = new QLabel(endText);
        end->setObjectName(key + QStringLiteral(".summary"));
        end->setProperty("kind", QStringLiteral("hint"));
        titleRow->addWidget(end);
    }
    column->addLayout(titleRow);
    column->addWidget(content);
    auto *card = new GlassCard(inner, 18);
    card->setObjectName(key);
    // Ignoring the width hint lets the grid's column stretches decide how wide a card is, not the
    // length of its title or the chart's preferred width.
    card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return card;
}

QLabel *noSales(const AppLocalizations &l10n)
{
    auto *label = new QLabel(l10n.text(QStringLiteral("No sales yet."), QStringLiteral("لا توجد مبيعات بعد.")));
    label->setProperty("kind", QStringLiteral("hint"));
    // The same 90 pixels are the least height of the products chart, so that card does not shrink
    // below it when there are no sales.
    label->setMinimumHeight(90);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

// ---- Charts section ----------------------------------------------------------------------------------------

ChartsSection::ChartsSection(AppScope &scope, QWidget *parent) : QWidget(parent), m_provider(scope)
{
    setObjectName(QStringLiteral("dashboard.charts"));
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(16);
    // The signal reports later changes only, so the statistics that are already there are shown by
    // the direct call below.
    connect(m_provider.stats().get(), &LiveBase::changed, this, &ChartsSection::rebuild);
    rebuild();
}

void ChartsSection::rebuild()
{
    // Deleting a card also takes it out of the grid and deletes the chart inside it.
    for (QWidget *card : {m_sales, m_payments, m_products})
        delete card;
    // The pointers must be cleared before the early return: arrange reads a null m_sales as "no
    // cards", and the next rebuild would otherwise delete the same cards twice.
    m_sales = m_payments = m_products = nullptr;
    const LivePtr<DashboardStats> &live = m_provider.stats();
    if (live->hasError() || !live->current())
        return;
    const DashboardStats &stats = *live->current();
    const AppLocalizations &l10n = AppLocalizations::of(this);
    // Both amounts go into a single arg call, so a percent sign followed by a digit in the first
    // text is not taken for the second placeholder.
    const QString summary = l10n.text(QStringLiteral("%1 · Today: %2"), QStringLiteral("%1 · اليوم: %2"))
                                .arg(moneyText(stats.week, stats.symbol), moneyText(stats.today, stats.symbol));
    m_sales = chartCard(QStringLiteral("dashboard.sales"),
                        l10n.text(QStringLiteral("Sales · last 7 days"), QStringLiteral("المبيعات · آخر 7 أيام")),
                        summary, new SalesTrendChart(stats.days, stats.symbol));
    // The cast gives both branches of the conditional the type QWidget pointer; a QLabel and a
    // chart pointer have no common type by themselves.
    m_payments = chartCard(QStringLiteral("dashboard.payments"),
                           l10n.text(QStringLiteral("Payment mix"), QStringLiteral("طرق الدفع")), {},
                           stats.paymentMix.empty() ? static_cast<QWidget *>(noSales(l10n))
                                                    : new PaymentMixChart(stats.paymentMix, stats.symbol));
    m_products = chartCard(QStringLiteral("dashboard.products"),
                           l10n.text(QStringLiteral("Top products"), QStringLiteral("الأكثر مبيعًا")), {},
                           stats.topProducts.empty() ? static_cast<QWidget *>(noSales(l10n))
                                                     : new TopProductsChart(stats.topProducts, stats.symbol));
    // Taken from the current width here because resizeEvent rearranges only when the limit is
    // crossed, which may not happen after the cards are made.
    m_wide = width() >= kWideFrom;
    arrange();
}

void ChartsSection::arrange()
{
    if (!m_sales)
        return;
    // removeWidget only takes the card out of the layout and keeps it alive, so the same cards can
    // be placed in new cells.
    for (QWidget *card : {m_sales, m_payments, m_products})
        m_grid->removeWidget(card);
    if (m_wide) {
        // The upper two charts differ in height, 180 and 170, so both cards are held at the top of
        // their shared row. With stretches of 3 and 2, a width of 1000 less the 16-pixel gap
        // splits into about 590 and 394.
        m_grid->addWidget(m_sales, 0, 0, Qt::AlignTop);
        m_grid->addWidget(m_payments, 0, 1, Qt::AlignTop);
        m_grid->addWidget(m_products, 1, 0, 1, 2);
        m_grid->setColumnStretch(0, 3);
        m_grid->setColumnStretch(1, 2);
    } else {
        m_grid->addWidget(m_sales, 0, 0);
        m_grid->addWidget(m_payments, 1, 0);
        m_grid->addWidget(m_products, 2, 0);
        m_grid->setColumnStretch(0, 1);
        // Resets the stretch left over from the wide arrangement; otherwise the empty second
        // column would still claim its part of the width.
        m_grid->setColumnStretch(1, 0);
    }
}

void ChartsSection::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool wide = width() >= kWideFrom;
    // Dragging the window edge sends many resize events, and only the one that crosses the limit
    // moves the cards.
    if (wide != m_wide) {
        m_wide = wide;
        arrange();
    }
}

void ChartsSection::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Sales made since the last look show at once (the first look was computed when the section was made).
    if (!event->spontaneous() && m_shownBefore)
        m_provider.stats()->refresh();
    m_shownBefore = true;
}

void ChartsSection::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The titles, the summary and the placeholder texts are fixed when a card is made, so the
    // cards are built again.
    if (event->type() == QEvent::LanguageChange)
        rebuild();
}

// ---- Dashboard ---------------------------------------------------------------------------------------------

DashboardPage::DashboardPage(AppScope &scope, QWidget *parent)
    : QWidget(parent), m_scope(scope), m_data(adminDataProvider(scope).data()), m_profile(scope.profile())
{
    setObjectName(QStringLiteral("dashboard"));
    m_stack = new QStackedLayout(this);

    m_failure = new QLabel;
    m_failure->setObjectName(QStringLiteral("dashboard.failure"));
    m_failure->setAlignment(Qt::AlignCenter);
    m_failure->setWordWrap(true);
    // The first widget added to a stacked layout becomes the current one, so the failure label is
    // in front until refresh decides otherwise.
    m_stack->addWidget(m_failure);

    m_profileLine = new QLabel;
    m_profileLine->setObjectName(QStringLiteral("dashboard.profile"));
    m_profileLine->setWordWrap(true);
    m_tilesHolder = new QWidget;
    auto *tilesLayout = new QVBoxLayout(m_tilesHolder);
    tilesLayout->setContentsMargins(0, 14, 0, 20);
    m_charts = new ChartsSection(scope);
    const AppLocalizations &l10n = AppLocalizations::of(&scope);
    m_page = new AdminPage(AppIcons::server, l10n.text(QStringLiteral("Dashboard"), QStringLiteral("لوحة المعلومات")),
                           {m_profileLine, m_tilesHolder, m_charts}, new OnlineChip(scope.online()));
    m_stack->addWidget(m_page);

    connect(m_data.get(), &LiveBase::changed, this, &DashboardPage::refresh);
    connect(m_profile.get(), &LiveBase::changed, this, &DashboardPage::refresh);
    // Must follow the construction of all the widgets, because refresh writes to the label, the
    // tile holder and the stack without checking them.
    refresh();
}

QString DashboardPage::profileLine(const AppLocalizations &l10n, const ServerProfile &profile)
{
    // The load time is converted to local time and wrapped as left-to-right text, so its digits
    // and dashes keep their order inside an Arabic line.
    const QString loaded =
        profile.lastLoadAt
            ? ltr(profile.lastLoadAt->toQDateTime().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")))
            : l10n.text(QStringLiteral("Never"), QStringLiteral("أبدًا"));
    // In Arabic the line reads right to left even when it starts with a name in Latin letters.
    const QString direction = l10n.isEnglish() ? QString() : QString(QChar(0x200F));
    return direction + QStringList{profile.configName.value_or(QString()),
                                   QStringList{profile.userName, profile.companyName}.join(QStringLiteral(" · ")),
                                   l10n.text(QStringLiteral("Last sync: "), QStringLiteral("آخر مزامنة: ")) + loaded}
                           .join(QStringLiteral("  ·  "));
}

// The tiles hold plain numbers copied from the data, so they do not change by themselves; refresh
// replaces the whole holder. Taxes and payment methods are counted through countOf by model name,
// the others by the size of their lists.
QWidget *DashboardPage::makeTiles(const AdminData &data)
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    struct Tile {
        const char *key;
        AppIcons icon;
        QString label;
        std::int64_t count;
    };
    const Tile tiles[] = {
        {"products", AppIcons::products, l10n.text(QStringLiteral("Products"), QStringLiteral("المنتجات")),
         std::int64_t(data.products.size())},
        {"categories", AppIcons::categories, l10n.text(QStringLiteral("Categories"), QStringLiteral("الفئات")),
         std::int64_t(data.categories.size())},
        {"floors", AppIcons::floors, l10n.text(QStringLiteral("Floors"), QStringLiteral("الطوابق")),
         std::int64_t(data.floors.size())},
        {"tables", AppIcons::tables, l10n.text(QStringLiteral("Tables"), QStringLiteral("الطاولات")),
         std::int64_t(data.tables.size())},
        {"taxes", AppIcons::taxes, l10n.text(QStringLiteral("Taxes"), QStringLiteral("الضرائب")),
         data.countOf(QStringLiteral("account.tax"))},
        {"payments", AppIcons::payments, l10n.text(QStringLiteral("Payment methods"), QStringLiteral("طرق الدفع")),
         data.countOf(QStringLiteral("pos.payment.method"))},
        {"customers", AppIcons::user, l10n.text(QStringLiteral("Customers"), QStringLiteral("العملاء")),
         std::int64_t(data.partners.size())},
    };
    auto *holder = new QWidget;
    auto *flow = new FlowLayout(holder, 16);
    for (const Tile &tile : tiles) {
        auto *inner = new QWidget;
        auto *column = new QVBoxLayout(inner);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        column->addWidget(new AppIcon(tile.icon, 46));
        column->addSpacing(6);
        QLabel *count = boldLabel(QString::number(tile.count), 30);
        count->setObjectName(QStringLiteral("dashboard.count.") + QString::fromLatin1(tile.key));
        count->setAccessibleName(tile.label);
        // A bare number has no direction of its own: it stands at the start side like the label under it.
        count->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter |
                            (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
        column->addWidget(count);
        auto *label = new QLabel(tile.label);
        label->setWordWrap(true);
        // Limits the label to two lines: with a line spacing of 16 it may be 34 pixels high.
        label->setMaximumHeight(label->fontMetrics().lineSpacing() * 2 + 2);
        column->addWidget(label);
        auto *card = new GlassCard(inner, 16);
        // Equal widths let the flow layout wrap the tiles into even columns.
        card->setFixedWidth(190);
        flow->addWidget(card);
    }
    return holder;
}

void DashboardPage::refresh()
{
    // An error takes precedence even if an earlier value is still held. The old tiles stay behind
    // the failure label until data is back.
    if (m_data->hasError() || !m_data->current()) {
        m_failure->setText(m_data->errorText());
        m_stack->setCurrentWidget(m_failure);
        return;
    }
    const AppLocalizations &l10n = AppLocalizations::of(this);
    // The live value is an optional that itself holds an optional profile. This folds "not loaded"
    // and "no profile" into one empty result, and either hides the line.
    const std::optional<ServerProfile> profile = m_profile->current().value_or(std::nullopt);
    m_profileLine->setVisible(profile.has_value());
    if (profile)
        m_profileLine->setText(profileLine(l10n, *profile));
    QLayout *tilesLayout = m_tilesHolder->layout();
    // takeAt passes ownership of the layout item to the caller. Deleting the item does not delete
    // its widget, so the widget goes first, while the item can still name it.
    while (QLayoutItem *item = tilesLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    tilesLayout->addWidget(makeTiles(*m_data->current()));
    m_stack->setCurrentWidget(m_page);
}

void DashboardPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        // The page title is written only at construction and here. It is set before refresh
        // because refresh returns early when there is no data. The charts section handles the same
        // event itself.
        m_page->sectionTitle()->titleLabel()->setText(
            AppLocalizations::of(this).text(QStringLiteral("Dashboard"), QStringLiteral("لوحة المعلومات")));
        refresh();
    }
}

} // namespace zarvo
