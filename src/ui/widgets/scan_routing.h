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
// Fields that take money (`Guarded::amount`) are held from the moment a scanner's burst, keys as fast as a
// scanner's or a pasted code reach them until the person empties them: every character deleted by their own keys
// (or a cut), the whole text replaced by a character they typed, or "Clear" pressed. Nothing else ends a hold: the
// fields keep no undo history at all, so neither undo nor redo (keys or the context menu) brings a text back or
// ends anything. No guess is made about whose each character is, and the guard never changes what the field holds
// nor selects anything: every key stays where it was typed. While the field is held, every Enter into it and
// `amountsReadyToSave` refuse, and the line under the field (the note `keepScansOut` gives, whose place is kept
// whether it shows or not) says why and to clear it and type the amount, beside "Clear", the one button the guard
// adds (next after the field in the Tab order). The sentence is true to the evidence: "A scan reached this field"
// only for a scanner's burst or a product's barcode, "Those keys came as fast as a scanner's" for keys that a fast
// person could have typed, and a sentence of its own for a paste.
//
// A scanner's burst is judged on the key events' own times. Characters count (a key whose text is a control
// character, such as Backspace or a held Delete, is none); a modifier counts for nothing. The characters in a row
// (a run) end at any other key (Backspace, an arrow, Ctrl+V: the person's), at a paste, at a change of field, or
// when the field is emptied or its whole text replaced by a key; a stall of any length and a decimal point do not.
// A run into a money field of `scanCharacters` characters or more without counting decimal points, at least half
// of whose gaps between strokes are at most `scannerGap` (a scanner's 5-40 ms, also on a coarse clock's 15.625 ms
// steps), holds the field from the key that makes it one: as a scan when at least three quarters of those gaps,
// or gaps averaging at most `scannerOnlyPace` (no person's), say so; else as keys as fast as a scanner's. A stroke
// is one key, or the zeros of a "00" or "000" key: alike, less than `sameKeyGap` apart, the first more than
// `scannerGap` after the key before and the next key at least `sameKeyGap` after the last. A paste, a drop or an
// input method's text is judged like keys, all at once: one holding a row of `scanCharacters` characters or more
// without a point holds the field. A text that holds a product's barcode from the catalogue (`setKnownCodes`, 8 to
// 14 characters) holds the field as a scan whatever its timing.
//
// No scanner's own Enter, Tab or CR+LF saves: an Enter or a Tab that ends keys at a scanner's pace refuses once,
// whatever the keys (digits, a point, letters): the strokes with it after any point, at least `quickStrokes` in a
// row each at most `scannerGap` apart, averaging at most `scannerPace` (a shorter code's, or a person's keys squeezed
// together by a stall); or, across stalls of any length since the run began, its own gap and at least three quarters of
// the run's gaps (more than `quickStrokes`) at most `scannerGap`, those averaging at most `scannerPace` (a code that a
// long stall split). The note then says that the keys came as fast as a scanner's, and so does an Enter right after it
// (CR+LF). The person's next Enter on the same text saves it, and the field takes their Enter at that pace until it is
// next empty: a misjudged person loses one Enter. A held field lets Tab go on to its "Clear".
//
// Keys into a money field settle `burstGap` after the last one, once that quiet has been seen at two looks in a row
// with no key in between (keys that waited behind a stall of the program come first), when the focus leaves
// the field, with Enter or Tab, or with `settleAmount` (the window closes); until then `amountState` says they are
// being typed. Keys that settle at a scanner's pace (the rule above, without the Enter) leave the text in doubt
// until the person's Enter confirms it or they change it. Pages that store every keystroke (the permission limits)
// store only settled text that is neither held nor in doubt, so that no code's digit is ever stored; they name
// the value kept in the note (`setDoubtSentence`).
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
    // The longest gap between two keys of one burst: a scanner's stall, or a person's look between keys.
    static constexpr std::chrono::milliseconds burstGap{1000};
    // Zeros closer than this are one key's ("00", "000").
    static constexpr std::chrono::milliseconds sameKeyGap{20};
    // Characters of a run that make a scan.
    static constexpr int scanCharacters = 8;
    // The strokes of a row ending in a quick Enter, and the mean gap between them at most, that may be a shorter
    // code's: a scanner's 40 ms on the 15.6 ms steps of a coarse clock averages at most 41.7 ms over three gaps.
    static constexpr int quickStrokes = 4;
    static constexpr std::chrono::milliseconds scannerPace{42};
    // Quick gaps averaging at most this are a scanner's only: a person's quickest rolled keys are 35 ms apart.
    static constexpr std::chrono::milliseconds scannerOnlyPace{30};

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
// the field's children or the field itself count as the field's. For a money field it gives the note to place right
// under the field (the sentence and "Clear"); for a PIN none.
QWidget *keepScansOut(QLineEdit *field, Guarded kind);
// The same for an entry that is not a line edit (a pad's typed digits): `save` gives a function that puts back
// what the entry holds at that moment.
void keepScansOut(QWidget *entry, Guarded kind, std::function<std::function<void()>()> save);
// Whether the money fields kept from scans in `form` may save: false while one of them is held; that field then
// takes the keyboard, its note saying why. Forms ask before they save.
bool amountsReadyToSave(QWidget *form);
// Why a money field is held or its text in doubt: a scanner's burst or a product's barcode reached it, keys as fast
// as a scanner's, a pasted code, or keys refused for their pace (the one doubt that the person's Enter confirms).
enum class Doubt { scan, fastKeys, pastedCode, fastEnter };
// What a money field's text is worth now: the person's, still being typed (keys not yet settled), held, or in doubt
// (refused for its pace, not yet confirmed).
enum class AmountState { sure, typing, held, inDoubt };
AmountState amountState(const QLineEdit *field);
// Calls `changed` whenever the field's `amountState` may have changed (a key, keys settled, the field emptied),
// while `context` exists.
void watchAmountState(QLineEdit *field, QObject *context, std::function<void()> changed);
// The sentence the money field's note shows for each doubt, in place of the one about an amount (none: that one);
// asked again whenever the note is drawn.
void setDoubtSentence(QLineEdit *field, std::function<QString(Doubt)> sentence);
// The keys typed into the money field settle now (its window closes, its page goes), judged as any settling.
void settleAmount(QLineEdit *field);

// The key of an on-screen number pad ("0"-"9", "." with `decimal`, "⌫") that a key of the keyboard stands for:
// the digits of either row (Arabic-Indic digits too), the point or comma, and Backspace. None for any other key.
std::optional<QString> padKeyOf(const QKeyEvent &event, bool decimal);
// Whether the key is Enter, of either the main block or the number block.
bool isEnterKey(const QKeyEvent &event);
// Gives the keyboard to `screen` when nothing in its window has it.
void takeKeyboardIfFree(QWidget *screen);

} // namespace zarvo
