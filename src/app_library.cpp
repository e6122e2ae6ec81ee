#include "app_library.h"

#include "app/app_start.h"

namespace zarvo {

void startApp(QMainWindow &window, std::shared_ptr<Platform> platform)
{
    AppStart::start(window, std::move(platform));
}

} // namespace zarvo
