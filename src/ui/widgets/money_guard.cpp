#include "ui/widgets/money_guard.h"

#include "domain/money.h"
#include "l10n/app_localizations.h"
#include "look/barcode_scanner.h"
#include "ui/widgets/amount_reader.h"
#include "ui/widgets/bidi_text.h"
#include "ui/widgets/common_controls.h"
#include "ui/widgets/money_keys.h"
#include "ui/widgets/scan_routing.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace zarvo {

namespace {

using money_keys::Typed;

constexpr std::int64_t micros(std::chrono::milliseconds duration)
{
    return std::chrono::microseconds(duration).count();
}

// Product codes are 8 to 14 characters (EAN-8 to GTIN-14).
constexpr qsizetype shortestKnownCode = 8;
constexpr qsizetype longestKnownCode = 14;

// The keys that reach a window while it is in front go nowhere: neither its buttons nor any field behind it have
// them. Escape closes it as a no.
class KeysToNobody : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride: {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Escape && event->type() == QEvent::KeyPress)
                if (auto *dialog = qobject_cast<QDialog *>(parent()))
                    dialog->reject();
            event->accept();
            return true;
        }
        case QEvent::InputMethod:
            return true;
        default:
            return false;
        }
    }
};

Doubt doubtOf(money_keys::Held held)
{
    return held == money_keys::Held::scan ? Doubt::scan : Doubt::fastKeys;
}

// The line under a money field: the sentence while the field is held or its text in doubt, and "Clear" while it is
// held. Its place is kept whether anything shows or not, as high as the longest sentence needs at its width, so that
// nothing else in the form moves.
class MoneyNote : public QWidget {
public:
    MoneyNote(QLineEdit *field, std::function<void()> redraw) : m_field(field), m_redraw(std::move(redraw))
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

// The guard of one money field, while the field exists: whether the field is held (a scanner's burst, keys as fast
// as a scanner's or a pasted code reached it since it was last empty) or its text is in doubt (keys refused for their
// pace), and its note.
class MoneyGuard : public QObject {
public:
    explicit MoneyGuard(QLineEdit *field);
    ~MoneyGuard() override;

    QLineEdit *field() const { return m_field; }
    QWidget *note() const { return m_note; }

