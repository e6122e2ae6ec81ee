/*
 * Turns timed keys into strokes and measures the gaps between strokes to judge whether a row of
 * them came from a scanner. Three of the judgements start by calling strokesOf, so a change in how
 * zeros or commits are grouped shifts every count and average they make. The pasted text check has
 * no times to go by and counts characters alone. No state is kept between calls: the caller passes
 * the whole run each time, in the order typed, since gaps are plain differences of neighbouring
 * stamps.
 */
#include "ui/widgets/money_keys.h"

#include <algorithm>

namespace zarvo::money_keys {

namespace {

using std::chrono::microseconds;

constexpr std::int64_t micros(std::chrono::milliseconds duration)
{
    return microseconds(duration).count();
}

// Zero in European, Arabic-Indic and extended Arabic-Indic digits, so a zeros key is recognised in
// each script.
bool isZero(QChar character)
{
    return character == u'0' || character == QChar(0x0660) || character == QChar(0x06F0);
}

// The gap before stroke `s` (its first key after the last key of the stroke before).
std::int64_t gapBefore(const std::vector<Typed> &keys, const std::vector<std::pair<std::size_t, std::size_t>> &strokes,
                       std::size_t s)
{
    // Needs `s` of at least 1. Measuring from the last key of the stroke before leaves out the
    // time spent inside that stroke.
    return keys[strokes[s].first].micros - keys[strokes[s - 1].second].micros;
}

} // namespace

bool isDecimalPoint(QChar character)
{
    return character == u'.' || character == u',' || character == QChar(0x066B);
}

bool isCharacter(QChar character)
{
    return !character.isNull() && character.category() != QChar::Other_Control;
}

std::vector<std::pair<std::size_t, std::size_t>> strokesOf(const std::vector<Typed> &keys)
{
    std::vector<std::pair<std::size_t, std::size_t>> strokes;
    // Which strokes are the zeros of a "00" or "000" key.
    std::vector<bool> zerosKey;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (!strokes.empty()) {
            auto &[first, last] = strokes.back();
            if (keys[i].joined) {
                last = i; // one more character of an input method's commit
                zerosKey.back() = false;
                continue;
            }
            // Measured at the stroke's first zero, not the latest one; a run's first key has
            // nothing before it and counts as apart.
            const bool startsApart = first == 0 || keys[first].micros - keys[first - 1].micros >= micros(zerosKeyAfter);
            const std::int64_t gap = keys[i].micros - keys[last].micros;
            // At most three zeros join, and the flag keeps a zero from extending an input method's
            // commit. With 5 at 0 ms and zeros at 20, 24 and 28 ms, the first zero is 20 ms after
            // the digit, so the three become one stroke.
            if (isZero(keys[i].character) && keys[i].character == keys[last].character && last - first < 2 &&
                (last == first || zerosKey.back()) && gap < micros(sameKeyGap) && startsApart) {
                last = i; // one more zero of a "00" or "000" key
                zerosKey.back() = true;
                continue;
            }
        }
        strokes.emplace_back(i, i);
        zerosKey.push_back(false);
    }
    // A key's zeros come beside the person's keys at a person's pace: zeros that a quick key follows, or that come
    // among a scanner's quick keys (after a stall too), are a scanner's, each a stroke.
    const auto split = [&](std::size_t s) {
        // The pair is copied, because the inserts below may move the vector's storage. Both
        // vectors grow together to keep their indexes matched, and the new strokes carry no flag,
        // so the outer loop passes over them.
        const auto [first, last] = strokes[s];
        strokes[s].second = first;
        zerosKey[s] = false;
        for (std::size_t i = first + 1; i <= last; ++i) {
            strokes.insert(strokes.begin() + std::ptrdiff_t(s + i - first), {i, i});
            zerosKey.insert(zerosKey.begin() + std::ptrdiff_t(s + i - first), false);
        }
    };
    for (std::size_t s = 0; s < strokes.size(); ++s) {
        if (!zerosKey[s])
            continue;
        const std::size_t next = s + 1;
        const auto gapTo = [&](std::size_t t) {
            return keys[strokes[t].first].micros - keys[strokes[t - 1].second].micros;
        };
        // A fourth zero 4 ms after a third lands here: it opened a stroke of its own, and its
        // closeness breaks up the three before it.
        if (next < strokes.size() && gapTo(next) < micros(sameKeyGap)) {
            split(s);
            continue;
        }
        const bool personsGapBefore = s == 0 || gapTo(s) > micros(scanRowGap);
        const bool personsGapAfter = next >= strokes.size() || gapTo(next) > micros(scanRowGap);
        const bool quickBefore = s >= 2 && gapTo(s - 1) <= micros(chordGap);
        const bool quickAfter = next + 1 < strokes.size() && gapTo(next + 1) <= micros(chordGap);
        // Zeros 20 ms after a digit stay one stroke if the next key comes 60 ms later, but split
        // if it comes 22 ms later, both gaps then being within 30 ms.
        if ((!personsGapBefore && !personsGapAfter) || quickBefore || quickAfter)
            split(s);
    }
    return strokes;
}

