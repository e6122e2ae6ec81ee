#include "ui/widgets/scan_routing.h"

#include "l10n/app_localizations.h"
#include "look/barcode_scanner.h"
#include "ui/widgets/common_controls.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace zarvo {

namespace {

using std::chrono::microseconds;

constexpr std::int64_t micros(std::chrono::milliseconds duration)
{
    return microseconds(duration).count();
}

bool isDecimalPoint(QChar character)
{
    return character == u'.' || character == u',' || character == QChar(0x066B);
}

// Whether a key's text is a character: not a control character (Backspace, Enter, a held Delete's U+007F).
bool isCharacter(QChar character)
{
    return !character.isNull() && character.category() != QChar::Other_Control;
}

bool isZero(QChar character)
{
    return character == u'0' || character == QChar(0x0660) || character == QChar(0x06F0);
}

// The longest row of characters in `text` without a decimal point.
qsizetype longestRunWithoutPoint(const QString &text)
{
    qsizetype longest = 0;
    qsizetype run = 0;
    for (const QChar character : text) {
        run = isCharacter(character) && !isDecimalPoint(character) ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// Product codes are 8 to 14 characters (EAN-8 to GTIN-14).
constexpr qsizetype shortestKnownCode = 8;
constexpr qsizetype longestKnownCode = 14;

} // namespace

// The line under a money field: the sentence while the field is held or its text in doubt, and "Clear" while it is
// held. Its place is kept whether anything shows or not, as high as the longest sentence
// needs at its width, so that nothing else in the form moves.
class ScanNote : public QWidget {
public:
    ScanNote(QLineEdit *field, std::function<void()> redraw) : m_field(field), m_redraw(std::move(redraw))
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        m_sentence = new QLabel;
        m_sentence->setProperty("kind", QStringLiteral("error"));
        m_sentence->setWordWrap(true);
        m_sentence->setAlignment(Qt::AlignLeading | Qt::AlignTop);
        m_clear = makeButton(ButtonKind::text, QString(), QString());
        // Enter in the form never presses it.
        m_clear->setAutoDefault(false);
        m_clear->setDefault(false);
        for (QWidget *part : std::initializer_list<QWidget *>{m_sentence, m_clear}) {
            QSizePolicy policy = part->sizePolicy();
            policy.setRetainSizeWhenHidden(true);
            part->setSizePolicy(policy);
            part->hide();
        }
        row->addWidget(m_sentence, 1, Qt::AlignTop);
        row->addWidget(m_clear, 0, Qt::AlignTop);
    }

    QPushButton *clearButton() const { return m_clear; }
    // Its field's guard has gone: nothing redraws it any more.
    void orphan() { m_redraw = {}; }

    // Shows `sentence` (none when empty) and "Clear" when `clear`; the place is kept for each of `kept`.
    void draw(const QString &sentence, bool clear, const QStringList &kept, const QString &clearText)
    {
        const QString key = m_field ? m_field->objectName() : QString();
        m_sentence->setObjectName(key + u".note"_qs);
        m_kept = kept;
        m_sentence->setText(sentence.isEmpty() ? kept.value(0) : sentence);
        m_sentence->setAccessibleName(m_sentence->text());
        m_sentence->setVisible(!sentence.isEmpty());
        m_clear->setObjectName(key + u".clear"_qs);
        m_clear->setText(clearText);
        m_clear->setAccessibleName(clearText);
        m_clear->setVisible(clear);
        keepPlace();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        keepPlace();
    }
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        // "Clear" comes right after its field with Tab.
        if (m_field && m_field->window() == m_clear->window())
            QWidget::setTabOrder(m_field, m_clear);
        if (m_redraw)
            m_redraw();
    }
    void changeEvent(QEvent *event) override
    {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::LanguageChange && m_redraw)
            m_redraw();
    }

private:
    void keepPlace()
    {
        const int width = m_sentence->width() > 0 ? m_sentence->width() : m_sentence->sizeHint().width();
        const QFontMetrics metrics(m_sentence->font());
        int height = metrics.height();
        for (const QString &text : m_kept)
            height = std::max(
                height, metrics.boundingRect(QRect(0, 0, std::max(width, 1), 100000), Qt::TextWordWrap, text).height());
        if (m_sentence->minimumHeight() != height)
            m_sentence->setMinimumHeight(height);
    }

    QPointer<QLineEdit> m_field;
    std::function<void()> m_redraw;
    QLabel *m_sentence;
    QPushButton *m_clear;
    QStringList m_kept;
};

// A field kept from scans, registered with the router while it exists. For a money line edit it knows whether the
// field is held (a scanner's burst, keys as fast as a scanner's or a pasted code reached it since it was last
// empty) or its text is in doubt (keys refused for their pace), and draws its note.
class ScanGuard : public QObject {
public:
    ScanGuard(QWidget *entry, Guarded kind, std::function<std::function<void()>()> save);
    ~ScanGuard() override;

