#pragma once

#include "base/json.h"

#include <QString>

namespace zarvo {

class AppLocalizations;

// What the employee editor holds when a person presses "Save" or "Archive".
struct EmployeeForm {
    QString name;
    // "cashier", "waiter" or "manager".
    QString role;
    QString pin;
    QString badge;
};

// A PIN as the till's pads can type it: 4 to 8 of the ASCII digits 0-9, nothing else (other scripts' digits
// included, which the pads never produce and the unlock would never match).
bool isValidPin(const QString &pin);

// Why the form cannot be sent, in the active language, or empty when it can. An archive needs no name, but a PIN
// that was typed must still be valid.
QString employeeFormError(const AppLocalizations &l10n, const EmployeeForm &form, bool archive);

// The values sent to the back office, keys in this order: the archive mark alone, or the trimmed name, the role,
// and the trimmed PIN and badge only when typed (so the back office keeps the current ones). They travel as typed:
// the back office answers with their digests.
Json employeeValues(const EmployeeForm &form, bool archive);

// Whether the back office's answer took the PIN that was sent: true when the values carry no "pin", or when the
// answered employee's "_pin" is the digest of it. Otherwise the employee could open the till with any PIN.
bool pinTaken(const Json &values, const Json &employee);

// What the editor says when the PIN sent did not come back as its digest, in the active language.
QString pinNotTakenText(const AppLocalizations &l10n);

} // namespace zarvo
