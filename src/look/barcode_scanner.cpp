#include "look/barcode_scanner.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace zarvo {

std::optional<QString> BarcodeBuffer::keyDown(int key, const QString &text, std::int64_t nowMicros)
{
    if (!follows(nowMicros))
        m_buffer.clear();
    m_lastKeyDown = nowMicros;
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    m_startedBurst = m_buffer.isEmpty() && !enter;
    if (m_startedBurst) {
        m_burstStart = nowMicros;
        m_burstKeys = 0;
    }
    ++m_burstKeys;

    if (enter) {
        QString code = std::exchange(m_buffer, QString());
        if (code.size() < minLength)
            return std::nullopt;
        m_meanGap = (nowMicros - m_burstStart) / std::max(1, m_burstKeys - 1);
        return code;
    }
    // One UTF-16 unit, not a control character: keys without text (or with a control character's, such as a held
    // Delete's U+007F) and characters outside the basic plane add nothing.
    if (text.size() == 1 && text.at(0).category() != QChar::Other_Control && !text.at(0).isSurrogate())
        m_buffer += text;
    return std::nullopt;
}

bool BarcodeBuffer::follows(std::int64_t nowMicros) const
{
    // Exactly 60 ms still belongs to the burst; a time before the last key's (another source of times) does not.
    return m_lastKeyDown && nowMicros >= *m_lastKeyDown && nowMicros - *m_lastKeyDown <= maxGapMicros;
}

namespace {

// One filter on the application feeds every listening scanner, so that each hears every key whatever the
// others answer; a key is withheld from the focused control when any of them handled it.
class ScannerDispatcher : public QObject {
public:
    static ScannerDispatcher &instance()
    {
        static auto *dispatcher = new ScannerDispatcher;
        return *dispatcher;
    }

    void add(BarcodeScanner *scanner)
    {
        if (m_scanners.empty())
            QCoreApplication::instance()->installEventFilter(this);
        m_scanners.push_back(scanner);
    }

    void remove(BarcodeScanner *scanner)
    {
        std::erase(m_scanners, scanner);
        if (m_scanners.empty() && QCoreApplication::instance())
            QCoreApplication::instance()->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A key event reaches its window first and is then passed on to the focused control and its parents;
        // only the window's delivery is the keyboard's own, so each key is counted once.
        if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) || !watched->isWindowType())
            return false;
        bool handled = false;
        const std::vector<BarcodeScanner *> scanners = m_scanners; // a callback may remove a listener
        for (BarcodeScanner *scanner : scanners)
            if (std::find(m_scanners.begin(), m_scanners.end(), scanner) != m_scanners.end())
                handled = scanner->handleKey(static_cast<const QKeyEvent &>(*event)) || handled;
        return handled;
    }

private:
    std::vector<BarcodeScanner *> m_scanners;
};

} // namespace

BarcodeScanner::BarcodeScanner(std::function<void(const QString &)> onScan, std::function<DateTime()> clock,
                               QObject *parent)
    : BarcodeScanner(
          [onScan = std::move(onScan)](const ScannedCode &scanned) {
              onScan(scanned.code);
              return true;
          },
          {}, {}, std::move(clock), parent)
{
}

BarcodeScanner::BarcodeScanner(std::function<bool(const ScannedCode &)> onCode,
                               std::function<bool(const ScannedKey &)> onKey, std::function<void()> onBurstStart,
                               std::function<DateTime()> clock, QObject *parent)
    : QObject(parent), m_onCode(std::move(onCode)), m_onKey(std::move(onKey)), m_onBurstStart(std::move(onBurstStart)),
      m_clock(std::move(clock))
{
    setListening(true);
}

BarcodeScanner::~BarcodeScanner()
{
    setListening(false);
}

void BarcodeScanner::setListening(bool listening)
{
    if (listening == m_listening || !QCoreApplication::instance())
        return;
    m_listening = listening;
    if (listening)
        ScannerDispatcher::instance().add(this);
    else
        ScannerDispatcher::instance().remove(this);
}

bool BarcodeScanner::handleKey(const QKeyEvent &event)
{
    if (event.type() != QEvent::KeyPress)
        return false;
    const std::int64_t micros =
        event.timestamp() != 0 ? static_cast<std::int64_t>(event.timestamp()) * 1000 : m_clock().microsSinceEpoch();
    if (event.isAutoRepeat() && (event.key() != m_lastKey || !m_buffer.follows(micros)))
        return false;
    m_lastKey = event.key();
    const bool withheld = m_onKey && m_onKey(ScannedKey{event.key(), event.text(), micros});
    const std::optional<QString> code = m_buffer.keyDown(event.key(), event.text(), micros);
    if (!code) {
        if (m_buffer.startedBurst() && m_onBurstStart)
            m_onBurstStart();
        return withheld;
    }
    return m_onCode(ScannedCode{*code, m_buffer.meanGapMicros()}) || withheld;
}

} // namespace zarvo
