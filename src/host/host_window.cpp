#include "host/host_window.h"

#include <QCloseEvent>
#include <QWindow>

namespace zarvo {

HostWindow::HostWindow(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("host.window"));
    setWindowTitle(title());
    setGeometry(frameRect());
}

bool HostWindow::createNative()
{
    if (winId() == 0 || windowHandle() == nullptr || windowHandle()->handle() == nullptr)
        return false;
    // The frame, not the contents, goes at the window's place and size. The frame is known once the native
    // window exists (on systems whose window manager adds it later it is none yet).
    const QMargins margins = windowHandle()->frameMargins();
    if (!margins.isNull())
        setGeometry(contentsFor(frameRect(), margins));
    return true;
}

void HostWindow::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        Q_EMIT closed();
}

} // namespace zarvo