    QWidget *entry() const { return m_entry; }
    Guarded kind() const { return m_kind; }
    std::function<void()> save() const { return m_save(); }
    QLineEdit *amountField() const { return m_kind == Guarded::amount ? qobject_cast<QLineEdit *>(m_entry) : nullptr; }
    QWidget *note() const { return m_note; }

    // Why the field is held, if it is.
    const std::optional<Doubt> &held() const { return m_held; }
    // Keys typed into the field made a scan (`scan`) or came as fast as a scanner's (`fastKeys`).
    void reached(Doubt why)
    {
        if (m_held && (*m_held == Doubt::scan || *m_held == why))
            return;
        m_held = why;
        refresh();
    }
    // Whether all of the field's text is selected, so that a character typed now takes its place.
    bool wholeSelected() const
    {
        const QLineEdit *field = amountField();
        return field && field->hasSelectedText() && field->selectedText().size() == field->text().size();
    }
    // An Enter, a Tab or the keys' settling was refused for the keys' pace: the note says so until the text changes.
    void refusedForPace()
    {
        m_refusedForPace = amountField()->text();
        refresh();
    }
    // A save was refused while the field is held: the note says why.
    void refusedHeld() { refresh(); }
    // Whether keys into the field are still being judged.
    bool typing() const { return m_typing; }
    void setTyping(bool typing)
    {
        if (typing == m_typing)
            return;
        m_typing = typing;
        notify();
    }
    // The person confirmed keys refused for their pace: their Enter at that pace is taken until the field is empty.
    bool paceTrusted() const { return m_paceTrusted; }
    void trustPace()
    {
        m_paceTrusted = true;
        m_refusedForPace.reset();
        refresh();
    }
    // Whether the text was refused for its pace and not yet confirmed.
    bool inDoubt() const { return m_refusedForPace.has_value(); }
    const std::optional<QString> &refusedText() const { return m_refusedForPace; }
    void setDoubtSentence(std::function<QString(Doubt)> sentence)
    {
        m_doubtSentence = std::move(sentence);
        refresh();
    }
    // The field keeps no undo history: whatever changed it, its history goes before anything else reaches it, so
    // that neither undo nor redo (keys or the context menu) can bring a text back.
    void forgetHistoryNow()
    {
        QLineEdit *field = amountField();
        if (!field || !std::exchange(m_forgetHistory, false) ||
            (!field->isUndoAvailable() && !field->isRedoAvailable()))
            return;
        const int cursor = field->cursorPosition();
        const int start = field->selectionStart();
        const int length = field->selectedText().size();
        // Setting the text, the same text, starts the field's undo history afresh; the cursor and the selection are
        // put back as they were.
        field->setText(field->text());
        if (start < 0)
            field->setCursorPosition(cursor);
        else if (cursor == start)
            field->setSelection(start + length, -length);
        else
            field->setSelection(start, length);
    }
    void refresh();

    void watch(QObject *context, std::function<void()> changed)
    {
        m_watchers.emplace_back(QPointer<QObject>(context), std::move(changed));
    }

private:
    void textNow(const QString &text, bool edited);
    void notify()
    {
        const auto watchers = m_watchers; // a watcher may add another
        for (const auto &[context, changed] : watchers)
            if (context)
                changed();
        std::erase_if(m_watchers, [](const auto &watcher) { return watcher.first.isNull(); });
    }
    QString sentence(Doubt why) const;

    QWidget *m_entry;
    Guarded m_kind;
    std::function<std::function<void()>()> m_save;
    // The text the field held when last seen, and whether all of it was selected then.
    QString m_seen;
    bool m_wholeSelected = false;
    // The person changed the text (a key, a paste, a drop, the context menu), not the program.
    bool m_edited = false;
    std::optional<Doubt> m_held;
    bool m_forgetHistory = false;
    bool m_typing = false;
    bool m_paceTrusted = false;
    std::optional<QString> m_refusedForPace;
    std::function<QString(Doubt)> m_doubtSentence;
    QPointer<ScanNote> m_note;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> m_watchers;
};

class ScanRouter {
public:
    static ScanRouter &instance()
    {
        static ScanRouter router;
        return router;
    }

    void add(ScanListener *listener)
    {
        m_listeners.push_back(listener);
        keepScanner();
    }

    void remove(ScanListener *listener)
    {
        std::erase(m_listeners, listener);
        dropScannerWhenIdle();
    }

    void add(ScanGuard *guard)
    {
        m_guards.push_back(guard);
        keepScanner();
    }