    // Why the field is held, if it is.
    const std::optional<Doubt> &held() const { return m_held; }
    // What the field showed when something last reached it while held (keys, a paste), until it is emptied.
    const QString &heldText() const { return m_heldText; }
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
        return m_field->hasSelectedText() && m_field->selectedText().size() == m_field->text().size();
    }
    // An Enter, a Tab or the keys' settling was refused for the keys' pace, or the field's last keys were a stalled
    // code's first: the note says so until the person confirms the text with their Enter or empties the field.
    void refusedForPace()
    {
        m_inDoubt = true;
        m_enterWithheld = false;
        refresh();
    }
    // An Enter or a Tab came too soon after a refusal to be the person's answer to it: the note asks for Enter again
    // in a moment.
    void enterWithheld()
    {
        if (!m_inDoubt || m_enterWithheld)
            return;
        m_enterWithheld = true;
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
    // The person confirmed keys refused for their pace: their Enter at that pace is taken for the text they
    // confirmed, and any later change is judged afresh.
    bool paceTrusted() const { return m_trusted == m_field->text(); }
    void trustPace()
    {
        m_trusted = m_field->text();
        m_inDoubt = false;
        m_enterWithheld = false;
        refresh();
    }
    // Why the field is held, or its text in doubt; none when it is neither.
    std::optional<Doubt> doubt() const
    {
        if (m_held)
            return m_held;
        if (!m_inDoubt)
            return std::nullopt;
        return m_enterWithheld ? Doubt::enterTooSoon : Doubt::fastEnter;
    }
    // The person ended an edit of the field (see `watchAmountEntered`); `last` when its page goes. A field that
    // stores without a Save stores a large amount only once the person confirms it: they are asked now, unless the
    // page goes, and told again on their yes.
    void entered(bool last = false)
    {
        notify(m_enteredWatchers);
        if (!last && !m_enteredWatchers.empty() && !m_held && !m_inDoubt && !m_typing && largeUnconfirmed())
            askLarge([this] { notify(m_enteredWatchers); });
    }
    // Whether the field shows a large amount (`isLargeAmount`) that the person has not confirmed.
    bool largeUnconfirmed() const { return isLargeAmount(m_field->text()) && m_largeConfirmed != m_field->text(); }
    // Whether the large-amount question of this field is showing.
    bool asking() const { return m_asking && m_asking->isVisible(); }
    // Asks the person whether the large amount the field shows is theirs; on their yes that text is confirmed and
    // `confirmed` runs on the next turn. Answered no, the field keeps its text and takes the keyboard again.
    void askLarge(std::function<void()> confirmed)
    {
        if (asking())
            return;
        const QString text = m_field->text();
        const std::optional<Decimal> amount = readAmount(text);
        if (!amount)
            return;
        m_asking = askLargeAmount(
            m_field, amount->toDouble(), this,
            [this, text, confirmed = std::move(confirmed)] {
                if (m_field->text() != text)
                    return;
                m_largeConfirmed = text;
                refresh();
                if (confirmed)
                    QMetaObject::invokeMethod(this, confirmed, Qt::QueuedConnection);
            },
            [this] { m_field->setFocus(Qt::OtherFocusReason); });
    }
    void watchEntered(QObject *context, std::function<void()> entered)
    {
        m_enteredWatchers.emplace_back(QPointer<QObject>(context), std::move(entered));
    }
    // A sentence the note shows while the field is neither held nor in doubt, until the person changes the field.
    void setRemark(const QString &remark)
    {
        m_remark = remark;
        refresh();
    }
    // Whether the text was refused for its pace and not yet confirmed.
    bool inDoubt() const { return m_inDoubt; }
    // The field's last character key: when it was pressed (by its own stamp and by the scanner's clock), and whether
    // it came at most `money_keys::scanRowGap` after the key before it in the same run (a stalled code's first keys
    // may end so). Any other change of the field forgets it.
    void keyTyped(std::int64_t micros, std::int64_t clockMicros, bool quick)
    {
        m_lastKeyMicros = micros;
        m_lastKeyClock = clockMicros;
        m_quickTail = quick;
    }
    void forgetTail() { m_quickTail = false; }
    bool quickTail() const { return m_quickTail; }
    std::int64_t lastKeyMicros() const { return m_lastKeyMicros; }
    std::int64_t lastKeyClock() const { return m_lastKeyClock; }
    void setDoubtSentence(std::function<QString(Doubt)> sentence)
    {
        m_doubtSentence = std::move(sentence);
        refresh();
    }
    // The field keeps no undo history: whatever changed it, its history goes before anything else reaches it, so
    // that neither undo nor redo (keys or the context menu) can bring a text back.
    void forgetHistoryNow()
    {
        if (!std::exchange(m_forgetHistory, false) || (!m_field->isUndoAvailable() && !m_field->isRedoAvailable()))
            return;
        const int cursor = m_field->cursorPosition();
        const int start = m_field->selectionStart();
        const int length = m_field->selectedText().size();
        // Setting the text, the same text, starts the field's undo history afresh; the cursor and the selection are
        // put back as they were.
        m_field->setText(m_field->text());
        if (start < 0)
            m_field->setCursorPosition(cursor);
        else if (cursor == start)
            m_field->setSelection(start + length, -length);
        else
            m_field->setSelection(start, length);
    }
    void refresh();

    void watch(QObject *context, std::function<void()> changed)
    {
        m_watchers.emplace_back(QPointer<QObject>(context), std::move(changed));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using Watchers = std::vector<std::pair<QPointer<QObject>, std::function<void()>>>;

    void textNow(const QString &text, bool edited);
    void notify() { notify(m_watchers); }
    static void notify(Watchers &watchers)
    {
        const Watchers now = watchers; // a watcher may add another
        for (const auto &[context, changed] : now)
            if (context)
                changed();
        std::erase_if(watchers, [](const auto &watcher) { return watcher.first.isNull(); });
    }
    QString sentence(Doubt why) const;

    QLineEdit *m_field;
    ScannerUse m_scannerUse;
    // The text the field held when last seen, and whether all of it was selected then.
    QString m_seen;
    bool m_wholeSelected = false;
    // The person changed the text (a key, a paste, a drop, the context menu), not the program.
    bool m_edited = false;
    std::optional<Doubt> m_held;
    QString m_heldText;
    bool m_forgetHistory = false;
    bool m_typing = false;
    // The text whose pace the person confirmed with their Enter.
    std::optional<QString> m_trusted;
    // The text is in doubt for its keys' pace, and an Enter was withheld since as too soon after the refusal.
    bool m_inDoubt = false;
    bool m_enterWithheld = false;
    std::int64_t m_lastKeyMicros = 0;
    std::int64_t m_lastKeyClock = 0;
    bool m_quickTail = false;
    // The large amount the person confirmed, and the question asking them while it shows.
    std::optional<QString> m_largeConfirmed;
    QPointer<QDialog> m_asking;
    std::function<QString(Doubt)> m_doubtSentence;
    QString m_remark;
    QPointer<MoneyNote> m_note;
    Watchers m_watchers;
    Watchers m_enteredWatchers;
};

// What the money fields share: the keys typed in a row into one of them, the settling of those keys, and what the
// last Enter refused or ended.
class MoneyKeys {
public:
    static MoneyKeys &instance()
    {
        static MoneyKeys keys;
        return keys;
    }

    void add(MoneyGuard *guard) { m_guards.push_back(guard); }

    void remove(MoneyGuard *guard)
    {
        std::erase(m_guards, guard);
        if (m_run && m_run->guard == guard)
            m_run.reset();
        if (m_refusedAt && m_refusedAt->first == guard)
            m_refusedAt.reset();
        if (m_endedScan && m_endedScan->first == guard)
            m_endedScan.reset();
        if (m_typed && m_typed->first == guard)
            m_typed.reset();
        if (m_erasing == guard)
            m_erasing = nullptr;
        if (m_typing == guard) {
            m_typing = nullptr;
            m_settle.stop();
            m_quietSeen = false;
        }
        if (m_leftQuick && m_leftQuick->guard == guard)
            m_leftQuick.reset();
        if (m_pending == guard) {
            m_pending = nullptr;
            m_follow.stop();
        }
        if (m_guards.empty()) {
            m_run.reset();
            m_refusedAt.reset();
            m_endedScan.reset();
            m_typed.reset();
        }
    }

    void setKnownCodes(QObject *owner, std::function<bool(const QString &)> isKnown)
    {
        m_knownOwner = owner;
        m_isKnown = std::move(isKnown);
    }
    bool isKnownCode(const QString &text) const { return m_knownOwner && m_isKnown && m_isKnown(text); }

    // A text that a held money field showed, or that was taken out of one (a cut, a selection dragged away), and why
    // the field was held: pasted back anywhere, it holds that field again.
    void rememberHeld(const QString &text, Doubt why)
    {
        const QString kept = text.trimmed();
        if (kept.isEmpty())
            return;
        std::erase_if(m_heldTexts, [&](const auto &held) { return held.first == kept; });
        m_heldTexts.emplace_back(kept, why);
        if (m_heldTexts.size() > 64)
            m_heldTexts.erase(m_heldTexts.begin());
    }
    // Whether a pasted text is held: one remembered (`rememberHeld`), or a part of two characters or more of what a
    // held money field other than `into` showed, until that field is emptied (a copy or a selection taken from it).
    std::optional<Doubt> heldBefore(const QString &text, const MoneyGuard *into) const
    {
        const QString pasted = text.trimmed();
        for (const auto &[held, why] : m_heldTexts)
            if (held == pasted)
                return why;
        if (pasted.size() < 2)
            return std::nullopt;
        for (const MoneyGuard *guard : m_guards)
            if (guard != into && guard->held() && guard->heldText().contains(pasted))
                return guard->held();
        return std::nullopt;
    }

    // The field was emptied or its whole text replaced by a key: the characters typed into it from now on are judged
    // afresh (the key that replaced the text, when one did, is their first).
    void restarted(MoneyGuard *guard, const QString &text)
    {
        if (m_run && m_run->guard == guard &&
            !(m_run->replacing && m_run->keys.size() == 1 && text == QString(m_run->keys.front().character)))
            m_run.reset();
    }
    // Something other than a key changed the field (a paste, a drop): the keys before it are no longer in a row.
    void endRun(MoneyGuard *guard)
    {
        if (m_run && m_run->guard == guard)
            m_run.reset();
    }
    // The character of the key being typed into the guard's field, or the text an input method is committing to it,
    // once: what a change of its text that this key or commit explains put there.
    std::optional<QString> takeTyped(MoneyGuard *guard)
    {
        if (!m_typed || m_typed->first != guard)
            return std::nullopt;
        return std::exchange(m_typed, std::nullopt)->second;
    }
    // Whether the key being handled in the guard's field erases (Backspace, Delete): what it takes out goes nowhere
    // it could be pasted from.
    bool erasing(const MoneyGuard *guard) const { return m_erasing == guard; }
    // See `money_guard::takeEndedScan`.
    std::optional<QString> takeEndedScan(const QWidget *entry)
    {
        if (!m_endedScan || m_endedScan->first->field() != entry)
            return std::nullopt;
        return std::exchange(m_endedScan, std::nullopt)->second;
    }

    // See `amountsReadyToSave`.
    bool readyToSave(QWidget *form, const std::function<void()> &confirmed)
    {
        const auto inForm = [form](const MoneyGuard *guard) {
            return guard->field() == form || form->isAncestorOf(guard->field());
        };
        for (MoneyGuard *guard : m_guards) {
            if (!guard->held() || !inForm(guard))
                continue;
            guard->field()->setFocus(Qt::OtherFocusReason);
            guard->refusedHeld();
            return false;
        }
        for (MoneyGuard *guard : m_guards) {
            if (!inForm(guard) || (!guard->asking() && !guard->largeUnconfirmed()))
                continue;
            guard->askLarge(confirmed);
            return false;
        }
        return true;
    }

    // The keys typed into the guard's field settle now.
    void settleNow(MoneyGuard *guard)
    {
        if (m_typing == guard)
            settle(true);
    }

    // The person's edit of the guard's field ends: an Enter or a Tab let through, the focus leaving it, or (`last`)
    // its page going. Keys that ended quick may be a stalled code's first, whose rest may reach the next field: the
    // field's edit ends once `money_keys::followGap` has passed since them with no code in another field, and in doubt
    // when one came (or when the page goes before).
    void endEdit(MoneyGuard *guard, bool last)
    {
        settleNow(guard);
        if (m_pending == guard) {
            if (!last)
                return;
            stopPending();
            guard->refusedForPace();
            guard->entered(true);
            return;
        }
        const std::int64_t now = ScanListener::clock()().microsSinceEpoch();
        if (guard->quickTail() && now - guard->lastKeyClock() < micros(money_keys::followGap)) {
            if (!last)
                m_leftQuick = LeftQuick{guard, guard->lastKeyMicros()};
            if (!guard->held() && !guard->inDoubt() && !guard->paceTrusted()) {
                if (last) {
                    guard->refusedForPace();
                } else {
                    if (m_pending)
                        resolvePending();
                    m_pending = guard;
                    guard->setTyping(true);
                    m_follow.start();
                    return;
                }
            }
        }
        guard->entered(last);
    }

    MoneyGuard *guardOf(const QWidget *entry) const
    {
        for (MoneyGuard *guard : m_guards)
            if (guard->field() == entry)
                return guard;
        return nullptr;
    }

    // Every key-down, before any control has it: follows what is typed into a money field (the rule is in the
    // header); answers whether the key is withheld from it (only an Enter or a Tab that is refused is).
    bool keyDown(const ScannedKey &key)
    {
        m_endedScan.reset();
        m_typed.reset();
        // Commits are put on the keys' clock by this (see `committed`).
        m_keyOffset = key.micros - ScanListener::clock()().microsSinceEpoch();
        MoneyGuard *guard = focused();
        if (!guard) {
            settle(true);
            m_run.reset();
            return false;
        }
        if (isModifier(key.key))
            return false;
        guard->forgetHistoryNow();
        if (m_run && m_run->guard != guard)
            m_run.reset();
        // The person is back in a field whose edit was waiting on a stalled code: its keys go on.
        if (m_pending == guard) {
            m_pending = nullptr;
            m_follow.stop();
        }
        const bool enter = key.key == Qt::Key_Return || key.key == Qt::Key_Enter;
        const bool tab = key.key == Qt::Key_Tab || key.key == Qt::Key_Backtab;
        // Nobody reads a refusal that quickly: an Enter or a Tab so soon after it is the scanner's (the LF of its
        // CR+LF, a Tab after its CR).
        const bool rightAfterRefusal = m_refusedAt && m_refusedAt->first == guard &&
                                       key.micros >= m_refusedAt->second &&
                                       key.micros - m_refusedAt->second < micros(money_keys::readGap);
        if (!enter && !tab)
            m_refusedAt.reset();
        typing(guard);
        if (enter || tab)
            return endDown(guard, key.micros, enter, rightAfterRefusal);
        const QChar character =
            key.text.size() == 1 && money_keys::isCharacter(key.text.at(0)) ? key.text.at(0) : QChar();
        if (character.isNull()) {
            // A key that types nothing (Backspace, an arrow, Ctrl+V) is the person's: the keys before it are no
            // longer in a row.
            m_run.reset();
            guard->forgetTail();
            if (key.key == Qt::Key_Backspace || key.key == Qt::Key_Delete) {
                m_erasing = guard;
                QMetaObject::invokeMethod(
                    &m_settle, [this] { m_erasing = nullptr; }, Qt::QueuedConnection);
            }
            return false;
        }
        typed(guard, QString(character), key.micros, false);
        return false;
    }

    // An input method commits `text` to the guard's field: its characters are typed now, one stroke, on the clock
    // of the keys' own stamps (the keys of the field are judged with them), never a scanner's; a commit holding a row
    // of `money_keys::scanCharacters` characters is judged by that count alone.
    void committed(MoneyGuard *guard, const QString &text)
    {
        if (text.isEmpty())
            return;
        m_endedScan.reset();
        m_typed.reset();
        const std::int64_t now = ScanListener::clock()().microsSinceEpoch() + m_keyOffset.value_or(0);
        guard->forgetHistoryNow();
        if (m_run && m_run->guard != guard)
            m_run.reset();
        if (m_pending == guard) {
            m_pending = nullptr;
            m_follow.stop();
        }
        m_refusedAt.reset();
        typing(guard);
        typed(guard, text, now, true);
        if (text.size() > 1 && money_keys::pastedRow(text) >= money_keys::scanCharacters)
            guard->reached(Doubt::fastKeys);
    }

    // The money field that has the keyboard of the window in front: its own, or the nearest of its parents in that
    // window.
    MoneyGuard *focused() const
    {
        QWidget *front = frontWindow();
        QWidget *focusedWidget = front ? front->focusWidget() : QApplication::focusWidget();
        for (QWidget *widget = focusedWidget; widget; widget = widget->parentWidget()) {
            if (MoneyGuard *guard = guardOf(widget))
                return guard;
            if (widget->isWindow())
                break;
        }
        return nullptr;
    }

private:
    // Characters typed in a row into one money field (see the header); a decimal point is among them.
    struct Run {
        MoneyGuard *guard;
        std::vector<Typed> keys;
        // Its first character took the place of the field's whole text.
        bool replacing = false;
        // It is a scan.
        bool scan = false;
    };

    // A money field the focus left right after quick keys: its last key's stamp.
    struct LeftQuick {
        MoneyGuard *guard;
        std::int64_t lastKeyMicros;
    };

    MoneyKeys()
    {
        // While keys are being typed, looks now and then whether they have settled.
        m_settle.setInterval(std::chrono::milliseconds(50));
        QObject::connect(&m_settle, &QTimer::timeout, [this] { settleWhenQuiet(); });
        // While an edit waits on a stalled code, looks now and then whether its time has passed.
        m_follow.setInterval(std::chrono::milliseconds(50));
        QObject::connect(&m_follow, &QTimer::timeout, [this] {
            if (m_pending &&
                ScanListener::clock()().microsSinceEpoch() - m_pending->lastKeyClock() >= micros(money_keys::followGap))
                resolvePending();
        });
    }

    // The edit that waited on a stalled code ends: no code came.
    void resolvePending()
    {
        MoneyGuard *guard = std::exchange(m_pending, nullptr);
        m_follow.stop();
        if (!guard)
            return;
        guard->setTyping(false);
        guard->entered();
    }
    void stopPending()
    {
        if (MoneyGuard *guard = std::exchange(m_pending, nullptr))
            guard->setTyping(false);
        m_follow.stop();
    }

    // Whether keys into the guard's field (`keys`, an Enter or a Tab last or none) are the rest of a code that
    // stalled in the field the focus left just before, whose last keys were quick: a scan by themselves, or quick
    // keys of their own. Then this field holds a scan and that one is in doubt (its edit, if still waiting, ends so).
    bool follows(MoneyGuard *guard, const std::vector<Typed> &keys)
    {
        if (!m_leftQuick || m_leftQuick->guard == guard || keys.empty())
            return false;
        const std::int64_t after = keys.front().micros - m_leftQuick->lastKeyMicros;
        if (after < 0 || after > micros(money_keys::followGap))
            return false;
        // A code's rest has what a person's keys do not: three keys each within `chordGap` of the one before (a scan
        // by itself), or its CR, LF or Tab within `scanRowGap` of the character before it. Two characters pressed
        // together are a person's.
        const bool suffixQuick = keys.back().character.isNull() && money_keys::endsQuick(keys, money_keys::scanRowGap);
        if (money_keys::isScan(keys) != money_keys::Held::scan && !suffixQuick)
            return false;
        MoneyGuard *left = std::exchange(m_leftQuick, std::nullopt)->guard;
        left->forgetTail();
        guard->reached(Doubt::scan);
        if (!left->held() && !left->inDoubt())
            left->refusedForPace();
        if (m_pending == left) {
            stopPending();
            left->entered();
        }
        return true;
    }

    static bool isModifier(int key)
    {
        return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
               key == Qt::Key_AltGr || key == Qt::Key_CapsLock || key == Qt::Key_NumLock;
    }

    // The characters of `text` are typed into the guard's field at `at` (one stroke), before the field has them.
    void typed(MoneyGuard *guard, const QString &text, std::int64_t at, bool committed)
    {
        const bool replacing = guard->wholeSelected();
        if (replacing)
            m_run.reset();
        if (!m_run)
            m_run = Run{guard, {}, replacing, false};
        bool joined = false;
        for (const QChar character : text) {
            if (!money_keys::isCharacter(character))
                continue;
            m_run->keys.push_back({character, at, std::exchange(joined, true), committed});
        }
        guard->keyTyped(at, ScanListener::clock()().microsSinceEpoch(),
                        money_keys::endsQuick(m_run->keys, money_keys::scanRowGap));
        m_typed.emplace(guard, text);
        // The field has the key before the event loop turns: a key that changed nothing is forgotten then.
        QMetaObject::invokeMethod(
            &m_settle, [this] { m_typed.reset(); }, Qt::QueuedConnection);
        if (const std::optional<money_keys::Held> scan = money_keys::isScan(m_run->keys)) {
            m_run->scan = m_run->scan || *scan == money_keys::Held::scan;
            guard->reached(doubtOf(*scan));
        }
        follows(guard, m_run->keys);
    }

    // An Enter or a Tab into a money field: answers whether it is withheld. The keys before it are settled once it
    // is judged. A Tab moves on from a held field (to its "Clear"). A refusal starts the read gap; an Enter or a Tab
    // withheld within it does not start it again.
    bool endDown(MoneyGuard *guard, std::int64_t at, bool enter, bool rightAfterRefusal)
    {
        std::vector<Typed> keys = m_run ? m_run->keys : std::vector<Typed>{};
        keys.push_back({QChar(), at});
        // A suffix right after the keys ends a code where it is: nothing of it goes on in another field.
        if (money_keys::endsQuick(keys, money_keys::scanRowGap))
            guard->forgetTail();
        bool refused = false;
        const bool withheld = [&] {
            if (guard->held()) {
                if (enter) {
                    guard->refusedHeld();
                    refused = !rightAfterRefusal;
                }
                return enter;
            }
            if (rightAfterRefusal) {
                guard->enterWithheld(); // the second Enter of CR+LF, a Tab after a CR, the person too soon
                return true;
            }
            refused = true;
            // Quick keys that this one makes a scanner's row of (a CR right after a stalled code's last keys).
            if (const std::optional<money_keys::Held> scan = keys.size() > 1 ? money_keys::isScan(keys) : std::nullopt;
                scan && *scan == money_keys::Held::scan) {
                guard->reached(Doubt::scan);
                return true;
            }
            if (follows(guard, keys))
                return true;
            if (money_keys::atScannersPace(keys) && !guard->paceTrusted()) {
                guard->refusedForPace();
                return true;
            }
            refused = false;
            if (guard->inDoubt())
                guard->trustPace();
            return false;
        }();
        if (refused)
            m_refusedAt.emplace(guard, at);
        else if (!withheld)
            m_refusedAt.reset();
        if (enter && m_run && m_run->scan) {
            QString code;
            for (const Typed &typed : m_run->keys)
                code += typed.character;
            m_endedScan.emplace(guard, code);
        }
        m_run.reset();
        settle(false);
        if (!withheld) {
            if (enter)
                guard->entered();
            else
                endEdit(guard, false);
        }
        return withheld;
    }

    // Keys are being typed into the guard's field.
    void typing(MoneyGuard *guard)
    {
        if (m_typing && m_typing != guard)
            settle(true);
        m_typing = guard;
        m_lastKeyAt = ScanListener::clock()().microsSinceEpoch();
        m_quietSeen = false;
        guard->setTyping(true);
        if (!m_settle.isActive())
            m_settle.start();
    }

    // Keys typed a burst's window ago are settled: once the quiet is seen, and seen again at the next look with no
    // key in between, so that keys which waited behind a stall of the program reach the field before it settles.
    void settleWhenQuiet()
    {
        if (m_typing && ScanListener::clock()().microsSinceEpoch() - m_lastKeyAt < micros(money_keys::burstGap)) {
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
        MoneyGuard *guard = std::exchange(m_typing, nullptr);
        if (!guard)
            return;
        if (judge && m_run && m_run->guard == guard && !guard->held() && !guard->paceTrusted() && !guard->inDoubt() &&
            money_keys::atScannersPace(m_run->keys))
            guard->refusedForPace();
        guard->setTyping(false);
    }

    std::vector<MoneyGuard *> m_guards;
    std::optional<Run> m_run;
    // The field whose Enter was refused last, and when, until another key comes.
    std::optional<std::pair<MoneyGuard *, std::int64_t>> m_refusedAt;
    // The scan the last Enter into a money field ended, for the listener in front.
    std::optional<std::pair<MoneyGuard *, QString>> m_endedScan;
    QTimer m_settle;
    // The field whose keys are being typed, when its last key came by the scanner's clock, and whether the last look
    // found them quiet.
    MoneyGuard *m_typing = nullptr;
    std::int64_t m_lastKeyAt = 0;
    bool m_quietSeen = false;
    // The character of the key being typed into a money field (or the text being committed to it), until its change
    // of the text is seen.
    std::optional<std::pair<MoneyGuard *, QString>> m_typed;
    // The money field a Backspace or Delete is being handled in, until the event loop turns.
    const MoneyGuard *m_erasing = nullptr;
    // The money field the focus left right after quick keys, and the field whose edit waits on a stalled code's rest.
    std::optional<LeftQuick> m_leftQuick;
    MoneyGuard *m_pending = nullptr;
    QTimer m_follow;
    // A key's stamp less the scanner's clock when it was handled, at the last key-down.
    std::optional<std::int64_t> m_keyOffset;
    std::vector<std::pair<QString, Doubt>> m_heldTexts;
    QPointer<QObject> m_knownOwner;
    std::function<bool(const QString &)> m_isKnown;
};

MoneyGuard::MoneyGuard(QLineEdit *field) : QObject(field), m_field(field)
{
    MoneyKeys::instance().add(this);
    m_seen = field->text();
    m_note = new MoneyNote(field, [this] { refresh(); });
    QObject::connect(m_note->clearButton(), &QPushButton::clicked, this, [this] {
        m_field->clear();
        m_field->setFocus(Qt::OtherFocusReason);
    });
    // The person's changes are told apart from the program's: a line edit says `textEdited` just before
    // `textChanged` for the former only.
    QObject::connect(field, &QLineEdit::textEdited, this, [this] { m_edited = true; });
    QObject::connect(field, &QLineEdit::textChanged, this,
                     [this](const QString &text) { textNow(text, std::exchange(m_edited, false)); });
    QObject::connect(field, &QLineEdit::selectionChanged, this, [this] { m_wholeSelected = wholeSelected(); });
    // An input method's commits, and the focus leaving the field.
    field->installEventFilter(this);
}

bool MoneyGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::InputMethod)
        MoneyKeys::instance().committed(this, static_cast<QInputMethodEvent *>(event)->commitString());
    if (watched == m_field && event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason) {
        // The keys in a row settle and the person's edit ends as the focus leaves the field (a context menu takes it
        // only for a moment): on the next turn of the event loop, once what took the focus has it, so that a screen
        // going away hears nothing while it is taken apart.
        QTimer::singleShot(0, this, [this] {
            if (m_field->hasFocus())
                return;
            MoneyKeys::instance().endEdit(this, false);
        });
    }
    return false;
}

MoneyGuard::~MoneyGuard()
{
    MoneyKeys::instance().remove(this);
    // A note its owner never placed goes with the field.
    if (m_note && !m_note->parent())
        delete m_note;
    else if (m_note)
        m_note->orphan();
}

void MoneyGuard::textNow(const QString &text, bool edited)
{
    MoneyKeys &keys = MoneyKeys::instance();
    const QString before = std::exchange(m_seen, text);
    const std::optional<Doubt> heldBefore = m_held;
    const bool wholeBefore = std::exchange(m_wholeSelected, wholeSelected());
    const std::optional<QString> key = keys.takeTyped(this);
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
    const QString removed = wholeBefore ? before : before.mid(head, before.size() - head - tail);
    // A key (or an input method's commit) is handed to the field right after the guard saw it: a change the person
    // made then is its.
    const bool typed = edited && key;
    const auto restart = [&] {
        m_held.reset();
        m_heldText.clear();
        m_trusted.reset();
        m_inDoubt = false;
        m_enterWithheld = false;
        keys.restarted(this, text);
    };
    if (edited)
        m_remark.clear();
    // What the person took out of a held field (a cut, a selection dragged away) holds whatever field it is pasted
    // into; what Backspace or Delete erases goes nowhere it could be pasted from, and what is left is theirs.
    if (heldBefore && edited && !typed && !keys.erasing(this) && removed.size() > 1)
        keys.rememberHeld(removed, *heldBefore);
    if (text.isEmpty()) {
        restart();
    } else if (typed && wholeBefore && text == *key) {
        restart();
    } else if (edited && !typed && !inserted.isEmpty()) {
        // A paste or a drop, judged as keys are: over the whole text it starts afresh, and a code in it (a row of
        // `scanCharacters` characters or more, points not counted) holds the field.
        if (wholeBefore && inserted == text)
            restart();
        keys.endRun(this);
        if (!m_held && money_keys::pastedRow(inserted) >= money_keys::scanCharacters)
            m_held = Doubt::pastedCode;
        // A text that a held field showed, or that was taken out of one, is held again, whatever its length.
        if (!m_held)
            m_held = keys.heldBefore(inserted, this);
    }
    if (edited && !typed)
        m_quickTail = false;
    // Undo and redo never bring anything back: the history goes before anything else reaches the field.
    if (!m_forgetHistory && before != text) {
        m_forgetHistory = true;
        QMetaObject::invokeMethod(
            this, [this] { forgetHistoryNow(); }, Qt::QueuedConnection);
    }
    // A product's barcode from the catalogue is a scan however it came.
    for (qsizetype at = 0; (!m_held || *m_held != Doubt::scan) && at + shortestKnownCode <= text.size(); ++at)
        for (qsizetype length = std::min(longestKnownCode, text.size() - at); length >= shortestKnownCode; --length)
            if (keys.isKnownCode(text.mid(at, length))) {
                m_held = Doubt::scan;
                break;
            }
    // What a held field shows as something reaches it (a code's keys, a paste) is the code's: pasted anywhere, it is
    // held again, and so are its parts while this field holds it. What the person leaves by taking characters out,
    // or types over a part of the text, is not remembered.
    if (m_held && !inserted.isEmpty() && !(typed && !removed.isEmpty())) {
        keys.rememberHeld(text, *m_held);
        m_heldText = text;
    }
    refresh();
}

QString MoneyGuard::sentence(Doubt why) const
{
    if (m_doubtSentence)
        if (QString said = m_doubtSentence(why); !said.isEmpty())
            return said;
    const AppLocalizations &l10n = AppLocalizations::of(m_field);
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
    case Doubt::enterTooSoon:
        return l10n.text(u"Press Enter again in a moment, or clear the field and type the amount."_qs,
                         u"اضغط Enter ثانيةً بعد لحظة، أو أفرغ الحقل واكتب المبلغ."_qs);
    case Doubt::fastEnter:
        break;
    }
    return l10n.text(u"Those keys came as fast as a scanner's: check the amount, then save again."_qs,
                     u"وصلت هذه المفاتيح بسرعة الماسح: تحقّق من المبلغ ثم احفظ مرة أخرى."_qs);
}

