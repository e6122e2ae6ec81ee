#pragma once

#include <QByteArray>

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

} // namespace zarvo::test