    void remove(ScanGuard *guard)
    {
        std::erase(m_guards, guard);
        if (m_held && m_held->guard == guard)
            m_held.reset();
        if (m_run && m_run->guard == guard)
            m_run.reset();
        if (m_lastKey && m_lastKey->first == guard)
            m_lastKey.reset();
        if (m_refusedAt && m_refusedAt->first == guard)
            m_refusedAt.reset();
        if (m_endedScan && m_endedScan->first == guard)
            m_endedScan.reset();
        if (m_typedKey && m_typedKey->first == guard)
            m_typedKey.reset();
        if (m_typing == guard) {
            m_typing = nullptr;
            m_settle.stop();
            m_quietSeen = false;
        }
        dropScannerWhenIdle();
    }

    std::uint64_t nextShown() { return ++m_shownCount; }

    // See `ScanListener::setKnownCodes`.
    void setKnownCodes(QObject *owner, std::function<bool(const QString &)> isKnown)
    {
        m_knownOwner = owner;
        m_isKnown = std::move(isKnown);
    }
    bool isKnownCode(const QString &text) const { return m_knownOwner && m_isKnown && m_isKnown(text); }

    // The field was emptied or its whole text replaced by a key: the characters typed into it from now on are judged
    // afresh (the key that replaced the text, when one did, is their first).
    void restarted(ScanGuard *guard, const QString &text)
    {
        if (m_run && m_run->guard == guard &&
            !(m_run->replacing && m_run->keys.size() == 1 && text == QString(m_run->keys.front().character)))
            m_run.reset();
    }
    // Something other than a key changed the field (a paste, a drop): the keys before it are no longer in a row.
    void endRun(ScanGuard *guard)
    {
        if (m_run && m_run->guard == guard)
            m_run.reset();
    }
    // The character of the key being typed into the guard's field, once: what a change of its text that this key
    // explains put there.
    std::optional<QChar> takeTypedKey(ScanGuard *guard)
    {
        if (!m_typedKey || m_typedKey->first != guard)
            return std::nullopt;
        return std::exchange(m_typedKey, std::nullopt)->second;
    }

    // See `amountsReadyToSave`.
    bool readyToSave(QWidget *form)
    {
        for (ScanGuard *guard : m_guards) {
            QWidget *entry = guard->entry();
            if (!guard->amountField() || !guard->held() || (entry != form && !form->isAncestorOf(entry)))
                continue;
            entry->setFocus(Qt::OtherFocusReason);
            guard->refusedHeld();
            return false;
        }
        return true;
    }

    // See `settleAmount`.
    void settleNow(ScanGuard *guard)
    {
        if (m_typing == guard)
            settle(true);
    }

    ScanGuard *guardOf(const QWidget *entry) const
    {
        for (ScanGuard *guard : m_guards)
            if (guard->entry() == entry)
                return guard;
        return nullptr;
    }

    Clock m_clock = &DateTime::nowUtc;

private:
    struct Held {
        ScanGuard *guard;
        std::function<void()> restore;
    };

    // A key typed into a money field: its character (none for Enter) and when it was pressed.
    struct Typed {
        QChar character;
        std::int64_t micros;
    };

    // Characters typed in a row into one money field (see the header); a decimal point is among them.
    struct Run {
        ScanGuard *guard;
        std::vector<Typed> keys;
        // Its first character took the place of the field's whole text.
        bool replacing = false;
        // It is a scan.
        bool scan = false;
    };

    ScanRouter()
    {
        // While keys are being typed, looks now and then whether they have settled.
        m_settle.setInterval(std::chrono::milliseconds(50));
        QObject::connect(&m_settle, &QTimer::timeout, [this] { settleWhenQuiet(); });
    }

    void keepScanner()
    {
        if (!m_scanner) {
            m_scanner = std::make_unique<BarcodeScanner>([this](const ScannedCode &code) { return take(code); },
                                                         [this](const ScannedKey &key) { return keyDown(key); },
                                                         [this] { burstStarting(); }, [this] { return m_clock(); });
            // Keys in a row end when the focus leaves their field: on the next turn of the event loop, so that a
            // screen going away (which moves the focus) hears nothing while it is taken apart.
            m_focusWatch = QObject::connect(qApp, &QApplication::focusChanged, [this](QWidget *, QWidget *) {
                QTimer::singleShot(0, &m_settle, [this] {
                    if (m_typing && focusedGuard() != m_typing)
                        settle(true);
                });
            });
        }
    }

    void dropScannerWhenIdle()
    {
        if (m_listeners.empty() && m_guards.empty()) {
            m_scanner.reset();
            m_held.reset();
            m_run.reset();
            m_lastKey.reset();
            m_refusedAt.reset();
            m_endedScan.reset();
            m_typedKey.reset();
            m_typing = nullptr;
            m_settle.stop();
            m_quietSeen = false;
            QObject::disconnect(m_focusWatch);
        }
    }

    // The guard of the control that has the keyboard of the window in front: its own, or the nearest of its parents
    // in that window.
    ScanGuard *focusedGuard() const
    {
        QWidget *front = frontWindow();
        QWidget *focused = front ? front->focusWidget() : QApplication::focusWidget();
        for (QWidget *widget = focused; widget; widget = widget->parentWidget()) {
            for (ScanGuard *guard : m_guards)
                if (guard->entry() == widget)
                    return guard;
            if (widget->isWindow())
                break;
        }
        return nullptr;
    }

