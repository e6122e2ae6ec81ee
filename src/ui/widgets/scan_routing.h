#pragma once

#include "base/clock.h"

#include <QObject>
#include <QString>

#include <chrono>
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
// Fields that take money (`Guarded::amount`) never take a scan, whatever the scanner's pace and suffix: keys that
// come less than `personGap` after the one before are a scanner's, and a stretch of at least
// `BarcodeBuffer::minLength` characters at that pace, with at most one longer gap of up to `longestPause` in it,
// is a scan. From the key that makes it one the field holds again what it held before the stretch, and every key up to
// the next pause longer than `longestPause` (the rest of the code, its Enter, a second Enter) is withheld from it,
// so nothing is saved or submitted; the till says that a scan is not an amount. A person's keys, `personGap` apart
// or more, are always the field's. A scan still goes to the listener in front, as anywhere.
//
// Entries that take a PIN (`Guarded::pin`, on screens that also take badges): a completed code is the badge's
// first. The entry is given back what it held before the burst and the code goes to the listener in front, which
// answers whether a badge matched it. When none did and the code is at most `longestTyped` digits, it was a PIN
// typed fast: the entry holds the typed digits again and the code's Enter goes on to submit them. Else the entry
// stays as it was.
//
// Everywhere else every burst of the scanner's rule is a scan, as before.
//
// Keys: the keyboard's keys go to the control that has the focus. A screen whose on-screen pad is its only entry
// (the lock screen's PIN) takes the keys that no field took through `padKeyOf` and `isEnterKey`.
class ScanListener : public QObject {
public:
    // The longest PIN (digits): a longer code is never tried as one.
    static constexpr int longestTyped = 8;
    // A person types a key at least this long after the one before; a scanner, even a slow one, types faster.
    static constexpr std::chrono::milliseconds personGap{60};
    // The longest gap between two keys of one code: a scanner pauses up to 200 ms on top of its own pace.
    static constexpr std::chrono::milliseconds longestPause{250};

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

// What a guarded entry takes (see above).
enum class Guarded { amount, pin };

// Keeps scans out of a field that takes money or a PIN, while the field exists (see above). Keys that reach
// the field's children or the field itself count as the field's.
void keepScansOut(QLineEdit *field, Guarded kind);
// The same for an entry that is not a line edit (a pad's typed digits): `save` gives a function that puts back
// what the entry holds at that moment.
void keepScansOut(QWidget *entry, Guarded kind, std::function<std::function<void()>()> save);

// The key of an on-screen number pad ("0"-"9", "." with `decimal`, "⌫") that a key of the keyboard stands for:
// the digits of either row (Arabic-Indic digits too), the point or comma, and Backspace. None for any other key.
std::optional<QString> padKeyOf(const QKeyEvent &event, bool decimal);
// Whether the key is Enter, of either the main block or the number block.
bool isEnterKey(const QKeyEvent &event);
// Gives the keyboard to `screen` when nothing in its window has it.
void takeKeyboardIfFree(QWidget *screen);

} // namespace zarvo
