#include "admin/save_employee.h"

#include "base/sha1.h"
#include "domain/digits.h"
#include "l10n/app_localizations.h"

namespace zarvo {

bool isValidPin(const QString &pin)
{
    if (pin.size() < 4 || pin.size() > 8)
        return false;
    for (const QChar c : pin)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

QString employeeFormError(const AppLocalizations &l10n, const EmployeeForm &form, bool archive)
{
    if (!archive && form.name.trimmed().isEmpty())
        return l10n.text(QStringLiteral("Required"), QStringLiteral("مطلوب"));
    const QString pin = westernDigits(form.pin.trimmed());
    if (!pin.isEmpty() && !isValidPin(pin))
        return l10n.text(QStringLiteral("4 to 8 digits"), QStringLiteral("من 4 إلى 8 أرقام"));
    return {};
}

Json employeeValues(const EmployeeForm &form, bool archive)
{
    Json values = Json::object();
    if (archive) {
        values["active"] = false;
        return values;
    }
    values["name"] = form.name.trimmed();
    values["role"] = form.role;
    if (const QString pin = westernDigits(form.pin.trimmed()); !pin.isEmpty())
        values["pin"] = pin;
    if (const QString badge = form.badge.trimmed(); !badge.isEmpty())
        values["barcode"] = badge;
    return values;
}

bool pinTaken(const Json &values, const Json &employee)
{
    const auto pin = values.find("pin");
    if (pin == values.end() || !pin->is_string())
        return true;
    const auto digest = employee.find("_pin");
    return digest != employee.end() && digest->is_string() &&
           digest->get<std::string>() == sha1Hex(QString::fromStdString(pin->get<std::string>())).toStdString();
}

QString pinNotTakenText(const AppLocalizations &l10n)
{
    return l10n.text(QStringLiteral("The server did not keep the PIN, so it would not open the till. Save again."),
                     QStringLiteral("لم يحفظ الخادم الرمز السري، فلن يفتح به الجهاز. احفظ مرة أخرى."));
}

} // namespace zarvo
