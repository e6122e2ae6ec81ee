#include "app_library.h"
#include "host/desktop_platform.h"
#include "host/host_window.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zarvo POS"));
    QApplication::setOrganizationName(QStringLiteral("Zarvo"));

    zarvo::HostWindow window;
    zarvo::startApp(window, std::make_shared<zarvo::DesktopPlatform>());
    window.show();
    return QApplication::exec();
}
