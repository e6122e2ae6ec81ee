#pragma once

#include "l10n/app_localizations.h"

#include <QString>

namespace zarvo {

// Texts that name the system the program runs on: Windows's own printers and firewall there, the system's
// printers (the print spooler) and firewall elsewhere.
namespace system_texts {

#ifdef Q_OS_WIN
inline constexpr bool onWindows = true;
#else
inline constexpr bool onWindows = false;
#endif

// The connection through a printer installed in the system.
inline QString systemPrinterUsb(const AppLocalizations &l10n)
{
    return onWindows ? l10n.text(u"Windows printer (USB)"_qs, u"طابعة ويندوز (USB)"_qs)
                     : l10n.text(u"System printer (USB)"_qs, u"طابعة النظام (USB)"_qs);
}

inline QString systemPrinterName(const AppLocalizations &l10n)
{
    return onWindows ? l10n.text(u"Windows printer name"_qs, u"اسم طابعة ويندوز"_qs)
                     : l10n.text(u"System printer name"_qs, u"اسم طابعة النظام"_qs);
}

inline QString systemPrinterNameHint(const AppLocalizations &l10n)
{
    return onWindows ? l10n.text(u"Exactly as shown in Windows Settings › Printers"_qs,
                                 u"كما يظهر تمامًا في إعدادات ويندوز › الطابعات"_qs)
                     : l10n.text(u"Exactly as the system's printer settings show it"_qs,
                                 u"كما يظهر تمامًا في إعدادات الطابعات في النظام"_qs);
}

inline QString installedInSystem(const AppLocalizations &l10n)
{
    return onWindows ? l10n.text(u"Installed in Windows"_qs, u"مثبتة في ويندوز"_qs)
                     : l10n.text(u"Installed in the system"_qs, u"مثبتة في النظام"_qs);
}

// Where to look when phones cannot reach the waiter service.
inline QString phonesNetworkNote(const AppLocalizations &l10n)
{
    return onWindows
               ? l10n.text(
                     u"Phones must be on the same network. If they can't connect, allow Zarvo POS in the Windows firewall."_qs,
                     u"يجب أن تكون الجوالات على نفس الشبكة. إن تعذر الاتصال، اسمح لـ Zarvo POS في جدار حماية ويندوز."_qs)
               : l10n.text(
                     u"Phones must be on the same network. If they can't connect, check that no firewall on this computer blocks the port."_qs,
                     u"يجب أن تكون الجوالات على نفس الشبكة. إن تعذر الاتصال، تأكد أن جدار الحماية على هذا الجهاز لا يحجب المنفذ."_qs);
}

} // namespace system_texts

} // namespace zarvo
