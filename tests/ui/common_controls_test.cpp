/*
 * Exercises the shared controls by finding their parts by object name, such as "numpad.7" or
 * "table.2", and clicking them or changing the state they follow. Results are judged by text,
 * geometry or grabbed pixels. Language, layout direction and theme belong to the whole
 * application, so the fixture sets them back before and after each test. The last test draws the
 * controls together in three themes and two languages and saves the pictures.
 */
#include "ui/controls_fixture.h"
#include "ui/floor/floor_plan_view.h"
#include "ui/widgets/app_style.h"
#include "ui/widgets/common_controls.h"

#include "l10n/app_localizations.h"
#include "root/app_scope.h"
#include "support/artefacts.h"
#include "support/fake_back_office.h"
#include "support/manual_ticker.h"
#include "support/run_task.h"
#include "support/temp_platform.h"
#include "support/temp_store.h"
#include "ui/widgets/snack_bar.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace zarvo {
namespace {

class CommonControls : public test::ControlsFixture {};

// A reachability value the test sets by hand.
class ScriptedOnline : public OnlineState {
public:
    ScriptedOnline() : OnlineState(std::nullopt) {}
    // Drops the error before publishing, so a listener told of the new answer does not find an old
    // failure beside it.
    void answer(std::optional<bool> online)
    {
        m_error = nullptr;
        publish(online);
    }
    // Reports a failure without publishing, so the last answer is left as it was and the error is
    // what has changed.
    void fail()
    {
        m_error = std::make_exception_ptr(std::runtime_error("probe failed"));
        notifyChanged();
    }
};

// The id and the table number are the same, so button "table.2" belongs to table(2, ...). The four
// seats are what the "4 seats" tooltip is checked against.
RestaurantTable table(std::int64_t number, double x, double y, double w, double h, QString shape = u"square"_qs,
                      std::optional<QString> color = std::nullopt)
{
    RestaurantTable t;
    t.id = number;
    t.tableNumber = number;
    t.seats = 4;
    t.shape = std::move(shape);
    t.positionH = x;
    t.positionV = y;
    t.width = w;
    t.height = h;
    t.color = std::move(color);
    return t;
}

TEST_F(CommonControls, NumPadEntryRule)
{
    struct Case {
        QString current, key;
        bool decimal;
        QString result;
    };
    // Each row is one key press: entry before, key, whether decimals are allowed, entry after. A
    // lone 0 gives way to a digit, but "8" then 0 is "80". Two digits after the point are the
    // limit, so "12.34" refuses 5. Ten digits are full: "1234567890" still takes a point, but no
    // digit after it. Deleting from an empty entry leaves it empty.
    const Case cases[] = {
        {u""_qs, u"."_qs, true, u"0."_qs},
        {u"0"_qs, u"7"_qs, true, u"7"_qs},
        {u"12.34"_qs, u"5"_qs, true, u"12.34"_qs},
        {u"12.3"_qs, u"."_qs, true, u"12.3"_qs},
        {u""_qs, u"⌫"_qs, true, u""_qs},
        {u"15"_qs, u"."_qs, false, u"15"_qs},
        {u"1234567890"_qs, u"1"_qs, true, u"1234567890"_qs},
        {u"1234567890"_qs, u"."_qs, true, u"1234567890."_qs},
        {u"1234567890."_qs, u"5"_qs, true, u"1234567890."_qs},
        {u"12.3"_qs, u"4"_qs, true, u"12.34"_qs},
        {u"12.34"_qs, u"⌫"_qs, true, u"12.3"_qs},
        {u"0."_qs, u"5"_qs, true, u"0.5"_qs},
        {u"8"_qs, u"0"_qs, true, u"80"_qs},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NumPad::apply(c.current, c.key, c.decimal), c.result)
            << c.current.toStdString() << " + " << c.key.toStdString();
}

TEST_F(CommonControls, NumPadKeysReportTheirText)
{
    QStringList pressed;
    NumPad pad([&](const QString &key) { pressed << key; }, false, 60);
    // The last argument sets the width: 3 * 60 + 16 = 196. With decimals off the point key is not
    // made at all.
    EXPECT_EQ(pad.width(), 3 * 60 + 16);
    EXPECT_EQ(pad.findChild<QPushButton *>(u"numpad."_qs), nullptr);
    for (const char *key : {"numpad.7", "numpad.0", "numpad.⌫"}) {
        auto *button = pad.findChild<QPushButton *>(QString::fromUtf8(key));
        ASSERT_NE(button, nullptr) << key;
        EXPECT_FALSE(button->accessibleName().isEmpty());
        button->click();
    }
    EXPECT_EQ(pressed, (QStringList{u"7"_qs, u"0"_qs, u"⌫"_qs}));
}

TEST_F(CommonControls, FloorPlanScalesToFitAndReportsTaps)
{
    std::vector<RestaurantTable> tapped;
    // The tables reach 400 across (300 + 100) and 200 down (100 + 100). In 800 by 400 both
    // directions give a scale of 2, so table 2 stands at (600, 200) and is 200 by 200.
    FloorPlanView plan({table(1, 0, 0, 100, 100), table(2, 300, 100, 100, 100, u"round"_qs, u"#1e293b"_qs)},
                       [&](const RestaurantTable &t) { tapped.push_back(t); });
    plan.resize(800, 400);
    // Qt holds back a hidden widget's resize event until it is shown, so the plan is shown before
    // button geometry is read.
    plan.show();
    EXPECT_DOUBLE_EQ(plan.scaleFor(QSize(800, 400)), 2.0);
    auto *second = plan.findChild<QPushButton *>(u"table.2"_qs);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->geometry(), QRect(600, 200, 200, 200));
    EXPECT_EQ(second->toolTip(), u"4 seats"_qs);
    second->click();
    ASSERT_EQ(tapped.size(), 1u);
    EXPECT_EQ(tapped[0].tableNumber, 2);

