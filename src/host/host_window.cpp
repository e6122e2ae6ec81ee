#include "host/host_window.h"

namespace zarvo {

HostWindow::HostWindow(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Zarvo POS"));
    // Logical pixels: Qt scales them to the monitor's device pixel ratio.
    setGeometry(10, 10, 1366, 800);
}

} // namespace zarvo
