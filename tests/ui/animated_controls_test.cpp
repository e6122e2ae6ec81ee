#include "ui/floor/floor_plan_view.h"
#include "ui/widgets/app_style.h"
#include "ui/widgets/common_controls.h"

#include "l10n/app_language.h"
#include "l10n/app_localizations.h"
#include "root/online_probe.h"
#include "support/artefacts.h"
#include "support/manual_frame_clock.h"
#include "support/manual_ticker.h"
#include "support/temp_store.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <map>

namespace zarvo {
namespace {

class AnimatedControls : public testing::Test {
protected:
    void SetUp() override
    {
        setAssetDir(QStringLiteral(ZARVO_TEST_DATA_DIR "/assets"));
        AppLanguage::apply(u"en"_qs);
        applyAppTheme(AppThemeChoice::sunshine);
    }
    void TearDown() override
    {
        QToolTip::hideText();
        AppLanguage::apply(u"en"_qs);
        applyAppTheme(AppThemeChoice::sunshine);
    }

    // Runs the clock on in 16 ms frames, as the screen would.
    void run(qint64 ms)
    {
        for (qint64 step = 16; ms > 0; ms -= step)
            clock.advance(std::min(step, ms));
    }

    test::ManualFrameClock clock;
};

RestaurantTable table(std::int64_t number, double x, double y, std::int64_t seats = 4, QString shape = u"square"_qs)
{
    RestaurantTable t;
    t.id = 100 + number;
    t.tableNumber = number;
    t.seats = seats;
    t.shape = std::move(shape);
    t.positionH = x;
    t.positionV = y;
    t.width = 100;
    t.height = 100;
    return t;
}

QColor windowColor()
{
    return QApplication::palette().color(QPalette::Window);
}

TEST_F(AnimatedControls, ThemeChangeMovesEveryColourOver200ms)
{
    test::TempStore store;
    ThemeChoiceNotifier notifier(store.db());
    ThemeApplier applier(notifier, &clock);
    const AppTheme sunshine = themeOf(AppThemeChoice::sunshine);
    const AppTheme midnight = themeOf(AppThemeChoice::midnight);
    EXPECT_EQ(windowColor(), sunshine.colors.surface);

    notifier.set(AppThemeChoice::midnight);
    EXPECT_EQ(currentAppTheme(), AppThemeChoice::midnight);
    EXPECT_TRUE(applier.isAnimating());
    EXPECT_EQ(windowColor(), sunshine.colors.surface); // nothing moves before the first frame

    run(100);
    const AppTheme half = lerpTheme(sunshine, midnight, 0.5);
    EXPECT_EQ(windowColor(), half.colors.surface);
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), half.colors.primary);
    EXPECT_EQ(appThemeInForce().colors.secondaryContainer, half.colors.secondaryContainer);
    // The style sheet moves with the palette: the filled buttons' colour is the blend too.
    EXPECT_TRUE(qApp->styleSheet().contains(half.colors.primary.name()));

    run(100);
    EXPECT_FALSE(applier.isAnimating());
    EXPECT_EQ(windowColor(), midnight.colors.surface);
    EXPECT_EQ(qApp->styleSheet(), styleSheetOf(midnight));

    // A change during a change starts from the colours on screen.
    notifier.set(AppThemeChoice::ocean);
    run(50);
    const AppTheme onScreen = appThemeInForce();
    EXPECT_EQ(onScreen.colors.surface, lerpTheme(midnight, themeOf(AppThemeChoice::ocean), 0.25).colors.surface);
    notifier.set(AppThemeChoice::mint);
    run(100);
    EXPECT_EQ(windowColor(), lerpTheme(onScreen, themeOf(AppThemeChoice::mint), 0.5).colors.surface);
    run(100);
    EXPECT_EQ(windowColor(), themeOf(AppThemeChoice::mint).colors.surface);

    // A theme put in force at once ends a change under way.
    notifier.set(AppThemeChoice::berry);
    run(50);
    applyAppTheme(AppThemeChoice::sunshine);
    run(200);
    EXPECT_FALSE(applier.isAnimating());
    EXPECT_EQ(windowColor(), sunshine.colors.surface);
}