    FloorPlanView empty({}, {});
    // With no tables there is no extent to divide by; the scale is then the smaller side, 200 of
    // 300 by 200, as if the extent were 1 by 1.
    EXPECT_DOUBLE_EQ(empty.scaleFor(QSize(300, 200)), 200.0);
    EXPECT_TRUE(empty.findChildren<QPushButton *>().isEmpty());
}

// The chip over the scope's own probe, against a back office that answers, stops answering and answers again.
TEST_F(CommonControls, OnlineChipFollowsTheProbe)
{
    test::FakeBackOffice office;
    test::TempStore store;
    // Filled by the ticker factory below and null until the probe's ticker is made. It shares the
    // ticker's state, so the test can count and end waits after handing the ticker over.
    std::shared_ptr<test::ManualTicker::State> waits;
    AppScope::Overrides overrides;
    // Each role gets a hand-driven ticker, so none of them fires by itself during the test; the
    // probe's is the one kept.
    overrides.tickers = [&](ScopeTimer role) {
        auto ticker = std::make_unique<test::ManualTicker>();
        if (role == ScopeTimer::onlineProbe)
            waits = ticker->state();
        return ticker;
    };
    AppScope scope(std::make_shared<test::TempPlatform>(), store.db(), overrides);
    store.db().saveProfile(ServerProfilesCompanion::insert(office.address(), u"till"_qs, 2, u"Till"_qs, {}, {},
                                                           std::optional(1LL), {}, {}, std::nullopt));
    // The probe starts its ticker again after each answer, so the number of starts tells how many
    // probes have ended: 1 for the first, then one more per fire. The count must match exactly.
    const auto probeEnds = [&](int starts) { return test::waitUntil([&] { return waits->starts == starts; }); };

    OnlineChip chip(scope.online());
    const auto shown = [&] {
        QStringList texts;
        for (QLabel *label : chip.findChildren<QLabel *>())
            if (!label->text().isEmpty())
                texts << label->text();
        return texts.join(u""_qs);
    };
    EXPECT_EQ(shown(), u"Online"_qs); // before the first answer
    ASSERT_TRUE(probeEnds(1));
    EXPECT_EQ(shown(), u"Online"_qs);

    // The new answer has no effect until the ticker is fired, which ends the wait and lets the
    // next probe meet the 503.
    office.answerRaw(u"/ping"_qs, 503, "Service Unavailable");
    ASSERT_TRUE(test::ManualTicker::fire(*waits));
    ASSERT_TRUE(probeEnds(2));
    EXPECT_TRUE(chip.showsOffline());
    EXPECT_EQ(shown(), u"Offline"_qs);

    office.clearOverrides();
    ASSERT_TRUE(test::ManualTicker::fire(*waits));
    ASSERT_TRUE(probeEnds(3));
    EXPECT_EQ(shown(), u"Online"_qs);
}

