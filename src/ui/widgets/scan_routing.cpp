#include "ui/widgets/scan_routing.h"

#include "look/barcode_scanner.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <vector>

namespace zarvo {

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
        if (!m_scanner)
            m_scanner = std::make_unique<BarcodeScanner>([this](const QString &code) { deliver(code); },
                                                         [this] { return m_clock(); });
    }

    void remove(ScanListener *listener)
    {
        std::erase(m_listeners, listener);
        if (m_listeners.empty())
            m_scanner.reset();
    }

    std::uint64_t nextShown() { return ++m_shownCount; }

    Clock m_clock = &DateTime::nowUtc;

private:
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
    std::unique_ptr<BarcodeScanner> m_scanner;
    std::uint64_t m_shownCount = 0;
};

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

} // namespace zarvo