    bool guarded(const ScanGuard *guard) const
    {
        return std::find(m_guards.begin(), m_guards.end(), guard) != m_guards.end();
    }

    static bool isModifier(int key)
    {
        return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
               key == Qt::Key_AltGr || key == Qt::Key_CapsLock || key == Qt::Key_NumLock;
    }

    // The keys in strokes: the first and last key of each.
    static std::vector<std::pair<std::size_t, std::size_t>> strokesOf(const std::vector<Typed> &keys)
    {
        std::vector<std::pair<std::size_t, std::size_t>> strokes;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (!strokes.empty()) {
                auto &[first, last] = strokes.back();
                const bool startsApart =
                    first == 0 || keys[first].micros - keys[first - 1].micros > micros(ScanListener::scannerGap);
                if (isZero(keys[i].character) && keys[i].character == keys[last].character && last - first < 2 &&
                    keys[i].micros - keys[last].micros < micros(ScanListener::sameKeyGap) && startsApart) {
                    last = i; // one more zero of a "00" or "000" key
                    continue;
                }
            }
            strokes.emplace_back(i, i);
        }
        // A key's zeros are followed by the person's next key: zeros that a quick key follows are a scanner's.
        for (std::size_t s = 0; s + 1 < strokes.size(); ++s) {
            const auto [first, last] = strokes[s];
            if (last > first && keys[last + 1].micros - keys[last].micros < micros(ScanListener::sameKeyGap)) {
                strokes[s].second = first;
                for (std::size_t i = first + 1; i <= last; ++i)
                    strokes.insert(strokes.begin() + std::ptrdiff_t(s + i - first), {i, i});
            }
        }
        return strokes;
    }

    // The gap before stroke `s` (its first key after the last key of the stroke before).
    static std::int64_t gapBefore(const std::vector<Typed> &keys,
                                  const std::vector<std::pair<std::size_t, std::size_t>> &strokes, std::size_t s)
    {
        return keys[strokes[s].first].micros - keys[strokes[s - 1].second].micros;
    }

    // Whether the run's characters make a scan: `scanCharacters` or more of them in a row, decimal points not
    // counted, at least half of whose gaps between strokes came at a scanner's pace. It is evidence of a scanner
    // (`scan`) when at least three quarters of those gaps came at that pace, or they average at most
    // `scannerOnlyPace`; else the keys came as fast as a scanner's (`fastKeys`).
    static std::optional<Doubt> isScan(const std::vector<Typed> &keys)
    {
        if (keys.size() < std::size_t(ScanListener::scanCharacters))
            return std::nullopt;
        const auto strokes = strokesOf(keys);
        std::optional<Doubt> found;
        for (std::size_t first = 0; first < strokes.size(); ++first) {
            int gaps = 0;
            int quick = 0;
            std::int64_t quickMicros = 0;
            std::size_t points = isDecimalPoint(keys[strokes[first].first].character) ? 1 : 0;
            for (std::size_t last = first + 1; last < strokes.size(); ++last) {
                ++gaps;
                if (const std::int64_t gap = gapBefore(keys, strokes, last); gap <= micros(ScanListener::scannerGap)) {
                    ++quick;
                    quickMicros += gap;
                }
                if (isDecimalPoint(keys[strokes[last].first].character))
                    ++points;
                const std::size_t characters = strokes[last].second - strokes[first].first + 1 - points;
                if (characters < std::size_t(ScanListener::scanCharacters) || 2 * quick < gaps)
                    continue;
                if (4 * quick >= 3 * gaps || quickMicros / quick <= micros(ScanListener::scannerOnlyPace))
                    return Doubt::scan;
                found = Doubt::fastKeys;
            }
        }
        return found;
    }

    // Whether these keys (an Enter or a Tab last, or none when the keys settle) came at a scanner's pace: the last
    // strokes after any decimal point, each at most `scannerGap` after the one before, at least `quickStrokes` of
    // them, whose gaps average at most `scannerPace` (a short code); or, across stalls of any length, the last gap and
    // at least three quarters of all of them (more than `quickStrokes`) at most `scannerGap`, those averaging at most
    // `scannerPace` (a code that a long stall split). Decimal points and letters are keys like any other.
    static bool atScannersPace(const std::vector<Typed> &keys)
    {
        if (keys.size() < 2)
            return false;
        const auto strokes = strokesOf(keys);
        std::size_t first = strokes.size() - 1;
        while (first > 0 && gapBefore(keys, strokes, first) <= micros(ScanListener::scannerGap) &&
               !isDecimalPoint(keys[strokes[first - 1].first].character))
            --first;
        const std::size_t count = strokes.size() - first;
        if (count >= std::size_t(ScanListener::quickStrokes) &&
            (keys.back().micros - keys[strokes[first].second].micros) / std::int64_t(count - 1) <=
                micros(ScanListener::scannerPace))
            return true;
        if (strokes.size() < 2 || gapBefore(keys, strokes, strokes.size() - 1) > micros(ScanListener::scannerGap))
            return false;
        int gaps = 0;
        int quick = 0;
        std::int64_t quickMicros = 0;
        for (std::size_t s = 1; s < strokes.size(); ++s) {
            ++gaps;
            if (const std::int64_t gap = gapBefore(keys, strokes, s); gap <= micros(ScanListener::scannerGap)) {
                ++quick;
                quickMicros += gap;
            }
        }
        return quick > ScanListener::quickStrokes && 4 * quick >= 3 * gaps &&
               quickMicros / quick <= micros(ScanListener::scannerPace);
    }

    // Every key-down, before any control has it: follows what is typed into a money field (the rule is in the
    // header); answers whether the key is withheld from it (only an Enter or a Tab that is refused is).
    bool keyDown(const ScannedKey &key)
    {
        m_endedScan.reset();
        m_typedKey.reset();
        ScanGuard *guard = focusedGuard();
        if (!guard || !guard->amountField()) {
            settle(true);
            m_run.reset();
            return false;
        }
        if (isModifier(key.key))
            return false;
        guard->forgetHistoryNow();
        const bool after = m_lastKey && m_lastKey->first == guard && key.micros >= m_lastKey->second;
        const std::optional<std::int64_t> lastMicros = after ? std::optional(m_lastKey->second) : std::nullopt;
        m_lastKey.emplace(guard, key.micros);
        if (m_run && m_run->guard != guard)
            m_run.reset();
        const bool enter = key.key == Qt::Key_Return || key.key == Qt::Key_Enter;
        const bool tab = key.key == Qt::Key_Tab || key.key == Qt::Key_Backtab;
        const bool rightAfterRefusal = m_refusedAt && m_refusedAt->first == guard && lastMicros &&
                                       key.micros - *lastMicros <= micros(ScanListener::scannerGap);
        if (!enter)
            m_refusedAt.reset();
        typing(guard);
        if (enter || tab)
            return endDown(guard, key.micros, enter, rightAfterRefusal);
        const QChar character = key.text.size() == 1 && isCharacter(key.text.at(0)) ? key.text.at(0) : QChar();
        if (character.isNull()) {
            // A key that types nothing (Backspace, an arrow, Ctrl+V) is the person's: the keys before it are no
            // longer in a row.
            m_run.reset();
            return false;
        }
        const bool replacing = guard->wholeSelected();
        if (replacing)
            m_run.reset();
        if (!m_run)
            m_run = Run{guard, {}, replacing, false};
        m_run->keys.push_back({character, key.micros});
        m_typedKey.emplace(guard, character);
        // The field has the key before the event loop turns: a key that changed nothing is forgotten then.
        QMetaObject::invokeMethod(
            &m_settle, [this] { m_typedKey.reset(); }, Qt::QueuedConnection);
        if (const std::optional<Doubt> scan = isScan(m_run->keys)) {
            m_run->scan = m_run->scan || *scan == Doubt::scan;
            guard->reached(*scan);
        }
        return false;
    }

    // An Enter or a Tab into a money field: answers whether it is withheld. The keys before it are settled once it
    // is judged. A Tab moves on from a held field (to its "Clear"), and is refused only for its pace.
    bool endDown(ScanGuard *guard, std::int64_t at, bool enter, bool rightAfterRefusal)
    {
        QLineEdit *field = guard->amountField();
        std::vector<Typed> keys = m_run ? m_run->keys : std::vector<Typed>{};
        keys.push_back({QChar(), at});
        const bool withheld = [&] {
            if (rightAfterRefusal && enter)
                return true; // the second Enter of CR+LF
            if (guard->held()) {
                if (enter)
                    guard->refusedHeld();
                return enter;
            }
            if (atScannersPace(keys) && !guard->paceTrusted()) {
                guard->refusedForPace();
                return true;
            }
            if (guard->refusedText() == field->text())
                guard->trustPace();
            return false;
        }();
        if (withheld)
            m_refusedAt.emplace(guard, at);
        if (enter && m_run && m_run->scan) {
            QString code;
            for (const Typed &typed : m_run->keys)
                code += typed.character;
            m_endedScan.emplace(guard, code);
        }
        m_run.reset();
        settle(false);
        return withheld;
    }

    // Keys are being typed into the guard's field.
    void typing(ScanGuard *guard)
    {
        if (m_typing && m_typing != guard)
            settle(true);
        m_typing = guard;
        m_lastKeyAt = m_clock().microsSinceEpoch();
        m_quietSeen = false;
        guard->setTyping(true);
        if (!m_settle.isActive())
            m_settle.start();
    }

    // Keys typed a burst's window ago are settled: once the quiet is seen, and seen again at the next look with no
    // key in between, so that keys which waited behind a stall of the program reach the field before it settles.
    void settleWhenQuiet()
    {
        if (m_typing && m_clock().microsSinceEpoch() - m_lastKeyAt < micros(ScanListener::burstGap)) {
            m_quietSeen = false;
            return;
        }
        if (m_typing && !std::exchange(m_quietSeen, true))
            return;
        settle(true);
    }

    // The keys typed into the field are settled. Unless an Enter or a Tab settles them (which is judged on its
    // own), keys that came at a scanner's pace leave the text in doubt.
    void settle(bool judge)
    {
        m_settle.stop();
        m_quietSeen = false;
        ScanGuard *guard = std::exchange(m_typing, nullptr);
        if (!guard)
            return;
        if (judge && m_run && m_run->guard == guard && !guard->held() && !guard->paceTrusted() && !guard->inDoubt() &&
            atScannersPace(m_run->keys))
            guard->refusedForPace();
        guard->setTyping(false);
    }

    void burstStarting()
    {
        m_held.reset();
        if (ScanGuard *guard = focusedGuard())
            m_held = Held{guard, guard->save()};
    }

    // Answers whether the code is a scan (its Enter is then withheld).
    bool take(const ScannedCode &scanned)
    {
        const std::optional<Held> held = std::exchange(m_held, std::nullopt);
        ScanGuard *guard = focusedGuard();
        if (guard && guard->kind() == Guarded::amount) {
            // A money field's scan goes on whole, stalls and all; keys that made no scan there are no code.
            if (!m_endedScan || m_endedScan->first != guard)
                return false;
            deliver(std::exchange(m_endedScan, std::nullopt)->second);
            return true;
        }
        if (!guard || guard->kind() != Guarded::pin) {
            deliver(scanned.code);
            return true;
        }
        // A badge first: the entry holds what it held before the burst while the badge is tried.
        const std::function<void()> typed = guard->save();
        if (held && held->guard == guard)
            held->restore();
        if (deliver(scanned.code))
            return true;
        // No badge: digits are a PIN typed fast, which its Enter submits.
        const bool pin =
            scanned.code.size() <= ScanListener::longestTyped &&
            std::all_of(scanned.code.begin(), scanned.code.end(), [](QChar character) { return character.isDigit(); });
        if (!pin || !guarded(guard) || focusedGuard() != guard)
            return true;
        typed();
        return false;
    }

    // The window whose listener may take a scan: the newest modal dialog, else the active window; none
    // when neither is known, so that any shown listener may take it.
    static QWidget *frontWindow()
    {
        if (QWidget *modal = QApplication::activeModalWidget())
            return modal->window();
        return QApplication::activeWindow();
    }

    // Gives the code to the listener in front; answers whether it took it (none: false).
    bool deliver(const QString &code)
    {
        QWidget *front = frontWindow();
        ScanListener *chosen = nullptr;
        for (ScanListener *listener : m_listeners) {
            QWidget *owner = listener->m_owner;
            if (!owner->isVisible() || (front && owner->window() != front))
                continue;
            if (!chosen || listener->m_shownAt > chosen->m_shownAt)
                chosen = listener;
        }
        if (!chosen)
            return false;
        // The callback may close its screen and with it the listener: keep nothing of it afterwards.
        const std::function<bool(const QString &)> onScan = chosen->m_onScan;
        return onScan(code);
    }

    std::vector<ScanListener *> m_listeners;
    std::vector<ScanGuard *> m_guards;
    std::unique_ptr<BarcodeScanner> m_scanner;
    std::optional<Held> m_held;
    std::optional<Run> m_run;
    // The money field the last key went to, and that key's time stamp.
    std::optional<std::pair<ScanGuard *, std::int64_t>> m_lastKey;
    // The field whose Enter was refused last, and when, until another key comes.
    std::optional<std::pair<ScanGuard *, std::int64_t>> m_refusedAt;
    // The scan the last Enter into a money field ended, for the listener in front.
    std::optional<std::pair<ScanGuard *, QString>> m_endedScan;
    std::uint64_t m_shownCount = 0;
    QTimer m_settle;
    // The field whose keys are being typed, when its last key came by the scanner's clock, and whether the last look
    // found them quiet.
    ScanGuard *m_typing = nullptr;
    std::int64_t m_lastKeyAt = 0;
    bool m_quietSeen = false;
    // The character of the key being typed into a money field, until its change of the text is seen.
    std::optional<std::pair<ScanGuard *, QChar>> m_typedKey;
    QMetaObject::Connection m_focusWatch;
    QPointer<QObject> m_knownOwner;
    std::function<bool(const QString &)> m_isKnown;
};

