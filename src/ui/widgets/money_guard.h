#pragma once

#include <QString>

#include <functional>
#include <optional>

class QDialog;
class QLineEdit;
class QObject;
class QWidget;

namespace zarvo {

struct ScannedKey;

// The guard of the fields that take money: whether what a field holds is the person's amount, so that no scanner's
// code (nor a part of one) is ever saved or stored as money. The keys are judged by `ui/widgets/money_keys.h`; where
// a scan goes is decided by `ui/widgets/scan_routing.h`, which hands this guard every key-down first.
//
// A money field is held from the moment a scanner's burst, keys as fast as a scanner's or a pasted code reach it
// until the person empties it: every character deleted by their own keys (or a cut), the whole text replaced by a
// character they typed, or "Clear" pressed. Nothing else ends a hold: the fields keep no undo history at all, so
// neither undo nor redo (keys or the context menu) brings a text back or ends anything. No guess is made about whose
// each character is, and the guard never changes what the field holds nor selects anything: every key stays where it
// was typed. While the field is held, every Enter into it and `amountsReadyToSave` refuse, and the line under the
// field (the note `guardMoneyField` gives, whose place is kept whether it shows or not) says why and to clear it and
// type the amount, beside "Clear", the one button the guard adds (next after the field in the Tab order). The
// sentence is true to the evidence: "A scan reached this field" only for a scanner's burst or a product's barcode,
// "Those keys came as fast as a scanner's" for keys that a fast person could have typed, and a sentence of its own
// for a paste.
//
// Evidence, once seen, is kept until the person empties the field: keys at a pace no person types, the suffix keys
// after them, a pasted code and a product's barcode, across stalls of any length and the pieces a stall makes. The
// characters in a row (a run) end at any other key (Backspace, an arrow, Ctrl+V: the person's), at a paste, at a
// change of field, or when the field is emptied or its whole text replaced by a key; a stall of any length and a
// decimal point do not. A run that `money_keys::isScan` calls a scan holds the field from the key that makes it one:
// three keys each within 15 ms of the one before (`chordGap`; no person types so, a "000" key's zeros being one stroke
// only beside keys at a person's pace), four within 25 ms, eight characters each within 30 ms (`scanRowGap`: a
// scanner's bursts, zeros or not), or eight with most of their gaps at a scanner's pace. An Enter or a Tab that makes
// such a row with the keys before it (a stalled code's last piece and its CR) holds the field too. An input method's
// commits are characters of the run, each commit one stroke, put on the clock of the keys' own stamps (as the keys'
// stamps stood against the program's clock at the last key); they are never called a scan: a run they belong to, or
// a commit of `money_keys::scanCharacters` characters in a row, holds the field as keys as fast as a scanner's. A
// paste or a drop is judged all at once: one holding a row of `money_keys::scanCharacters` characters or more,
// points not counted, holds the field, and so does, whatever its length, a text that a held field showed as something
// reached it (a code's keys, a paste) or that was taken out of one (a cut, a selection dragged away), held for the same
// reason, and, while a field is held, any part of two characters or more of what it showed (copied, or selected and
// pasted with a middle click), until that field is emptied. What Backspace or Delete erases goes nowhere it could be
// pasted from: what the person leaves by taking characters out of a held field, or types over a part of it, is never
// remembered as a code's. A text that holds a product's barcode from the catalogue (`setKnownCodes`, 8 to 14
// characters) holds the field as a scan whatever its timing.
//
// No scanner's own Enter, Tab or CR+LF saves: an Enter or a Tab that ends keys at a scanner's pace
// (`money_keys::atScannersPace`) refuses, whatever the keys (digits, a point, letters), and leaves the text in doubt
// until the person confirms it with their Enter or empties the field (their other keys keep the doubt). The note then
// says that the keys came as fast as a scanner's. Every Enter or Tab sooner than `money_keys::readGap` after a
// refusal is withheld too (the LF of a CR+LF, a Tab after a CR, however late), without starting that second again,
// and the note then says to press Enter again in a moment or to clear the field and type the amount: the person's
// first Enter a second or more after the refusal saves what the field shows, and an Enter at that pace is then taken
// for that text only: any change to it is judged afresh. A held field lets Tab go on to its "Clear".
//
// Keys into a money field settle `money_keys::burstGap` after the last one, once that quiet has been seen at two
// looks in a row with no key in between (keys that waited behind a stall of the program come first), when the focus
// leaves the field, with Enter or Tab, or with `settleAmount` (the window closes); until then `amountState` says they
// are being typed. Keys that settle at a scanner's pace (the rule above, without the Enter) leave the text in doubt
// until the person's Enter confirms it or they empty it. A settling is no end of the person's edit: a scanner that
// stalls mid-code lets the keys settle and goes on. The person ends an edit with an Enter the guard lets through, or
// with a Tab it lets through or by moving the focus out of the field, or when the page goes (`settleAmount`); pages
// that store without a Save (the permission limits) store then, and only what is neither held nor in doubt
// (`watchAmountEntered`), so that no code and no part of one is ever stored; they name the value kept in the note
// (`setDoubtSentence`) and what was not stored when they are next shown (`setAmountRemark`).
//
// Evidence follows a code into the next field. A field the focus leaves (by Tab or by a tap) while its last two
// strokes came within `money_keys::scanRowGap` of each other may hold a stalled code's first characters: its edit
// ends only once `money_keys::followGap` (5 s) has passed since them (`amountState` says `typing` until then). When
// keys reach another money field within that time that are a scan (three keys each within `chordGap` of the one
// before are one), or that end in a CR, LF or Tab within `scanRowGap` of the character before it (the code's last
// character and its CR), that field holds a scan and the field left is in doubt, its edit ending so; two characters
// pressed together there are a person's. When the page goes first (`settleAmount`: another page, the panel or the
// program closing), the field left is in doubt as well.

// A large amount is the person's only when they confirm it. Whatever the rhythm of its keys, an amount whose whole
// part has six digits or more (`isLargeAmount`) is neither saved nor stored until the person taps yes on a question
// that shows it as it will be saved and says that a scanner's code reads like this (`askLargeAmount`): a form's save
// (`amountsReadyToSave`) asks it and saves on the yes; a field that stores without a Save (`watchAmountEntered`) is
// told of the end of the edit again on the yes, its `amountState` `inDoubt` until then. The question takes a tap
// alone: the keys that come while it shows (an Enter, a CR, LF or Tab, the rest of a code) go to no field and answer
// nothing. Answered no, the field keeps its text for the person to correct. Below that, a person's amount is saved by
// their Enter alone. This backs every rule above, and above all what the keys' times cannot tell from a person's:
// - a single character before a stall, typed into a field the person then leaves (the rest of the code is held
//   wherever it goes);
// - two or three characters 31 to 47 ms apart before a stall: a fast person's keys as much as a scanner's;
// - zeros in the rhythm of a "00" or "000" key (3 to 19 ms apart, the first 15 ms or more after the key before,
//   beside keys at a person's pace): one press of that key, however many such presses a code holds.
//
// Guards a field that takes money while it exists, and gives the note to place right under it (the sentence and
// "Clear"). Keys that reach the field's children or the field itself count as the field's.
QWidget *guardMoneyField(QLineEdit *field);
// Whether the money fields in `form` may save: false while one of them is held; that field then takes the keyboard,
// its note saying why. False as well while one of them shows a large amount the person has not confirmed: the
// question is asked (once at a time), and `confirmed` (the form's save again) runs on the person's yes. Forms ask
// before they save.
bool amountsReadyToSave(QWidget *form, const std::function<void()> &confirmed = {});
// The least amount, either sign, that the person confirms on a question before it is saved.
inline constexpr double largeAmount = 100000.0;
// Whether an amount, or a typed text read as one (`readAmount`), is large: its whole part has six digits or more.
bool isLargeAmount(double amount);
bool isLargeAmount(const QString &text);
// Asks over `over`'s window whether `amount` is the amount the person means (key "money.large", its buttons
// ".confirm" and ".cancel"); `confirmed` runs on a tap of yes, `declined` on no (or Escape), while `context` exists.
// The question is window-modal and takes no key but Escape. Gives the question, shown.
QDialog *askLargeAmount(QWidget *over, double amount, QObject *context, std::function<void()> confirmed,
                        std::function<void()> declined = {});
// Why a money field is held or its text in doubt: a scanner's burst or a product's barcode reached it, keys as fast
// as a scanner's, a pasted code, or keys refused for their pace (the doubt that the person's Enter confirms), whose
// last Enter came too soon after the refusal to be the person's answer to it (`enterTooSoon`: the same doubt, the
// sentence asking for Enter again in a moment).
enum class Doubt { scan, fastKeys, pastedCode, fastEnter, enterTooSoon };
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
// Why the money field is held, or its text in doubt (`fastEnter`); none when it is neither.
std::optional<Doubt> amountDoubt(const QLineEdit *field);
// Calls `entered` whenever the person ends an edit of the money field: an Enter or a Tab that the guard lets through,
// the focus leaving the field, or `settleAmount`; after the field's keys are settled and judged, while `context`
// exists.
void watchAmountEntered(QLineEdit *field, QObject *context, std::function<void()> entered);
// The keys typed into the money field settle now and the person's edit ends (its window closes, its page goes).
void settleAmount(QLineEdit *field);
// A sentence the note of the money field shows while the field is neither held nor in doubt, until the person next
// changes the field (none when empty): what the page could not store of an earlier edit.
void setAmountRemark(QLineEdit *field, const QString &remark);
// Answers whether a text is a product's barcode from the catalogue, while `owner` exists (the root page's scope
// gives it); without one, codes are found by their timing alone.
void setKnownCodes(QObject *owner, std::function<bool(const QString &)> isKnown);

// What the scan routing hands the guard (`ui/widgets/scan_routing.cpp`).
namespace money_guard {
// Every key-down, before any control has it: follows what is typed into the money field that has the keyboard of
// the window in front; answers whether the key is withheld from it (only an Enter or a Tab that is refused is).
bool keyDown(const ScannedKey &key);
// Whether `entry` (the control with the keyboard in front, or one of its parents) is a money field.
bool isMoneyField(const QWidget *entry);
// The code of the scan that the last Enter into the money field `entry` ended, once; none when its keys made none.
std::optional<QString> takeEndedScan(const QWidget *entry);
} // namespace money_guard

} // namespace zarvo