std::optional<Held> isScan(const std::vector<Typed> &keys)
{
    const auto strokes = strokesOf(keys);
    std::optional<Held> found;
    // A row that makes a scan: a scanner's, unless an input method committed a key of it.
    const auto row = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i <= to; ++i)
            if (keys[i].committed)
                return Held::fastKeys;
        return Held::scan;
    };
    // A `fastKeys` finding is kept while the search goes on, since a later row may still prove a
    // scan; a scan replaces it and ends the search.
    const auto take = [&](Held held) {
        if (!found || held == Held::scan)
            found = held;
        return held == Held::scan;
    };
    // Several strokes in a row at a pace no person reaches: three each within `chordGap` of the one before, or four
    // each within `noPersonsGap`.
    for (std::size_t s = 1, chord = 1, quick = 1; s < strokes.size(); ++s) {
        // The counters hold strokes, not gaps, hence their start at 1: keys at 0, 15 and 30 ms
        // bring `chord` to 3.
        const std::int64_t gap = gapBefore(keys, strokes, s);
        chord = gap <= micros(chordGap) ? chord + 1 : 1;
        quick = gap <= micros(noPersonsGap) ? quick + 1 : 1;
        if (chord >= std::size_t(chordKeys) && take(row(strokes[s + 1 - chord].first, strokes[s].second)))
            return found;
        if (quick >= std::size_t(quickStrokes) && take(row(strokes[s + 1 - quick].first, strokes[s].second)))
            return found;
    }
    // The characters alone from here on: an Enter or a Tab last is no character.
    const std::size_t characters = !keys.empty() && keys.back().character.isNull() ? keys.size() - 1 : keys.size();
    // Characters each within `scanRowGap` of the one before, zeros or not.
    for (std::size_t i = 0, start = 0, counted = 0; i < characters; ++i) {
        // A joined character restarts the row, so one long commit cannot reach the count by its
        // characters sharing a time.
        if (i == 0 || keys[i].joined || keys[i].micros - keys[i - 1].micros > micros(scanRowGap)) {
            start = i;
            counted = 0;
        }
        counted += isDecimalPoint(keys[i].character) ? 0 : 1;
        if (counted >= std::size_t(scanCharacters) && take(row(start, i)))
            return found;
    }
    std::size_t strokeCount = strokes.size();
    while (strokeCount > 0 && strokes[strokeCount - 1].first >= characters)
        --strokeCount;
    for (std::size_t first = 0; first < strokeCount; ++first) {
        int gaps = 0;
        int quick = 0;
        std::int64_t quickMicros = 0;
        std::size_t points = isDecimalPoint(keys[strokes[first].first].character) ? 1 : 0;
        for (std::size_t last = first + 1; last < strokeCount; ++last) {
            ++gaps;
            if (const std::int64_t gap = gapBefore(keys, strokes, last); gap <= micros(scannerGap)) {
                ++quick;
                quickMicros += gap;
            }
            if (isDecimalPoint(keys[strokes[last].first].character))
                ++points;
            const std::size_t counted = last - first + 1 - points;
            // Eight counted strokes have at least seven gaps, so passing this test means at least
            // four quick ones and the division below never meets zero.
            if (counted < std::size_t(scanCharacters) || 2 * quick < gaps)
                continue;
            // Of seven gaps, six quick ones are a scan (24 against 21); five or four are one only
            // if they average 30 ms or less, otherwise `fastKeys`.
            if (4 * quick >= 3 * gaps || quickMicros / quick <= micros(scannerOnlyPace)) {
                if (take(row(strokes[first].first, strokes[last].second)))
                    return found;
                continue;
            }
            take(Held::fastKeys);
        }
    }
    return found;
}

bool endsQuick(const std::vector<Typed> &keys, std::chrono::milliseconds gap)
{
    const auto strokes = strokesOf(keys);
    if (strokes.size() < 2)
        return false;
    const auto [first, last] = strokes.back();
    const std::size_t before = strokes[strokes.size() - 2].second;
    // A commit on either side of the gap rules it out, its time not being a key's own.
    return !keys[first].committed && !keys[before].committed &&
           gapBefore(keys, strokes, strokes.size() - 1) <= micros(gap);
}

bool atScannersPace(const std::vector<Typed> &keys)
{
    if (keys.size() < 2)
        return false;
    const auto strokes = strokesOf(keys);
    std::size_t first = strokes.size() - 1;
    // Walks back from the last stroke and stops short of a decimal point, which leaves the digits
    // after it to be judged alone.
    while (first > 0 && gapBefore(keys, strokes, first) <= micros(scannerGap) &&
           !isDecimalPoint(keys[strokes[first - 1].first].character))
        --first;
    const std::size_t count = strokes.size() - first;
    // Four strokes at 0, 40, 80 and 120 ms average 40 ms and pass; 45 ms apart they fail, though
    // each gap is within `scannerGap`.
    if (count >= std::size_t(quickStrokes) &&
        (keys.back().micros - keys[strokes[first].second].micros) / std::int64_t(count - 1) <= micros(scannerPace))
        return true;
    if (strokes.size() < 2 || gapBefore(keys, strokes, strokes.size() - 1) > micros(scannerGap))
        return false;
    int gaps = 0;
    int quick = 0;
    std::int64_t quickMicros = 0;
    for (std::size_t s = 1; s < strokes.size(); ++s) {
        ++gaps;
        if (const std::int64_t gap = gapBefore(keys, strokes, s); gap <= micros(scannerGap)) {
            ++quick;
            quickMicros += gap;
        }
    }
    // Stalls count among the gaps but not in the average: six gaps of 40 ms and two stalls pass
    // (24 against 24), five and two do not (20 against 21). The first test also keeps the division
    // from zero.
    return quick > quickStrokes && 4 * quick >= 3 * gaps && quickMicros / quick <= micros(scannerPace);
}

qsizetype pastedRow(const QString &text)
{
    qsizetype longest = 0;
    qsizetype row = 0;
    for (const QChar character : text) {
        // "1234.5678" gives 8, while a line break in place of the point gives 4. Letters and
        // spaces count too.
        if (!isCharacter(character))
            row = 0;
        else if (!isDecimalPoint(character))
            ++row;
        longest = std::max(longest, row);
    }
    return longest;
}

} // namespace zarvo::money_keys
