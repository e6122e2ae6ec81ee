#pragma once

#include "base/clock.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class QKeyEvent;
class QLineEdit;
class QWidget;

namespace zarvo {

// Where the keyboard's keys and a barcode scanner's codes go, decided in this one place.
//
// Scans: listeners share one application-wide scanner (the 60 ms burst rule of BarcodeScanner, each key timed by
// its own event's time stamp); a scan goes to the listener whose owner is shown in the front window (the newest
// modal dialog, else the active window) and, among several there, to the one shown last. A scan while a window
// without a listener is in front (a question, a message) goes nowhere.
//
// Fields that take money are kept from scans by their own guard (`ui/widgets/money_guard.h`), which hears every
// key-down first: a scan whose keys reached a money field goes on to the listener in front only once its Enter ended
// it there, and only as the guard saw it.
//
// Entries that take a PIN (`keepScansOut`, on screens that also take badges): a completed code is the badge's first.
// The entry is given back what it held before the burst and the code goes to the listener in front, which answers
// whether a badge matched it. When none did and the code is at most `longestTyped` digits, it was a PIN typed fast:
// the entry holds the typed digits again and the code's Enter goes on to submit them. Else the entry stays as it was.
//
// Everywhere else every burst of the scanner's rule is a scan, as before.
//
// Keys: the keyboard's keys go to the control that has the focus. A screen whose on-screen pad is its only entry
// (the lock screen's PIN) takes the keys that no field took through `padKeyOf` and `isEnterKey`.
class ScanListener : public QObject {
public:
    // The longest PIN (digits): a longer code is never tried as one.
    static constexpr int longestTyped = 8;

    // Listens for `owner` (a screen or a dialog) while it exists; every scan given is taken.
    ScanListener(QWidget *owner, std::function<void(const QString &)> onScan);
    // Listens for a screen that signs in with badges: `onBadge` answers whether a badge matched the code.
    static ScanListener *forBadges(QWidget *owner, std::function<bool(const QString &)> onBadge);
    ~ScanListener() override;

    // The clock the shared scanner times keys without a time stamp with; tests hand in their own.
    static void setClock(Clock clock);
    static Clock clock();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class ScanRouter;

    ScanListener(QWidget *owner, std::function<bool(const QString &)> onScan, int);

    QWidget *m_owner;
    std::function<bool(const QString &)> m_onScan;
    std::uint64_t m_shownAt = 0;
};

// The application-wide scanner listens while something needs it: every listener, PIN entry and money field holds
// one of these for as long as it exists.
class ScannerUse {
public:
    ScannerUse();
    ~ScannerUse();
    ScannerUse(const ScannerUse &) = delete;
    ScannerUse &operator=(const ScannerUse &) = delete;
};

// The window whose listener may take a scan and whose focused control has the keys: the newest modal dialog, else
// the active window; none when neither is known.
QWidget *frontWindow();

// Keeps scans out of a PIN entry while it exists (see above). Keys that reach the entry's children or the entry
// itself count as the entry's.
void keepScansOut(QLineEdit *pin);
// The same for an entry that is not a line edit (a pad's typed digits): `save` gives a function that puts back what
// the entry holds at that moment.
void keepScansOut(QWidget *entry, std::function<std::function<void()>()> save);

// The key of an on-screen number pad ("0"-"9", "." with `decimal`, "⌫") that a key of the keyboard stands for:
// the digits of either row (Arabic-Indic digits too), the point or comma, and Backspace. None for any other key.
std::optional<QString> padKeyOf(const QKeyEvent &event, bool decimal);
// Whether the key is Enter, of either the main block or the number block.
bool isEnterKey(const QKeyEvent &event);
// Gives the keyboard to `screen` when nothing in its window has it.
void takeKeyboardIfFree(QWidget *screen);

} // namespace zarvo
