#include "host/host_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace zarvo {

QRect HostWindow::frameRectOn(const QRect &available)
{
    const QRect wanted = frameRect();
    if (!available.isValid() || available.contains(wanted))
        return wanted;
    QRect frame(wanted.topLeft(), wanted.size().boundedTo(available.size()));
    frame.moveLeft(std::clamp(frame.left(), available.left(), available.right() + 1 - frame.width()));
    frame.moveTop(std::clamp(frame.top(), available.top(), available.bottom() + 1 - frame.height()));
    return frame;
}

QRect HostWindow::frameRectOnScreen()
{
    const QScreen *screen = QGuiApplication::screenAt(frameRect().topLeft());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? frameRectOn(screen->availableGeometry()) : frameRect();
}

HostWindow::HostWindow(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("host.window"));
    setWindowTitle(title());
    setGeometry(frameRectOnScreen());
}

bool HostWindow::createNative()
{
    if (winId() == 0 || windowHandle() == nullptr || windowHandle()->handle() == nullptr)
        return false;
    // The frame, not the contents, goes at the window's place and size. The frame is known once the native
    // window exists (on systems whose window manager adds it later it is none yet).
    const QMargins margins = windowHandle()->frameMargins();
    if (!margins.isNull())
        setGeometry(contentsFor(frameRectOnScreen(), margins));
    return true;
}

void HostWindow::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        Q_EMIT closed();
}

} // namespace zarvo
