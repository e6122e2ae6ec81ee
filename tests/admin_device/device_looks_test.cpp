/*
 * Follows a theme from the tapped card to the repainted windows, and saves pictures of the
 * shortcuts and device pages. A tap sets scope().theme(), which stores the choice, and a
 * ThemeApplier carries it to the application's palette over frames that the test advances by hand.
 * The picture test sets language and theme itself before it opens a page.
 */
#include "admin_device/device_fixture.h"

#include "support/artefacts.h"
#include "support/manual_frame_clock.h"
#include "ui/lock/lock_screen.h"
#include "ui/widgets/app_style.h"

namespace zarvo::test {
namespace {

class DeviceLooksTest : public DeviceFixture {
protected:
    // The theme belongs to the whole application and would carry over into the next test. This
    // body runs before the base class takes its windows down.
    ~DeviceLooksTest() override { applyAppTheme(AppThemeChoice::sunshine); }
};

TEST_F(DeviceLooksTest, ATappedThemeRepaintsEveryOpenScreenAndSurvivesARestart)
{
    ManualFrameClock frames;
    // Held by pointer so that the test can end it midway, as a restart does. The frame clock is
    // declared first and outlives it.
    auto applier = std::make_unique<ThemeApplier>(scope().theme(), &frames);
    // Another screen is open beside the panel.
    signIn(kCashierA);
    QWidget &host = hostScreen();
    auto *lock = new LockScreen(scope(), &host);
    lock->setGeometry(host.rect());
    lock->show();
    ASSERT_NE(openDevice(), nullptr);
    const QColor sunshineWindow = paletteOf(themeOf(AppThemeChoice::sunshine)).color(QPalette::Window);
    EXPECT_EQ(panel()->palette().color(QPalette::Window), sunshineWindow);

    click(u"theme.midnight"_qs);
    EXPECT_EQ(scope().theme().state(), AppThemeChoice::midnight);
    EXPECT_EQ(db().getValue(ThemeChoiceNotifier::settingKey()), u"midnight"_qs);
    EXPECT_TRUE(find<ThemeCard>(u"theme.midnight"_qs)->isChecked());
    EXPECT_FALSE(find<ThemeCard>(u"theme.sunshine"_qs)->isChecked());
    // The change starts at once and is complete after its 200 ms, in every window.
    EXPECT_TRUE(applier->isAnimating());
    // 100 ms leaves the change halfway; with 120 more it is at 220 ms, past its end.
    frames.advance(100);
    frames.advance(120);
    QCoreApplication::processEvents();
    EXPECT_FALSE(applier->isAnimating());
    const QColor midnightWindow = paletteOf(themeOf(AppThemeChoice::midnight)).color(QPalette::Window);
    EXPECT_EQ(currentAppTheme(), AppThemeChoice::midnight);
    EXPECT_EQ(panel()->palette().color(QPalette::Window), midnightWindow);
    EXPECT_EQ(lock->palette().color(QPalette::Window), midnightWindow);
    EXPECT_EQ(panel()->page()->palette().color(QPalette::Window), midnightWindow);

    // A restart reads the choice back and applies it at once.
    applier.reset();
    // The old applier is gone by now, so the midnight seen below can only come from the new one
    // reading the stored choice.
    applyAppTheme(AppThemeChoice::sunshine);
    ThemeChoiceNotifier restarted(db());
    EXPECT_EQ(restarted.state(), AppThemeChoice::midnight);
    ThemeApplier again(restarted, &frames);
    EXPECT_EQ(currentAppTheme(), AppThemeChoice::midnight);
    delete lock;
}

TEST_F(DeviceLooksTest, SavesTheShortcutsPageWithItsDialogAndTheDevicePageInEveryTheme)
{
    // Without a till employee the device page shows its PIN block, which the pictures below type
    // into.
    onlyTheWaiter();
    // One action gets another key and one gets none, so the pictures show both kinds of row.
    scope().shortcuts().assign(ShortcutAction::pay, KeyCombo{Qt::Key_P, true});
    scope().shortcuts().assign(ShortcutAction::search, std::nullopt);
    saveScreens(u"admin_shortcuts"_qs, [&]() -> QWidget * {
        openShortcuts();
        return panel();
    });
    saveScreens(u"admin_shortcuts_capture"_qs, [&]() -> QWidget * {
        openShortcuts();
        KeyCaptureDialog *dialog = capture(ShortcutAction::newSale);
        press(dialog, Qt::Key_K);
        QCoreApplication::processEvents();
        return dialog;
    });
    for (const char *language : {"en", "ar"}) {
        for (AppThemeChoice choice : allThemeChoices()) {
            setLanguage(QString::fromLatin1(language));
            // Sets the painted theme directly, as this test makes no applier; the next line sets
            // the choice that the theme cards follow.
            applyAppTheme(choice);
            scope().theme().set(choice);
            openDevice({1280, 1100});
            // Two digits are too few, so the click puts the refusal into the picture.
            find<QLineEdit>(u"security.pin"_qs)->setText(u"12"_qs);
            click(u"security.setPin"_qs);
            QCoreApplication::processEvents();
            const QString name = u"admin_device_%1_%2"_qs.arg(QString::fromLatin1(language), themeChoiceName(choice));
            EXPECT_TRUE(keepArtefact(panel()->grab().toImage(), u"screens"_qs, name)) << name.toStdString();
        }
    }
    // A narrow panel wraps the theme cards.
    setLanguage(u"en"_qs);
    applyAppTheme(AppThemeChoice::sunshine);
    openDevice({1024, 1100});
    EXPECT_TRUE(keepArtefact(panel()->grab().toImage(), u"screens"_qs, u"admin_device_narrow"_qs));
    // Sunshine stands for the first row and midnight for a later one: a greater top means that the
    // cards wrapped.
    const QRect first = find(u"theme.sunshine"_qs)->geometry();
    const QRect last = find(u"theme.midnight"_qs)->geometry();
    EXPECT_GT(last.top(), first.top());
}

} // namespace
} // namespace zarvo::test