ScanGuard::ScanGuard(QWidget *entry, Guarded kind, std::function<std::function<void()>()> save)
    : QObject(entry), m_entry(entry), m_kind(kind), m_save(std::move(save))
{
    ScanRouter::instance().add(this);
    if (QLineEdit *field = amountField()) {
        m_seen = field->text();
        m_note = new ScanNote(field, [this] { refresh(); });
        QObject::connect(m_note->clearButton(), &QPushButton::clicked, this, [this, field] {
            field->clear();
            field->setFocus(Qt::OtherFocusReason);
        });
        // The person's changes are told apart from the program's: a line edit says `textEdited` just before
        // `textChanged` for the former only.
        QObject::connect(field, &QLineEdit::textEdited, this, [this] { m_edited = true; });
        QObject::connect(field, &QLineEdit::textChanged, this,
                         [this](const QString &text) { textNow(text, std::exchange(m_edited, false)); });
        QObject::connect(field, &QLineEdit::selectionChanged, this, [this] { m_wholeSelected = wholeSelected(); });
    }
}

ScanGuard::~ScanGuard()
{
    ScanRouter::instance().remove(this);
    // A note its owner never placed goes with the field.
    if (m_note && !m_note->parent())
        delete m_note;
    else if (m_note)
        m_note->orphan();
}

