#pragma once

#include <memory>

class QMainWindow;

namespace zarvo {

class Platform;

// The entry point of the application library: the host calls it once its window exists.
// The app builds its pages inside the window and lives until the event loop ends.
void startApp(QMainWindow &window, std::shared_ptr<Platform> platform);

} // namespace zarvo
