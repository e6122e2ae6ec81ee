#pragma once

#include <QString>

#include <exception>

namespace zarvo {

class AppLocalizations;
struct PrintReport;

// The one place where a failure becomes a sentence for the user, in the language of `l10n`.
// A sales rule failure or a back-office failure gives the sentence of its code; a sales code without one gives
// "Something went wrong: " and the code, a back-office code without one that prefix and the failure's message,
// a kitchen send the store refused to record that nothing was sent and why, a store failure the sentence of its
// kind, a file that did not fit on the disk the store's full-disk sentence, and
// any other failure that prefix and its text form.
QString errorText(const AppLocalizations &l10n, const std::exception &failure);
// The same for a caught failure of any type; one that is not a std::exception is named as unknown.
QString errorText(const AppLocalizations &l10n, const std::exception_ptr &failure);
// What a kitchen send's report adds to its outcome: the dishes no kitchen printer takes, and those of a failed
// printer that stay recorded as sent because the store refused to put them back. Empty when there is neither.
QString kitchenNotesText(const AppLocalizations &l10n, const PrintReport &report);

} // namespace zarvo
