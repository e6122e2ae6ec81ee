// The host's system on Windows: the system layer under the toolkit. Built only for Windows.
#include "host/host_system.h"
#include "host/win32/windows_system.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QWidget>

namespace zarvo {

namespace {

// Themes the main window's title bar again when the user changes the colourisation or the light or dark
// choice. The message goes on to the toolkit and the system.
class TitleBarFilter : public QAbstractNativeEventFilter {
public:
    explicit TitleBarFilter(HWND window) : m_window(window), m_titleBar(window) {}

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override
    {
        Q_UNUSED(result);
        if (eventType != "windows_generic_MSG")
            return false;
        const MSG *windowsMessage = static_cast<const MSG *>(message);
        if (windowsMessage->hwnd == m_window)
            win32::titleBarMessage(m_titleBar, windowsMessage->message);
        return false;
    }

private:
    HWND m_window;
    win32::DwmTitleBar m_titleBar;
};

win32::ConsoleOutcome attachConsole()
{
    win32::Win32Console console;
    return win32::setUpConsole(console);
}

class WindowsHostSystem : public HostSystem {
public:
    ~WindowsHostSystem() override
    {
        if (m_filter && QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(m_filter.get());
    }

    std::vector<std::string> arguments(int argc, char **argv) const override
    {
        // The system's own UTF-16 command line: the narrow one has lost what the code page cannot hold.
        Q_UNUSED(argc);
        Q_UNUSED(argv);
        return win32::commandLineArguments();
    }

    void windowCreated(QWidget &window) override
    {
        const auto handle = reinterpret_cast<HWND>(window.winId());
        win32::setProgramIcon(handle);
        win32::DwmTitleBar titleBar(handle);
        win32::applyTitleBarTheme(titleBar);
        m_filter = std::make_unique<TitleBarFilter>(handle);
        QCoreApplication::instance()->installNativeEventFilter(m_filter.get());
    }

private:
    // In this order: the console first, so that anything COM reports can be seen.
    win32::ConsoleOutcome m_console = attachConsole();
    win32::ComApartment m_apartment;
    std::unique_ptr<TitleBarFilter> m_filter;
};

} // namespace

std::unique_ptr<HostSystem> makeHostSystem()
{
    return std::make_unique<WindowsHostSystem>();
}

} // namespace zarvo