// Frames of a change from the light to the dark theme, side by side, for a reviewer.
TEST_F(AnimatedControls, ThemeChangeFramesAreKept)
{
    test::TempStore store;
    ThemeChoiceNotifier notifier(store.db());
    ThemeApplier applier(notifier, &clock);

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    OnlineProbe online(std::make_shared<Live<std::optional<ServerProfile>>>(std::in_place, std::nullopt),
                       &AuthService::defaultApiFactory, std::make_unique<test::ManualTicker>());
    column->addWidget(new SectionTitle(AppIcons::tables, u"Floor"_qs, new OnlineChip(online)));
    auto *plan = new FloorPlanView({table(1, 0, 0), table(2, 150, 0, 2, u"round"_qs), table(3, 300, 0)}, {});
    plan->setFixedHeight(100);
    column->addWidget(plan);
    column->addWidget(makeButton(ButtonKind::filled, u"demo.pay"_qs, u"Pay"_qs));
    GlassCard card(body, 16);
    card.resize(420, 260);
    card.show();

    QImage strip(5 * 420, 260, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&strip);
    notifier.set(AppThemeChoice::midnight);
    for (int frame = 0; frame < 5; ++frame) {
        QCoreApplication::processEvents();
        QImage shot(card.size(), QImage::Format_ARGB32_Premultiplied);
        shot.fill(windowColor());
        card.render(&shot);
        painter.drawImage(frame * 420, 0, shot);
        // The tile in the theme's colour follows the theme frame by frame.
        EXPECT_EQ(plan->tile(1)->shownColor(), appThemeInForce().colors.primary) << frame;
        run(50);
    }
    painter.end();
    EXPECT_TRUE(test::keepArtefact(strip, u"controls"_qs, u"theme_change_light_to_dark"_qs));
}

TEST_F(AnimatedControls, TileColourChangeMovesOver200ms)
{
    std::map<std::int64_t, QColor> colors = {{1, QColor(229, 57, 53)}};
    FloorPlanView plan({table(1, 0, 0), table(2, 150, 0)}, {}, [&](const RestaurantTable &t) -> std::optional<QColor> {
        if (const auto it = colors.find(t.tableNumber); it != colors.end())
            return it->second;
        return std::nullopt;
    });
    plan.setFrameClock(&clock);
    plan.resize(250, 100);
    plan.show();
    FloorPlanTile *tile = plan.tile(1);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->shownColor(), QColor(229, 57, 53));
    EXPECT_EQ(plan.tile(2)->shownColor(), themeOf(AppThemeChoice::sunshine).colors.primary);

    const QColor blue(30, 136, 229);
    colors[1] = blue;
    plan.refresh();
    EXPECT_EQ(plan.tile(1), tile); // the same tile, so its colour can move
    EXPECT_EQ(tile->targetColor(), blue);
    EXPECT_EQ(tile->shownColor(), QColor(229, 57, 53));

    run(100);
    // Fast out, slow in: past the middle of the way at the middle of the time, not there yet.
    const double way = (tile->shownColor().blue() - 53) / double(229 - 53);
    EXPECT_GT(way, 0.6);
    EXPECT_LT(way, 0.95);
    run(100);
    EXPECT_EQ(tile->shownColor(), blue);
    // What is on screen is the new colour (sampled inside the border, off the number).
    const QImage shot = tile->grab().toImage();
    EXPECT_TRUE(test::near(shot.pixelColor(8, shot.height() / 2), blue, 2));

    // The same colour again does not start over; a table that leaves takes its tile with it.
    plan.refresh();
    EXPECT_EQ(tile->shownColor(), blue);
    plan.setTables({table(1, 0, 0), table(5, 300, 0)});
    EXPECT_EQ(plan.tile(1), tile);
    EXPECT_EQ(plan.tile(2), nullptr);
    ASSERT_NE(plan.tile(5), nullptr);

    // Losing its own colour, a tile moves to the theme's.
    colors.erase(1);
    plan.refresh();
    run(200);
    EXPECT_EQ(tile->shownColor(), themeOf(AppThemeChoice::sunshine).colors.primary);
}

