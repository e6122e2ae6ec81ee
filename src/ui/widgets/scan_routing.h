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
// Scans: listeners share one application-wide scanner (the 60 ms burst rule of BarcodeScanner); a scan goes to the
// listener whose owner is shown in the front window (the newest modal dialog, else the active window) and, among
// several there, to the one shown last. A scan while a window without a listener is in front (a question, a
// message) goes nowhere.
//
// Fields that take money or a PIN (`keepScansOut`) never keep a scan: the characters of a burst that turns out
// to be a scan are taken out of the field again (it holds what it held before the burst) and the scan's Enter
// never reaches it, so it never saves or submits. A person may type fast into such a field: a burst no longer
// than a PIN (`longestTyped` characters) whose keys came at least `personGap` apart on average is the person's
// typing, kept in the field with its Enter, and no scan. Everywhere else every burst of the scanner's rule is a
// scan, as before.
//
// Keys: the keyboard's keys go to the control that has the focus. A screen whose on-screen pad is its only entry
// (the lock screen's PIN) takes the keys that no field took through `padKeyOf` and `isEnterKey`.
class ScanListener : public QObject {
public:
    // The longest code a person types into a guarded field (a PIN has at most 8 digits).
    static constexpr int longestTyped = 8;
    // A scanner types a key every few milliseconds; a person, even a fast one, takes longer.
    static constexpr std::chrono::milliseconds personGap{25};

    // Listens for `owner` (a screen or a dialog) while it exists.
    ScanListener(QWidget *owner, std::function<void(const QString &)> onScan);
    ~ScanListener() override;

    // The clock the shared scanner times key gaps with; tests hand in their own.
    static void setClock(Clock clock);
    static Clock clock();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class ScanRouter;

    QWidget *m_owner;
    std::function<void(const QString &)> m_onScan;
    std::uint64_t m_shownAt = 0;
};

// Keeps scans out of a field that takes money or a PIN, while the field exists (see above). Keys that reach
// the field's children or the field itself count as the field's.
void keepScansOut(QLineEdit *field);
// The same for an entry that is not a line edit (a pad's typed digits): `save` gives a function that puts back
// what the entry holds at that moment.
void keepScansOut(QWidget *entry, std::function<std::function<void()>()> save);

// The key of an on-screen number pad ("0"-"9", "." with `decimal`, "⌫") that a key of the keyboard stands for:
// the digits of either row (Arabic-Indic digits too), the point or comma, and Backspace. None for any other key.
std::optional<QString> padKeyOf(const QKeyEvent &event, bool decimal);
// Whether the key is Enter, of either the main block or the number block.
bool isEnterKey(const QKeyEvent &event);
// Gives the keyboard to `screen` when nothing in its window has it.
void takeKeyboardIfFree(QWidget *screen);

} // namespace zarvo
