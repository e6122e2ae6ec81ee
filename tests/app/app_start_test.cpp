#include "app/app_start.h"
#include "core/app_info.h"
#include "support/temp_platform.h"

#include <QLabel>
#include <QMainWindow>
#include <gtest/gtest.h>

namespace zarvo {
namespace {

TEST(AppInfo, VersionAndBuildNumber)
{
    EXPECT_EQ(AppInfo::version(), QStringLiteral("0.10.0"));
    EXPECT_EQ(AppInfo::buildNumber(), 32);
    EXPECT_EQ(AppInfo::fullVersion(), QStringLiteral("0.10.0+32"));
}

TEST(AppStart, ShowsThePlaceholderPageInTheWindow)
{
    QMainWindow window;
    AppStart::start(window, std::make_shared<test::TempPlatform>());
    window.show();
    auto *title = window.findChild<QLabel *>(QStringLiteral("app.title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Zarvo POS"));
    EXPECT_TRUE(title->isVisible());
}

} // namespace
} // namespace zarvo
