#pragma once

#include <QMainWindow>
#include <QMargins>
#include <QRect>

namespace zarvo {

// The program's one window: "Zarvo POS", its frame at (10, 10) and 1366 x 800 logical pixels, which Qt
// scales to the monitor's pixels.
class HostWindow : public QMainWindow {
    Q_OBJECT

public:
    static QString title() { return QStringLiteral("Zarvo POS"); }
    static QRect frameRect() { return {10, 10, 1366, 800}; }
    // The geometry of the window's contents when its frame takes `margins` out of `frame`.
    static QRect contentsFor(const QRect &frame, const QMargins &margins) { return frame - margins; }

    explicit HostWindow(QWidget *parent = nullptr);

    // Makes the native window, still hidden, with its frame in place; false when the system gives none.
    bool createNative();

Q_SIGNALS:
    // The user closed the window: the program ends.
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;
};

} // namespace zarvo
