#pragma once

#include "ui/admin/admin_section.h"

class QWidget;

namespace zarvo {

class AppScope;

// A new page for the section, made each time the section becomes current. A section whose page is not built yet
// gets its frame with its title only.
QWidget *makeAdminPage(AdminSection section, AppScope &scope);

} // namespace zarvo
