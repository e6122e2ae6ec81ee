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

private:
    QWidget *m_entry;
    Guarded m_kind;
    std::function<std::function<void()>()> m_save;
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

    // The keys typed into a money field since its last long pause, as far as they may still be one scan.
    struct Run {
        ScanGuard *guard;
        // Puts back what the field held before the stretch's first key.
        std::function<void()> restore;
        // What it held before the first key after the stretch's one pause, while there was one.
        std::function<void()> restoreAfterPause;
        bool paused = false;
        int characters = 0;
        int charactersAfterPause = 0;
        // The stretch is a scan: every key up to the next long pause is withheld.
        bool scanning = false;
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

    // Every key-down, before any control has it: follows what is typed into a money field; answers whether the
    // key is withheld from it.
    bool keyDown(const ScannedKey &key)
    {
        const std::int64_t gap = m_lastKeyMicros ? key.micros - *m_lastKeyMicros : -1;
        m_lastKeyMicros = key.micros;
        ScanGuard *guard = focusedGuard();
        if (!guard || guard->kind() != Guarded::amount) {
            m_run.reset();
            return false;
        }
        using std::chrono::microseconds;
        const bool longPause = gap < 0 || gap > microseconds(ScanListener::longestPause).count();
        if (!m_run || m_run->guard != guard || longPause) {
            m_run = Run{guard, guard->save()};
        } else if (gap >= microseconds(ScanListener::personGap).count() && !m_run->scanning) {
            // A pause: the stretch may go on through one; at a second, only what followed the first still can.
            if (m_run->paused) {
                m_run->restore = std::move(m_run->restoreAfterPause);
                m_run->characters = m_run->charactersAfterPause;
            }
            m_run->paused = true;
            m_run->restoreAfterPause = guard->save();
            m_run->charactersAfterPause = 0;
        }
        if (m_run->scanning)
            return true;
        if (key.text.size() == 1 && key.text.at(0).unicode() >= 32) {
            ++m_run->characters;
            ++m_run->charactersAfterPause;
        }
        if (m_run->characters < BarcodeBuffer::minLength)
            return false;
        m_run->scanning = true;
        m_run->restore();
        QWidget *entry = guard->entry();
        const AppLocalizations &l10n = AppLocalizations::of(entry);
        hideSnack(entry);
        SnackBar::show(entry->window(),
                       l10n.text(u"A scan is not an amount: type the amount."_qs, u"المسح ليس مبلغًا: اكتب المبلغ."_qs));
        return true;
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
    std::optional<std::int64_t> m_lastKeyMicros;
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
    keepScansOut(field, kind, [field]() -> std::function<void()> {
        return [field, text = field->text(), cursor = field->cursorPosition(), start = field->selectionStart(),
                length = field->selectionLength()] {
            field->setText(text);
            if (start >= 0)
                field->setSelection(start, length);
            else
                field->setCursorPosition(cursor);
        };
    });
}

void keepScansOut(QWidget *entry, Guarded kind, std::function<std::function<void()>()> save)
{
    new ScanGuard(entry, kind, std::move(save));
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