void ScanGuard::textNow(const QString &text, bool edited)
{
    ScanRouter &router = ScanRouter::instance();
    const QString before = std::exchange(m_seen, text);
    const bool wholeBefore = std::exchange(m_wholeSelected, wholeSelected());
    const std::optional<QChar> key = router.takeTypedKey(this);
    // What the change put in: the text between what stayed at its start and what stayed at its end.
    qsizetype head = 0;
    while (head < before.size() && head < text.size() && before[head] == text[head])
        ++head;
    qsizetype tail = 0;
    while (tail < before.size() - head && tail < text.size() - head &&
           before[before.size() - 1 - tail] == text[text.size() - 1 - tail])
        ++tail;
    // Over the whole text selected, all of the new text.
    const QString inserted = wholeBefore ? text : text.mid(head, text.size() - head - tail);
    // A key is handed to the field right after the router saw it go down: a change the person made then is its.
    const bool typed = edited && key;
    const auto restart = [&] {
        m_held.reset();
        m_paceTrusted = false;
        router.restarted(this, text);
    };
    if (text.isEmpty()) {
        restart();
    } else if (typed && wholeBefore && text == QString(*key)) {
        restart();
    } else if (edited && !typed && !inserted.isEmpty()) {
        // A paste, a drop or an input method's text, judged as keys are: over the whole text it starts afresh, and
        // a code in it (a row of `scanCharacters` characters or more without a point) holds the field.
        if (wholeBefore && inserted == text)
            restart();
        router.endRun(this);
        if (!m_held && longestRunWithoutPoint(inserted) >= ScanListener::scanCharacters)
            m_held = Doubt::pastedCode;
    }
    // Undo and redo never bring anything back: the history goes before anything else reaches the field.
    if (!m_forgetHistory && before != text) {
        m_forgetHistory = true;
        QMetaObject::invokeMethod(
            this, [this] { forgetHistoryNow(); }, Qt::QueuedConnection);
    }
    // A product's barcode from the catalogue is a scan however it came.
    for (qsizetype at = 0; (!m_held || *m_held != Doubt::scan) && at + shortestKnownCode <= text.size(); ++at)
        for (qsizetype length = std::min(longestKnownCode, text.size() - at); length >= shortestKnownCode; --length)
            if (router.isKnownCode(text.mid(at, length))) {
                m_held = Doubt::scan;
                break;
            }
    if (m_refusedForPace && *m_refusedForPace != text)
        m_refusedForPace.reset();
    refresh();
}

