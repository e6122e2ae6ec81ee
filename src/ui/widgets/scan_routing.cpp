#include "ui/widgets/scan_routing.h"

#include "l10n/app_localizations.h"
#include "look/barcode_scanner.h"
#include "ui/widgets/screen_flow.h"
#include "ui/widgets/snack_bar.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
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

bool isZero(QChar character)
{
    return character == u'0' || character == QChar(0x0660) || character == QChar(0x06F0);
}

// Product codes are 8 to 14 characters (EAN-8 to GTIN-14).
constexpr qsizetype shortestKnownCode = 8;
constexpr qsizetype longestKnownCode = 14;

} // namespace

// A field kept from scans, registered with the router while it exists. For a money line edit it knows which key
// typed each character of the field, and which of those keys were a scanner's.
class ScanGuard : public QObject {
public:
    ScanGuard(QWidget *entry, Guarded kind, std::function<std::function<void()>()> save);
    ~ScanGuard() override;

    QWidget *entry() const { return m_entry; }
    Guarded kind() const { return m_kind; }
    std::function<void()> save() const { return m_save(); }
    QLineEdit *amountField() const { return m_kind == Guarded::amount ? qobject_cast<QLineEdit *>(m_entry) : nullptr; }

    // A key is about to reach the field: what it types, and what the field holds before it.
    void keyComing(std::uint64_t id, const QString &text)
    {
        m_coming = {id, text};
        if (QLineEdit *field = amountField())
            m_textBefore[id] = field->text();
    }
    // The field's text changed (typed, set, cut or pasted): each character keeps the key that typed it.
    void textNow(const QString &text);
    // The keys of a row that are a scanner's, in place of those the row was found to have before.
    void setScannersKeys(const std::vector<std::uint64_t> &before, const std::vector<std::uint64_t> &now)
    {
        for (const std::uint64_t id : before)
            m_scanned.erase(id);
        m_scanned.insert(now.begin(), now.end());
        refresh();
    }
    // Whether a scanner's character, or a product's barcode, is in the field.
    bool holdsScan() const { return !scannersPlaces().empty(); }
    // What the field held before the first key of the earliest code still in it.
    std::optional<QString> beforeScan() const
    {
        std::optional<std::uint64_t> first;
        for (const qsizetype at : scannersPlaces())
            if (const std::uint64_t id = m_typedBy[at]; id != 0 && (!first || id < *first))
                first = id;
        if (first)
            if (const auto it = m_textBefore.find(*first); it != m_textBefore.end())
                return it->second;
        if (!holdsScan())
            return std::nullopt;
        return withoutScan();
    }
    // Takes the scanner's characters out, leaving the person's in their order.
    void takeScanOut();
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
    void setRefusedForPace(std::optional<QString> text) { m_refusedForPace = std::move(text); }

    void watch(QObject *context, std::function<void()> changed)
    {
        m_watchers.emplace_back(QPointer<QObject>(context), std::move(changed));
    }

private:
    // The places of the field's characters that a scanner typed or that belong to a product's barcode.
    std::vector<qsizetype> scannersPlaces() const;
    QString withoutScan() const
    {
        QString text = m_seen;
        const std::vector<qsizetype> places = scannersPlaces();
        for (auto it = places.rbegin(); it != places.rend(); ++it)
            text.remove(*it, 1);
        return text;
    }
    void refresh();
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
    // The text the field held when last seen, and the key that typed each of its characters (0: none).
    QString m_seen;
    std::vector<std::uint64_t> m_typedBy;
    // The key on its way to the field and what it types.
    std::pair<std::uint64_t, QString> m_coming{0, {}};
    std::set<std::uint64_t> m_scanned;
    std::map<std::uint64_t, QString> m_textBefore;
    // Where the text holds a product's barcode: the first place and the length of each.
    std::vector<std::pair<qsizetype, qsizetype>> m_known;
    bool m_typing = false;
    bool m_paceTrusted = false;
    std::optional<QString> m_refusedForPace;
    QAction *m_takeOut = nullptr;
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

    Clock m_clock = &DateTime::nowUtc;

private:
    struct Held {
        ScanGuard *guard;
        std::function<void()> restore;
    };

    // A key typed into a money field: the key's id, its character (none for Enter) and when it was pressed.
    struct Typed {
        std::uint64_t id;
        QChar character;
        std::int64_t micros;
    };

