#include "data/app_database.h"
#include "host/host_program.h"
#include "host/host_window.h"
#include "host/posix_host_system.h"
#include "sell/policies.h"
#include "ui/admin/permissions_page.h"

#include "host_till.h"
#include "support/artefacts.h"
#include "support/demo_restaurant.h"
#include "support/fake_back_office.h"
#include "support/run_task.h"
#include "support/temp_platform.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zarvo {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

// Keys on the window as a keyboard or a scanner sends them: each pressed and released at its moment in real time, the
// event carrying that moment as its stamp, as the X server stamps it.
class Keyboard {
public:
    struct Key {
        QChar character; // "\n" is Enter, "\b" Backspace
        int down;        // ms after the start of `play`
        int up;
    };

    explicit Keyboard(QWidget &window) : m_window(window.windowHandle())
    {
        QApplication::setActiveWindow(&window);
        m_clock.start();
    }

    void play(const std::vector<Key> &keys)
    {
        struct Event {
            int ms;
            const Key *key;
            bool press;
        };
        std::vector<Event> events;
        for (const Key &key : keys) {
            events.push_back({key.down, &key, true});
            events.push_back({key.up, &key, false});
        }
        std::stable_sort(events.begin(), events.end(), [](const Event &a, const Event &b) { return a.ms < b.ms; });
        const qint64 start = m_clock.elapsed();
        for (const Event &event : events) {
            waitUntil(start + event.ms);
            send(*event.key, event.press, kLead + start + event.ms);
        }
        QCoreApplication::processEvents();
    }
    // Time passes in real time, the event loop turning: the program's own timers run.
    void pass(std::chrono::milliseconds duration) { waitUntil(m_clock.elapsed() + duration.count()); }

private:
    static constexpr qint64 kLead = 7200000;

