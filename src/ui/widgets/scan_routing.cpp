#include "ui/widgets/scan_routing.h"

#include "look/barcode_scanner.h"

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
    ScanGuard(QWidget *entry, std::function<std::function<void()>()> save);
    ~ScanGuard() override;

    QWidget *entry() const { return m_entry; }
    std::function<void()> save() const { return m_save(); }

private:
    QWidget *m_entry;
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
        dropScannerWhenIdle();
    }

    std::uint64_t nextShown() { return ++m_shownCount; }

    Clock m_clock = &DateTime::nowUtc;

private:
    struct Held {
        ScanGuard *guard;
        std::function<void()> restore;
    };

    void keepScanner()
    {
        if (!m_scanner)
            m_scanner = std::make_unique<BarcodeScanner>([this](const ScannedCode &code) { return take(code); },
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
        const bool personPaced = scanned.code.size() <= ScanListener::longestTyped &&
                                 scanned.meanGapMicros >= std::chrono::microseconds(ScanListener::personGap).count();
        if (guard && personPaced)
            return false;
        // The burst's characters leave the field they were typed into.
        if (held && std::find(m_guards.begin(), m_guards.end(), held->guard) != m_guards.end())
            held->restore();
        deliver(scanned.code);
        return true;
    }

    // The window whose listener may take a scan: the newest modal dialog, else the active window; none
    // when neither is known, so that any shown listener may take it.
    static QWidget *frontWindow()
    {
        if (QWidget *modal = QApplication::activeModalWidget())
            return modal->window();
        return QApplication::activeWindow();
    }

    void deliver(const QString &code)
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
            return;
        // The callback may close its screen and with it the listener: keep nothing of it afterwards.
        const std::function<void(const QString &)> onScan = chosen->m_onScan;
        onScan(code);
    }

    std::vector<ScanListener *> m_listeners;
    std::vector<ScanGuard *> m_guards;
    std::unique_ptr<BarcodeScanner> m_scanner;
    std::optional<Held> m_held;
    std::uint64_t m_shownCount = 0;
};

ScanGuard::ScanGuard(QWidget *entry, std::function<std::function<void()>()> save)
    : QObject(entry), m_entry(entry), m_save(std::move(save))
{
    ScanRouter::instance().add(this);
}

ScanGuard::~ScanGuard()
{
    ScanRouter::instance().remove(this);
}

ScanListener::ScanListener(QWidget *owner, std::function<void(const QString &)> onScan)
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

void keepScansOut(QLineEdit *field)
{
    keepScansOut(field, [field]() -> std::function<void()> {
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

void keepScansOut(QWidget *entry, std::function<std::function<void()>()> save)
{
    new ScanGuard(entry, std::move(save));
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
