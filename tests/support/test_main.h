#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryFile>

#include <memory>

namespace zarvo::test {

// Tests never need a display: the offscreen platform is the default unless the caller chose one.
inline void defaultToOffscreen()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The offscreen platform's own screen is 800 x 600, smaller than the till's window: dialogs centred over the window
// would be pushed back onto that screen. Unless the caller configured the platform, it gets one desktop monitor of
// 1920 x 1080 (as Full HD, the commonest). The file describing it must outlive the application's start.
inline std::unique_ptr<QTemporaryFile> desktopScreenForOffscreen(int width = 1920, int height = 1080)
{
    if (qgetenv("QT_QPA_PLATFORM") != "offscreen")
        return nullptr;
    auto file = std::make_unique<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("zarvo-screen-XXXXXX.json")));
    if (!file->open())
        return nullptr;
    file->write(QStringLiteral("{\"screens\": [{\"name\": \"desktop\", \"x\": 0, \"y\": 0, \"width\": %1, "
                               "\"height\": %2, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}")
                    .arg(width)
                    .arg(height)
                    .toUtf8());
    file->flush();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + file->fileName().toLocal8Bit());
    return file;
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
