#pragma once

#include "support/drawn_before_press.h"
#include "support/manual_ticker.h"
#include "support/screen_fixture.h"

#include "ui/home/sell_screen.h"
#include "ui/widgets/navigator.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <chrono>
#include <memory>
#include <vector>

namespace zarvo::test {

// The screen fixture with the till home as the first route of a page stack on the host screen, and the home's
// timers in the test's hands: a timer is found by its interval and fired when the test says so.
class HomeFixture : public ScreenFixture {
protected:
    void TearDown() override
    {
        // A sync pass a screen started in the background ends before the till goes.
        QFuture<SyncReport> pass = syncWorker().run();
        EXPECT_TRUE(waitUntil([&] { return pass.isFinished(); }, std::chrono::seconds(30)));
        ScreenFixture::TearDown();
    }

    HomeTickers tickers()
    {
        return [states = m_timers] {
            auto ticker = std::make_unique<ManualTicker>();
            states->push_back(ticker->state());
            return ticker;
        };
    }

    // The running timers with this interval.
    std::vector<std::shared_ptr<ManualTicker::State>> running(std::chrono::milliseconds interval) const
    {
        std::vector<std::shared_ptr<ManualTicker::State>> found;
        for (const auto &state : *m_timers)
            if (state->active && state->interval == interval)
                found.push_back(state);
        return found;
    }
    // Fires every running timer with this interval once; gives how many fired.
    int fire(std::chrono::milliseconds interval)
    {
        int fired = 0;
        for (const auto &state : running(interval))
            fired += ManualTicker::fire(*state) ? 1 : 0;
        QCoreApplication::processEvents();
        return fired;
    }

    // The till home on the host screen, as the first route of the page stack.
    SellScreen *startHome()
    {
        QWidget &host = hostScreen();
        if (!host.layout()) {
            auto *layout = new QVBoxLayout(&host);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        SellScreen::Options options;
        options.tickers = tickers();
        m_stack = new Navigator(
            [this, options](QWidget *parent) {
                m_home = new SellScreen(scope(), options, parent);
                return m_home;
            },
            &host);
        host.layout()->addWidget(m_stack);
        m_stack->show();
        settle();
        return m_home;
    }

    // Lets the home's deferred switches run.
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // The page in front of the stack.
    QWidget *front() const { return m_stack ? m_stack->top() : nullptr; }

    // A finger's press and release at the control's place, through its window, the event loop turning between.
    void tap(const QString &key)
    {
        QWidget *widget = find(key);
        ASSERT_NE(widget, nullptr) << key.toStdString();
        QWindow *window = widget->window()->windowHandle();
        ASSERT_NE(window, nullptr);
        const QPoint at = widget->mapTo(widget->window(), widget->rect().center());
        ASSERT_TRUE(waitUntilDrawn(widget)) << key.toStdString();
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at);
        QCoreApplication::processEvents();
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at);
        settle();
    }

    // The main hall as a busy restaurant lays it out: three rows of four tables (1 to 12), the last row, of wider
    // tables, along the foot of the plan.
    void fillMainHall()
    {
        db().remove<RestaurantTable>(Query().eq(u"floor_id"_qs, kMainHall));
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column) {
                const int number = row * 4 + column + 1;
                db().insert(RestaurantTablesCompanion::insert(kMainHall, number, 100 + number, row == 2 ? 6 : 4,
                                                              u"square"_qs, 60.0 + column * 200, 50.0 + row * 170,
                                                              row == 2 ? 140.0 : 110.0, 100.0));
            }
        scope().catalogVersion().bump();
    }

    // A press and release on the control, the way the pointer does it.
    void press(const QString &key)
    {
        QWidget *widget = find(key);
        ASSERT_NE(widget, nullptr) << key.toStdString();
        ASSERT_TRUE(waitUntilDrawn(widget)) << key.toStdString();
        QTest::mousePress(widget, Qt::LeftButton);
        QTest::mouseRelease(widget, Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    QPointer<Navigator> m_stack;
    QPointer<SellScreen> m_home;
    std::shared_ptr<std::vector<std::shared_ptr<ManualTicker::State>>> m_timers =
        std::make_shared<std::vector<std::shared_ptr<ManualTicker::State>>>();
};

} // namespace zarvo::test
