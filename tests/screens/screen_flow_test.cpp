#include "support/screen_fixture.h"

#include "sell/sell_exception.h"
#include "ui/widgets/amount_reader.h"
#include "ui/widgets/common_controls.h"
#include "ui/widgets/dialog_flow.h"
#include "ui/widgets/money_guard.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/scan_routing.h"
#include "ui/widgets/screen_flow.h"

#include <QDialog>
#include <QLineEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zarvo {
namespace {

using test::ScreenFixture;
using namespace std::chrono_literals;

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
        // An Arabic keyboard's digits and decimal separator read as Western ones; its grouping is refused.
        {"١٨٫٥", "18.5"},
        {"۱۲,۵۰", "12.5"},
        {"-٣", "-3"},
        {"١٬٠٠٠", std::nullopt},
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

// A field that takes money keeps what a person types, with its Enter: 60 ms apart or slower, or an amount with its
// decimal point 40 ms apart; a scanner's code at any of its paces, with a pause in it, with CR+LF or without a
// suffix, goes into it as sent, its Enter saves nothing, nothing is selected and the line under the field says why,
// while the scan still reaches the screen's listener. A shorter code's quick Enter refuses once.
TEST_F(ScreenFlow, MoneyFieldsKeepTypingAndNeverScans)
{
    QWidget &host = hostScreen();
    auto *layout = new QVBoxLayout(&host);
    auto *amount = new QLineEdit;
    amount->setObjectName(u"amount"_qs);
    amount->setAccessibleName(u"Amount"_qs);
    layout->addWidget(amount);
    layout->addWidget(guardMoneyField(amount));
    int saves = 0;
    QObject::connect(amount, &QLineEdit::returnPressed, [&] { ++saves; });
    QStringList scanned;
    new ScanListener(&host, [&](const QString &code) { scanned << code; });
    const QString notAnAmount = heldSentence();
    const QString scannersPace = u"Those keys came as fast as a scanner's: check the amount, then save again."_qs;

    const struct {
        const char *name;
        QString before;
        QString code;
        std::chrono::milliseconds gap;
        int pauseAt;
        std::chrono::milliseconds pause;
        QString suffix;
        QString said;
    } scans[] = {
        {"13 digits 5 ms apart", u"12"_qs, u"6281006282001"_qs, 5ms, -1, 0ms, u"\n"_qs, notAnAmount},
        {"EAN-8 30 ms apart", u""_qs, u"96385074"_qs, 30ms, -1, 0ms, u"\n"_qs, notAnAmount},
        {"digits 40 ms apart", u""_qs, u"12505"_qs, 40ms, -1, 0ms, u"\n"_qs, scannersPace},
        {"40 ms, a pause after the fifth", u""_qs, u"5901234123457"_qs, 40ms, 5, 150ms, u"\n"_qs, notAnAmount},
        {"40 ms, a pause after the first", u"3"_qs, u"5901"_qs, 40ms, 1, 200ms, u"\n"_qs, scannersPace},
        {"a pause before the Enter", u""_qs, u"5901234123457"_qs, 20ms, 13, 200ms, u"\n"_qs, notAnAmount},
        {"CR+LF", u"5"_qs, u"96385074"_qs, 20ms, -1, 0ms, u"\n\n"_qs, notAnAmount},
        {"no suffix", u"7"_qs, u"5901234123457"_qs, 10ms, -1, 0ms, u""_qs, notAnAmount},
    };
    for (const auto &c : scans) {
        SCOPED_TRACE(c.name);
        saves = 0;
        amount->clear();
        clock().advance(1s);
        type(u"amount"_qs, c.before);
        clock().advance(1s);
        strokes(scannerKeys(c.code, c.gap, c.pauseAt, c.pause, c.suffix));
        EXPECT_EQ(amount->text(), c.before + c.code);
        EXPECT_FALSE(amount->hasSelectedText());
        EXPECT_EQ(saves, 0);
        EXPECT_EQ(noteOf(u"amount"_qs), c.said);
    }

    // The sentence in Arabic.
    setLanguage(u"ar"_qs);
    amount->clear();
    clock().advance(1s);
    strokes(scannerKeys(u"96385074"_qs, 30ms));
    EXPECT_EQ(noteOf(u"amount"_qs), u"وصل مسح إلى هذا الحقل: أفرغه، ثم اكتب المبلغ."_qs);
    EXPECT_EQ(textOf(u"amount.clear"_qs), u"إفراغ"_qs);
    amount->clear();
    clock().advance(1s);
    keys(u"12505\n"_qs, 40ms);
    EXPECT_EQ(noteOf(u"amount"_qs), u"وصلت هذه المفاتيح بسرعة الماسح: تحقّق من المبلغ ثم احفظ مرة أخرى."_qs);
    setLanguage(u"en"_qs);

    // Keys and their Enter all at a scanner's pace, a point among them or not, are refused once, saying so; the
    // person's next Enter saves them.
    const struct {
        const char *name;
        QString before;
        QString keys;
        std::chrono::milliseconds gap;
        QString after;
        bool refusedOnce;
    } typed[] = {
        {"typed 60 ms apart", u""_qs, u"1250.5\n"_qs, 60ms, u"1250.5"_qs, false},
        {"with its point, 40 ms apart", u""_qs, u"1250.5\n"_qs, 40ms, u"1250.5"_qs, true},
        {"typed slowly", u"1"_qs, u"8.5\n"_qs, 200ms, u"18.5"_qs, false},
    };
    for (const auto &c : typed) {
        SCOPED_TRACE(c.name);
        saves = 0;
        amount->clear();
        clock().advance(1s);
        type(u"amount"_qs, c.before);
        clock().advance(1s);
        keys(c.keys, c.gap);
        EXPECT_EQ(amount->text(), c.after);
        if (c.refusedOnce) {
            EXPECT_EQ(saves, 0);
            EXPECT_EQ(noteOf(u"amount"_qs), scannersPace);
            clock().advance(1s);
            keys(u"\n"_qs);
        }
        EXPECT_EQ(saves, 1);
        EXPECT_EQ(noteOf(u"amount"_qs), QString());
    }

    // A price shown selected, so that typing replaces it: a scan replaces it too and reaches the screen; Enter saves
    // nothing until the person has emptied the field ("Clear", which Tab reaches right after the field).
    amount->setText(u"12.5"_qs);
    amount->selectAll();
    clock().advance(1s);
    scanned.clear();
    saves = 0;
    scan(u"6281006282001"_qs, 5ms);
    EXPECT_EQ(amount->text(), u"6281006282001"_qs);
    EXPECT_FALSE(amount->hasSelectedText());
    EXPECT_EQ(scanned, QStringList{u"6281006282001"_qs});
    clock().advance(1s);
    keys(u"\n"_qs);
    EXPECT_EQ(saves, 0);
    amount->setFocus();
    pressKey(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), find(u"amount.clear"_qs)) << "Tab after the field is not on Clear";
    click(u"amount.clear"_qs);
    EXPECT_EQ(amount->text(), QString());
    EXPECT_FALSE(shown(u"amount.clear"_qs));
    clock().advance(1s);
    keys(u"14\n"_qs);
    EXPECT_EQ(amount->text(), u"14"_qs);
    EXPECT_EQ(saves, 1);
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
