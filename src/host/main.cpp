#include "host/desktop_platform.h"
#include "host/host_program.h"
#include "host/host_system.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Before the application object: on Windows the console and COM come first, and the arguments are read
    // before Qt takes its own options out of argv.
    const std::unique_ptr<zarvo::HostSystem> system = zarvo::makeHostSystem();
    std::vector<std::string> arguments = system->arguments(argc, argv);

    QApplication application(argc, argv);
    zarvo::HostProgram::describeApplication();
    auto platform = std::make_shared<zarvo::DesktopPlatform>();
    zarvo::installDesktopServices(*platform);

    zarvo::HostProgram program(*system, platform, std::move(arguments));
    if (!program.start())
        return zarvo::HostProgram::kCannotStart;
    return program.exec();
}