TEST_F(CommonControls, OnlineChipShowsOnlineAfterAFailure)
{
    ScriptedOnline online;
    OnlineChip chip(online);
    online.answer(false);
    EXPECT_TRUE(chip.showsOffline());
    // The last answer is still false here, so a chip that looked at the answer alone would stay
    // offline. A failed probe counts as not knowing, which shows as online.
    online.fail();
    EXPECT_FALSE(chip.showsOffline());
    online.answer(std::nullopt);
    EXPECT_FALSE(chip.showsOffline());
}

// The background follows the stored choice itself, whatever theme is in force.
TEST_F(CommonControls, ArtBackgroundFollowsTheStoredChoice)
{
    test::TempStore store;
    // The notifier changes the stored choice without applying a theme. The check of
    // currentAppTheme() at the end proves that the tint came from the store, as Sunshine is still
    // in force.
    ThemeChoiceNotifier theme(store.db());
    ArtBackground art(u"assets/backgrounds/home_bg_light.png"_qs, nullptr, theme);
    ArtBackground dark(u"assets/backgrounds/home_bg_dark.png"_qs, nullptr, theme);
    art.resize(160, 120);
    dark.resize(160, 120);
    const QPoint at(80, 60);
    // Grabbed before a choice is set, these are the untinted pictures that the later grabs are
    // compared with.
    const QImage plain = art.grab().toImage();
    const QImage plainDark = dark.grab().toImage();

    theme.set(AppThemeChoice::ocean);
    const QImage turned = applyColorMatrix(plain, hueRotation(170));
    // Without this guard the next check could pass with no tint at all, on a grey point for
    // example, which a hue turn leaves as it is.
    ASSERT_FALSE(test::near(turned.pixelColor(at), plain.pixelColor(at), 10)); // a point the turn shows on
    // Tinted before scaling in the control, after it here: alike within rounding.
    EXPECT_TRUE(test::near(art.grab().toImage().pixelColor(at), turned.pixelColor(at), 3));
    theme.set(AppThemeChoice::midnight);
    const QImage night = applyColorMatrix(plain, *artFilter(AppThemeChoice::midnight));
    EXPECT_TRUE(test::near(art.grab().toImage().pixelColor(at), night.pixelColor(at), 3));
    EXPECT_EQ(dark.grab().toImage().pixel(at), plainDark.pixel(at)); // the dark picture is never tinted
    EXPECT_EQ(currentAppTheme(), AppThemeChoice::sunshine);
}

TEST_F(CommonControls, SignOutDialogAsksInTheActiveLanguage)
{
    QWidget window;
    AppLocalizations::installOn(*qApp, u"ar"_qs);
    QDialog *dialog = makeLogoutDialog(&window);
    EXPECT_EQ(dialog->windowTitle(), u"تسجيل الخروج"_qs);
    auto *cancel = dialog->findChild<QPushButton *>(u"logout.cancel"_qs);
    auto *confirm = dialog->findChild<QPushButton *>(u"logout.confirm"_qs);
    ASSERT_TRUE(cancel && confirm);
    EXPECT_EQ(cancel->accessibleName(), u"إلغاء"_qs);
    EXPECT_EQ(confirm->property("kind").toString(), u"filled"_qs);
    // Neither Rejected (0) nor Accepted (1), so a dialog that never reports its end fails the
    // check.
    int result = -1;
    QObject::connect(dialog, &QDialog::finished, [&](int r) { result = r; });
    dialog->show();
    confirm->click();
    EXPECT_EQ(result, QDialog::Accepted);
}

