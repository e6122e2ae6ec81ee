#include "support/test_main.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    zarvo::test::defaultToOffscreen();
    const auto screen = zarvo::test::desktopScreenForOffscreen();
    zarvo::test::markTestHarness();
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    zarvo::test::runFromProgramFolder();
    return RUN_ALL_TESTS();
}
