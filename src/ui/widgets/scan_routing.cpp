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

// Product codes are 8 to 14 characters (EAN-8 to GTIN-14).
constexpr qsizetype shortestKnownCode = 8;
constexpr qsizetype longestKnownCode = 14;

} // namespace

enum class Refusal { scan, pace };

// The line under a money field: the sentence while the field holds a scan or refused an Enter for its pace, and
// "Clear" while it holds a scan. Its place is kept whether anything shows or not, as high as the longest sentence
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

// A field kept from scans, registered with the router while it exists. For a money line edit it knows whether a
// scanner's burst reached it since it was last empty, and draws its note.
class ScanGuard : public QObject {
public:
    ScanGuard(QWidget *entry, Guarded kind, std::function<std::function<void()>()> save);
    ~ScanGuard() override;

    QWidget *entry() const { return m_entry; }
    Guarded kind() const { return m_kind; }
    std::function<void()> save() const { return m_save(); }
    QLineEdit *amountField() const { return m_kind == Guarded::amount ? qobject_cast<QLineEdit *>(m_entry) : nullptr; }
    QWidget *note() const { return m_note; }

    // Whether the field holds a scan.
    bool holdsScan() const { return m_holds; }
    // A scanner's burst reached the field.
    void reached()
    {
        if (m_holds)
            return;
        m_holds = true;
        refresh();
    }
    // Whether all of the field's text is selected, so that a character typed now takes its place.
    bool wholeSelected() const
    {
        const QLineEdit *field = amountField();
        return field && field->hasSelectedText() && field->selectedText().size() == field->text().size();
    }
    // An Enter or a save was refused: the note says why.
    void refused(Refusal why)
    {
        if (why == Refusal::pace)
            m_refusedForPace = amountField()->text();
        refresh();
    }
    // Whether keys into the field are still being judged.
    bool typing() const { return m_typing; }
    void setTyping(bool typing)
    {
        if (typing == m_typing)
            return;
        m_typing = typing;
        notify();
    }
    // The person confirmed keys refused for their pace: their Enter at that pace is taken from now on.
    bool paceTrusted() const { return m_paceTrusted; }
    void trustPace() { m_paceTrusted = true; }
    // The text an Enter was refused on for its pace, until the field changes.
    const std::optional<QString> &refusedForPace() const { return m_refusedForPace; }
    void setHeldSentence(std::function<QString()> sentence)
    {
        m_heldSentence = std::move(sentence);
        refresh();
    }
    // The undo history of a field just emptied or replaced whole goes, before anything else reaches the field.
    void forgetHistoryNow()
    {
        QLineEdit *field = amountField();
        if (!field || !std::exchange(m_forgetHistory, false))
            return;
        // Setting the text, the same text, starts the field's undo history afresh.
        field->setText(field->text());
    }
    void refresh();

    void watch(QObject *context, std::function<void()> changed)
    {
        m_watchers.emplace_back(QPointer<QObject>(context), std::move(changed));
    }

private:
    void textNow(const QString &text);
    void notify()
    {
        const auto watchers = m_watchers; // a watcher may add another
        for (const auto &[context, changed] : watchers)
            if (context)
                changed();
        std::erase_if(m_watchers, [](const auto &watcher) { return watcher.first.isNull(); });
    }

