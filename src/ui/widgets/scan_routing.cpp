/*
 * Routes each scanned code to the listener in front, with separate handling when a PIN entry or a
 * money field has the keyboard. Listeners and PIN guards register with one shared router, which
 * keeps a barcode scanner alive for as long as any use of it is counted. The scanner first reports
 * that a burst is starting, when the focused PIN entry's state is saved, and then hands over the
 * code. The answer given back decides the closing Enter: true withholds it, false lets it go on to
 * the field.
 */
#include "ui/widgets/scan_routing.h"

#include "look/barcode_scanner.h"
#include "ui/widgets/money_guard.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace zarvo {

namespace {

// A PIN entry kept from scans, registered with the router while it exists.
class PinGuard : public QObject {
public:
    // `save` is called to note the entry's state at that moment, and returns the function that
    // puts that state back later.
    PinGuard(QWidget *entry, std::function<std::function<void()>()> save);
    ~PinGuard() override;

    QWidget *entry() const { return m_entry; }
    std::function<void()> save() const { return m_save(); }

private:
    QWidget *m_entry;
    std::function<std::function<void()>()> m_save;
    ScannerUse m_scannerUse;
};

} // namespace

class ScanRouter {
public:
    static ScanRouter &instance()
    {
        static ScanRouter router;
        return router;
    }

    void add(ScanListener *listener) { m_listeners.push_back(listener); }
    void remove(ScanListener *listener) { std::erase(m_listeners, listener); }

    void add(PinGuard *pin) { m_pins.push_back(pin); }
    void remove(PinGuard *pin)
    {
        std::erase(m_pins, pin);
        // A snapshot left behind here would later write into an entry that may be gone.
        if (m_held && m_held->pin == pin)
            m_held.reset();
    }

    // Uses are counted, so listeners and guards share one scanner: the first use makes it and the
    // last release destroys it. The clock is looked up at each call, so `setClock` also reaches a
    // scanner that is already running.
    void use()
    {
        if (m_uses++ == 0)
            m_scanner =
                std::make_unique<BarcodeScanner>([this](const ScannedCode &code) { return take(code); },
                                                 [](const ScannedKey &key) { return money_guard::keyDown(key); },
                                                 [this] { burstStarting(); }, [this] { return m_clock(); });
    }
    void release()
    {
        if (--m_uses == 0) {
            m_scanner.reset();
            m_held.reset();
        }
    }

    std::uint64_t nextShown() { return ++m_shownCount; }

    Clock m_clock = &DateTime::nowUtc;

private:
    struct Held {
        PinGuard *pin;
        std::function<void()> restore;
    };

    // What has the keyboard of the window in front: a PIN entry or a money field (its own, or the nearest of its
    // parents in that window), else nothing guarded.
    struct Focused {
        PinGuard *pin = nullptr;
        QWidget *moneyField = nullptr;
    };
    // Walks from the focused widget up to its window, the window included, and stops at the first
    // match, so the nearest guard wins. A widget that is both counts as a PIN entry.
    Focused focused() const
    {
        QWidget *front = frontWindow();
        QWidget *focusedWidget = front ? front->focusWidget() : QApplication::focusWidget();
        for (QWidget *widget = focusedWidget; widget; widget = widget->parentWidget()) {
            for (PinGuard *pin : m_pins)
                if (pin->entry() == widget)
                    return {pin, nullptr};
            if (money_guard::isMoneyField(widget))
                return {nullptr, widget};
            if (widget->isWindow())
                break;
        }
        return {};
    }

    bool guarded(const PinGuard *pin) const { return std::find(m_pins.begin(), m_pins.end(), pin) != m_pins.end(); }

    void burstStarting()
    {
        // Dropped first, so that a burst starting outside a PIN entry leaves no older snapshot
        // behind.
        m_held.reset();
        if (PinGuard *pin = focused().pin)
            m_held = Held{pin, pin->save()};
    }