// Every control in light and dark, English and Arabic, saved for a reviewer to look at.
// A file's path in a message keeps its left-to-right order where the message is drawn, up to the end of its line;
// what the message says (its accessible name) stays plain.
TEST_F(CommonControls, ASnackBarDrawsAPathLeftToRight)
{
    // Unicode's left-to-right isolate and the mark that closes it; text between them is ordered on
    // its own, apart from the Arabic around it.
    const QString lri(QChar(0x2066));
    const QString pdi(QChar(0x2069));
    struct Case {
        QString message;
        QString drawn;
    };
    // The first path runs to the end of the message, the space in "Zarvo POS" included. The second
    // starts at a drive letter and stops at the line break. The slashes in "1 / 2" and "3/4" start
    // no path, so that message is drawn unchanged.
    const Case cases[] = {
        {u"حُفظ التقرير: /home/till/Documents/Zarvo POS/reports/Z-0001.pdf"_qs,
         u"حُفظ التقرير: "_qs + lri + u"/home/till/Documents/Zarvo POS/reports/Z-0001.pdf"_qs + pdi},
        {u"Report saved: C:\\Users\\till\\Z.pdf\nPrinting failed: Counter: paper out"_qs,
         u"Report saved: "_qs + lri + u"C:\\Users\\till\\Z.pdf"_qs + pdi + u"\nPrinting failed: Counter: paper out"_qs},
        {u"1 / 2 paid, 3/4 left"_qs, u"1 / 2 paid, 3/4 left"_qs},
    };
    QWidget window;
    window.resize(1024, 768);
    for (const Case &c : cases) {
        SnackBar bar(c.message, &window);
        auto *label = bar.findChild<QLabel *>();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), c.drawn) << c.message.toStdString();
        EXPECT_EQ(bar.accessibleName(), c.message);
    }
}

