/*
 * Runs the notice bar against a real test database and a hand-driven clock. Notices go in as JSON
 * through `store`, the bar built by `showBar` picks them up, and `fire` moves its rotation on
 * while `click` presses its buttons. Storing and showing work in either order, and both are used
 * below. What the bar shows is read back from its child widgets by name and through `shownId`,
 * while links it would open end up in a list instead of a browser. The text and colour rules are
 * also called directly, without a bar.
 */
#include "home_fixture.h"

#include "sync/notices.h"
#include "ui/home/notice_bar.h"

#include <QLabel>
#include <QPropertyAnimation>
#include <QUrl>

namespace zarvo {
namespace {

using namespace std::chrono_literals;

class NoticeBars : public test::HomeFixture {
protected:
    void store(const Json &notices)
    {
        // The counter gives every save in a test a different hash ("1", "2", ...), so no two
        // stores look alike by their hash even when the notices are equal.
        Notices::save(db(), notices, QString::number(++m_hash).toStdString());
        QCoreApplication::processEvents();
    }
    static Json notice(int id, const char *message, Json extra = Json::object())
    {
        Json json{{"id", id}, {"version", "1"}, {"message", message}};
        // `extra` is merged last and wins over the defaults: `{{"version", "2"}}` replaces version
        // "1" instead of adding a second key.
        json.update(extra);
        return json;
    }
    NoticeBar *showBar()
    {
        // On the first call the pointer is null and the delete does nothing. Later the old bar
        // must go before the new one is made, or two bars with the same child names would sit on
        // the host screen. The last bar is left to its parent, the host screen.
        delete m_bar.data();
        m_bar = new NoticeBar(scope(), 8s, tickers(), &hostScreen());
        m_bar->setGeometry(0, 0, 900, 60);
        // Answers true, as if the link had been opened, so a click runs its whole course without
        // leaving the test.
        m_bar->setLinkOpener([this](const QUrl &url) {
            m_opened.push_back(url);
            return true;
        });
        QCoreApplication::processEvents();
        return m_bar;
    }
    // -1 stands for no notice on show; the ids used here are all positive.
    std::int64_t shownId() const { return m_bar->shown() ? m_bar->shown()->id : -1; }

