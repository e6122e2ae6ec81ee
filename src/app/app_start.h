#pragma once

#include <memory>

class QMainWindow;
class QWidget;

namespace zarvo {

class Platform;

// Start-up: builds the app inside the host's window.
class AppStart {
public:
    // False when the store cannot be made.
    static bool start(QMainWindow &window, std::shared_ptr<Platform> platform);
    // The first page shown in the window.
    static QWidget *createRootPage(QWidget *parent);
};

} // namespace zarvo