    // Answers whether the code is a scan (its Enter is then withheld).
    bool take(const ScannedCode &scanned)
    {
        // Taken out before anything is delivered, so that a snapshot serves one code at most.
        const std::optional<Held> held = std::exchange(m_held, std::nullopt);
        const Focused now = focused();
        if (now.moneyField) {
            // A money field's scan goes on whole, stalls and all; keys that made no scan there are no code.
            const std::optional<QString> code = money_guard::takeEndedScan(now.moneyField);
            if (!code)
                return false;
            deliver(*code);
            return true;
        }
        PinGuard *pin = now.pin;
        if (!pin) {
            deliver(scanned.code);
            return true;
        }
        // A badge first: the entry holds what it held before the burst while the badge is tried.
        const std::function<void()> typed = pin->save();
        // Suppose the entry held "12" and 3456 was then typed fast into it: `typed` keeps "123456"
        // and the entry goes back to "12" here. If no listener takes 3456, `typed` brings "123456"
        // back and the Enter submits it. A snapshot of another entry is not used.
        if (held && held->pin == pin)
            held->restore();
        if (deliver(scanned.code))
            return true;
        // No badge: digits are a PIN typed fast, which its Enter submits.
        const bool digits =
            scanned.code.size() <= ScanListener::longestTyped &&
            std::all_of(scanned.code.begin(), scanned.code.end(), [](QChar character) { return character.isDigit(); });
        // The callback may have closed the entry or moved the focus. `guarded` compares addresses
        // only, so it can be asked about a guard that has been deleted, and it must come before
        // `typed`, which writes to the entry.
        if (!digits || !guarded(pin) || focused().pin != pin)
            return true;
        typed();
        return false;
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
            // The owner shown last wins, say count 7 over count 3. If it then refuses the code, no
            // other listener is tried.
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
    std::vector<PinGuard *> m_pins;
    int m_uses = 0;
    std::unique_ptr<BarcodeScanner> m_scanner;
    std::optional<Held> m_held;
    std::uint64_t m_shownCount = 0;
};

namespace {

PinGuard::PinGuard(QWidget *entry, std::function<std::function<void()>()> save)
    : QObject(entry), m_entry(entry), m_save(std::move(save))
{
    ScanRouter::instance().add(this);
}

PinGuard::~PinGuard()
{
    // Runs before `m_scannerUse` is destroyed, so the guard is off the list by the time its use is
    // released.
    ScanRouter::instance().remove(this);
}

} // namespace

ScannerUse::ScannerUse()
{
    ScanRouter::instance().use();
}

ScannerUse::~ScannerUse()
{
    ScanRouter::instance().release();
}

QWidget *frontWindow()
{
    // A modal dialog comes before the active window, so listeners behind it get no codes while it
    // is open. With neither, the result is null and `deliver` considers visible listeners in every
    // window.
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal->window();
    return QApplication::activeWindow();
}

// A plain listener takes whatever it is given, so in front of a PIN entry it also takes digits
// typed fast. The extra 0 picks the other constructor: a lambda returning bool fits a `void`
// function too, and the call would be ambiguous without it.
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
    // An owner already on screen has had its Show event, so it gets its place in the order here.
    if (owner->isVisible())
        m_shownAt = ScanRouter::instance().nextShown();
    ScanRouter::instance().add(this);
    ScanRouter::instance().use();
}

ScanListener::~ScanListener()
{
    ScanRouter::instance().remove(this);
    ScanRouter::instance().release();
}

void ScanListener::setClock(Clock clock)
{
    // The clock is shared by the whole program; an empty one brings the real time back.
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

void keepScansOut(QLineEdit *pin)
{
    new PinGuard(pin, [pin]() -> std::function<void()> {
        return [pin, text = pin->text(), cursor = pin->cursorPosition(), start = pin->selectionStart(),
                length = pin->selectionLength()] {
            // The text goes first, because setting it clears the selection and moves the cursor. A
            // negative start means nothing was selected, and only then is the cursor placed by
            // itself.
            pin->setText(text);
            if (start >= 0)
                pin->setSelection(start, length);
            else
                pin->setCursorPosition(cursor);
        };
    });
}

void keepScansOut(QWidget *entry, std::function<std::function<void()>()> save)
{
    new PinGuard(entry, std::move(save));
}

std::optional<QString> padKeyOf(const QKeyEvent &event, bool decimal)
{
    // Tested before the modifiers, so Backspace counts with Ctrl held too.
    if (event.key() == Qt::Key_Backspace)
        return QStringLiteral("⌫");
    // Shift is let through, as some keyboard layouts need it for digits.
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return std::nullopt;
    const QString text = event.text();
    if (text.size() != 1)
        return std::nullopt;
    const QChar character = text.at(0);
    if (decimal && (character == u'.' || character == u',' || character == QChar(0x066B)))
        return QStringLiteral(".");
    // Digits of other scripts count as well: U+0663 has the value 3 and gives "3".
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
    // Asks for the window's own focus widget, which is known even while the window is not active.
    // A hidden one does not keep the screen from taking the keyboard.
    QWidget *focused = screen->window()->focusWidget();
    if (!focused || !focused->isVisible())
        screen->setFocus(Qt::OtherFocusReason);
}

} // namespace zarvo