void MoneyGuard::refresh()
{
    // A note not yet shown is drawn when it shows, in the language of its window.
    if (m_note && (m_note->isVisible() || m_held || m_inDoubt || !m_remark.isEmpty())) {
        const AppLocalizations &l10n = AppLocalizations::of(m_field);
        QStringList kept;
        for (const Doubt why : {Doubt::scan, Doubt::fastKeys, Doubt::pastedCode, Doubt::fastEnter, Doubt::enterTooSoon})
            kept << sentence(why);
        if (!m_remark.isEmpty())
            kept << m_remark;
        const std::optional<Doubt> why = doubt();
        m_note->draw(why ? sentence(*why) : m_remark, m_held.has_value(), kept, l10n.text(u"Clear"_qs, u"إفراغ"_qs));
    }
    notify();
}

} // namespace

bool isLargeAmount(double amount)
{
    return std::abs(amount) >= largeAmount;
}

bool isLargeAmount(const QString &text)
{
    const std::optional<Decimal> amount = readAmount(text);
    return amount && isLargeAmount(amount->toDouble());
}

QDialog *askLargeAmount(QWidget *over, double amount, QObject *context, std::function<void()> confirmed,
                        std::function<void()> declined)
{
    QWidget *parent = over->window();
    QDialog *dialog = makeConfirmDialog(parent, u"money.large"_qs, [amount](const AppLocalizations &l10n) {
        const QString shown = numberText(money(amount, QString()));
        return ConfirmTexts{
            l10n.text(u"A large amount"_qs, u"مبلغ كبير"_qs),
            l10n.text(u"This saves %1. A scanner's code reads like a large amount such as this: save it only if it "
                      u"is the amount you mean."_qs,
                      u"سيُحفظ %1. رمز الماسح يُقرأ كمبلغ كبير مثل هذا: احفظه فقط إن كان هو المبلغ الذي تقصده."_qs)
                .arg(shown),
            l10n.text(u"Save %1"_qs, u"حفظ %1"_qs).arg(shown), l10n.text(u"Correct it"_qs, u"تصحيحه"_qs)};
    });
    // Only a tap answers: the keys that come while it shows (a code's rest, its CR, LF or Tab) are nobody's.
    auto *keysToNobody = new KeysToNobody(dialog);
    dialog->installEventFilter(keysToNobody);
    for (QWidget *child : dialog->findChildren<QWidget *>()) {
        child->installEventFilter(keysToNobody);
        child->setFocusPolicy(Qt::NoFocus);
        if (auto *button = qobject_cast<QPushButton *>(child)) {
            button->setAutoDefault(false);
            button->setDefault(false);
        }
    }
    dialog->setWindowModality(Qt::WindowModal);
    // The window it stood over has the keyboard again once it is answered.
    QObject::connect(dialog, &QDialog::finished, parent, [parent] {
        if (parent->isVisible())
            parent->activateWindow();
    });
    // It goes with what asked it, answering nothing and telling nobody (the window may be going too).
    QObject::connect(context, &QObject::destroyed, dialog, [dialog] {
        dialog->disconnect();
        dialog->deleteLater();
    });
    QObject::connect(dialog, &QDialog::accepted, context, std::move(confirmed));
    if (declined)
        QObject::connect(dialog, &QDialog::rejected, context, std::move(declined));
    dialog->open();
    dialog->setFocus(Qt::OtherFocusReason);
    return dialog;
}

