#pragma once

#include <QString>

namespace zarvo {

class AppLocalizations;

// The text of an approval record's action code in the active language ("move_table" → "Move the bill to another
// table"); a code the till does not know is given back as it is.
QString approvalLabel(const AppLocalizations &l10n, const QString &code);

} // namespace zarvo
