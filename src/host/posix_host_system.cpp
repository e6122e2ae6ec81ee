/*
 * Builds the argument list from argv, leaves new windows untouched, and outside Windows supplies
 * the host system that main asks for.
 */
#include "host/posix_host_system.h"

#include <QUtf8StringView>

namespace zarvo {

std::vector<std::string> PosixHostSystem::arguments(int argc, char **argv) const
{
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        std::string argument(argv[i]);
        // An empty string holds the place of a malformed argument, so the ones after it keep their
        // positions.
        arguments.push_back(QUtf8StringView(argument).isValidUtf8() ? std::move(argument) : std::string());
    }
    return arguments;
}

void PosixHostSystem::windowCreated(QWidget &window)
{
    Q_UNUSED(window);
}

#ifndef _WIN32
std::unique_ptr<HostSystem> makeHostSystem()
{
    return std::make_unique<PosixHostSystem>();
}
#endif

} // namespace zarvo