QWidget *guardMoneyField(QLineEdit *field)
{
    return (new MoneyGuard(field))->note();
}

bool amountsReadyToSave(QWidget *form, const std::function<void()> &confirmed)
{
    return MoneyKeys::instance().readyToSave(form, confirmed);
}

AmountState amountState(const QLineEdit *field)
{
    const MoneyGuard *guard = MoneyKeys::instance().guardOf(field);
    if (!guard)
        return AmountState::sure;
    if (guard->held())
        return AmountState::held;
    if (guard->typing())
        return AmountState::typing;
    return guard->inDoubt() || guard->largeUnconfirmed() ? AmountState::inDoubt : AmountState::sure;
}

void watchAmountState(QLineEdit *field, QObject *context, std::function<void()> changed)
{
    if (MoneyGuard *guard = MoneyKeys::instance().guardOf(field))
        guard->watch(context, std::move(changed));
}

void setDoubtSentence(QLineEdit *field, std::function<QString(Doubt)> sentence)
{
    if (MoneyGuard *guard = MoneyKeys::instance().guardOf(field))
        guard->setDoubtSentence(std::move(sentence));
}

void settleAmount(QLineEdit *field)
{
    MoneyKeys &keys = MoneyKeys::instance();
    if (MoneyGuard *guard = keys.guardOf(field))
        keys.endEdit(guard, true);
}

std::optional<Doubt> amountDoubt(const QLineEdit *field)
{
    const MoneyGuard *guard = MoneyKeys::instance().guardOf(field);
    return guard ? guard->doubt() : std::nullopt;
}

void watchAmountEntered(QLineEdit *field, QObject *context, std::function<void()> entered)
{
    if (MoneyGuard *guard = MoneyKeys::instance().guardOf(field))
        guard->watchEntered(context, std::move(entered));
}

void setAmountRemark(QLineEdit *field, const QString &remark)
{
    if (MoneyGuard *guard = MoneyKeys::instance().guardOf(field))
        guard->setRemark(remark);
}

void setKnownCodes(QObject *owner, std::function<bool(const QString &)> isKnown)
{
    MoneyKeys::instance().setKnownCodes(owner, std::move(isKnown));
}

namespace money_guard {

bool keyDown(const ScannedKey &key)
{
    return MoneyKeys::instance().keyDown(key);
}

bool isMoneyField(const QWidget *entry)
{
    return MoneyKeys::instance().guardOf(entry) != nullptr;
}

std::optional<QString> takeEndedScan(const QWidget *entry)
{
    return MoneyKeys::instance().takeEndedScan(entry);
}

} // namespace money_guard

} // namespace zarvo
