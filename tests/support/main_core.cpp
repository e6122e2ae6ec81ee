/*
 * Prepares the process, then runs the tests under a QGuiApplication, whose constructor already
 * needs the platform chosen.
 */
#include "support/test_main.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    zarvo::test::defaultToOffscreen();
    zarvo::test::markTestHarness();
    testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    zarvo::test::runFromProgramFolder();
    return RUN_ALL_TESTS();
}
