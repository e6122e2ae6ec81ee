/*
 * Drives the host layer through its real classes: the program's start and end, its window's place
 * on a screen, argument decoding, the desktop services and the icon file. In the tests that open a
 * window, start() makes it hidden, the event loop shows it, a close event is queued, and exec()
 * handles that event and returns the exit code. RecordingSystem stands between the program and the
 * real system to note the state of the window when it is announced. What cannot change inside a
 * running process, such as the screen size, is tested in a child process.
 */
#include "base/platform.h"
#include "host/desktop_platform.h"
#include "host/host_program.h"
#include "host/host_window.h"
#include "host/posix_host_system.h"
#include "host_till.h"
#include "support/artefacts.h"
#include "support/run_task.h"
#include "support/temp_platform.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>
#include <gtest/gtest.h>

namespace zarvo {
namespace {

// Records what the program asks of the system, and whether the window was still hidden then.
class RecordingSystem : public HostSystem {
public:
    // Argument decoding stays the real one, so a program given this system reads its command line
    // as it does outside the tests.
    std::vector<std::string> arguments(int argc, char **argv) const override
    {
        return PosixHostSystem().arguments(argc, argv);
    }
    void windowCreated(QWidget &window) override
    {
        ++created;
        hiddenWhenCreated = !window.isVisible();
        // A QWidget can have a QWindow that has no platform window yet, so handle() is asked too.
        // The null check must come first, as windowHandle() is null before the QWindow exists.
        nativeWhenCreated = window.windowHandle() != nullptr && window.windowHandle()->handle() != nullptr;
    }