TEST_F(AnimatedControls, LongPressShowsTheSeatsTipInsteadOfTapping)
{
    int taps = 0;
    FloorPlanView plan({table(1, 0, 0, 6), table(2, 150, 0, 2, u"round"_qs)}, [&](const RestaurantTable &) { ++taps; });
    plan.setFrameClock(&clock);
    plan.resize(250, 100);
    plan.show();
    FloorPlanTile *tile = plan.tile(1);
    ASSERT_NE(tile, nullptr);
    const QPoint centre = tile->rect().center();

    QTest::mousePress(tile, Qt::LeftButton, {}, centre);
    run(480);
    EXPECT_FALSE(QToolTip::isVisible());
    run(20);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), u"6 seats"_qs);
    QTest::mouseRelease(tile, Qt::LeftButton, {}, centre);
    EXPECT_EQ(taps, 0);
    EXPECT_TRUE(QToolTip::isVisible()); // the tip stays a moment after the finger lifts
    EXPECT_EQ(QToolTip::text(), u"6 seats"_qs);
    QToolTip::hideText();

    // A short press is a tap and shows no tip.
    QTest::mousePress(tile, Qt::LeftButton, {}, centre);
    run(300);
    QTest::mouseRelease(tile, Qt::LeftButton, {}, centre);
    run(300);
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(QToolTip::isVisible());

    // The tip speaks the active language, for hovering as for long presses.
    AppLanguage::apply(u"ar"_qs);
    QCoreApplication::processEvents(); // the change reaches the widgets as a posted event
    EXPECT_EQ(plan.tile(2)->toolTip(), u"2 مقاعد"_qs);
    QTest::mousePress(plan.tile(2), Qt::LeftButton, {}, plan.tile(2)->rect().center());
    run(500);
    EXPECT_EQ(QToolTip::text(), u"2 مقاعد"_qs);
    QTest::mouseRelease(plan.tile(2), Qt::LeftButton, {}, plan.tile(2)->rect().center());
    EXPECT_EQ(taps, 1);
}

// The plan halfway through a colour change, with the tip of a long press drawn where it shows, in light and
// dark, English and Arabic, for a reviewer.
TEST_F(AnimatedControls, PlanMidChangeWithTipIsKeptInEveryThemeAndLanguage)
{
    for (const auto &[theme, themeName] :
         {std::pair{AppThemeChoice::sunshine, "light"}, std::pair{AppThemeChoice::midnight, "dark"}}) {
        for (const char *language : {"en", "ar"}) {
            AppLanguage::apply(QString::fromLatin1(language));
            QCoreApplication::processEvents();
            applyAppTheme(theme);
            const AppLocalizations &l10n = AppLocalizations::of(qApp);
            bool busy = false;
            QWidget page;
            auto *column = new QVBoxLayout(&page);
            column->addWidget(new SectionTitle(AppIcons::tables, l10n.text(u"Main hall"_qs, u"الصالة"_qs)));
            auto *plan = new FloorPlanView(
                {table(1, 0, 0, 4), table(2, 130, 0, 2, u"round"_qs), table(3, 260, 0, 6), table(4, 0, 130, 8),
                 table(5, 130, 130, 4, u"round"_qs)},
                {},
                [&](const RestaurantTable &t) -> std::optional<QColor> {
                    if (t.tableNumber == 3)
                        return busy ? QColor(229, 57, 53) : QColor(67, 160, 71);
                    return std::nullopt;
                },
                [&](const RestaurantTable &t) -> std::optional<QString> {
                    return busy && t.tableNumber == 3 ? std::optional<QString>(u"12:40"_qs) : std::nullopt;
                });
            plan->setFrameClock(&clock);
            plan->setFixedHeight(240);
            column->addWidget(plan);
            column->addStretch(1);
            page.resize(420, 340);
            page.show();
            QTest::mousePress(plan->tile(4), Qt::LeftButton, {}, plan->tile(4)->rect().center());
            run(440);
            busy = true;
            plan->refresh();
            run(60); // table 3 about halfway along its curve, the tip just shown
            ASSERT_TRUE(QToolTip::isVisible());

            QImage shot = page.grab().toImage();
            QPainter painter(&shot);
            for (QWidget *top : QApplication::topLevelWidgets())
                if (top->inherits("QTipLabel") && top->isVisible())
                    painter.drawPixmap(page.mapFromGlobal(top->pos()), top->grab());
            painter.end();
            QTest::mouseRelease(plan->tile(4), Qt::LeftButton, {}, plan->tile(4)->rect().center());
            QToolTip::hideText();
            EXPECT_TRUE(test::keepArtefact(
                shot, u"controls"_qs,
                QStringLiteral("plan_tip_%1_%2").arg(QString::fromLatin1(themeName), QString::fromLatin1(language))));
        }
    }
}

} // namespace
} // namespace zarvo