QString ScanGuard::sentence(Doubt why) const
{
    if (m_doubtSentence)
        if (QString said = m_doubtSentence(why); !said.isEmpty())
            return said;
    const AppLocalizations &l10n = AppLocalizations::of(m_entry);
    switch (why) {
    case Doubt::scan:
        return l10n.text(u"A scan reached this field: clear it, then type the amount."_qs,
                         u"وصل مسح إلى هذا الحقل: أفرغه، ثم اكتب المبلغ."_qs);
    case Doubt::fastKeys:
        return l10n.text(u"Those keys came as fast as a scanner's: clear them, then type the amount."_qs,
                         u"وصلت هذه المفاتيح بسرعة الماسح: أفرغها، ثم اكتب المبلغ."_qs);
    case Doubt::pastedCode:
        return l10n.text(u"Eight characters in a row were pasted: clear them, then type the amount."_qs,
                         u"لُصقت ثمانية محارف متتالية: أفرغها، ثم اكتب المبلغ."_qs);
    case Doubt::fastEnter:
        break;
    }
    return l10n.text(u"Those keys came as fast as a scanner's: check the amount, then save again."_qs,
                     u"وصلت هذه المفاتيح بسرعة الماسح: تحقّق من المبلغ ثم احفظ مرة أخرى."_qs);
}

