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
// Fields that take money (`Guarded::amount`) hold a scanner's code while any character a scanner typed is in them,
// and only then. The guard never changes what a field holds: every key, a person's or a scanner's, stays where it
// was typed, and nothing is selected for the person. Each character of the field is known by the key that typed it
// (a character the program set or a paste brought is nobody's key); Backspace, Delete, a cut, clearing the field or
// typing over a selection the person made take characters out, so once no character of a scanner's is left the
// field is the person's again and its Enter saves what it shows. While the field holds a code, every Enter into it
// and `amountsReadyToSave` refuse, each time saying how to go on, and the field offers "Take the scan out", which
// takes exactly the scanner's characters out and leaves the person's in their order.
//
// Which keys are a scanner's, judged on the key events' own times (characters and Enter count, a modifier does
// not, any other key is the person's and ends the keys in a row):
// - A stroke is one key, or the two or three zeros of a "00" or "000" key: alike, less than `sameKeyGap` apart,
//   the first more than `scannerGap` after the key before it.
// - A row is strokes each at most `scannerGap` after the one before (a scanner types 5 to 40 ms a key, on the
//   steps of a coarse clock up to 46.9 ms); a row of two strokes or more without a decimal point is a scanner's
//   pace. A person types 35 to 250 ms apart: their rolled-over keys make short rows, and a row that holds the
//   decimal point, or only a "00"/"000" key, is a person's.
// - A scanner's code is `scanCharacters` characters or more in one such row, or in two or three joined by pauses
//   of up to `longestPause` (a scanner's hiccup, once or twice); a single key right after a code, with no key of
//   the person's between, is the code's last one. A key more than `scannerGap` before a code's row is never taken
//   into it (a person's digit just before a scan stays theirs).
// - A text that holds a product's barcode from the catalogue (`setKnownCodes`) holds a code, whatever its timing.
// - An Enter that ends a row of at least `quickStrokes` strokes whose gaps average at most `scannerPace` (a shorter
//   code's Enter, or a person's keys squeezed together by a stall) refuses once; so does an Enter right after it
//   (CR+LF). The person's next Enter saves what the field shows, and from then on that field takes the person's
//   Enter at that pace: a misjudged person loses at most one Enter.
// Keys in a row are settled `longestPause` after the last one, when the focus leaves the field, or with Enter or a
// key of the person's own; until then `amountState` says they are being typed. Pages that store every keystroke (the
// permission limits) store only settled text, and while the field holds a code they keep what it held before the
// code's first key (`amountBeforeScan`), so that no code's digit is ever stored.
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
    // The longest gap between two keys of a scanner's row: 40 ms a key on the 15.625 ms steps of a coarse clock.
    static constexpr std::chrono::milliseconds scannerGap{47};
    // The longest gap that joins two rows of one code: a scanner's hiccup of up to half a second on top of its pace.
    static constexpr std::chrono::milliseconds longestPause{550};
    // Zeros closer than this are one key's ("00", "000").
    static constexpr std::chrono::milliseconds sameKeyGap{20};
    // Characters of a scanner's rows (across two pauses at most) that make a code.
    static constexpr int scanCharacters = 8;
    // The strokes of a row ending in a quick Enter, and the mean gap between them at most, that may be a shorter
    // code's: a scanner's 40 ms on the 15.6 ms steps of a coarse clock averages at most 41.7 ms over three gaps.
    static constexpr int quickStrokes = 4;
    static constexpr std::chrono::milliseconds scannerPace{42};

    // Listens for `owner` (a screen or a dialog) while it exists; every scan given is taken.
    ScanListener(QWidget *owner, std::function<void(const QString &)> onScan);
    // Listens for a screen that signs in with badges: `onBadge` answers whether a badge matched the code.
    static ScanListener *forBadges(QWidget *owner, std::function<bool(const QString &)> onBadge);
    ~ScanListener() override;

    // The clock the shared scanner times keys without a time stamp with; tests hand in their own.
    static void setClock(Clock clock);
    static Clock clock();
    // Answers whether a text is a product's barcode from the catalogue, while `owner` exists (the root page's
    // scope gives it); without one, codes are found by their timing alone.
    static void setKnownCodes(QObject *owner, std::function<bool(const QString &)> isKnown);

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
// While the money field holds a scanner's code, what it held before the first key of the earliest code still in it;
// none otherwise.
std::optional<QString> amountBeforeScan(const QLineEdit *field);
// What a money field's text is worth now: the person's, still being typed (keys that may yet turn out to be a
// scanner's), or holding a scanner's code.
enum class AmountState { sure, typing, holdsScan };
AmountState amountState(const QLineEdit *field);
// Calls `changed` whenever the field's `amountState` may have changed (a key, keys settled, a code taken out),
// while `context` exists.
void watchAmountState(QLineEdit *field, QObject *context, std::function<void()> changed);

// The key of an on-screen number pad ("0"-"9", "." with `decimal`, "⌫") that a key of the keyboard stands for:
// the digits of either row (Arabic-Indic digits too), the point or comma, and Backspace. None for any other key.
std::optional<QString> padKeyOf(const QKeyEvent &event, bool decimal);
// Whether the key is Enter, of either the main block or the number block.
bool isEnterKey(const QKeyEvent &event);
// Gives the keyboard to `screen` when nothing in its window has it.
void takeKeyboardIfFree(QWidget *screen);

} // namespace zarvo
