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
// Fields that take money (`Guarded::amount`) never change what they hold on a guess: every key, a person's or a
// scanner's, goes into the field as sent, and nothing but what the field shows whole is ever saved. When the
// keys' timing leaves a doubt the field refuses to save: nothing is saved, the till says why, and the field's text
// is selected so that the person's next keys replace it. Keys are judged by their events' own times; characters and
// Enter count, a modifier (a scanner's Shift) does not, and any other key (Backspace, an arrow) is the person's and
// starts afresh.
// - Quick keys: a key less than `personGap` after the one before. A row of them is the quick keys in a row; one
//   pause of up to `longestPause` may join two rows. A scanner types 5 to 40 ms a key and pauses at most once, for
//   up to 200 ms; a person types 35 to 250 ms apart, rolling over several keys now and then.
// - A scanner's code: `scanCharacters` characters in one row (no person types eight keys each less than 60 ms
//   after the one before), or that many in two rows joined by one pause whose quick gaps average at most
//   `pausedScannerPace` (a scanner's pace, on the steps of a coarse clock too). A product's code has 8 to 13
//   characters, so every code is found wherever its pause falls, with CR+LF, without a suffix, or across a stall of
//   the program. The field then holds a scanner's code: the till says that a scan is not an amount, the code goes to
//   the listener in front as anywhere, and every Enter into the field and `amountsReadyToSave` refuse until the
//   person has replaced the text (a key typed over all of it selected, as a refusal leaves it, at least
//   `readingTime` after an Enter was refused) or cleared it.
// - A quick Enter at a scanner's pace: an Enter that ends a row of at least `quickStrokes` strokes (the zeros of a
//   "00" or "000" key, less than `sameKeyGap` apart, are one stroke) whose gaps average at most `scannerPace` (a
//   shorter code's Enter, or a person's keys that a stall of the program squeezed together) refuses once; so does
//   an Enter right after it (CR+LF). The person's next Enter saves what the field shows. A person's rolled-over
//   keys average 35-59 ms and come in shorter rows, so their Enter saves at once nearly always, and a misjudged
//   person loses one Enter, never their amount.
// Pages that store every keystroke (the permission limits) store `amountBeforeScan` while the field holds a code,
// so that a code is never stored either.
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
    // A stroke at least this long after the one before is a slow one; a scanner, even a slow one, types faster.
    static constexpr std::chrono::milliseconds personGap{60};
    // The longest gap between two keys of one code: a scanner pauses up to 200 ms on top of its own pace.
    static constexpr std::chrono::milliseconds longestPause{250};
    // Characters alike closer than this are one key's ("00", "000").
    static constexpr std::chrono::milliseconds sameKeyGap{20};
    // Characters of quick keys (across one pause at most) that make a scanner's code.
    static constexpr int scanCharacters = 8;
    // The strokes of a row ending in a quick Enter, and the mean gap between them at most, that may be a shorter
    // code's: a scanner's 40 ms on the 15.6 ms steps of a coarse clock averages at most 41.7 ms over three gaps.
    static constexpr int quickStrokes = 4;
    static constexpr std::chrono::milliseconds scannerPace{42};
    // The mean quick gap at most of a code split by its pause: each row's steps of a coarse clock add up to 15.6 ms.
    static constexpr std::chrono::milliseconds pausedScannerPace{46};
    // How long after an Enter refused a code a key typed over the selected code replaces it: sooner, the person was
    // still typing what they had begun, and had not read why.
    static constexpr std::chrono::milliseconds readingTime{1000};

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
// Whether the money fields kept from scans in `form` may save: false while one of them holds a scanner's code; the
// till then says that a scan is not an amount, and that field takes the keyboard with its text selected. Forms ask
// before they save.
bool amountsReadyToSave(QWidget *form);
// While the money field holds a scanner's code, what it held before the code's first key; none otherwise.
std::optional<QString> amountBeforeScan(const QLineEdit *field);

// The key of an on-screen number pad ("0"-"9", "." with `decimal`, "⌫") that a key of the keyboard stands for:
// the digits of either row (Arabic-Indic digits too), the point or comma, and Backspace. None for any other key.
std::optional<QString> padKeyOf(const QKeyEvent &event, bool decimal);
// Whether the key is Enter, of either the main block or the number block.
bool isEnterKey(const QKeyEvent &event);
// Gives the keyboard to `screen` when nothing in its window has it.
void takeKeyboardIfFree(QWidget *screen);

} // namespace zarvo
