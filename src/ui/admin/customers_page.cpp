/*
 * Turns the admin snapshot's partners into a list of clickable rows and opens the record form for
 * one of them or for a new one. The constructor builds the widgets and then calls start; each
 * snapshot that arrives goes through showSnapshot, which passes the list only a row count. The
 * list asks makeRow for a row by index, and makeRow reads that partner from the current snapshot.
 * A click leads to edit with a copy of the record, while the button at the top leads there with
 * none.
 */
#include "ui/admin/customers_page.h"

#include "l10n/app_localizations.h"
#include "root/app_scope.h"
#include "ui/admin/admin_page.h"
#include "ui/admin/lazy_grid.h"
#include "ui/admin/master_form_dialog.h"
#include "ui/widgets/bidi_text.h"
#include "ui/widgets/screen_flow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zarvo {

namespace {

// Missing key, a value of another type and an empty string all give nullopt, so callers need a
// single test. The type is checked before get, because get would throw on a number or null.
std::optional<QString> nonEmptyText(const Json &customer, const char *key)
{
    const auto found = customer.find(key);
    if (found == customer.end() || !found->is_string() || found->get<std::string>().empty())
        return std::nullopt;
    return QString::fromStdString(found->get<std::string>());
}

QString customersTitle(const AppLocalizations &l10n, std::size_t count)
{
    return l10n.text(QStringLiteral("Customers"), QStringLiteral("العملاء")) + QStringLiteral(" (%1)").arg(count);
}

QString newCustomerText(const AppLocalizations &l10n)
{
    return l10n.text(QStringLiteral("New customer"), QStringLiteral("عميل جديد"));
}

} // namespace

QString CustomersPage::titleOf(const Json &customer)
{
    return nonEmptyText(customer, "name").value_or(QStringLiteral("—"));
}

QString CustomersPage::subtitleOf(const Json &customer)
{
    QStringList parts;
    for (const char *key : {"phone", "email"}) {
        if (std::optional<QString> text = nonEmptyText(customer, key))
            parts.push_back(*text);
    }
    // Joining only the texts that were found leaves no stray separator: a customer with just an
    // e-mail gets the e-mail alone, and one with neither gets an empty string.
    return parts.join(QStringLiteral(" · "));
}

CustomersPage::CustomersPage(AppScope &scope, QWidget *parent) : AdminSnapshotView(scope, parent)
{
    setObjectName(QStringLiteral("customers"));
    const AppLocalizations &l10n = AppLocalizations::of(&scope);
    m_new = makeNewButton(QStringLiteral("customers.new"), newCustomerText(l10n));
    connect(m_new, &QPushButton::clicked, this, [this] { edit(std::nullopt); });
    m_list = new LazyGrid([this](int index) { return makeRow(index); }, 0, [](int) { return kRowHeight; }, 0);
    m_list->setObjectName(QStringLiteral("customers.list"));
    auto *card = new GlassCard(m_list, 8);
    m_page = new AdminPage(AppIcons::user, customersTitle(l10n, 0), {card}, m_new);
    // Comes last because showSnapshot uses m_page and m_list, which must exist before data is
    // shown. Until then the title reads 0.
    start(m_page);
}

void CustomersPage::showSnapshot(const AdminData &data)
{
    m_page->sectionTitle()->titleLabel()->setText(customersTitle(AppLocalizations::of(this), data.partners.size()));
    m_list->reset(int(data.partners.size()));
}

void CustomersPage::retranslate()
{
    m_new->setText(newCustomerText(AppLocalizations::of(this)));
    m_new->setAccessibleName(m_new->text());
}