TEST_F(CommonControls, RenderedInEveryThemeAndLanguage)
{
    const QString outDir = QStringLiteral(ZARVO_TEST_DATA_DIR "/../screens");
    QDir().mkpath(outDir);
    for (const auto &[theme, themeName] :
         {std::pair{AppThemeChoice::sunshine, "light"}, std::pair{AppThemeChoice::midnight, "dark"},
          std::pair{AppThemeChoice::ocean, "ocean"}}) {
        for (const char *language : {"en", "ar"}) {
            const bool arabic = QString::fromLatin1(language) == u"ar"_qs;
            // Language, direction and theme are set before the widgets are made, because the texts
            // are looked up once, while building them.
            AppLocalizations::installOn(*qApp, QString::fromLatin1(language));
            QApplication::setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
            applyAppTheme(theme);
            const AppLocalizations &l10n = AppLocalizations::of(qApp);

            auto *content = new QWidget;
            auto *column = new QVBoxLayout(content);
            column->setSpacing(14);
            // Declared before the page, so it is destroyed after it and outlives the chip, which
            // refers to it.
            ScriptedOnline online;
            auto *chip = new OnlineChip(online);
            column->addWidget(new SectionTitle(AppIcons::settings, l10n.text(u"Device"_qs, u"الجهاز"_qs), chip));
            auto *cardBody = new QWidget;
            auto *cardColumn = new QVBoxLayout(cardBody);
            auto *icons = new QHBoxLayout;
            // Walks the icons by number, so the row ends at user; an icon numbered after it would
            // not be drawn.
            for (int i = 0; i <= static_cast<int>(AppIcons::user); ++i)
                icons->addWidget(new AppIcon(static_cast<AppIcons>(i), 28));
            cardColumn->addLayout(icons);
            auto *buttons = new QHBoxLayout;
            buttons->addWidget(makeButton(ButtonKind::tonal, u"demo.tonal"_qs, l10n.text(u"Tonal"_qs, u"نغمي"_qs)));
            buttons->addWidget(
                makeButton(ButtonKind::outlined, u"demo.outlined"_qs, l10n.text(u"Outlined"_qs, u"محدد"_qs)));
            buttons->addWidget(makeButton(ButtonKind::text, u"demo.text"_qs, l10n.text(u"Text"_qs, u"نص"_qs)));
            buttons->addWidget(makeButton(ButtonKind::danger, u"demo.danger"_qs, l10n.text(u"Delete"_qs, u"حذف"_qs)));
            cardColumn->addLayout(buttons);
            cardColumn->addWidget(
                makeButton(ButtonKind::filled, u"demo.filled"_qs, l10n.text(u"Sign in"_qs, u"تسجيل الدخول"_qs)));
            auto *field = new QLineEdit;
            field->setPlaceholderText(l10n.text(u"Server address"_qs, u"عنوان الخادم"_qs));
            cardColumn->addWidget(field);
            auto *bottom = new QHBoxLayout;
            bottom->addWidget(new NumPad([](const QString &) {}, true, 64));
            // The tables reach 410 across (table 14: 320 + 90) and 240 down (table 3: 150 + 90).
            // They cover both shapes, colours written as rgb() and as hex, and tables without a
            // colour; table 2 alone has a time on it.
            auto *plan = new FloorPlanView(
                {table(1, 0, 0, 100, 100), table(2, 150, 0, 120, 100, u"round"_qs, u"rgb(229, 57, 53)"_qs),
                 table(3, 0, 150, 270, 90, u"square"_qs, u"#1e88e5"_qs), table(14, 320, 40, 90, 160)},
                {}, {}, [](const RestaurantTable &t) -> std::optional<QString> {
                    return t.tableNumber == 2 ? std::optional<QString>(u"12:40"_qs) : std::nullopt;
                });
            plan->setMinimumSize(360, 260);
            bottom->addWidget(plan, 1);
            cardColumn->addLayout(bottom);
            column->addWidget(new GlassCard(cardBody, 18));

            ArtBackground page(u"assets/backgrounds/home_bg_light.png"_qs, content);
            page.resize(1000, 720);
            page.show();
            // Midnight gets the offline chip and the other themes an unknown answer, so the saved
            // pictures show both looks.
            online.answer(theme == AppThemeChoice::midnight ? std::optional(false) : std::nullopt);
            EXPECT_EQ(chip->showsOffline(), theme == AppThemeChoice::midnight);
            SnackBar::show(&page, l10n.text(u"Saved"_qs, u"تم الحفظ"_qs));
            // Lets pending layout and show events run, so that the geometry read and the picture
            // grabbed below are settled.
            QCoreApplication::processEvents();

            const QList<QPushButton *> shownButtons = page.findChildren<QPushButton *>();
            ASSERT_FALSE(shownButtons.isEmpty());
            for (QPushButton *button : shownButtons) {
                EXPECT_FALSE(button->objectName().isEmpty()) << button->text().toStdString();
                EXPECT_FALSE(button->accessibleName().isEmpty()) << button->objectName().toStdString();
            }
            EXPECT_EQ(plan->findChild<QPushButton *>(u"table.2"_qs)->geometry().x() <
                          plan->findChild<QPushButton *>(u"table.14"_qs)->geometry().x(),
                      true); // left to right in Arabic too
            const QString name =
                QStringLiteral("controls_%1_%2.png").arg(QString::fromLatin1(themeName), QString::fromLatin1(language));
            EXPECT_TRUE(page.grab().save(QDir(outDir).filePath(name)));

            QDialog *dialog = makeLogoutDialog(&page);
            dialog->show();
            QCoreApplication::processEvents();
            // Dropping the nine characters of "controls_" turns "controls_dark_ar.png" into
            // "logout_dark_ar.png".
            EXPECT_TRUE(dialog->grab().save(QDir(outDir).filePath(u"logout_"_qs + name.mid(9))));
            dialog->close();
        }
    }
    // The loop ends in Ocean and Arabic. The theme goes back here, language and direction in the
    // fixture's TearDown.
    applyAppTheme(AppThemeChoice::sunshine);
}

} // namespace
} // namespace zarvo