    void waitUntil(qint64 moment)
    {
        const qint64 left = moment - m_clock.elapsed();
        if (left <= 0)
            return;
        QEventLoop loop;
        QTimer::singleShot(std::chrono::milliseconds(left), Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    }
    void send(const Key &key, bool press, qint64 stamp)
    {
        if (!m_window)
            return;
        int code = Qt::Key_Backspace;
        QString text(key.character);
        if (key.character == u'\n') {
            code = Qt::Key_Return;
            text = QStringLiteral("\r");
        } else if (key.character != u'\b') {
            code = QTest::asciiToKey(char(key.character.unicode()));
        }
        const auto at = static_cast<ulong>(stamp);
        // As the window system does: a press may be a shortcut first.
        if (press && qt_sendShortcutOverrideEvent(m_window, at, code, Qt::NoModifier, text, false))
            return;
        QKeyEvent event(press ? QEvent::KeyPress : QEvent::KeyRelease, code, Qt::NoModifier, text);
        event.setTimestamp(at);
        QCoreApplication::sendEvent(m_window, &event);
        QCoreApplication::processEvents();
    }

    QPointer<QWindow> m_window;
    QElapsedTimer m_clock;
};

// Set in the children of `PermissionsClose.*`: which run of the program this is, and the back office's address.
constexpr const char *kRunFlag = "ZARVO_TEST_PERMISSIONS_RUN";
constexpr const char *kOfficeFlag = "ZARVO_TEST_OFFICE";

// The child's documents folder in its home, which the runs of one test share, as the program started again on the
// same till finds its store.
class HomePlatform : public test::TempPlatform {
public:
    QString documentsDir() const override { return QDir::home().filePath(QStringLiteral("Documents")); }
};

// The store of the program run in `home`, opened anew.
std::unique_ptr<AppDatabase> storeIn(const QString &home)
{
    return std::make_unique<AppDatabase>(QDir(home).filePath(QStringLiteral("Documents/vantrel.sqlite")));
}

// The manager's way to the permissions from the till home.
void openPermissions(test::Till &till)
{
    till.click(QStringLiteral("sell.admin"));
    till.click(QStringLiteral("admin.nav.permissions"));
    ASSERT_TRUE(till.reachable(QStringLiteral("perm.cashOutFree")));
    // The picture of the page before fades out over it: the manager starts once it has gone.
    ASSERT_TRUE(test::waitUntil([&] {
        const QList<QLabel *> labels = till.frontWindow()->findChildren<QLabel *>();
        return std::none_of(labels.begin(), labels.end(), [](const QLabel *label) {
            return label->isVisible() && qobject_cast<QGraphicsOpacityEffect *>(label->graphicsEffect());
        });
    }));
}

QString withoutMarks(QString text)
{
    return text.remove(QRegularExpression(QStringLiteral("[\u2066-\u2069]")));
}

// One run of the real program on the permissions page, by `kRunFlag`: "nothing", the first, signs in, opens a session
// and closes the window on the page with nothing typed; "stall" stores 45 in the cash-out limit with the manager's
// Enter, empties it, and closes the window half a second into a scanner's stall after its "40" there; "again" finds
// the limit stored and the "40" named beside it. Each ends with its window closed and the program gone.
TEST(PermissionsCloseInPrivateBus, OneRunOfTheProgram)
{
    if (!test::insidePrivateBus() || !qEnvironmentVariableIsSet(kRunFlag))
        GTEST_SKIP() << "runs inside the private session bus that PermissionsClose.* starts";
    const QString run = qEnvironmentVariable(kRunFlag);
    const test::DemoRestaurant::Employee sara = test::DemoRestaurant::employees().at(0);
    ASSERT_EQ(sara.role, QStringLiteral("manager"));
    const QString cashOut = QStringLiteral("perm.cashOutFree");
    PosixHostSystem system;
    auto program = std::make_unique<HostProgram>(system, std::make_shared<HomePlatform>(), std::vector<std::string>{});
    ASSERT_TRUE(program->start());
    HostWindow *window = program->window();
    ASSERT_TRUE(waitUntil([&] { return window->isVisible(); }));
    {
        test::Till till(*window, QStringLiteral("permissions_close_") + run);
        if (run == u"nothing"_qs) {
            till.openDemoSession(qEnvironmentVariable(kOfficeFlag), sara.pin);
        } else {
            // The session open is hers: the lock screen asks for her PIN.
            till.unlockOnPad(sara.pin);
        }
        ASSERT_TRUE(till.reachable(QStringLiteral("table.4")));
        openPermissions(till);
        if (run == u"stall"_qs) {
            till.click(cashOut);
            Keyboard keys(*window);
            keys.play({{u'4', 0, 70}, {u'5', 230, 300}, {u'\n', 1500, 1560}});
            const std::unique_ptr<AppDatabase> store = storeIn(QDir::homePath());
            ASSERT_TRUE(waitUntil([&] { return loadPolicies(*store).cashOutFreeUpTo == 45; }));
            keys.play({{u'\b', 800, 870}, {u'\b', 1100, 1170}});
            ASSERT_EQ(till.textOf(cashOut), QString());
            keys.play({{u'4', 400, 408}, {u'0', 410, 418}});
            ASSERT_EQ(till.textOf(cashOut), QStringLiteral("40"));
            keys.pass(500ms);
        } else if (run == u"again"_qs) {
            EXPECT_EQ(till.textOf(cashOut), QStringLiteral("45"));
            EXPECT_EQ(
                withoutMarks(till.textOf(cashOut + u".note"_qs)),
                QStringLiteral("Those keys came as fast as a scanner's, so 40 was not stored: the stored limit is "
                               "45. Type it again to store it."));
        }
        // What the window shows as it is closed, and its limits.
        till.keep(QStringLiteral("closed"));
        if (QWidget *limits = till.find(QStringLiteral("perm.limits")))
            test::keepArtefact(limits->grab().toImage(), QStringLiteral("host"),
                               QStringLiteral("permissions_close_") + run + u"_limits"_qs);
    }
    EXPECT_TRUE(waitUntil([] { return httpRequestsInFlight() == 0; }, std::chrono::seconds(30)));
    test::pressCloseButton(window);
    EXPECT_EQ(program->exec(), HostProgram::kClosed);
    program.reset();
}

// The window closed on the permissions page, with nothing typed and half a second into a scanner's stall after
// its "40" in the cash-out limit: the program ends with 0 each time. Started again, the page shows the limit
// stored and says what was not stored, and the store forgets it once said. `variables` go to each run.
void closeOnPermissionsAndStartAgain(const std::vector<std::pair<QString, QString>> &variables)
{
    test::FakeBackOffice office;
    office.credentials().login = test::DemoHost::kLogin;
    office.credentials().password = test::DemoHost::kPassword;
    test::DemoRestaurant::serveFrom(office);
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const auto runOnce = [&](const QString &run) {
        SCOPED_TRACE(run.toStdString());
        std::vector<std::pair<QString, QString>> environment = variables;
        environment.emplace_back(QString::fromLatin1(kRunFlag), run);
        environment.emplace_back(QString::fromLatin1(kOfficeFlag), office.address());
        test::runInPrivateBus(QStringLiteral("PermissionsCloseInPrivateBus"), "OneRunOfTheProgram",
                              test::PrivateBus{.variables = environment, .home = home.path(), .serve = true});
    };
    runOnce(QStringLiteral("nothing"));
    runOnce(QStringLiteral("stall"));
    EXPECT_DOUBLE_EQ(loadPolicies(*storeIn(home.path())).cashOutFreeUpTo, 45);
    EXPECT_TRUE(storeIn(home.path())->getValue(PermissionsPage::unstoredKey()).has_value());
    // Started again: the child shows the page, which names what was not stored beside the limit stored.
    runOnce(QStringLiteral("again"));
    EXPECT_DOUBLE_EQ(loadPolicies(*storeIn(home.path())).cashOutFreeUpTo, 45);
    EXPECT_EQ(storeIn(home.path())->getValue(PermissionsPage::unstoredKey()), std::nullopt) << "forgotten once said";
}

TEST(PermissionsClose, ClosingOnPermissionsEndsCleanlyAndTheLimitLeftIsNamedAfterARestart)
{
    closeOnPermissionsAndStartAgain({});
}

// The same with glibc filling freed memory with a pattern, so that anything read or written after its end shows.
TEST(PermissionsClose, WithFreedMemoryFilledToo)
{
    closeOnPermissionsAndStartAgain({{QStringLiteral("MALLOC_PERTURB_"), QStringLiteral("165")}});
}

} // namespace
} // namespace zarvo