    int created = 0;
    bool hiddenWhenCreated = false;
    bool nativeWhenCreated = false;
};

// A documents folder that is a plain file: the store cannot be made (permission bits would not stop root).
void blockDocumentsFolder(const QString &path)
{
    // The folder above `path` must exist and `path` itself must not be a folder, or the open
    // fails. ASSERT_TRUE leaves this helper, not the test that called it, though the test is still
    // marked failed.
    QFile blocker(path);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.write("not a folder");
}

bool anyWindowVisible()
{
    // The list is held in a local so that begin() and end() belong to the same list. It includes
    // hidden widgets, so each is asked whether it is visible, and a message box would count as
    // well.
    const auto windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [](QWidget *w) { return w->isVisible(); });
}

TEST(HostProgram, OpensTheWindowWithTheAppInItAndEndsWithZeroWhenItCloses)
{
    RecordingSystem system;
    HostProgram program(system, std::make_shared<test::TempPlatform>(), {"--ignored", "\xD8\xB7"});
    ASSERT_TRUE(program.start());
    HostWindow *window = program.window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Zarvo POS"));
    // The window's place and size are its frame's, as the system's own window rectangle is; the offscreen
    // platform draws a frame of 2 pixels.
    const QRect frame(10, 10, 1366, 800);
    const QMargins margins = window->windowHandle()->frameMargins();
    EXPECT_EQ(window->frameGeometry(), frame);
    // Subtracting the margins shrinks the rectangle on all four sides: with a frame of 2 pixels,
    // 10,10 1366x800 becomes 12,12 1362x796.
    EXPECT_EQ(window->geometry(), frame - margins);
    EXPECT_EQ(system.created, 1);
    EXPECT_TRUE(system.hiddenWhenCreated && system.nativeWhenCreated);
    EXPECT_NE(window->centralWidget(), nullptr) << "the app's first page is in the window before it shows";
    EXPECT_FALSE(window->isVisible()) << "shown from the event loop, once the app's start-up is done";

    ASSERT_TRUE(test::waitUntil([window] { return window->isVisible(); }));
    // Measured again after showing, since a window system may move or resize a window when it maps
    // it.
    EXPECT_EQ(window->frameGeometry(), frame);
    EXPECT_EQ(window->windowHandle()->frameMargins(), margins);
    EXPECT_TRUE(test::keepArtefact(window->grab().toImage(), QStringLiteral("host"), QStringLiteral("main_window")));
    // The close is only queued here, so it has to come before exec(), which would otherwise wait
    // for a close that nobody makes.
    test::pressCloseButton(window);
    EXPECT_EQ(program.exec(), 0);
    EXPECT_FALSE(window->isVisible());
}

// Where the window's frame goes on screens of several free areas: its own place and size where they fit, the free
// area where that is smaller.
TEST(HostWindow, KeepsItsPlaceWhereItFitsAndTakesASmallerScreensFreeArea)
{
    // The second area is the tightest fit that changes nothing: 10 + 1366 = 1376 and 10 + 800 =
    // 810. At a width of 1370 the left edge moves back to 1370 - 1366 = 4, and a free area
    // starting at y 32 pushes the top from 10 to 32. The last area shows that a second screen's
    // own origin, x 1920, is kept.
    const struct {
        QRect available;
        QRect frame;
    } cases[] = {
        {{0, 0, 1920, 1080}, {10, 10, 1366, 800}},
        {{0, 0, 1376, 810}, {10, 10, 1366, 800}},
        {{0, 0, 1024, 768}, {0, 0, 1024, 768}},
        {{0, 0, 1366, 728}, {0, 0, 1366, 728}},     // a 1366 x 768 screen with a task bar
        {{0, 0, 1370, 1040}, {4, 10, 1366, 800}},   // wide enough, but not from x 10
        {{0, 32, 1920, 1048}, {10, 32, 1366, 800}}, // a bar at the top
        {{1920, 0, 1280, 720}, {1920, 0, 1280, 720}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HostWindow::frameRectOn(c.available), c.frame)
            << c.available.x() << "," << c.available.y() << " " << c.available.width() << "x" << c.available.height();
}

// Set in the child that runs on a screen of 1024 x 768.
constexpr const char *kSmallScreenFlag = "ZARVO_TEST_SMALL_SCREEN";

// The program started on a 1024 x 768 screen: its window fills the screen, all of it in sight, rather than
// reaching 350 pixels past its right edge.
TEST(HostProgram, OnASmallerScreenTheWindowTakesTheScreensArea)
{
    // Qt reads the platform and its screens when the application object is made, so another screen
    // needs another process. Without the flag this run is the parent, which starts the child and
    // judges it; the flag sends the child past this block and keeps it from starting a child of
    // its own.
    if (!qEnvironmentVariableIsSet(kSmallScreenFlag)) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        QFile config(dir.filePath(QStringLiteral("screen.json")));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": 1024, "height": 768,)"
                     R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        // Closing writes out what QFile still buffers; the child could otherwise read an empty or
        // cut-off configuration.
        config.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), u"offscreen:configfile="_qs + config.fileName());
        environment.insert(QString::fromLatin1(kSmallScreenFlag), QStringLiteral("1"));
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The filter repeats this test's name by hand, so renaming the test means changing it here
        // too.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=HostProgram.OnASmallerScreenTheWindowTakesTheScreensArea")});
        ASSERT_TRUE(child.waitForStarted());
        ASSERT_TRUE(child.waitForFinished(-1));
        const std::string output = QString::fromUtf8(child.readAll()).toStdString();
        EXPECT_EQ(child.exitCode(), 0) << output;
        // A filter that matches no test can also end with 0, so the output must say that one test
        // passed.
        EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
        return;
    }
    // From here on the code runs in the child. If the configuration was not taken up, the test
    // stops here rather than failing later on the window's size.
    ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 1024, 768));
    RecordingSystem system;
    HostProgram program(system, std::make_shared<test::TempPlatform>(), {});
    ASSERT_TRUE(program.start());
    HostWindow *window = program.window();
    ASSERT_TRUE(test::waitUntil([window] { return window->isVisible(); }));
    EXPECT_EQ(window->frameGeometry(), QRect(0, 0, 1024, 768));
    EXPECT_EQ(window->geometry(), QRect(0, 0, 1024, 768) - window->windowHandle()->frameMargins());
    EXPECT_TRUE(test::keepArtefact(window->grab().toImage(), QStringLiteral("host"), QStringLiteral("small_screen")));
    test::pressCloseButton(window);
    EXPECT_EQ(program.exec(), 0);
}

TEST(HostProgram, EndsWithOneAndShowsNothingWhenTheStoreCannotBeMade)
{
    auto platform = std::make_shared<test::TempPlatform>();
    // The folder is blocked before start(), which is where the store would be made.
    blockDocumentsFolder(platform->documentsDir());
    RecordingSystem system;
    HostProgram program(system, platform, {});
    EXPECT_FALSE(program.start());
    EXPECT_EQ(program.window(), nullptr);
    // A window is shown from the event loop, so the loop turns once to let anything queued appear
    // before the check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(anyWindowVisible()) << "no window and no message box";
}

