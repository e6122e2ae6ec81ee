/*
 * Lists the till's categories with their product counts and opens a form to create or rename one.
 * Each data snapshot handed over by the base class replaces all rows, with the counts worked out
 * afresh from the products in that same snapshot. Tapping a row or the "New category" button leads
 * to the same edit method, which tells the two cases apart by whether it was given a category.
 */
#include "ui/admin/categories_page.h"

#include "l10n/app_localizations.h"
#include "root/app_scope.h"
#include "ui/admin/admin_page.h"
#include "ui/admin/master_form_dialog.h"
#include "ui/widgets/screen_flow.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <set>

namespace zarvo {

namespace {

// Shared by the button and the form's title, so both carry the same wording.
QString newCategoryText(const AppLocalizations &l10n)
{
    return l10n.text(QStringLiteral("New category"), QStringLiteral("فئة جديدة"));
}

// A tappable row: the categories icon, the name, and the product count at the end.
QPushButton *categoryRow(const PosCategory &category, const QString &count)
{
    auto *row = new QPushButton;
    row->setObjectName(QStringLiteral("admin.category.%1").arg(category.id));
    // The button has no text of its own, since the name sits in a child label, so the accessible
    // name must be set by hand.
    row->setAccessibleName(category.name);
    row->setFlat(true);
    row->setCursor(Qt::PointingHandCursor);
    row->setMinimumHeight(52);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(14, 6, 14, 6);
    line->setSpacing(14);
    auto *icon = new AppIcon(AppIcons::categories, 30);
    // Here and on the two labels below, mouse events pass through to the button, so the whole row
    // reacts as one target.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(icon);
    auto *name = new QLabel(category.name);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    alignAtStart(name);
    line->addWidget(name, 1);
    auto *counted = new QLabel(count);
    counted->setObjectName(QStringLiteral("admin.category.%1.count").arg(category.id));
    counted->setProperty("kind", QStringLiteral("hint"));
    counted->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(counted);
    return row;
}

} // namespace

CategoriesPage::CategoriesPage(AppScope &scope, QWidget *parent) : AdminSnapshotView(scope, parent)
{
    setObjectName(QStringLiteral("categories"));
    const AppLocalizations &l10n = AppLocalizations::of(&scope);
    m_new = makeNewButton(QStringLiteral("categories.new"), newCategoryText(l10n));
    // An empty category means that a new one is to be created.
    connect(m_new, &QPushButton::clicked, this, [this] { edit(std::nullopt); });
    m_rowsHolder = new QWidget;
    m_rows = new QVBoxLayout(m_rowsHolder);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    auto *card = new GlassCard(m_rowsHolder, 8);
    card->setObjectName(QStringLiteral("categories.list"));
    m_page = new AdminPage(AppIcons::categories, l10n.text(QStringLiteral("Categories"), QStringLiteral("الفئات")),
                           {card}, m_new);
    // Comes last, so that the widgets used by showSnapshot and retranslate exist before the base
    // class can call either.
    start(m_page);
}

// Each product holds its category ids as JSON text. For example, products with [3,5,3] and [3]
// give 3 → 2 and 5 → 1. Categories without products get no entry in the map.
std::map<std::int64_t, int> CategoriesPage::productCounts(const AdminData &data)
{
    std::map<std::int64_t, int> counts;
    for (const Product &product : data.products) {
        // Stays empty when the text cannot be parsed or is nested too deeply; such a product is
        // skipped and the others are still counted.
        std::optional<Json> list;
        try {
            list = parseJson(product.posCategIds);
        } catch (const JsonDepthError &) {
        }
        if (!list || !list->is_array())
            continue;
        // A category listed twice on one product counts once.
        std::set<std::int64_t> seen;
        // Entries that are not integers are passed over: [3,"5"] counts for category 3 alone.
        for (const Json &id : *list) {
            if (id.is_number_integer() && seen.insert(id.get<std::int64_t>()).second)
                ++counts[id.get<std::int64_t>()];
        }
    }
    return counts;
}

void CategoriesPage::showSnapshot(const AdminData &data)
{
    // Clears the previous snapshot's rows. Deletion is deferred to the event loop, and hiding them
    // first keeps them off the screen until then.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const AppLocalizations &l10n = AppLocalizations::of(this);
    const std::map<std::int64_t, int> counts = productCounts(data);
    for (const PosCategory &category : data.categories) {
        // A category missing from the counts has no products and is shown with zero.
        const auto count = counts.find(category.id);
        QPushButton *row = categoryRow(category, l10n.records(count == counts.end() ? 0 : count->second));
        // The click handler outlives this call and the snapshot reference, so it keeps its own
        // copy of the category.
        const PosCategory chosen = category;
        connect(row, &QPushButton::clicked, this, [this, chosen] { edit(chosen); });
        m_rows->addWidget(row);
    }
}

void CategoriesPage::retranslate()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    m_page->sectionTitle()->titleLabel()->setText(l10n.text(QStringLiteral("Categories"), QStringLiteral("الفئات")));
    m_new->setText(newCategoryText(l10n));
    m_new->setAccessibleName(m_new->text());
}

void CategoriesPage::edit(std::optional<PosCategory> category)
{
    Json initial = Json::object();
    // A new category starts with a null name, an existing one with its current name.
    initial["name"] = category ? Json(category->name) : Json(nullptr);
    std::optional<QString> name = category ? std::optional(category->name) : std::nullopt;
    // The title is a function of the language rather than a fixed text, so "New category" can be
    // produced in whichever language is asked for; an existing category shows its own name in
    // both.
    FormTitle title = [name](const AppLocalizations &l10n) { return name ? *name : newCategoryText(l10n); };
    startAction(
        this, showMasterForm(scope(), this, QStringLiteral("pos.category"), std::move(title), AppIcons::categories,
                             {FieldSpec{QStringLiteral("name"), QStringLiteral("Name"), QStringLiteral("الاسم"), true}},
                             category ? std::optional(category->id) : std::nullopt, std::move(initial)));
}

} // namespace zarvo
