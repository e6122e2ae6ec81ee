#pragma once

#include "base/clock.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

class QWidget;

namespace zarvo {

// Hands each scanned code to the one screen or dialog in front, never to those behind it. Listeners share one
// application-wide scanner (the 60 ms burst rule of BarcodeScanner); a scan goes to the listener whose owner is
// shown in the front window (the newest modal dialog, else the active window) and, among several there, to the
// one shown last. A scan while a window without a listener is in front (a question, a message) goes nowhere.
class ScanListener : public QObject {
public:
    // Listens for `owner` (a screen or a dialog) while it exists.
    ScanListener(QWidget *owner, std::function<void(const QString &)> onScan);
    ~ScanListener() override;

    // The clock the shared scanner times key gaps with; tests hand in their own.
    static void setClock(Clock clock);
    static Clock clock();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class ScanRouter;

    QWidget *m_owner;
    std::function<void(const QString &)> m_onScan;
    std::uint64_t m_shownAt = 0;
};

} // namespace zarvo