    QWidget *m_entry;
    Guarded m_kind;
    std::function<std::function<void()>()> m_save;
    // The text the field held when last seen, and whether all of it was selected then.
    QString m_seen;
    bool m_wholeSelected = false;
    bool m_holds = false;
    bool m_forgetHistory = false;
    bool m_typing = false;
    bool m_paceTrusted = false;
    std::optional<QString> m_refusedForPace;
    std::function<QString()> m_heldSentence;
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
        if (m_typing == guard) {
            m_typing = nullptr;
            m_settle.stop();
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

    // The field was emptied or its whole text replaced: the characters typed into it from now on are judged afresh
    // (the key that replaced the text, when one did, is their first).
    void restarted(ScanGuard *guard, const QString &text)
    {
        if (m_run && m_run->guard == guard &&
            !(m_run->replacing && m_run->keys.size() == 1 && text == QString(m_run->keys.front().character)))
            m_run.reset();
    }

    // See `amountsReadyToSave`.
    bool readyToSave(QWidget *form)
    {
        for (ScanGuard *guard : m_guards) {
            QWidget *entry = guard->entry();
            if (!guard->amountField() || !guard->holdsScan() || (entry != form && !form->isAncestorOf(entry)))
                continue;
            entry->setFocus(Qt::OtherFocusReason);
            guard->refused(Refusal::scan);
            return false;
        }
        return true;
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

    // Characters typed in a row into one money field (see the header).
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
                        settle();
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
            m_typing = nullptr;
            m_settle.stop();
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

    // Whether the run's characters are a scan: `scanCharacters` or more of them in a row, at least half of whose gaps
    // between strokes came at a scanner's pace.
    static bool isScan(const std::vector<Typed> &keys)
    {
        if (keys.size() < std::size_t(ScanListener::scanCharacters))
            return false;
        const auto strokes = strokesOf(keys);
        for (std::size_t first = 0; first < strokes.size(); ++first) {
            int gaps = 0;
            int quick = 0;
            for (std::size_t last = first + 1; last < strokes.size(); ++last) {
                ++gaps;
                if (keys[strokes[last].first].micros - keys[strokes[last - 1].second].micros <=
                    micros(ScanListener::scannerGap))
                    ++quick;
                const std::size_t characters = strokes[last].second - strokes[first].first + 1;
                if (characters >= std::size_t(ScanListener::scanCharacters) && 2 * quick >= gaps)
                    return true;
            }
        }
        return false;
    }

    // Whether an Enter after these keys comes at a scanner's pace: the last strokes each at most `scannerGap` after
    // the one before, at least `quickStrokes` of them with the Enter, whose gaps average at most `scannerPace`.
    static bool atScannersPace(const std::vector<Typed> &keys)
    {
        const auto strokes = strokesOf(keys);
        std::size_t first = strokes.size() - 1;
        while (first > 0 && keys[strokes[first].first].micros - keys[strokes[first - 1].second].micros <=
                                micros(ScanListener::scannerGap))
            --first;
        const std::size_t count = strokes.size() - first;
        if (count < std::size_t(ScanListener::quickStrokes))
            return false;
        const std::int64_t gaps = keys.back().micros - keys[strokes[first].second].micros;
        return gaps / std::int64_t(count - 1) <= micros(ScanListener::scannerPace);
    }

    // Every key-down, before any control has it: follows what is typed into a money field (the rule is in the
    // header); answers whether the key is withheld from it (only an Enter that saves nothing is).
    bool keyDown(const ScannedKey &key)
    {
        m_endedScan.reset();
        ScanGuard *guard = focusedGuard();
        if (!guard || !guard->amountField()) {
            m_run.reset();
            settle();
            return false;
        }
        if (isModifier(key.key))
            return false;
        guard->forgetHistoryNow();
        const bool together = m_lastKey && m_lastKey->first == guard && key.micros >= m_lastKey->second &&
                              key.micros - m_lastKey->second <= micros(ScanListener::burstGap);
        const std::optional<std::int64_t> lastMicros = together ? std::optional(m_lastKey->second) : std::nullopt;
        m_lastKey.emplace(guard, key.micros);
        if (m_run && (m_run->guard != guard || !together))
            m_run.reset();
        const bool enter = key.key == Qt::Key_Return || key.key == Qt::Key_Enter;
        if (!enter)
            m_refusedAt.reset();
        typing(guard);
        if (enter)
            return enterDown(guard, key.micros, lastMicros);
        const QChar character = key.text.size() == 1 && isCharacter(key.text.at(0)) ? key.text.at(0) : QChar();
        if (character.isNull() || isDecimalPoint(character)) {
            m_run.reset();
            return false;
        }
        const bool replacing = guard->wholeSelected();
        if (replacing)
            m_run.reset();
        if (!m_run)
            m_run = Run{guard, {}, replacing, false};
        m_run->keys.push_back({character, key.micros});
        m_run->scan = m_run->scan || isScan(m_run->keys);
        if (m_run->scan)
            guard->reached();
        return false;
    }

    // An Enter into a money field: answers whether it is withheld. The keys before it are settled once it is judged.
    bool enterDown(ScanGuard *guard, std::int64_t at, std::optional<std::int64_t> lastMicros)
    {
        QLineEdit *field = guard->amountField();
        const bool rightAfter = lastMicros && at - *lastMicros <= micros(ScanListener::scannerGap);
        std::vector<Typed> keys = m_run ? m_run->keys : std::vector<Typed>{};
        keys.push_back({QChar(), at});
        const bool withheld = [&] {
            if (m_refusedAt && m_refusedAt->first == guard && rightAfter)
                return true; // the second Enter of CR+LF
            if (guard->holdsScan()) {
                guard->refused(Refusal::scan);
                return true;
            }
            if (atScannersPace(keys) && !guard->paceTrusted()) {
                guard->refused(Refusal::pace);
                return true;
            }
            if (guard->refusedForPace() == field->text())
                guard->trustPace();
            return false;
        }();
        if (withheld)
            m_refusedAt.emplace(guard, at);
        if (m_run && m_run->scan) {
            QString code;
            for (const Typed &typed : m_run->keys)
                code += typed.character;
            m_endedScan.emplace(guard, code);
        }
        m_run.reset();
        settle();
        return withheld;
    }

    // Keys are being typed into the guard's field.
    void typing(ScanGuard *guard)
    {
        if (m_typing && m_typing != guard)
            m_typing->setTyping(false);
        m_typing = guard;
        m_lastKeyAt = m_clock().microsSinceEpoch();
        guard->setTyping(true);
        if (!m_settle.isActive())
            m_settle.start();
    }

    // Keys typed a burst's window ago are settled.
    void settleWhenQuiet()
    {
        if (m_typing && m_clock().microsSinceEpoch() - m_lastKeyAt < micros(ScanListener::burstGap))
            return;
        settle();
    }

    void settle()
    {
        m_settle.stop();
        if (ScanGuard *guard = std::exchange(m_typing, nullptr))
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
    // The field whose keys are being typed, and when its last key came by the scanner's clock.
    ScanGuard *m_typing = nullptr;
    std::int64_t m_lastKeyAt = 0;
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
        QObject::connect(field, &QLineEdit::textChanged, this, [this](const QString &text) { textNow(text); });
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

void ScanGuard::textNow(const QString &text)
{
    const bool replaced = text.isEmpty() || (m_wholeSelected && text != m_seen);
    m_seen = text;
    if (replaced) {
        m_holds = false;
        ScanRouter::instance().restarted(this, text);
        if (!m_forgetHistory) {
            m_forgetHistory = true;
            QMetaObject::invokeMethod(
                this, [this] { forgetHistoryNow(); }, Qt::QueuedConnection);
        }
    }
    // A product's barcode from the catalogue is a scan however it came.
    const ScanRouter &router = ScanRouter::instance();
    for (qsizetype at = 0; !m_holds && at + shortestKnownCode <= text.size(); ++at)
        for (qsizetype length = std::min(longestKnownCode, text.size() - at); length >= shortestKnownCode; --length)
            if (router.isKnownCode(text.mid(at, length))) {
                m_holds = true;
                break;
            }
    if (m_refusedForPace && *m_refusedForPace != text)
        m_refusedForPace.reset();
    m_wholeSelected = wholeSelected();
    refresh();
}

void ScanGuard::refresh()
{
    // A note not yet shown is drawn when it shows, in the language of its window.
    if (QLineEdit *field = amountField(); field && m_note && (m_note->isVisible() || m_holds || m_refusedForPace)) {
        const AppLocalizations &l10n = AppLocalizations::of(field);
        const QString held = m_heldSentence
                                 ? m_heldSentence()
                                 : l10n.text(u"A scan reached this field: clear it, then type the amount."_qs,
                                             u"وصل مسح إلى هذا الحقل: أفرغه، ثم اكتب المبلغ."_qs);
        const QString pace = l10n.text(u"Those keys came as fast as a scanner's: check the amount, then save again."_qs,
                                       u"وصلت هذه المفاتيح بسرعة الماسح: تحقّق من المبلغ ثم احفظ مرة أخرى."_qs);
        m_note->draw(m_holds            ? held
                     : m_refusedForPace ? pace
                                        : QString(),
                     m_holds, {held, pace}, l10n.text(u"Clear"_qs, u"إفراغ"_qs));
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
    if (guard->holdsScan())
        return AmountState::holdsScan;
    return guard->typing() ? AmountState::typing : AmountState::sure;
}

void watchAmountState(QLineEdit *field, QObject *context, std::function<void()> changed)
{
    if (ScanGuard *guard = ScanRouter::instance().guardOf(field))
        guard->watch(context, std::move(changed));
}

void setHeldSentence(QLineEdit *field, std::function<QString()> sentence)
{
    if (ScanGuard *guard = ScanRouter::instance().guardOf(field))
        guard->setHeldSentence(std::move(sentence));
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
