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
// Fields that take money (`Guarded::amount`) keep whatever a person types and never take a scan. Keys are judged by
// their events' own times; characters and Enter count, a modifier (a scanner's Shift) does not, and any other key
// (Backspace, an arrow) is the person's and starts afresh.
// - Strokes: characters alike less than `sameKeyGap` apart, up to three, are one stroke: the "00" and "000" keys of a
//   till's keyboard send their zeros so.
// - Quick strokes: a stroke less than `personGap` after the one before is quick. A person's quick strokes come in
//   twos and threes among slower ones (rolled-over keys 35-59 ms apart, a "00" key, a key and Enter); a scanner's
//   come in a row, 5 to 40 ms a key, pausing at most once for up to 200 ms and never for longer than `longestPause`.
// - The rule: `scanStrokes` quick strokes in a row (an Enter counting) are a scan, and nothing else is. A person
//   never types them; a scanner's code of seven characters or more (a product's has 8 to 13) holds them wherever
//   its one pause falls, with or without its Enter. A program that stalls changes no event's time where the window
//   system stamps its key events (X11), and times in the steps of a coarse clock (15.6 ms) leave a person's slower
//   gaps (65 ms and up) slower than `personGap` and a scanner's gaps (40 ms at most) quick. On Windows Qt stamps a
//   key when it handles the key's message, so keys held up by a stall come quick: a person's may then be taken for
//   a scan, which the field says and which leaves nothing saved.
// From the stroke that makes the scan the field holds again what it held before that row of quick strokes (before
// the row ahead of it too when only a pause of up to `longestPause` lies between them), and every key up to the next
// pause longer than `longestPause` (the rest of the code, its Enter, a second Enter) is withheld; the till says that a
// scan is not an amount. A scan still goes to the listener in front, as anywhere.
// No amount the person has not seen whole is saved: once keys were taken out of a field, its Enter is withheld and
// `amountsReadyToSave` is false until the person types into it or edits it again after the burst. Only a code
// taken out whole with its own quick Enter, from a field whose amount had stood still before it came, leaves the field
// as the person had left it and ready to save.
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
    // Quick strokes in a row that only a scanner types.
    static constexpr int scanStrokes = 4;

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
// Whether the money fields kept from scans in `form` hold what the person has seen whole, so that the form may save:
// false while keys were taken out of one of them and the person has not typed into it since; the till then says that
// a scan is not an amount, and that field takes the keyboard. Forms ask before they save.
bool amountsReadyToSave(QWidget *form);

// The key of an on-screen number pad ("0"-"9", "." with `decimal`, "⌫") that a key of the keyboard stands for:
// the digits of either row (Arabic-Indic digits too), the point or comma, and Backspace. None for any other key.
std::optional<QString> padKeyOf(const QKeyEvent &event, bool decimal);
// Whether the key is Enter, of either the main block or the number block.
bool isEnterKey(const QKeyEvent &event);
// Gives the keyboard to `screen` when nothing in its window has it.
void takeKeyboardIfFree(QWidget *screen);

} // namespace zarvo
