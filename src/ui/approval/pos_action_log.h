#pragma once

#include "sell/policies.h"

#include <QString>

namespace zarvo {

class AppLocalizations;

// What each guarded action is called on screen: the approval dialog's heading, the refusal message and the
// permissions page.
struct PosActionLog {
    static QString label(const AppLocalizations &l10n, PosAction action);
};

} // namespace zarvo
