#pragma once

#include <QMainWindow>
#include <QMargins>
#include <QRect>

namespace zarvo {

// The program's one window: "Zarvo POS", its frame at (10, 10) and 1366 x 800 logical pixels, which Qt
// scales to the monitor's pixels. On a screen whose free area (without task bars) cannot hold that, the frame
// takes the free area.
class HostWindow : public QMainWindow {
    Q_OBJECT

public:
    static QString title() { return QStringLiteral("Zarvo POS"); }
    static QRect frameRect() { return {10, 10, 1366, 800}; }
    // The frame on a screen whose free area is `available`: `frameRect()` where it lies inside it; else as much of
    // that size as the area holds, moved inside it (so a smaller area is taken whole).
    static QRect frameRectOn(const QRect &available);
    // The frame on the screen the window opens on (the one at its place, else the primary screen).
    static QRect frameRectOnScreen();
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
