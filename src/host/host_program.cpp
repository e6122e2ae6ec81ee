#include "host/host_program.h"

#include "app_library.h"
#include "build_info.h"
#include "host/host_system.h"
#include "host/host_window.h"

#include <QApplication>

namespace zarvo {

void HostProgram::describeApplication()
{
    QApplication::setApplicationName(QStringLiteral("Zarvo POS"));
    QString version = QString::fromLatin1(build::kVersion);
    if (*build::kBuildNumber != '\0')
        version += QLatin1Char('+') + QString::fromLatin1(build::kBuildNumber);
    QApplication::setApplicationVersion(version);
    QApplication::setOrganizationName(QStringLiteral("Zarvo APPS"));
}

HostProgram::HostProgram(HostSystem &system, std::shared_ptr<Platform> platform, std::vector<std::string> arguments)
    : m_system(system), m_platform(std::move(platform)), m_arguments(std::move(arguments))
{
}

HostProgram::~HostProgram() = default;

bool HostProgram::start()
{
    m_window = std::make_unique<HostWindow>();
    if (!m_window->createNative()) {
        m_window.reset();
        return false;
    }
    m_system.windowCreated(*m_window);
    if (!startApp(*m_window, m_platform, m_arguments)) {
        m_window.reset();
        return false;
    }
    // Closing the window ends the program, whatever other windows are open.
    QObject::connect(m_window.get(), &HostWindow::closed, qApp, [] { QCoreApplication::exit(kClosed); });
    // Shown from the event loop, after the app's start-up work that is already queued, so that the window's
    // first frame on screen holds the app's first page.
    HostWindow *window = m_window.get();
    QMetaObject::invokeMethod(
        window, [window] { window->show(); }, Qt::QueuedConnection);
    return true;
}

int HostProgram::exec()
{
    return QApplication::exec();
}

} // namespace zarvo