    // The keys typed into a money field with no pause longer than `longestPause` between them.
    struct Run {
        ScanGuard *guard;
        std::vector<Typed> keys;
        // The keys found to be a scanner's, in the order typed.
        std::vector<std::uint64_t> scanners;
        // When an Enter of the run was refused, if one was.
        std::optional<std::int64_t> refusedAt;
        // The till has said that the run's code is no amount.
        bool told = false;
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
            // Keys in a row end when the focus leaves their field.
            m_focusWatch = QObject::connect(qApp, &QApplication::focusChanged, [this](QWidget *, QWidget *) {
                if (m_run && focusedGuard() != m_run->guard)
                    settle();
            });
        }
    }

    void dropScannerWhenIdle()
    {
        if (m_listeners.empty() && m_guards.empty()) {
            m_scanner.reset();
            m_held.reset();
            m_run.reset();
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

    // The keys of a run in strokes (first and last key of each) and rows (first and last stroke of each).
    struct Shape {
        std::vector<std::pair<std::size_t, std::size_t>> strokes;
        std::vector<std::pair<std::size_t, std::size_t>> rows;
    };

    static Shape shapeOf(const std::vector<Typed> &keys)
    {
        Shape shape;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (!shape.strokes.empty()) {
                auto &[first, last] = shape.strokes.back();
                const bool startsApart =
                    first == 0 || keys[first].micros - keys[first - 1].micros > micros(ScanListener::scannerGap);
                if (isZero(keys[i].character) && keys[i].character == keys[last].character && last - first < 2 &&
                    keys[i].micros - keys[last].micros < micros(ScanListener::sameKeyGap) && startsApart) {
                    last = i; // one more zero of a "00" or "000" key
                    continue;
                }
            }
            shape.strokes.emplace_back(i, i);
        }
        // A key's zeros are followed by the person's next key: zeros that a quick key follows are a scanner's.
        for (std::size_t s = 0; s + 1 < shape.strokes.size(); ++s) {
            const auto [first, last] = shape.strokes[s];
            if (last > first && keys[last + 1].micros - keys[last].micros < micros(ScanListener::sameKeyGap)) {
                shape.strokes[s].second = first;
                for (std::size_t i = first + 1; i <= last; ++i)
                    shape.strokes.insert(shape.strokes.begin() + std::ptrdiff_t(s + i - first), {i, i});
            }
        }
        for (std::size_t s = 0; s < shape.strokes.size(); ++s) {
            const bool joins =
                s > 0 && keys[shape.strokes[s].first].micros - keys[shape.strokes[s - 1].second].micros <=
                             micros(ScanListener::scannerGap);
            if (joins)
                shape.rows.back().second = s;
            else
                shape.rows.emplace_back(s, s);
        }
        return shape;
    }

    // The keys of the run that are a scanner's (the rule is in the header).
    std::vector<std::uint64_t> scannersKeys(const std::vector<Typed> &keys) const
    {
        const Shape shape = shapeOf(keys);
        const auto firstKey = [&](std::size_t row) { return shape.strokes[shape.rows[row].first].first; };
        const auto lastKey = [&](std::size_t row) { return shape.strokes[shape.rows[row].second].second; };
        const auto characters = [&](std::size_t row) {
            int count = 0;
            for (std::size_t i = firstKey(row); i <= lastKey(row); ++i)
                count += keys[i].character.isNull() ? 0 : 1;
            return count;
        };
        const auto scannersPace = [&](std::size_t row) {
            if (shape.rows[row].second == shape.rows[row].first)
                return false;
            for (std::size_t i = firstKey(row); i <= lastKey(row); ++i)
                if (isDecimalPoint(keys[i].character))
                    return false;
            return true;
        };
        const std::size_t rows = shape.rows.size();
        std::vector<bool> code(rows, false);
        for (std::size_t first = 0; first < rows; ++first) {
            int count = 0;
            for (std::size_t row = first; row < rows && row < first + 3 && scannersPace(row); ++row) {
                count += characters(row);
                if (count >= ScanListener::scanCharacters)
                    std::fill(code.begin() + std::ptrdiff_t(first), code.begin() + std::ptrdiff_t(row) + 1, true);
            }
        }
        // A single key right after a code, the last so far: the code's own, typed after a hiccup.
        if (rows >= 2 && code[rows - 2] && !code[rows - 1] && firstKey(rows - 1) == lastKey(rows - 1) &&
            !keys[lastKey(rows - 1)].character.isNull() && !isDecimalPoint(keys[lastKey(rows - 1)].character))
            code[rows - 1] = true;
        std::vector<std::uint64_t> ids;
        for (std::size_t row = 0; row < rows; ++row)
            if (code[row])
                for (std::size_t i = firstKey(row); i <= lastKey(row); ++i)
                    if (!keys[i].character.isNull())
                        ids.push_back(keys[i].id);
        return ids;
    }

    // Whether the Enter that ends the run comes at a scanner's pace: the last row of at least `quickStrokes`
    // strokes, without a decimal point, whose gaps average at most `scannerPace`.
    static bool atScannersPace(const std::vector<Typed> &keys)
    {
        const Shape shape = shapeOf(keys);
        const auto [firstStroke, lastStroke] = shape.rows.back();
        const std::size_t strokes = lastStroke - firstStroke + 1;
        if (strokes < std::size_t(ScanListener::quickStrokes))
            return false;
        std::int64_t gaps = 0;
        for (std::size_t s = firstStroke + 1; s <= lastStroke; ++s)
            gaps += keys[shape.strokes[s].first].micros - keys[shape.strokes[s - 1].second].micros;
        for (std::size_t i = shape.strokes[firstStroke].first; i < keys.size(); ++i)
            if (isDecimalPoint(keys[i].character))
                return false;
        return gaps / std::int64_t(strokes - 1) <= micros(ScanListener::scannerPace);
    }

    // Every key-down, before any control has it: follows what is typed into a money field (the rule is in the
    // header); answers whether the key is withheld from it (only an Enter that saves nothing is).
    bool keyDown(const ScannedKey &key)
    {
        m_lastCode.reset();
        ScanGuard *guard = focusedGuard();
        QLineEdit *field = guard ? guard->amountField() : nullptr;
        if (!field) {
            settle();
            return false;
        }
        if (isModifier(key.key))
            return false;
        const bool enter = key.key == Qt::Key_Return || key.key == Qt::Key_Enter;
        const bool character = key.text.size() == 1 && key.text.at(0).unicode() >= 32;
        const std::uint64_t id = ++m_keyCount;
        guard->keyComing(id, character ? key.text : QString());
        if (!enter && !character) {
            // The person's own key (Backspace, an arrow): the keys before it are settled.
            settle();
            return false;
        }
        if (m_run && (m_run->guard != guard || key.micros < m_run->keys.back().micros ||
                      key.micros - m_run->keys.back().micros > micros(ScanListener::longestPause)))
            settle();
        if (!m_run)
            m_run = Run{guard, {}, {}, std::nullopt, false};
        const std::optional<std::int64_t> lastMicros =
            m_run->keys.empty() ? std::nullopt : std::optional(m_run->keys.back().micros);
        m_run->keys.push_back({id, character ? key.text.at(0) : QChar(), key.micros});
        const bool wasCode = !m_run->scanners.empty();
        judge();
        if (character) {
            // Keys that may grow into a code are settled after the longest pause; a person's keys alone once no
            // scanner's row can start with them.
            const Shape shape = shapeOf(m_run->keys);
            const bool mayGrow = std::any_of(shape.rows.begin(), shape.rows.end(),
                                             [](const auto &row) { return row.second > row.first; });
            m_quietFor = micros(mayGrow ? ScanListener::longestPause : ScanListener::scannerGap);
            m_lastKeyAt = m_clock().microsSinceEpoch();
            guard->setTyping(true);
            if (!m_settle.isActive())
                m_settle.start();
            if (!wasCode && !m_run->scanners.empty()) {
                tell(guard, Refusal::scan);
                m_run->told = true;
            }
            return false;
        }
        // An Enter: the keys before it are settled once it is judged.
        m_settle.stop();
        const std::optional<std::int64_t> refusedAt = m_run->refusedAt;
        const bool rightAfter = lastMicros && key.micros - *lastMicros <= micros(ScanListener::scannerGap);
        const bool paced = atScannersPace(m_run->keys);
        const bool withheld = [&] {
            if (refusedAt && rightAfter)
                return true; // the second Enter of CR+LF
            if (guard->holdsScan()) {
                // The code's own Enter (after its last key, a pause at most) says nothing new; every Enter of the
                // person's says it again.
                const bool codesOwn = m_run->keys.size() >= 2 &&
                                      std::find(m_run->scanners.begin(), m_run->scanners.end(),
                                                m_run->keys[m_run->keys.size() - 2].id) != m_run->scanners.end();
                if (!(m_run->told && codesOwn))
                    tell(guard, Refusal::scan);
                return true;
            }
            if (paced && !guard->paceTrusted()) {
                tell(guard, Refusal::pace);
                guard->setRefusedForPace(field->text());
                return true;
            }
            if (guard->refusedForPace() == field->text())
                guard->trustPace();
            return false;
        }();
        if (withheld)
            m_run->refusedAt = key.micros;
        if (!m_run->scanners.empty()) {
            QString code;
            for (const Typed &typed : m_run->keys)
                if (std::find(m_run->scanners.begin(), m_run->scanners.end(), typed.id) != m_run->scanners.end())
                    code += typed.character;
            m_lastCode.emplace(guard, code);
        }
        // What the Enter ends stays judged as it is; a second Enter of CR+LF still belongs to it.
        const std::optional<Run> ended = m_run;
        settle();
        if (withheld) {
            m_run = Run{guard, {ended->keys.back()}, {}, key.micros, ended->told};
            guard->setTyping(false);
        }
        return withheld;
    }

    // Judges the keys of the run afresh, and tells its field which are a scanner's.
    void judge()
    {
        std::vector<std::uint64_t> scanners = scannersKeys(m_run->keys);
        if (scanners != m_run->scanners) {
            std::swap(scanners, m_run->scanners);
            m_run->guard->setScannersKeys(scanners, m_run->scanners);
        }
    }

    // Keys typed a while ago are settled for whoever reads the field, and still judged with those that follow.
    void settleWhenQuiet()
    {
        if (m_run && m_clock().microsSinceEpoch() - m_lastKeyAt <= m_quietFor)
            return;
        m_settle.stop();
        if (m_run)
            m_run->guard->setTyping(false);
    }

    // The keys in a row are over: as they were last judged.
    void settle()
    {
        m_settle.stop();
        if (!m_run)
            return;
        ScanGuard *guard = m_run->guard;
        m_run.reset();
        guard->setTyping(false);
    }

    enum class Refusal { scan, pace };

public:
    static void tell(ScanGuard *guard, Refusal why)
    {
        QWidget *entry = guard->entry();
        const AppLocalizations &l10n = AppLocalizations::of(entry);
        hideSnack(entry);
        SnackBar::show(
            entry->window(),
            why == Refusal::scan
                ? l10n.text(u"A scan is not an amount: take the scan out or clear the field, then type the amount."_qs,
                            u"المسح ليس مبلغًا: أزل المسح أو أفرغ الحقل، ثم اكتب المبلغ."_qs)
                : l10n.text(u"Those keys came as fast as a scanner's: check the amount, then save again."_qs,
                            u"وصلت هذه المفاتيح بسرعة الماسح: تحقّق من المبلغ ثم احفظ مرة أخرى."_qs));
    }

    // See `amountsReadyToSave`.
    bool readyToSave(QWidget *form)
    {
        for (ScanGuard *guard : m_guards) {
            QWidget *entry = guard->entry();
            if (!guard->amountField() || !guard->holdsScan() || (entry != form && !form->isAncestorOf(entry)))
                continue;
            entry->setFocus(Qt::OtherFocusReason);
            tell(guard, Refusal::scan);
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
            // A money field's keys were judged one by one: only a code found there is a scan, and it goes on
            // whole, hiccups and all.
            if (!m_lastCode || m_lastCode->first != guard)
                return false;
            const QString code = std::exchange(m_lastCode, std::nullopt)->second;
            deliver(code.isEmpty() ? scanned.code : code);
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
    // The code the last Enter into a money field ended, for the listener in front.
    std::optional<std::pair<ScanGuard *, QString>> m_lastCode;
    std::uint64_t m_shownCount = 0;
    std::uint64_t m_keyCount = 0;
    QTimer m_settle;
    // When the last key was typed, by the scanner's clock, and how long after it the keys settle.
    std::int64_t m_lastKeyAt = 0;
    std::int64_t m_quietFor = 0;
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
        m_typedBy.assign(std::size_t(m_seen.size()), 0);
        QObject::connect(field, &QLineEdit::textChanged, this, [this](const QString &text) { textNow(text); });
    }
}

ScanGuard::~ScanGuard()
{
    ScanRouter::instance().remove(this);
}

void ScanGuard::textNow(const QString &text)
{
    if (text != m_seen) {
        // What changed lies between the characters kept at the start and at the end.
        const qsizetype shorter = std::min(text.size(), m_seen.size());
        qsizetype head = 0;
        while (head < shorter && text.at(head) == m_seen.at(head))
            ++head;
        qsizetype tail = 0;
        while (tail < shorter - head && text.at(text.size() - 1 - tail) == m_seen.at(m_seen.size() - 1 - tail))
            ++tail;
        const QString added = text.mid(head, text.size() - head - tail);
        // Typed by the key on its way only when it typed exactly that; else set by the program or pasted.
        const std::uint64_t by = added == m_coming.second ? m_coming.first : 0;
        std::vector<std::uint64_t> typedBy(m_typedBy.begin(), m_typedBy.begin() + std::ptrdiff_t(head));
        typedBy.insert(typedBy.end(), std::size_t(added.size()), by);
        typedBy.insert(typedBy.end(), m_typedBy.end() - std::ptrdiff_t(tail), m_typedBy.end());
        m_typedBy = std::move(typedBy);
        m_seen = text;
        if (by != 0)
            m_coming = {0, {}};
        // Only keys whose characters are still in the field are remembered.
        const std::set<std::uint64_t> present(m_typedBy.begin(), m_typedBy.end());
        std::erase_if(m_textBefore, [&](const auto &entry) {
            return !present.contains(entry.first) && entry.first != m_coming.first;
        });
        std::erase_if(m_scanned, [&](std::uint64_t id) { return !present.contains(id); });
        m_known.clear();
        const ScanRouter &router = ScanRouter::instance();
        for (qsizetype at = 0; at + shortestKnownCode <= text.size(); ++at)
            for (qsizetype length = std::min(longestKnownCode, text.size() - at); length >= shortestKnownCode; --length)
                if (router.isKnownCode(text.mid(at, length))) {
                    m_known.emplace_back(at, length);
                    break;
                }
        if (m_refusedForPace && *m_refusedForPace != text)
            m_refusedForPace.reset();
    }
    refresh();
}

std::vector<qsizetype> ScanGuard::scannersPlaces() const
{
    std::vector<qsizetype> places;
    for (qsizetype at = 0; at < qsizetype(m_typedBy.size()); ++at) {
        const bool known = std::any_of(m_known.begin(), m_known.end(), [at](const auto &code) {
            return at >= code.first && at < code.first + code.second;
        });
        if (known || m_scanned.contains(m_typedBy[std::size_t(at)]))
            places.push_back(at);
    }
    return places;
}

void ScanGuard::takeScanOut()
{
    QLineEdit *field = amountField();
    const std::vector<qsizetype> places = scannersPlaces();
    if (!field || places.empty())
        return;
    for (auto it = places.rbegin(); it != places.rend(); ++it) {
        m_seen.remove(*it, 1);
        m_typedBy.erase(m_typedBy.begin() + std::ptrdiff_t(*it));
    }
    m_known.clear();
    m_scanned.clear();
    field->setText(m_seen);
    field->setCursorPosition(int(places.front()));
    field->setFocus(Qt::OtherFocusReason);
    refresh();
}

void ScanGuard::refresh()
{
    QLineEdit *field = amountField();
    if (!field)
        return;
    const bool holds = holdsScan();
    if (holds && !m_takeOut) {
        m_takeOut = new QAction(field->style()->standardIcon(QStyle::SP_LineEditClearButton), QString(), field);
        QObject::connect(m_takeOut, &QAction::triggered, this, [this] { takeScanOut(); });
        field->addAction(m_takeOut, QLineEdit::TrailingPosition);
    }
    if (m_takeOut) {
        const QString name = AppLocalizations::of(field).text(u"Take the scan out"_qs, u"أزل المسح"_qs);
        m_takeOut->setText(name);
        m_takeOut->setToolTip(name);
        m_takeOut->setVisible(holds);
        for (auto *button : field->findChildren<QToolButton *>())
            if (button->defaultAction() == m_takeOut) {
                button->setObjectName(field->objectName() + u".takeScanOut"_qs);
                button->setAccessibleName(name);
            }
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

void keepScansOut(QLineEdit *field, Guarded kind)
{
    new ScanGuard(field, kind, [field]() -> std::function<void()> {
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

bool amountsReadyToSave(QWidget *form)
{
    return ScanRouter::instance().readyToSave(form);
}

std::optional<QString> amountBeforeScan(const QLineEdit *field)
{
    const ScanGuard *guard = ScanRouter::instance().guardOf(field);
    return guard ? guard->beforeScan() : std::nullopt;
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