TEST(HostProgram, NamesTheApplication)
{
    HostProgram::describeApplication();
    EXPECT_EQ(QApplication::applicationName(), QStringLiteral("Zarvo POS"));
    // The version is written out, so raising the program's version means changing this line as
    // well.
    EXPECT_EQ(QApplication::applicationVersion(), QStringLiteral("0.10.0+32"));
    EXPECT_EQ(QApplication::organizationName(), QStringLiteral("Zarvo APPS"));
}

TEST(HostProgram, TheProgramItselfEndsWithOneWhenItsStoreCannotBeOpened)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // The separate program takes no test platform, so its documents folder is steered through HOME
    // and blocked there.
    blockDocumentsFolder(QDir(home.path()).filePath(QStringLiteral("Documents")));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    // No user-dirs file there: the documents folder is ~/Documents.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(home.path()).filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    // The executable is looked for in the test program's own folder, so both must be built into
    // the same place.
    program.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("zarvo_pos")),
                  {QStringLiteral("--anything"), QStringLiteral("\u0637")});
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(program.waitForFinished(-1));
    // An exit code means something only after a normal exit; a crash is told apart here first.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1) << program.readAll().toStdString();
}

TEST(HostSystem, TakesTheArgumentsAfterTheProgramAsUtf8)
{
    // The strings own writable bytes for argv and must outlive it. The byte FF never occurs in
    // UTF-8, so the whole argument "a\xFF" becomes an empty string yet keeps its place: four
    // entries in, three out.
    std::string program = "/opt/zarvo/zarvo_pos", ascii = "--table=4", arabic = "\xD8\xB7", invalid = "a\xFF";
    char *argv[] = {program.data(), ascii.data(), arabic.data(), invalid.data()};
    EXPECT_EQ(PosixHostSystem().arguments(4, argv), (std::vector<std::string>{"--table=4", "\xD8\xB7", ""}));
    // This argv has no closing null pointer, so argc alone must bound the reading.
    EXPECT_TRUE(PosixHostSystem().arguments(1, argv).empty());
}

TEST(DesktopPlatform, InstallsTheFourServicesInTheirOrder)
{
    DesktopPlatform platform;
    // Before installation each service answers in its own way: an empty sound factory, a null
    // store, false from openUrl, and an exception from the file dialog's task.
    EXPECT_FALSE(platform.soundPlayers());
    EXPECT_EQ(platform.credentialStore(), nullptr);
    EXPECT_FALSE(platform.openUrl(QUrl(QStringLiteral("file:///nowhere.pdf"))));
    EXPECT_THROW(test::runTask(platform.chooseFileToSave(QStringLiteral("a.xml"))), PlatformUnavailable);

    installDesktopServices(platform);
    using Service = DesktopPlatform::Service;
    // Comparing whole vectors checks the order and also catches a service that is missing, extra
    // or installed twice.
    EXPECT_EQ(platform.installed(),
              (std::vector<Service>{Service::Sound, Service::FileDialogs, Service::SecureStorage, Service::UrlOpener}));
    EXPECT_TRUE(platform.soundPlayers());
    EXPECT_NE(platform.credentialStore(), nullptr);
}

TEST(HostResources, TheIconHoldsEverySizeFrom16To256WithAlpha)
{
    QImageReader reader(QStringLiteral(ZARVO_TEST_SOURCE_DIR "/../src/host/resources/zarvo_pos.ico"));
    ASSERT_TRUE(reader.canRead()) << reader.errorString().toStdString();
    std::vector<int> sizes;
    // An icon file holds several images, and each must be selected before it is read. With no
    // images the loop is skipped and the comparison of sizes below fails.
    for (int i = 0; i < reader.imageCount(); ++i) {
        ASSERT_TRUE(reader.jumpToImage(i));
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << i;
        EXPECT_EQ(image.width(), image.height());
        EXPECT_TRUE(image.hasAlphaChannel()) << image.width();
        // Transparent corners, an opaque middle.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << image.width();
        // The opaque point lies half way across and a quarter of the way down: 8,4 in the 16 pixel
        // image and 128,64 in the largest.
        EXPECT_EQ(qAlpha(image.pixel(image.width() / 2, image.height() / 4)), 255) << image.width();
        sizes.push_back(image.width());
        test::keepArtefact(image, QStringLiteral("host"), QStringLiteral("icon_%1").arg(image.width()));
    }
    // The order of images in the file does not matter, but a missing, extra or repeated size still
    // fails the comparison.
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 64, 128, 256}));
}

} // namespace
} // namespace zarvo
