#pragma once

#include "ui/widgets/common_controls.h"

#include <QString>

#include <array>
#include <vector>

namespace zarvo {

class AppLocalizations;

// The sections of the admin panel, in the order of its rail.
enum class AdminSection {
    dashboard,
    orders,
    floors,
    products,
    categories,
    customers,
    credit,
    employees,
    waiters,
    permissions,
    approvals,
    printers,
    receipts,
    shortcuts,
    device,
};

constexpr std::array<AdminSection, 15> kAdminSections{
    AdminSection::dashboard,  AdminSection::orders,      AdminSection::floors,    AdminSection::products,
    AdminSection::categories, AdminSection::customers,   AdminSection::credit,    AdminSection::employees,
    AdminSection::waiters,    AdminSection::permissions, AdminSection::approvals, AdminSection::printers,
    AdminSection::receipts,   AdminSection::shortcuts,   AdminSection::device,
};

// "dashboard", "products", ...: the section's name, as in the rail's keys ("admin.nav.products").
QString adminSectionName(AdminSection section);
// "AdminSection.dashboard".
QString adminSectionText(AdminSection section);
AppIcons adminSectionIcon(AdminSection section);
// The rail's label in the active language.
QString adminSectionLabel(const AppLocalizations &l10n, AdminSection section);
// The sections the rail lists: all fifteen, or thirteen in retail mode (no floors, no waiters).
std::vector<AdminSection> railSections(bool retail);

} // namespace zarvo
