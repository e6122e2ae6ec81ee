#include "support/test_main.h"

#include "ui/widgets/press_guard.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Moves QTest's mouse counter on a second after each release it makes, so that each QTest click is a tap of its own
// after a pause: never one of a series of presses at one spot.
class TapsApart : public QObject {
protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // QTest moves the counter half a second on after a release, before it hands the release to a widget and
        // after it hands it to a window.
        if (event->type() == QEvent::MouseButtonRelease && event->spontaneous()) {
            const auto stamp = static_cast<qint64>(static_cast<QMouseEvent *>(event)->timestamp());
            const qint64 counter = QTest::lastMouseTimestamp;
            if (stamp <= counter && counter - stamp <= QTest::mouseDoubleClickInterval)
                QTest::lastMouseTimestamp = static_cast<int>(std::max(counter, stamp + 1000));
        }
        return false;
    }
};

} // namespace

int main(int argc, char **argv)
{
    zarvo::test::defaultToOffscreen();
    const auto screen = zarvo::test::desktopScreenForOffscreen();
    zarvo::test::markTestHarness();
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    zarvo::test::runFromProgramFolder();
    // Tests press with QTest's mouse clock, a counter that moves with their presses (a second or more after each
    // release) and not with time: a screen counts as drawn at the stamp of the last press or release before its
    // frame, and the counter starts past the screens drawn before the first press. Tests that time presses
    // themselves hand the guard a clock of their own.
    zarvo::PressGuard::setClock(&zarvo::PressGuard::newestStamp);
    QTest::lastMouseTimestamp += 1000;
    TapsApart tapsApart;
    app.installEventFilter(&tapsApart);
    return RUN_ALL_TESTS();
}