QWidget *CustomersPage::makeRow(int index)
{
    // The index must be below partners.size(), since operator[] does not check it; showSnapshot
    // hands the list exactly that size.
    const Json &customer = snapshot()->partners[std::size_t(index)];
    const QString title = titleOf(customer);
    const QString subtitle = subtitleOf(customer);
    auto *row = new QPushButton;
    const auto id = customer.find("id");
    // A customer with id 42 gives "admin.customer.42", and the labels below add ".title" and
    // ".subtitle" to it. Rows without an integer id share the plain name.
    row->setObjectName(id != customer.end() && id->is_number_integer()
                           ? QStringLiteral("admin.customer.%1").arg(id->get<std::int64_t>())
                           : QStringLiteral("admin.customer"));
    row->setAccessibleName(title);
    row->setFlat(true);
    row->setCursor(Qt::PointingHandCursor);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(14, 4, 14, 4);
    line->setSpacing(14);
    auto *icon = new AppIcon(AppIcons::user, 28);
    // The icon and both labels let mouse events through, so a click on them reaches the button
    // that fills the row.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *name = new QLabel(title);
    name->setObjectName(row->objectName() + QStringLiteral(".title"));
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    alignAtStart(name);
    texts->addWidget(name);
    // Phone numbers and addresses read left to right inside an Arabic line too.
    QStringList isolated;
    // The subtitle is split again so that each part is wrapped on its own; wrapping the whole line
    // would also fix the order of phone and e-mail.
    for (const QString &part : subtitle.split(QStringLiteral(" · "), Qt::SkipEmptyParts))
        isolated.push_back(ltr(part));
    auto *under = new QLabel(isolated.join(QStringLiteral(" · ")));
    under->setObjectName(row->objectName() + QStringLiteral(".subtitle"));
    under->setProperty("kind", QStringLiteral("hint"));
    under->setAttribute(Qt::WA_TransparentForMouseEvents);
    under->setVisible(!subtitle.isEmpty());
    alignAtStart(under);
    texts->addWidget(under);
    line->addLayout(texts, 1);
    // The click handler keeps its own copy, because the reference points into a snapshot that may
    // be gone by the time of the click.
    const Json chosen = customer;
    connect(row, &QPushButton::clicked, this, [this, chosen] { edit(std::optional<Json>(std::in_place, chosen)); });
    return row;
}

void CustomersPage::edit(std::optional<Json> customer)
{
    std::optional<QString> name;
    std::optional<std::int64_t> id;
    if (customer) {
        const auto found = customer->find("name");
        // A name that is not text is shown as its JSON form, so the number 12 becomes "12".
        name = found == customer->end() ? QStringLiteral("—")
               : found->is_string()     ? QString::fromStdString(found->get<std::string>())
                                        : QString::fromStdString(found->dump());
        // The id stays empty unless it is an integer; the form then gets no id, as for a new
        // customer.
        const auto key = customer->find("id");
        if (key != customer->end() && key->is_number_integer())
            id = key->get<std::int64_t>();
    }
    // The title is a function, so the text for a new customer follows the localizations it is
    // called with. The name is captured by value because the function may be called after edit has
    // returned.
    FormTitle title = [name](const AppLocalizations &l10n) { return name ? *name : newCustomerText(l10n); };
    std::vector<FieldSpec> fields{
        {QStringLiteral("name"), QStringLiteral("Name"), QStringLiteral("الاسم"), true},
        {QStringLiteral("phone"), QStringLiteral("Phone"), QStringLiteral("الهاتف"), false},
        {QStringLiteral("email"), QStringLiteral("Email"), QStringLiteral("البريد الإلكتروني"), false},
        {QStringLiteral("street"), QStringLiteral("Street"), QStringLiteral("الشارع"), false},
        {QStringLiteral("city"), QStringLiteral("City"), QStringLiteral("المدينة"), false},
        {QStringLiteral("vat"), QStringLiteral("Tax ID"), QStringLiteral("الرقم الضريبي"), false},
    };
    // A new customer starts from an empty object instead of JSON null, so looking up a key in it
    // simply finds nothing.
    startAction(this, showMasterForm(scope(), this, QStringLiteral("res.partner"), std::move(title), AppIcons::user,
                                     std::move(fields), id, customer.value_or(Json::object())));
}

} // namespace zarvo
