#include "support/screen_fixture.h"

#include "sell/sell_exception.h"
#include "ui/widgets/amount_reader.h"
#include "ui/widgets/common_controls.h"
#include "ui/widgets/dialog_flow.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/scan_routing.h"
#include "ui/widgets/screen_flow.h"

#include <QDialog>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zarvo {
namespace {

using test::ScreenFixture;

TEST(AmountReader, ReadsSignedDecimalsAndRefusesEverythingElse)
{
    const struct {
        const char *text;
        std::optional<const char *> value;
    } cases[] = {
        {"12.5", "12.5"},
        {"  7 ", "7"},
        {"3,75", "3.75"},
        {"-4.20", "-4.2"},
        {"+8", "8"},
        {".5", "0.5"},
        {"5.", "5"},
        {"0", "0"},
        {"-0,5", "-0.5"},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1,000.50", std::nullopt},
        {"inf", std::nullopt},
        {"-inf", std::nullopt},
        {"nan", std::nullopt},
        {"1e3", std::nullopt},
        {"12a", std::nullopt},
        {"--1", std::nullopt},
        {"1 000", std::nullopt},
        {"٣", std::nullopt},
    };
    for (const auto &c : cases) {
        const std::optional<Decimal> read = readAmount(QString::fromUtf8(c.text));
        ASSERT_EQ(read.has_value(), c.value.has_value()) << c.text;
        if (read) {
            EXPECT_EQ(*read, Decimal::parse(std::string_view(*c.value))) << c.text;
        }
    }
}

class ScreenFlow : public ScreenFixture {};

TEST_F(ScreenFlow, StillShownFollowsTheWindowNotThePageInFront)
{
    QWidget &host = hostScreen();
    auto *stack = new QStackedWidget(&host);
    auto *below = new QWidget;
    auto *above = new QWidget;
    stack->addWidget(below);
    stack->addWidget(above);
    stack->show();
    stack->setCurrentWidget(above);
    EXPECT_TRUE(stillShown(below)) << "a covered page is still on screen";
    EXPECT_TRUE(stillShown(above));

    QPointer<QWidget> removed(above);
    stack->removeWidget(above);
    above->setParent(nullptr);
    EXPECT_FALSE(stillShown(removed));
    delete above;
    EXPECT_FALSE(stillShown(removed));

    auto *dialog = new QDialog(&host);
    dialog->show();
    EXPECT_TRUE(stillShown(dialog));
    dialog->reject();
    EXPECT_FALSE(stillShown(dialog));
    delete dialog;
}

QCoro::Task<> failingAction(bool *started)
{
    *started = true;
    throw SellException(SellCode::EmptyOrder);
    co_return;
}

TEST_F(ScreenFlow, TopLevelCatchShowsTheFailureAndClearsBusyOnlyWhileTheScreenLives)
{
    QWidget &host = hostScreen();
    bool started = false;
    bool busy = true;
    startAction(&host, failingAction(&started), ActionHooks{{}, [&] { busy = false; }});
    EXPECT_TRUE(started);
    EXPECT_TRUE(test::waitUntil([&] { return !busy; }));
    EXPECT_EQ(snackText(), u"The order is empty."_qs);

    // Shown inline when the screen says where.
    QString inline_;
    startAction(&host, failingAction(&started), ActionHooks{[&](const QString &text) { inline_ = text; }, {}});
    EXPECT_TRUE(test::waitUntil([&] { return !inline_.isEmpty(); }));
    EXPECT_EQ(inline_, u"The order is empty."_qs);

    // A screen gone before the failure: nothing shown, nothing run, no crash.
    test::Gate gate;
    auto *screen = new QWidget(&host);
    screen->show();
    bool finished = false;
    bool shownInline = false;
    startAction(
        screen,
        [](test::Gate *gate) -> QCoro::Task<> {
            QCoro::Task<> passing = gate->passed();
            co_await std::move(passing);
            throw SellException(SellCode::NotPaid);
        }(&gate),
        ActionHooks{[&](const QString &) { shownInline = true; }, [&] { finished = true; }});
    delete screen;
    gate.open();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(shownInline);
    EXPECT_FALSE(finished);
}

TEST_F(ScreenFlow, AwaitedDialogsGiveNoResultWhenTheLockOrTheirScreenTakesThemAway)
{
    QWidget &host = hostScreen();
    signIn(kCashierA);

    auto *confirmed = makeConfirmDialog(&host, u"ask"_qs, u"Title"_qs, u"Text"_qs, u"Yes"_qs);
    auto answered = awaitDialog(confirmed);
    click(u"ask.confirm"_qs);
    EXPECT_EQ(finish(std::move(answered)), std::optional<int>(QDialog::Accepted));

    auto *cancelled = makeConfirmDialog(&host, u"ask2"_qs, u"Title"_qs, u"Text"_qs, u"Yes"_qs);
    auto escaped = awaitDialog(cancelled);
    pressEscape();
    EXPECT_EQ(finish(std::move(escaped)), std::optional<int>(QDialog::Rejected));

    auto *locked = makeConfirmDialog(&host, u"ask3"_qs, u"Title"_qs, u"Text"_qs, u"Yes"_qs);
    auto lockedOut = awaitDialog(locked);
    cashier().lock();
    EXPECT_EQ(finish(std::move(lockedOut)), std::nullopt);

    auto *screen = new QWidget;
    screen->show();
    auto *orphan = new QDialog(screen);
    auto gone = awaitDialog(orphan);
    delete screen;
    EXPECT_EQ(finish(std::move(gone)), std::nullopt);
}

TEST_F(ScreenFlow, ScansReachOnlyTheListenerInFront)
{
    QWidget &host = hostScreen();
    QStringList atScreen;
    QStringList atDialog;
    new ScanListener(&host, [&](const QString &code) { atScreen << code; });

    scan(u"12345678"_qs);
    EXPECT_EQ(atScreen, QStringList{u"12345678"_qs});

    auto *dialog = new QDialog(&host);
    dialog->setObjectName(u"picker"_qs);
    new ScanListener(dialog, [&](const QString &code) { atDialog << code; });
    auto shown = awaitDialog(dialog);
    scan(u"ABCD1234"_qs);
    EXPECT_EQ(atDialog, QStringList{u"ABCD1234"_qs});
    EXPECT_EQ(atScreen.size(), 1) << "the screen behind the dialog heard the scan";

    // A question in front without a listener of its own: the scan goes nowhere.
    auto *question = makeConfirmDialog(dialog, u"question"_qs, u"Sure?"_qs, u"Text"_qs, u"Yes"_qs);
    auto asked = awaitDialog(question);
    scan(u"99990000"_qs);
    EXPECT_EQ(atDialog.size(), 1);
    EXPECT_EQ(atScreen.size(), 1);
    question->reject();
    finish(std::move(asked));

    dialog->reject();
    finish(std::move(shown));
    delete dialog;
    QApplication::setActiveWindow(&host);
    scan(u"55556666"_qs);
    EXPECT_EQ(atScreen.last(), u"55556666"_qs);

    // Typed by a person, a code is no scan.
    type(u"host"_qs, u"12345678"_qs);
    pressEnter(u"host"_qs);
    EXPECT_EQ(atScreen.size(), 2);
}

// Sign-out asks first; No (or a lock closing the question) changes nothing; Yes signs out and takes the asking
// screen's navigator back to the first route, where the start gate shows the login screen.
TEST_F(ScreenFlow, SignOutAsksFirstAndReturnsToTheFirstRoute)
{
    auto *layout = new QVBoxLayout(&hostScreen());
    auto *navigator = new Navigator(
        [](QWidget *parent) {
            auto *home = new QWidget(parent);
            home->setObjectName(QStringLiteral("home"));
            return home;
        },
        &hostScreen());
    layout->addWidget(navigator);
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("admin"));
    navigator->push(page);
    ASSERT_TRUE(db().getProfile().has_value());

    QCoro::Task<bool> cancelled = confirmLogout(page, auth());
    ASSERT_NE(waitForDialog(QStringLiteral("logout")), nullptr);
    click(QStringLiteral("logout.cancel"));
    EXPECT_FALSE(finish(std::move(cancelled)));

    signIn(kCashierA);
    QCoro::Task<bool> locked = confirmLogout(page, auth());
    ASSERT_NE(waitForDialog(QStringLiteral("logout")), nullptr);
    cashier().lock();
    EXPECT_FALSE(finish(std::move(locked)));
    EXPECT_EQ(navigator->depth(), 2);
    EXPECT_TRUE(db().getProfile().has_value());

    QCoro::Task<bool> confirmed = confirmLogout(page, auth());
    ASSERT_NE(waitForDialog(QStringLiteral("logout")), nullptr);
    click(QStringLiteral("logout.confirm"));
    EXPECT_TRUE(finish(std::move(confirmed)));
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_FALSE(db().getProfile().has_value());
    EXPECT_FALSE(credentials().token.has_value());
}

} // namespace
} // namespace zarvo
