#include "ui/widgets/scan_routing.h"

#include "l10n/app_localizations.h"
#include "look/barcode_scanner.h"
#include "ui/widgets/screen_flow.h"
#include "ui/widgets/snack_bar.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace zarvo {

// A field kept from scans, registered with the router while it exists.
class ScanGuard : public QObject {
public:
    ScanGuard(QWidget *entry, Guarded kind, std::function<std::function<void()>()> save);
    ~ScanGuard() override;

    QWidget *entry() const { return m_entry; }
    Guarded kind() const { return m_kind; }
    std::function<void()> save() const { return m_save(); }
    // Keys were taken out of the field and the person has not typed into it since: what it holds is not saved.
    bool unseen() const { return m_unseen; }
    void setUnseen(bool unseen) { m_unseen = unseen; }

private:
    QWidget *m_entry;
    Guarded m_kind;
    std::function<std::function<void()>()> m_save;
    bool m_unseen = false;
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
        dropScannerWhenIdle();
    }

    std::uint64_t nextShown() { return ++m_shownCount; }

    Clock m_clock = &DateTime::nowUtc;

private:
    struct Held {
        ScanGuard *guard;
        std::function<void()> restore;
    };

    // The strokes typed into a money field since its last long pause, as far as they may still make a scan.
    struct Run {
        ScanGuard *guard;
        // When the last key counted was pressed, the character it typed (none for Enter) and how many characters
        // alike, that close together, its stroke holds.
        std::int64_t lastMicros = 0;
        QChar lastCharacter;
        int sameInStroke = 0;
        // The quick strokes in a row so far, the first of them counting.
        int quick = 0;
        // Puts back what the field held before the first of those strokes; whether it had stood still then (the
        // run's first stroke, after a long pause).
        std::function<void()> restore;
        bool atRest = true;
        // The same for the row before the last pause of up to `longestPause`, while there was one.
        std::function<void()> restoreBeforePause;
        bool atRestBeforePause = false;
        // The run is a scan: every key up to the next long pause is withheld. Whether the field's amount as put
        // back had stood still before the scan.
        bool scanning = false;
        bool putBackAtRest = false;
        // No slower key has come since the scan's quick strokes.
        bool unbroken = true;
    };

    void keepScanner()
    {
        if (!m_scanner)
            m_scanner = std::make_unique<BarcodeScanner>([this](const ScannedCode &code) { return take(code); },
                                                         [this](const ScannedKey &key) { return keyDown(key); },
                                                         [this] { burstStarting(); }, [this] { return m_clock(); });
    }

    void dropScannerWhenIdle()
    {
        if (m_listeners.empty() && m_guards.empty()) {
            m_scanner.reset();
            m_held.reset();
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

    // Every key-down, before any control has it: follows what is typed into a money field (the rule is in the
    // header); answers whether the key is withheld from it.
    bool keyDown(const ScannedKey &key)
    {
        ScanGuard *guard = focusedGuard();
        if (!guard || guard->kind() != Guarded::amount) {
            m_run.reset();
            return false;
        }
        using std::chrono::microseconds;
        const bool sameRun = m_run && m_run->guard == guard && key.micros >= m_run->lastMicros &&
                             key.micros - m_run->lastMicros <= microseconds(ScanListener::longestPause).count();
        const bool scanning = sameRun && m_run->scanning;
        if (isModifier(key.key))
            return scanning;
        const bool enter = key.key == Qt::Key_Return || key.key == Qt::Key_Enter;
        const bool character = key.text.size() == 1 && key.text.at(0).unicode() >= 32;
        if (scanning) {
            const bool quick = key.micros - m_run->lastMicros < microseconds(ScanListener::personGap).count();
            m_run->lastMicros = key.micros;
            m_run->unbroken = m_run->unbroken && quick;
            // The code's own Enter at the scanner's pace: what was taken out was a code, whole, and the field
            // holds what stood there before it.
            if (enter && m_run->unbroken && m_run->putBackAtRest)
                guard->setUnseen(false);
            return true;
        }
        if (!enter && !character) {
            // The person's own key (Backspace, an arrow): whatever came before is no scan of theirs.
            m_run.reset();
            return passOn(guard);
        }
        if (!sameRun) {
            m_run = Run{guard};
            m_run->restore = guard->save();
        } else {
            const std::int64_t gap = key.micros - m_run->lastMicros;
            if (character && key.text.at(0) == m_run->lastCharacter &&
                gap < microseconds(ScanListener::sameKeyGap).count() && m_run->sameInStroke < 3) {
                // One more zero of a "00" or "000" key.
                ++m_run->sameInStroke;
                m_run->lastMicros = key.micros;
                return passOn(guard);
            }
            if (gap >= microseconds(ScanListener::personGap).count()) {
                // A pause: the row before it may still belong to a scan that goes on after it.
                m_run->restoreBeforePause = std::exchange(m_run->restore, guard->save());
                m_run->atRestBeforePause = std::exchange(m_run->atRest, false);
                m_run->quick = 0;
            }
        }
        ++m_run->quick;
        m_run->lastMicros = key.micros;
        m_run->lastCharacter = character ? key.text.at(0) : QChar();
        m_run->sameInStroke = 1;
        if (m_run->quick < ScanListener::scanStrokes) {
            if (!enter)
                return passOn(guard);
            if (!guard->unseen())
                return false;
            // The field holds what the person has not seen whole: its Enter saves nothing.
            tellNotAnAmount(guard);
            return true;
        }
        // A scan: the field gets back what it held before it.
        m_run->scanning = true;
        const bool pausedInside = bool(m_run->restoreBeforePause);
        m_run->putBackAtRest = pausedInside ? m_run->atRestBeforePause : m_run->atRest;
        (pausedInside ? m_run->restoreBeforePause : m_run->restore)();
        guard->setUnseen(!(enter && m_run->putBackAtRest));
        tellNotAnAmount(guard);
        return true;
    }

    // A key the entry takes: an entry other than a line edit (which says when it was edited) counts it as the
    // person's typing.
    static bool passOn(ScanGuard *guard)
    {
        if (!qobject_cast<QLineEdit *>(guard->entry()))
            guard->setUnseen(false);
        return false;
    }

    static void tellNotAnAmount(ScanGuard *guard)
    {
        QWidget *entry = guard->entry();
        const AppLocalizations &l10n = AppLocalizations::of(entry);
        hideSnack(entry);
        SnackBar::show(entry->window(),
                       l10n.text(u"A scan is not an amount: type the amount."_qs, u"المسح ليس مبلغًا: اكتب المبلغ."_qs));
    }

public:
    // See `amountsReadyToSave`.
    bool readyToSave(QWidget *form)
    {
        for (ScanGuard *guard : m_guards) {
            QWidget *entry = guard->entry();
            if (guard->kind() != Guarded::amount || !guard->unseen() || (entry != form && !form->isAncestorOf(entry)))
                continue;
            tellNotAnAmount(guard);
            entry->setFocus(Qt::OtherFocusReason);
            return false;
        }
        return true;
    }

private:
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
            // A money field's keys were judged one by one: only a scan found there is one.
            if (!m_run || m_run->guard != guard || !m_run->scanning)
                return false;
            deliver(scanned.code);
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
    std::uint64_t m_shownCount = 0;
};

ScanGuard::ScanGuard(QWidget *entry, Guarded kind, std::function<std::function<void()>()> save)
    : QObject(entry), m_entry(entry), m_kind(kind), m_save(std::move(save))
{
    ScanRouter::instance().add(this);
}

ScanGuard::~ScanGuard()
{
    ScanRouter::instance().remove(this);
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

bool ScanListener::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_owner && event->type() == QEvent::Show)
        m_shownAt = ScanRouter::instance().nextShown();
    return false;
}

void keepScansOut(QLineEdit *field, Guarded kind)
{
    auto *guard = new ScanGuard(field, kind, [field]() -> std::function<void()> {
        return [field, text = field->text(), cursor = field->cursorPosition(), start = field->selectionStart(),
                length = field->selectionLength()] {
            field->setText(text);
            if (start >= 0)
                field->setSelection(start, length);
            else
                field->setCursorPosition(cursor);
        };
    });
    // The person typed or edited the amount: they see what they save.
    QObject::connect(field, &QLineEdit::textEdited, guard, [guard] { guard->setUnseen(false); });
}

void keepScansOut(QWidget *entry, Guarded kind, std::function<std::function<void()>()> save)
{
    new ScanGuard(entry, kind, std::move(save));
}

bool amountsReadyToSave(QWidget *form)
{
    return ScanRouter::instance().readyToSave(form);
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