    int m_hash = 0;
    QPointer<NoticeBar> m_bar;
    std::vector<QUrl> m_opened;
};

// Three notices rotate with the clock and wrap; "<n>/<m>" steps to the next; a hidden notice stays hidden after a
// restart, and the same counter then picks from the shorter list.
TEST_F(NoticeBars, RotationNextAndDismissal)
{
    showBar();
    EXPECT_FALSE(m_bar->isVisible()) << "no notice, no space";
    store(Json::array({notice(1, "First"), notice(2, "Second"), notice(3, "Third")}));
    ASSERT_TRUE(m_bar->isVisible());
    const std::vector<std::pair<std::int64_t, QString>> expected{
        {1, u"1/3"_qs}, {2, u"2/3"_qs}, {3, u"3/3"_qs}, {1, u"1/3"_qs}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (i > 0) {
            // The first pass checks the bar before any tick, so four rows need three ticks. The
            // result 1 means a single 8-second timer was due.
            ASSERT_EQ(fire(8s), 1);
        }
        EXPECT_EQ(shownId(), expected[i].first);
        EXPECT_EQ(textOf(u"notice.next"_qs), expected[i].second);
    }
    // The loop ended on notice 1. From there a tick gives 2, a click 3, a tick wraps to 1 and a
    // click gives 2, which is the one dismissed next.
    fire(8s);
    ASSERT_EQ(shownId(), 2);
    click(u"notice.next"_qs);
    EXPECT_EQ(shownId(), 3);
    EXPECT_EQ(textOf(u"notice.next"_qs), u"3/3"_qs);
    fire(8s);
    click(u"notice.next"_qs);
    ASSERT_EQ(shownId(), 2);

    click(u"notice.dismiss"_qs);
    QCoreApplication::processEvents();
    EXPECT_NE(shownId(), 2);
    // A new bar on the same database plays the restart: it has nothing of the old bar's memory, so
    // the dismissal has to come from storage.
    showBar();
    // Two notices are left, so three looks cover both and the wrap.
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(shownId(), 2) << "hidden for good";
        EXPECT_EQ(textOf(u"notice.next"_qs).right(2), u"/2"_qs);
        fire(8s);
    }
    // A new version shows again.
    store(Json::array({notice(1, "First"), notice(2, "Second", {{"version", "2"}}), notice(3, "Third")}));
    EXPECT_EQ(textOf(u"notice.next"_qs).right(2), u"/3"_qs);
}

// One notice: no counter and the ticks change nothing; no close button when it may not be dismissed; bold runs
// and the title; colours by style, "custom" with a bad text colour.
TEST_F(NoticeBars, OneNoticeLooks)
{
    store(Json::array({notice(7, "Pay **now** or **later",
                              {{"title", "Heads up"},
                               {"dismissible", false},
                               {"style", "custom"},
                               {"background", "#12AB34"},
                               {"color", "zz"},
                               {"link_url", "https://example.com/x"}})}));
    showBar();
    EXPECT_FALSE(shown(u"notice.next"_qs));
    EXPECT_FALSE(shown(u"notice.dismiss"_qs));
    EXPECT_EQ(textOf(u"notice.link"_qs), u"Open"_qs);
    fire(8s);
    EXPECT_EQ(shownId(), 7);
    const QString html = find<QLabel>(u"notice.text"_qs)->text();
    // The second `**` pair is never closed, so bold runs to the end of the message.
    EXPECT_EQ(html, u"<b>Heads up</b>&nbsp;&nbsp;Pay <b>now</b> or <b>later</b>"_qs);
    // The background parses and is kept; "zz" does not, so the text falls back to white without
    // spoiling the background.
    const auto [background, text] = notice_text::colors(*m_bar->shown(), false);
    EXPECT_EQ(background, QColor(0xFF12AB34u));
    EXPECT_EQ(text, QColor(Qt::white));
    click(u"notice.link"_qs);
    ASSERT_EQ(m_opened.size(), 1u);
    EXPECT_EQ(m_opened.front(), QUrl(u"https://example.com/x"_qs));
}

TEST_F(NoticeBars, TextRules)
{
    using notice_text::Run;
    EXPECT_EQ(notice_text::runs(u"a **b** c"_qs),
              (std::vector<Run>{{u"a "_qs, false}, {u"b"_qs, true}, {u" c"_qs, false}}));
    EXPECT_EQ(notice_text::runs(u"**x**"_qs), (std::vector<Run>{{u"x"_qs, true}}));
    // Markers switch bold on and off, and empty pieces are dropped: "**x**" gives one run, not
    // three.
    EXPECT_EQ(notice_text::runs(u"a **b"_qs), (std::vector<Run>{{u"a "_qs, false}, {u"b"_qs, true}}));
    struct HexCase {
        QString text;
        std::optional<QColor> color;
    };
    // Outer spaces and one leading "#" are accepted. Six digits get full opacity, eight start with
    // the alpha; five digits, a sign or a second "#" give no colour.
    for (const HexCase &c : std::vector<HexCase>{{u" #12AB34 "_qs, QColor(0xFF12AB34u)},
                                                 {u"8012AB34"_qs, QColor::fromRgba(0x8012AB34u)},
                                                 {u"zz"_qs, std::nullopt},
                                                 {u"#12AB3"_qs, std::nullopt},
                                                 {u"+12AB34"_qs, std::nullopt},
                                                 {u"##12AB34"_qs, std::nullopt}})
        EXPECT_EQ(notice_text::hexColor(c.text), c.color) << c.text.toStdString();
    struct StyleCase {
        const char *style;
        bool dark;
        QRgb background;
        QRgb text;
    };
    // An unknown style still gets colours, and "custom" without colours of its own has defaults.
    for (const StyleCase &c : std::vector<StyleCase>{{"success", true, 0xFF1B5E20, 0xFFFFFFFF},
                                                     {"success", false, 0xFFE8F5E9, 0xFF1B5E20},
                                                     {"warning", false, 0xFFFFF3CD, 0xFF6D4C00},
                                                     {"danger", false, 0xFFD32F2F, 0xFFFFFFFF},
                                                     {"info", true, 0xFF0D47A1, 0xFFFFFFFF},
                                                     {"other", false, 0xFFE3F2FD, 0xFF0D47A1},
                                                     {"custom", false, 0xFF37474F, 0xFFFFFFFF}}) {
        Notice n;
        n.style = QString::fromLatin1(c.style);
        const auto [background, text] = notice_text::colors(n, c.dark);
        EXPECT_EQ(background.rgba(), c.background) << c.style;
        EXPECT_EQ(text.rgba(), c.text) << c.style;
    }
}

// A long notice ends with "…" after two lines; the next one slides down from 30 % of the card's height above; the
// icon is drawn in the notice's text colour.
TEST_F(NoticeBars, LongTextSlideAndIconColour)
{
    // 60 repeats of 36 characters make 2160, far more than two lines of a 900-pixel bar hold.
    std::string longMessage;
    for (int i = 0; i < 60; ++i)
        longMessage += "Tomorrow the kitchen opens **late** ";
    store(Json::array({notice(1, longMessage.c_str(), {{"title", "Kitchen"}}),
                       notice(2, "Short", {{"icon", "warning"}, {"style", "danger"}})}));
    showBar();
    auto *label = find<QLabel>(u"notice.text"_qs);
    const QString html = label->text();
    EXPECT_TRUE(html.startsWith(u"<b>Kitchen</b>&nbsp;&nbsp;Tomorrow"_qs)) << html.toStdString();
    EXPECT_TRUE(html.endsWith(u"…"_qs)) << html.toStdString();
    QFont font = label->font();
    EXPECT_LE(label->heightForWidth(label->width()), 2 * QFontMetrics(font).lineSpacing() + 4);
    // Every word that fits is kept: one character more no longer fits in two lines.
    EXPECT_EQ(notice_text::fittedHtml(*m_bar->shown(), font, label->width(), 2), html);

    // Read from the first card at rest, because the second card's own position is being animated
    // once it appears.
    const int place = m_bar->findChild<QFrame *>(u"notice.1"_qs)->y();
    click(u"notice.next"_qs);
    auto *card = m_bar->findChild<QFrame *>(u"notice.2"_qs);
    ASSERT_NE(card, nullptr);
    auto *slide = card->findChild<QPropertyAnimation *>();
    ASSERT_NE(slide, nullptr);
    EXPECT_EQ(slide->propertyName(), QByteArray("pos"));
    EXPECT_EQ(slide->duration(), 350);
    EXPECT_EQ(slide->endValue().toPoint().y(), place);
    // For a card 40 pixels high the slide would start 12 pixels above its place.
    EXPECT_EQ(slide->startValue().toPoint().y(), place - qRound(0.3 * card->height()))
        << "the new notice starts above its place";
    // This label was found before the step, so the bar has to keep it and change its text; a
    // replaced label would leave the pointer dangling.
    EXPECT_EQ(label->text(), u"Short"_qs);

    // The warning sign in the danger style's white.
    auto *icon = m_bar->findChild<QLabel *>(u"notice.icon"_qs);
    ASSERT_NE(icon, nullptr);
    const QImage picture = icon->pixmap().toImage();
    int white = 0, other = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            // Faint edge pixels are skipped, so only the solid part of the icon is judged.
            if (c.alpha() < 200)
                continue;
            (c.red() > 240 && c.green() > 240 && c.blue() > 240 ? white : other) += 1;
        }
    // Without a minimum of white pixels, an empty picture would pass the check below.
    EXPECT_GT(white, 20);
    EXPECT_EQ(other, 0);
}

// Only web links open: a "file:" or custom-scheme link is logged and left alone.
TEST_F(NoticeBars, OnlyWebLinksOpen)
{
    // The last two have a web scheme but no host, so the scheme alone is not enough.
    for (const char *link : {"file:///etc/passwd", "zarvo://run", "javascript:alert(1)", "http://", "https:relative"}) {
        store(Json::array({notice(1, "Look", {{"link_url", link}, {"link_label", "See"}})}));
        showBar();
        // The button is shown even for a link that will be refused; the decision falls on the
        // click.
        EXPECT_EQ(textOf(u"notice.link"_qs), u"See"_qs);
        click(u"notice.link"_qs);
        EXPECT_TRUE(m_opened.empty()) << link;
    }
    store(Json::array({notice(1, "Look", {{"link_url", "http://example.com"}})}));
    showBar();
    click(u"notice.link"_qs);
    // Shows that the opener is connected, so the empty list above means refusal and not a dead
    // button.
    EXPECT_EQ(m_opened.size(), 1u);
}

} // namespace
} // namespace zarvo