void ScanGuard::refresh()
{
    // A note not yet shown is drawn when it shows, in the language of its window.
    if (QLineEdit *field = amountField(); field && m_note && (m_note->isVisible() || m_held || m_refusedForPace)) {
        const AppLocalizations &l10n = AppLocalizations::of(field);
        QStringList kept;
        for (const Doubt why : {Doubt::scan, Doubt::fastKeys, Doubt::pastedCode, Doubt::fastEnter})
            kept << sentence(why);
        m_note->draw(m_held             ? sentence(*m_held)
                     : m_refusedForPace ? sentence(Doubt::fastEnter)
                                        : QString(),
                     m_held.has_value(), kept, l10n.text(u"Clear"_qs, u"إفراغ"_qs));
    }
    notify();
}

ScanListener::ScanListener(QWidget *owner, std::function<void(const QString &)> onScan)
    : ScanListener(
          owner,
          [onScan = std::move(onScan)](const QString &code) {
              onScan(code);
              return true;
          },
          0)
{
}

ScanListener *ScanListener::forBadges(QWidget *owner, std::function<bool(const QString &)> onBadge)
{
    return new ScanListener(owner, std::move(onBadge), 0);
}

ScanListener::ScanListener(QWidget *owner, std::function<bool(const QString &)> onScan, int)
    : QObject(owner), m_owner(owner), m_onScan(std::move(onScan))
{
    owner->installEventFilter(this);
    if (owner->isVisible())
        m_shownAt = ScanRouter::instance().nextShown();
    ScanRouter::instance().add(this);
}

ScanListener::~ScanListener()
{
    ScanRouter::instance().remove(this);
}

void ScanListener::setClock(Clock clock)
{
    ScanRouter::instance().m_clock = clock ? std::move(clock) : Clock(&DateTime::nowUtc);
}

Clock ScanListener::clock()
{
    return ScanRouter::instance().m_clock;
}

void ScanListener::setKnownCodes(QObject *owner, std::function<bool(const QString &)> isKnown)
{
    ScanRouter::instance().setKnownCodes(owner, std::move(isKnown));
}

bool ScanListener::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_owner && event->type() == QEvent::Show)
        m_shownAt = ScanRouter::instance().nextShown();
    return false;
}

QWidget *keepScansOut(QLineEdit *field, Guarded kind)
{
    const auto *guard = new ScanGuard(field, kind, [field]() -> std::function<void()> {
        return [field, text = field->text(), cursor = field->cursorPosition(), start = field->selectionStart(),
                length = field->selectionLength()] {
            field->setText(text);
            if (start >= 0)
                field->setSelection(start, length);
            else
                field->setCursorPosition(cursor);
        };
    });
    return guard->note();
}

void keepScansOut(QWidget *entry, Guarded kind, std::function<std::function<void()>()> save)
{
    new ScanGuard(entry, kind, std::move(save));
}

bool amountsReadyToSave(QWidget *form)
{
    return ScanRouter::instance().readyToSave(form);
}

AmountState amountState(const QLineEdit *field)
{
    const ScanGuard *guard = ScanRouter::instance().guardOf(field);
    if (!guard)
        return AmountState::sure;
    if (guard->held())
        return AmountState::held;
    if (guard->typing())
        return AmountState::typing;
    return guard->inDoubt() ? AmountState::inDoubt : AmountState::sure;
}

void watchAmountState(QLineEdit *field, QObject *context, std::function<void()> changed)
{
    if (ScanGuard *guard = ScanRouter::instance().guardOf(field))
        guard->watch(context, std::move(changed));
}

void setDoubtSentence(QLineEdit *field, std::function<QString(Doubt)> sentence)
{
    if (ScanGuard *guard = ScanRouter::instance().guardOf(field))
        guard->setDoubtSentence(std::move(sentence));
}

void settleAmount(QLineEdit *field)
{
    ScanRouter &router = ScanRouter::instance();
    if (ScanGuard *guard = router.guardOf(field))
        router.settleNow(guard);
}

std::optional<QString> padKeyOf(const QKeyEvent &event, bool decimal)
{
    if (event.key() == Qt::Key_Backspace)
        return QStringLiteral("⌫");
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return std::nullopt;
    const QString text = event.text();
    if (text.size() != 1)
        return std::nullopt;
    const QChar character = text.at(0);
    if (decimal && (character == u'.' || character == u',' || character == QChar(0x066B)))
        return QStringLiteral(".");
    const int digit = character.digitValue();
    if (digit < 0 || digit > 9)
        return std::nullopt;
    return QString::number(digit);
}

bool isEnterKey(const QKeyEvent &event)
{
    return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
}

void takeKeyboardIfFree(QWidget *screen)
{
    QWidget *focused = screen->window()->focusWidget();
    if (!focused || !focused->isVisible())
        screen->setFocus(Qt::OtherFocusReason);
}

} // namespace zarvo
