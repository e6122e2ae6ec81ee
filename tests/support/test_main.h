#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>

namespace zarvo::test {

// Tests never need a display: the offscreen platform is the default unless the caller chose one.
inline void defaultToOffscreen()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Marks the process as a test run: the program's click sound stays silent under it.
inline void markTestHarness()
{
    qputenv("ZARVO_TEST_HARNESS", "1");
}

// The build gives tests the data and source folders relative to the program's folder (so that no compiled
// file holds a path of the checkout); they resolve from there whatever folder the program was started in.
inline void runFromProgramFolder()
{
    QDir::setCurrent(QCoreApplication::applicationDirPath());
}

} // namespace zarvo::test
