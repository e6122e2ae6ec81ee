#pragma once

#include "host/host_program.h"
#include "host/host_window.h"
#include "host/posix_host_system.h"
#include "net/http_client.h"

#include "support/demo_restaurant.h"
#include "support/fake_back_office.h"
#include "support/temp_platform.h"

#include "support/artefacts.h"
#include "support/drawn_before_press.h"
#include "support/run_task.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <sched.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zarvo::test {

// The program keeps its device token in the Secret Service, as on a desktop. A scenario runs in a child process of
// the test program inside a private session bus with a keyring of its own (as scripts/start.sh starts the till
// where no Secret Service answers), so the machine's own keyring is never touched. The child runs the tests of
// `suite` (with this flag set); the others skip.
constexpr const char *kPrivateBusFlag = "ZARVO_TEST_FIRST_SALE_BUS";

inline bool insidePrivateBus()
{
    return qEnvironmentVariableIsSet(kPrivateBusFlag);
}

// The first processor this process may run on, for a child pinned to one.
inline int firstAllowedCore()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return 0;
    for (int core = 0; core < CPU_SETSIZE; ++core)
        if (CPU_ISSET(core, &allowed))
            return core;
    return 0;
}

// How many processors this process may run on.
inline int allowedCores()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    return sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 0;
}

// How a child of `runInPrivateBus` runs.
struct PrivateBus {
    // Pinned to one processor (`taskset`), as on a till with one core.
    bool oneCore = false;
    // Takes what the child printed.
    std::string *printed = nullptr;
    // Added to the child's environment.
    std::vector<std::pair<QString, QString>> variables = {};
    // The child's home folder (its documents, settings and keyring), which a later child may take up again, as the
    // program started again on the same till; a fresh one when empty.
    QString home = {};
    // This program's event loop turns while the child runs, so that a server of this program answers it.
    bool serve = false;
};

// Runs `suite`.* of this test program in a child inside a private session bus; expects every test of it to pass.
inline void runInPrivateBus(const QString &suite, const std::string &expectedOk, const PrivateBus &how)
{
    for (const char *tool : {"dbus-run-session", "gnome-keyring-daemon", "taskset"})
        ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromUtf8(tool)).isEmpty())
            << tool << " is missing: run scripts/install-deps.sh";
    QTemporaryDir fresh;
    ASSERT_TRUE(fresh.isValid());
    const QDir home(how.home.isEmpty() ? fresh.path() : how.home);
    ASSERT_TRUE(home.mkpath(QStringLiteral("run")));
    QFile::setPermissions(home.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QString::fromUtf8(kPrivateBusFlag), QStringLiteral("1"));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
    for (const auto &[name, value] : how.variables)
        environment.insert(name, value);
    // A non-empty password on standard input creates and unlocks the login keyring without a display.
    const QString script = QStringLiteral("set -e\n"
                                          "printf 'zarvo-test-keyring' | gnome-keyring-daemon --daemonize --login "
                                          ">/dev/null\n"
                                          "gnome-keyring-daemon --start --components=secrets >/dev/null\n"
                                          "if [ -n \"$3\" ]; then exec taskset -c \"$3\" \"$1\" \"$2\"; fi\n"
                                          "exec \"$1\" \"$2\"\n");
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("dbus-run-session"),
                {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh"),
                 QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_filter=") + suite + u".*",
                 how.oneCore ? QString::number(firstAllowedCore()) : QString()});
    ASSERT_TRUE(child.waitForStarted());
    // A guard against a hang, not a measure of speed.
    const bool finished =
        how.serve ? waitUntil([&] { return child.state() == QProcess::NotRunning; }, std::chrono::seconds(240))
                  : child.waitForFinished(240000);
    if (!finished) {
        child.kill();
        child.waitForFinished();
    }
    const std::string output = QString::fromUtf8(child.readAll()).toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(child.exitCode(), 0) << output;
    EXPECT_NE(output.find("[       OK ] " + suite.toStdString() + "." + expectedOk), std::string::npos) << output;
    if (how.printed)
        *how.printed = output;
}

// The same, with `oneCore` the child pinned to one processor; `printed`, when given, takes what the child printed.
inline void runInPrivateBus(const QString &suite, const std::string &expectedOk, bool oneCore = false,
                            std::string *printed = nullptr)
{
    runInPrivateBus(suite, expectedOk, PrivateBus{.oneCore = oneCore, .printed = printed});
}

// What the window system sends when a person presses the window's close button; handled once the event loop runs.
inline void pressCloseButton(QWidget *window)
{
    QCoreApplication::postEvent(window->windowHandle(), new QCloseEvent);
}

