#pragma once

#include <QObject>

#include <memory>
#include <string>
#include <vector>

namespace zarvo {

class HostSystem;
class HostWindow;
class Platform;

// The program once its application object exists: the window, the app in it and the event loop.
class HostProgram {
public:
    // The exit codes.
    static constexpr int kClosed = 0;
    static constexpr int kCannotStart = 1;

    // Names the application: "Zarvo POS", its version and its company.
    static void describeApplication();

    HostProgram(HostSystem &system, std::shared_ptr<Platform> platform, std::vector<std::string> arguments);
    ~HostProgram();

    // Makes the window (hidden) and starts the app in it; false when either cannot be made, and then nothing
    // is shown. The window shows from the event loop, with the app's first page in it.
    bool start();
    // Runs the event loop until the window is closed; gives the exit code.
    int exec();

    HostWindow *window() const { return m_window.get(); }

private:
    HostSystem &m_system;
    std::shared_ptr<Platform> m_platform;
    std::vector<std::string> m_arguments;
    std::unique_ptr<HostWindow> m_window;
};

} // namespace zarvo
