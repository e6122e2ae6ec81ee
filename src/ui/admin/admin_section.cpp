/*
 * Holds the fixed facts about each admin section, its internal name, icon and two labels, in one
 * table that the small lookup functions read. It also decides which sections the rail lists in the
 * till's present mode.
 */
#include "ui/admin/admin_section.h"

#include "l10n/app_localizations.h"

namespace zarvo {

namespace {

struct SectionInfo {
    const char *name;
    AppIcons icon;
    const char *english;
    const char *arabic;
};

const SectionInfo &infoOf(AdminSection section)
{
    // The enumerator's value is the row index: value 2 reads the "floors" row. Rows must therefore
    // stand in the enum's order, and a new section needs its row at the same position.
    static const SectionInfo infos[] = {
        {"dashboard", AppIcons::server, "Dashboard", "لوحة المعلومات"},
        {"orders", AppIcons::register_, "Orders", "الطلبات"},
        {"floors", AppIcons::tables, "Floors & tables", "الطوابق والطاولات"},
        {"products", AppIcons::products, "Products", "المنتجات"},
        {"categories", AppIcons::categories, "Categories", "الفئات"},
        {"customers", AppIcons::user, "Customers", "العملاء"},
        {"credit", AppIcons::payments, "Customer accounts", "حسابات العملاء"},
        {"employees", AppIcons::chef, "Employees", "الموظفون"},
        {"waiters", AppIcons::tables, "Waiters (phones)", "النُدُل (الجوالات)"},
        {"permissions", AppIcons::lock, "Permissions", "الصلاحيات"},
        {"approvals", AppIcons::check, "Approvals", "الموافقات"},
        {"printers", AppIcons::printer, "Printers", "الطابعات"},
        {"receipts", AppIcons::taxes, "Receipts", "الإيصالات"},
        {"shortcuts", AppIcons::settings, "Keyboard shortcuts", "اختصارات لوحة المفاتيح"},
        {"device", AppIcons::settings, "Device & sync", "الجهاز والمزامنة"},
    };
    return infos[static_cast<int>(section)];
}

} // namespace

QString adminSectionName(AdminSection section)
{
    // The panel builds object names from this, such as `admin.nav.orders`, so changing a name in
    // the table changes those too.
    return QString::fromLatin1(infoOf(section).name);
}

QString adminSectionText(AdminSection section)
{
    return QStringLiteral("AdminSection.") + adminSectionName(section);
}

AppIcons adminSectionIcon(AdminSection section)
{
    return infoOf(section).icon;
}

QString adminSectionLabel(const AppLocalizations &l10n, AdminSection section)
{
    // The Arabic labels are not Latin-1, so the table's bytes are read as UTF-8.
    return l10n.text(QString::fromUtf8(infoOf(section).english), QString::fromUtf8(infoOf(section).arabic));
}

std::vector<AdminSection> railSections(bool retail)
{
    std::vector<AdminSection> sections;
    // The result keeps the order of `kAdminSections`, which is thus the order of the entries in
    // the rail.
    for (const AdminSection section : kAdminSections)
        if (!retail || (section != AdminSection::floors && section != AdminSection::waiters))
            sections.push_back(section);
    return sections;
}

} // namespace zarvo
