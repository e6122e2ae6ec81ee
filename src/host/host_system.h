#pragma once

#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace zarvo {

// What the operating system adds around the program.
class HostSystem {
public:
    virtual ~HostSystem() = default;

    // The program's arguments after its path, as UTF-8, in their order (`argc` and `argv` as main received
    // them, before the application object takes its own out). An argument that is not valid text is empty.
    virtual std::vector<std::string> arguments(int argc, char **argv) const = 0;
    // The main window exists and is not shown yet: the system's own touches (on Windows, the title bar
    // follows the user's light or dark choice, now and whenever it changes).
    virtual void windowCreated(QWidget &window) = 0;
};

// The system the program runs on. On Windows, making it attaches the program to its parent's console (or
// opens one under a debugger) and enters COM's single-threaded apartment, which it leaves again when it is
// destroyed: it is made before the application object and outlives it.
std::unique_ptr<HostSystem> makeHostSystem();

} // namespace zarvo
