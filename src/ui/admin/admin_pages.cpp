/*
 * Turns a section into the widget that shows it. The factory builds a new page on each call and
 * keeps no reference to it, so the caller has to place it in a layout or delete it. A section
 * without a case of its own gets a bare frame that carries only the title.
 */
#include "ui/admin/admin_pages.h"

#include "l10n/app_localizations.h"
#include "root/app_scope.h"
#include "ui/admin/admin_page.h"
#include "ui/admin/approvals_page.h"
#include "ui/admin/categories_page.h"
#include "ui/admin/credit_page.h"
#include "ui/admin/customers_page.h"
#include "ui/admin/dashboard_page.h"
#include "ui/admin/device_page.h"
#include "ui/admin/employees_page.h"
#include "ui/admin/floors_page.h"
#include "ui/admin/orders_page.h"
#include "ui/admin/permissions_page.h"
#include "ui/admin/printers_page.h"
#include "ui/admin/products_page.h"
#include "ui/admin/receipts_page.h"
#include "ui/admin/shortcuts_page.h"
#include "ui/admin/waiters_page.h"

#include <QEvent>

namespace zarvo {

namespace {

// The frame and title of a section without a page of its own yet.
class EmptyAdminPage : public AdminPage {
public:
    EmptyAdminPage(AdminSection section, const QString &title)
        : AdminPage(adminSectionIcon(section), title, {}), m_section(section)
    {
    }

protected:
    void changeEvent(QEvent *event) override
    {
        // The base class received the title as finished text, so it has to be looked up again in
        // the new language; the section is kept for this.
        if (event->type() == QEvent::LanguageChange)
            sectionTitle()->titleLabel()->setText(adminSectionLabel(AppLocalizations::of(this), m_section));
        AdminPage::changeEvent(event);
    }

private:
    AdminSection m_section;
};

} // namespace

QWidget *makeAdminPage(AdminSection section, AppScope &scope)
{
    // One line per page: the section and the page it shows.
    switch (section) {
    case AdminSection::dashboard:
        return new DashboardPage(scope);
    case AdminSection::orders:
        return new OrdersPage(scope);
    case AdminSection::products:
        return new ProductsPage(scope);
    case AdminSection::categories:
        return new CategoriesPage(scope);
    case AdminSection::customers:
        return new CustomersPage(scope);
    case AdminSection::credit:
        return new CreditPage(scope);
    case AdminSection::printers:
        return new PrintersPage(scope);
    case AdminSection::receipts:
        return new ReceiptsPage(scope);
    case AdminSection::shortcuts:
        return new ShortcutsPage(scope);
    case AdminSection::device:
        return new DevicePage(scope);
    case AdminSection::floors:
        return new FloorsPage(scope);
    case AdminSection::employees:
        return new EmployeesPage(scope);
    case AdminSection::permissions:
        return new PermissionsPage(scope);
    case AdminSection::approvals:
        return new ApprovalsPage(scope);
    case AdminSection::waiters:
        return new WaitersPage(scope);
    // A section added without a case above ends up here and shows a bare titled frame. Because of
    // this label, compilers do not usually warn about the missing case.
    default:
        break;
    }
    // The label is looked up through the scope, as there is no page widget yet to ask from.
    return new EmptyAdminPage(section, adminSectionLabel(AppLocalizations::of(&scope), section));
}

} // namespace zarvo
