#pragma once

#include "root/app_scope.h"

#include <memory>

class QMainWindow;
class QWidget;

namespace zarvo {

class Platform;

// Start-up: builds the app inside the host's window.
class AppStart {
public:
    // Opens (or creates) the store in the documents folder, makes the composition root and shows the root view.
    // False when the store cannot be made at all (its folder cannot be created); a store that exists but fails
    // to open still starts, and the root view shows the failure.
    static bool start(QMainWindow &window, std::shared_ptr<Platform> platform);
    // The same with some of the machine's ingredients replaced (tests: a credential store in memory, timers).
    static bool start(QMainWindow &window, std::shared_ptr<Platform> platform, AppScope::Overrides overrides);
    // The root view over a composition root.
    static QWidget *createRootPage(AppScope &scope, QWidget *parent);
};

} // namespace zarvo
