#pragma once

#include <QChar>
#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace zarvo {

// How the keys typed into a money field are judged by their times alone: which of them are one stroke of the person,
// whether a row of them is a scanner's code, and whether an Enter or a Tab ends keys at a scanner's pace. Nothing here
// knows a field or a window: the money fields' guard (`ui/widgets/money_guard.h`) feeds it the keys it saw and acts on
// the answers.
namespace money_keys {

// The figures below come from measured keys. People: a practised hand's quickest rolled keys are 35 ms apart (31 ms
// on the 15.625 ms steps of a coarse clock), a "00"/"000" key's zeros 3-5 ms apart, that key rolled 30 ms and more
// over the digit before. Scanners: 3-40 ms a key, some in bursts (26 ms, then 3-4 ms within a burst), stalling a
// second or more mid-code (a wireless one), with CR, CR+LF or Tab after the code.

// The longest gap between two keys of a scanner's row: 40 ms a key on the 15.625 ms steps of a coarse clock.
inline constexpr std::chrono::milliseconds scannerGap{47};
// The longest gap between two keys of one burst: a scanner's stall, or a person's look between keys.
inline constexpr std::chrono::milliseconds burstGap{1000};
// Keys this close, `quickStrokes` of them in a row, are no person's: a person's quickest rolled keys are 35 ms apart.
inline constexpr std::chrono::milliseconds noPersonsGap{25};
// Keys this close, `chordKeys` of them in a row (the second and the third each within it of the one before), are no
// person's: two keys pressed together are a person's, three are not.
inline constexpr std::chrono::milliseconds chordGap{15};
inline constexpr int chordKeys = 3;
// Characters this close, `scanCharacters` of them in a row, are a scanner's whatever they are ("000" key or not): no
// gap of theirs is a person's, whose quickest is 35 ms (31 on a coarse clock).
inline constexpr std::chrono::milliseconds scanRowGap{30};
// An Enter sooner than this after a refused one is no person's answer to the refusal, who must first see it: a
// scanner's CR+LF, whose LF may lag its CR on a busy till.
inline constexpr std::chrono::milliseconds readGap{1000};
// Zeros closer than this are one key's ("00", "000").
inline constexpr std::chrono::milliseconds sameKeyGap{20};
// A "00" or "000" key pressed this long or more after the key before is a person's: a rolled key comes down 15 ms or
// more after the one before it, and three keys each within `chordGap` are no person's.
inline constexpr std::chrono::milliseconds zerosKeyAfter{15};
// Characters of a run that make a scan.
inline constexpr int scanCharacters = 8;
// The strokes of a row ending in a quick Enter, and the mean gap between them at most, that may be a shorter code's:
// a scanner's 40 ms on the 15.6 ms steps of a coarse clock averages at most 41.7 ms over three gaps.
inline constexpr int quickStrokes = 4;
inline constexpr std::chrono::milliseconds scannerPace{42};
// Quick gaps averaging at most this are a scanner's only: a person's quickest rolled keys are 35 ms apart.
inline constexpr std::chrono::milliseconds scannerOnlyPace{30};
// How long after a money field's last keys the rest of a stalled code may reach the next field: a wireless scanner
// stalls a second or more.
inline constexpr std::chrono::milliseconds followGap{5000};

// A key typed into a money field: its character (none for an Enter or a Tab) and when it was pressed. A character
// that an input method committed together with the one before it is `joined` to it: one stroke. A `committed`
// character came from an input method, whose commits carry no time of their own: they are never a scanner's.
struct Typed {
    QChar character;
    std::int64_t micros;
    bool joined = false;
    bool committed = false;
};

// Why keys hold a field: a scanner's burst, or keys as fast as a scanner's that a fast person could have typed.
enum class Held { scan, fastKeys };

// Whether a key's text is a character: not a control character (Backspace, Enter, a held Delete's U+007F).
bool isCharacter(QChar character);
bool isDecimalPoint(QChar character);

// The keys in strokes: the first and last key of each. A stroke is one key, the characters of one commit of an
// input method, or the zeros of one press of a "00" or "000" key: alike, less than `sameKeyGap` apart, the first at
// least `zerosKeyAfter` after the key before (however little more: the zeros key rolled over the digit before), and the
// next key at least `sameKeyGap` after the last; and beside keys at a person's pace: one of their two gaps (the run's
// start or end counts as one) more than `scanRowGap`, and neither the stroke before them nor the one after them within
// `chordGap` of its other neighbour. A scanner types its zeros at the pace of its other keys, so they stay one stroke
// each, after a stall too.
std::vector<std::pair<std::size_t, std::size_t>> strokesOf(const std::vector<Typed> &keys);

// Whether a run of characters (in a row, into one field; an Enter or a Tab last, or none) makes a scan. It is a
// scanner's (`scan`) when `chordKeys` strokes in a row (the Enter or Tab counted) came each at most `chordGap` after
// the one before, or `quickStrokes` each at most `noPersonsGap` after the one before, however few the characters (no
// person types so); when `scanCharacters` characters or more, points not counted, came each at most `scanRowGap`
// after the one before, zeros or not; or when `scanCharacters` strokes or more, decimal points not counted, came with
// at least half of their gaps at a scanner's pace (at most `scannerGap`) and three quarters of them so, or averaging
// at most `scannerOnlyPace`. With half of them at that pace but less, the keys came as fast as a scanner's
// (`fastKeys`). An input method's commit is never a scanner's: a row that holds one is `fastKeys` at most.
std::optional<Held> isScan(const std::vector<Typed> &keys);

// Whether these keys (an Enter or a Tab last, or none when the keys settle) came at a scanner's pace: the last
// strokes after any decimal point, each at most `scannerGap` after the one before, at least `quickStrokes` of them,
// whose gaps average at most `scannerPace` (a short code); or, across stalls of any length, the last gap and at least
// three quarters of all of them (more than `quickStrokes`) at most `scannerGap`, those averaging at most
// `scannerPace` (a code that a long stall split). Decimal points and letters are keys like any other.
bool atScannersPace(const std::vector<Typed> &keys);

// Whether the last two strokes (an Enter or a Tab among them) came at most `gap` apart, neither committed by an input
// method: keys a scanner's code may go on from, in the next field, after a stall.
bool endsQuick(const std::vector<Typed> &keys, std::chrono::milliseconds gap);

// The characters in a row of a pasted `text`, counted as keys are: decimal points not counted, a control character
// (a line break) ending the row; the longest row.
qsizetype pastedRow(const QString &text);

} // namespace money_keys

} // namespace zarvo
