#include "support/test_main.h"

#include "ui/widgets/press_guard.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    zarvo::test::defaultToOffscreen();
    const auto screen = zarvo::test::desktopScreenForOffscreen();
    zarvo::test::markTestHarness();
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    zarvo::test::runFromProgramFolder();
    // Tests press with QTest's mouse clock, a counter that moves with their presses (half a second after each
    // release) and not with time: a screen counts as drawn at the stamp of the last press or release before its
    // frame, and the counter starts past the screens drawn before the first press. Tests that time presses
    // themselves hand the guard a clock of their own.
    zarvo::PressGuard::setClock(&zarvo::PressGuard::newestStamp);
    QTest::lastMouseTimestamp += 1000;
    return RUN_ALL_TESTS();
}