// The real program with a fresh documents folder, against the demonstration back office on loopback, which signs
// in with the user name and password the demo prints.
class DemoHost {
public:
    DemoHost()
    {
        office.credentials().login = kLogin;
        office.credentials().password = kPassword;
        DemoRestaurant::serveFrom(office);
    }
    // Starts the program; true once its window shows.
    bool start()
    {
        return m_program.start() && m_program.window() && waitUntil([this] { return m_program.window()->isVisible(); });
    }
    HostWindow *window() const { return m_program.window(); }
    // Once no request is under way, so that none is cut off half way, the window's close button; the program's
    // exit code.
    int close()
    {
        EXPECT_TRUE(waitUntil([] { return httpRequestsInFlight() == 0; }, std::chrono::seconds(30)));
        pressCloseButton(m_program.window());
        return m_program.exec();
    }

    static inline const QString kLogin = QStringLiteral("demo");
    static inline const QString kPassword = QStringLiteral("demo-password");
    FakeBackOffice office;
    std::shared_ptr<TempPlatform> platform = std::make_shared<TempPlatform>();

private:
    PosixHostSystem m_system;
    HostProgram m_program{m_system, platform, {}};
};

// The program's window as a person meets it: only controls that are visible, enabled and in the front window (the
// newest modal dialog, else the window) are found, clicked and typed into.
class Till {
public:
    explicit Till(HostWindow &window, QString artefactName) : m_window(window), m_name(std::move(artefactName)) {}

    QWidget *frontWindow() const
    {
        QWidget *modal = QApplication::activeModalWidget();
        return modal && modal->isVisible() ? modal : &m_window;
    }

    // The visible control with this key in the front window, else null.
    template <class W = QWidget> W *find(const QString &key) const
    {
        QWidget *front = frontWindow();
        for (W *widget : front->findChildren<W *>(key)) {
            if (widget->isVisible() && widget->window() == front)
                return widget;
        }
        return nullptr;
    }
    bool shows(const QString &key) const { return find(key) != nullptr; }
    // The key of the first visible control in the front window whose key starts with `prefix`, else empty.
    QString firstKey(const QString &prefix) const
    {
        QWidget *front = frontWindow();
        for (QWidget *widget : front->findChildren<QWidget *>()) {
            if (widget->objectName().startsWith(prefix) && widget->isVisible() && widget->window() == front)
                return widget->objectName();
        }
        return {};
    }
    // Waits until the control shows in the front window and is enabled.
    bool reachable(const QString &key, std::chrono::milliseconds wait = std::chrono::seconds(60)) const
    {
        return waitUntil(
            [&] {
                QWidget *widget = find(key);
                return widget && widget->isEnabled();
            },
            wait);
    }
    void click(const QString &key)
    {
        if (!reachable(key)) {
            keepArtefact(frontWindow()->grab().toImage(), QStringLiteral("host"), m_name + u"_missing"_qs);
            FAIL() << key.toStdString() << " is not reachable";
        }
        QWidget *control = find(key);
        ASSERT_TRUE(waitUntilDrawn(control)) << key.toStdString();
        QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, control->rect().center());
        // A person's next input reaches the program after it has handled what this click started.
        QCoreApplication::processEvents();
    }
    void type(const QString &key, const QString &text)
    {
        ASSERT_TRUE(reachable(key)) << key.toStdString();
        auto *field = find<QLineEdit>(key);
        ASSERT_NE(field, nullptr) << key.toStdString();
        field->setFocus(Qt::OtherFocusReason);
        field->selectAll();
        QTest::keyClicks(field, text);
    }
    // A key pressed in the front window, as the keyboard sends it.
    void press(Qt::Key key)
    {
        QWidget *front = frontWindow();
        QApplication::setActiveWindow(front);
        QTest::keyClick(front->windowHandle(), key);
    }
    QString textOf(const QString &key) const
    {
        QWidget *widget = find(key);
        if (auto *label = qobject_cast<QLabel *>(widget))
            return label->text();
        if (auto *button = qobject_cast<QAbstractButton *>(widget))
            return button->text();
        if (auto *field = qobject_cast<QLineEdit *>(widget))
            return field->text();
        return widget ? widget->accessibleName() : QString();
    }
    void keep(const QString &step) const
    {
        keepArtefact(m_window.grab().toImage(), QStringLiteral("host"), m_name + u'_' + step);
    }
    // The lock screen's pad: each digit of the PIN, then unlock.
    void unlockOnPad(const QString &pin)
    {
        for (const QChar digit : pin)
            click(QStringLiteral("numpad.") + digit);
        click(QStringLiteral("lock.unlock"));
    }
    // What a newcomer does first with what the demo prints: signs in to the server with its user name and password,
    // chooses the first till, unlocks as its first employee and opens a session with the same PIN.
    void openDemoSession(const QString &address, const QString &pin)
    {
        type(QStringLiteral("login.url"), address);
        type(QStringLiteral("login.username"), DemoHost::kLogin);
        type(QStringLiteral("login.password"), DemoHost::kPassword);
        click(QStringLiteral("login.submit"));
        click(QStringLiteral("login.pos.1"));
        click(QStringLiteral("lock.employee.1"));
        unlockOnPad(pin);
        type(QStringLiteral("open.pin"), pin);
        click(QStringLiteral("open.submit"));
    }

private:
    HostWindow &m_window;
    QString m_name;
};

} // namespace zarvo::test
