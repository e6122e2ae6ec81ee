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
#include <initializer_list>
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
    // The field holds a scanner's code: it saves nothing until the person has replaced or cleared that text. What
    // it held before the code's first key.
    bool holdsScan() const { return m_holdsScan; }
    const QString &textBeforeScan() const { return m_textBeforeScan; }
    void setHoldsScan(const QString &before)
    {
        m_holdsScan = true;
        m_textBeforeScan = before;
    }
    void clearScan()
    {
        m_holdsScan = false;
        m_textBeforeScan.clear();
    }
    // When a refused Enter selected the field's text (0: by a refused Save, which the person made).
    std::int64_t selectedAt() const { return m_selectedAt; }
    void setSelectedAt(std::int64_t micros) { m_selectedAt = micros; }

private:
    QWidget *m_entry;
    Guarded m_kind;
    std::function<std::function<void()>()> m_save;
    bool m_holdsScan = false;
    QString m_textBeforeScan;
    std::int64_t m_selectedAt = 0;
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

    // Quick keys in a row: each less than `personGap` after the one before.
    struct Row {
        // Its characters, its strokes (an Enter counting; the zeros of a "00" key are one stroke) and the sum of the
        // gaps between its strokes.
        int characters = 0;
        int strokes = 0;
        std::int64_t strokeGaps = 0;
        // What the field held before its first key.
        QString textBefore;
    };

    // The keys typed into a money field since its last pause longer than `longestPause`.
    struct Run {
        ScanGuard *guard;
        // When the last key was pressed, the character it typed (none for Enter) and how many characters alike,
        // that close together, its stroke holds.
        std::int64_t lastMicros = 0;
        QChar lastCharacter;
        int sameInStroke = 0;
        // The row going on, and the one before it when only a pause of up to `longestPause` lies between them.
        Row row;
        std::optional<Row> rowBeforePause;
        // The run made the field hold a scanner's code; the till has said why a save is refused; an Enter of the
        // run was refused.
        bool scan = false;
        bool told = false;
        bool refused = false;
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

    // The mean gap between the strokes of `rows`, in microseconds; none without a gap.
    static std::optional<std::int64_t> meanGap(std::initializer_list<const Row *> rows)
    {
        std::int64_t sum = 0;
        int gaps = 0;
        for (const Row *row : rows) {
            sum += row->strokeGaps;
            gaps += row->strokes - 1;
        }
        return gaps > 0 ? std::optional(sum / gaps) : std::nullopt;
    }

    // Every key-down, before any control has it: follows what is typed into a money field (the rule is in the
    // header); answers whether the key is withheld from it (only an Enter that saves nothing is).
    bool keyDown(const ScannedKey &key)
    {
        ScanGuard *guard = focusedGuard();
        auto *field = guard ? qobject_cast<QLineEdit *>(guard->entry()) : nullptr;
        if (!field || guard->kind() != Guarded::amount) {
            m_run.reset();
            return false;
        }
        if (isModifier(key.key))
            return false;
        using std::chrono::microseconds;
        const bool enter = key.key == Qt::Key_Return || key.key == Qt::Key_Enter;
        const bool character = key.text.size() == 1 && key.text.at(0).unicode() >= 32;
        if (!enter && !character) {
            // The person's own key (Backspace, an arrow): whatever came before is no scan of theirs.
            m_run.reset();
            return false;
        }
        bool sameRun = m_run && m_run->guard == guard && key.micros >= m_run->lastMicros &&
                       key.micros - m_run->lastMicros <= microseconds(ScanListener::longestPause).count();
        const std::int64_t gap = sameRun ? key.micros - m_run->lastMicros : 0;
        bool quick = sameRun && gap < microseconds(ScanListener::personGap).count();
        // A person's key that replaces the whole text of a field holding a code, selected when its save was
        // refused, once the person has had the time to read why: the code is gone, and what follows is judged
        // afresh.
        if (character && !quick && guard->holdsScan() && field->hasSelectedText() &&
            field->selectedText() == field->text() &&
            key.micros - guard->selectedAt() >= microseconds(ScanListener::readingTime).count()) {
            guard->clearScan();
            sameRun = false;
        }

        if (!sameRun) {
            m_run = Run{guard};
            m_run->row = Row{0, 0, 0, field->text()};
        } else if (!quick) {
            m_run->rowBeforePause = std::exchange(m_run->row, Row{0, 0, 0, field->text()});
        }
        Row &row = m_run->row;
        if (quick && character && key.text.at(0) == m_run->lastCharacter &&
            gap < microseconds(ScanListener::sameKeyGap).count() && m_run->sameInStroke < 3) {
            // One more zero of a "00" or "000" key.
            ++m_run->sameInStroke;
        } else {
            if (row.strokes > 0)
                row.strokeGaps += gap;
            ++row.strokes;
            m_run->sameInStroke = 1;
        }
        row.characters += character ? 1 : 0;
        m_run->lastMicros = key.micros;
        m_run->lastCharacter = character ? key.text.at(0) : QChar();

        if (character) {
            const Row *before = m_run->rowBeforePause ? &*m_run->rowBeforePause : nullptr;
            const auto pausedMean = before ? meanGap({before, &row}) : std::nullopt;
            const bool alone = row.characters >= ScanListener::scanCharacters;
            const bool acrossPause = before && row.characters + before->characters >= ScanListener::scanCharacters &&
                                     pausedMean && *pausedMean <= microseconds(ScanListener::pausedScannerPace).count();
            if (!m_run->scan && (alone || acrossPause)) {
                // A scanner's code: the field keeps it and saves nothing until the person replaces it.
                m_run->scan = true;
                if (!guard->holdsScan())
                    guard->setHoldsScan(alone ? row.textBefore : before->textBefore);
                tell(guard, Refusal::scan);
                m_run->told = true;
            }
            return false;
        }
        // An Enter.
        if (guard->holdsScan()) {
            refuse(guard, Refusal::scan);
            guard->setSelectedAt(key.micros);
            return true;
        }
        const auto mean = meanGap({&row});
        const bool scannersPace = quick && row.strokes >= ScanListener::quickStrokes && mean &&
                                  *mean <= microseconds(ScanListener::scannerPace).count();
        if (scannersPace || (quick && m_run->refused)) {
            refuse(guard, Refusal::pace);
            m_run->refused = true;
            return true;
        }
        return false;
    }

    enum class Refusal { scan, pace };

    // Saves nothing: selects what the field holds, so that the person's next keys replace it, and says why once
    // for the keys in a row.
    void refuse(ScanGuard *guard, Refusal why)
    {
        if (auto *field = qobject_cast<QLineEdit *>(guard->entry()))
            field->selectAll();
        const bool sameRun = m_run && m_run->guard == guard;
        if (sameRun && m_run->told)
            return;
        tell(guard, why);
        if (sameRun)
            m_run->told = true;
    }

    static void tell(ScanGuard *guard, Refusal why)
    {
        QWidget *entry = guard->entry();
        const AppLocalizations &l10n = AppLocalizations::of(entry);
        hideSnack(entry);
        SnackBar::show(
            entry->window(),
            why == Refusal::scan
                ? l10n.text(u"A scan is not an amount: type the amount."_qs, u"المسح ليس مبلغًا: اكتب المبلغ."_qs)
                : l10n.text(u"Those keys came as fast as a scanner's: check the amount, then save again."_qs,
                            u"وصلت هذه المفاتيح بسرعة الماسح: تحقّق من المبلغ ثم احفظ مرة أخرى."_qs));
    }

public:
    // See `amountsReadyToSave`.
    bool readyToSave(QWidget *form)
    {
        for (ScanGuard *guard : m_guards) {
            QWidget *entry = guard->entry();
            if (guard->kind() != Guarded::amount || !guard->holdsScan() ||
                (entry != form && !form->isAncestorOf(entry)))
                continue;
            entry->setFocus(Qt::OtherFocusReason);
            if (auto *field = qobject_cast<QLineEdit *>(entry))
                field->selectAll();
            guard->setSelectedAt(0);
            tell(guard, Refusal::scan);
            return false;
        }
        return true;
    }

    // See `amountBeforeScan`.
    std::optional<QString> beforeScan(const QLineEdit *field) const
    {
        for (const ScanGuard *guard : m_guards)
            if (guard->entry() == field && guard->holdsScan())
                return guard->textBeforeScan();
        return std::nullopt;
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
            // A money field's keys were judged one by one: only a code found there is a scan.
            if (!m_run || m_run->guard != guard || !m_run->scan)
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
    // A field emptied (by the person, or by its form) holds no code any more.
    QObject::connect(field, &QLineEdit::textChanged, guard, [guard](const QString &text) {
        if (text.isEmpty())
            guard->clearScan();
    });
}

void keepScansOut(QWidget *entry, Guarded kind, std::function<std::function<void()>()> save)
{
    new ScanGuard(entry, kind, std::move(save));
}

bool amountsReadyToSave(QWidget *form)
{
    return ScanRouter::instance().readyToSave(form);
}

std::optional<QString> amountBeforeScan(const QLineEdit *field)
{
    return ScanRouter::instance().beforeScan(field);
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
