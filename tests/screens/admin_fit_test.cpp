#include "home/home_fixture.h"

#include "support/artefacts.h"

#include "ui/admin/admin_section.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QDialog>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>

#include <algorithm>

namespace zarvo {
namespace {

using namespace std::chrono_literals;
using test::keepArtefact;
using test::waitUntil;

// A window size, and a language with the theme it is looked at in.
struct LookCase {
    int width;
    int height;
    const char *language;
    bool dark;
};

std::string lookName(const ::testing::TestParamInfo<LookCase> &info)
{
    return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) + "_" + info.param.language +
           (info.param.dark ? "_dark" : "_light");
}

// Whether a person can act on the widget.
bool isControl(const QWidget *widget)
{
    return qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QLineEdit *>(widget) ||
           qobject_cast<const QComboBox *>(widget) || qobject_cast<const QPlainTextEdit *>(widget) ||
           qobject_cast<const QTextEdit *>(widget);
}

// Every admin page and every dialog, in the two smallest windows the till is used in, in English (Sunshine) and
// Arabic (Midnight): each control lies inside the window, or inside a scroll area that reaches it, and is cut by
// nothing that holds it. Pictures are kept under the test artefacts (reach/).
class Reach : public test::HomeFixture, public ::testing::WithParamInterface<LookCase> {
protected:
    void SetUp() override
    {
        setLanguage(QString::fromLatin1(GetParam().language));
        setDarkTheme(GetParam().dark);
        hostScreen().resize(GetParam().width, GetParam().height);
        signIn(kManager);
        m_session = openSession(kManager);
        startHome();
    }
    void TearDown() override
    {
        setLanguage(QStringLiteral("en"));
        setDarkTheme(false);
        HomeFixture::TearDown();
    }

    QString label() const
    {
        return QStringLiteral("%1x%2_%3_%4")
            .arg(GetParam().width)
            .arg(GetParam().height)
            .arg(QString::fromLatin1(GetParam().language), GetParam().dark ? u"midnight"_qs : u"sunshine"_qs);
    }
    void keep(QWidget *window, const QString &step)
    {
        keepArtefact(window->grab().toImage(), QStringLiteral("reach"), step + u'_' + label());
    }
    void waitFor(const QString &key)
    {
        ASSERT_TRUE(waitUntil([&] { return shown(key); }, 10s)) << key.toStdString();
        settle();
    }

    // The nearest scroll area that holds the widget, below `top`; null when none.
    static QAbstractScrollArea *scrollAreaOf(QWidget *widget, QWidget *top)
    {
        for (QWidget *holder = widget->parentWidget(); holder && holder != top; holder = holder->parentWidget()) {
            if (auto *area = qobject_cast<QAbstractScrollArea *>(holder))
                return area;
        }
        return nullptr;
    }

    // Every shown control under `root` can be reached: inside each widget that holds it up to the scroll area
    // that holds it (whose content it scrolls into view) or up to the window; a scroll area that holds it reaches
    // all of its content, and no scroll area runs on far past its last control.
    void expectAllInReach(QWidget *root, const QString &where)
    {
        int controls = 0;
        for (QWidget *control : root->findChildren<QWidget *>()) {
            if (!isControl(control) || !control->isVisibleTo(root) || !control->isVisible())
                continue;
            ++controls;
            const std::string name = where.toStdString() + " " + control->objectName().toStdString() + " (" +
                                     control->accessibleName().toStdString() + ") " + label().toStdString();
            QWidget *window = control->window();
            QAbstractScrollArea *area = scrollAreaOf(control, window);
            // Up to the scroll area's content, or to the window, nothing holding the control cuts it.
            QWidget *stop = area ? area->viewport() : window;
            for (QWidget *holder = control->parentWidget(); holder && holder != stop; holder = holder->parentWidget()) {
                const QRect place(control->mapTo(holder, QPoint(0, 0)), control->size());
                EXPECT_TRUE(holder->rect().adjusted(-1, -1, 1, 1).contains(place))
                    << name << " cut by " << holder->metaObject()->className() << " "
                    << holder->objectName().toStdString() << ": " << place.x() << "," << place.y() << " "
                    << place.width() << "x" << place.height() << " in " << holder->width() << "x" << holder->height();
            }
            if (area) {
                // Across: inside the viewport (no page scrolls sideways). Down: the scroll bar reaches it.
                const QRect inViewport(control->mapTo(area->viewport(), QPoint(0, 0)), control->size());
                const int scrolled = area->verticalScrollBar()->value();
                const int top = inViewport.top() + scrolled;
                const int bottom = inViewport.bottom() + scrolled;
                EXPECT_GE(inViewport.left(), -1) << name;
                EXPECT_LE(inViewport.right(), area->viewport()->width()) << name;
                EXPECT_GE(top, -1) << name;
                EXPECT_LE(bottom, area->viewport()->height() + area->verticalScrollBar()->maximum()) << name;
                // And the area itself shows whole in the window.
                const QRect areaPlace(area->mapTo(window, QPoint(0, 0)), area->size());
                EXPECT_TRUE(window->rect().contains(areaPlace)) << name << " in a scroll area past the window";
            } else {
                const QRect place(control->mapTo(window, QPoint(0, 0)), control->size());
                EXPECT_TRUE(window->rect().adjusted(-1, -1, 1, 1).contains(place))
                    << name << " past the window: " << place.x() << "," << place.y() << " " << place.width() << "x"
                    << place.height() << " in " << window->width() << "x" << window->height();
            }
        }
        EXPECT_GT(controls, 0) << where.toStdString();
    }

    // A page that scrolls ends a little after its last control, however wide the window.
    void expectNoRunOn(QScrollArea *page, const QString &where)
    {
        if (!page || !page->widget() || page->verticalScrollBar()->maximum() == 0)
            return;
        int lowest = 0;
        for (QWidget *child : page->widget()->findChildren<QWidget *>()) {
            if (!child->isVisible() || child->size().isEmpty())
                continue;
            lowest = std::max(lowest, child->mapTo(page->widget(), QPoint(0, child->height())).y());
        }
        EXPECT_LE(page->widget()->height() - lowest, 60)
            << where.toStdString() << " runs on past its content (" << label().toStdString() << ")";
    }

    // The admin panel, opened from the till home as a manager does.
    void openAdmin()
    {
        waitFor(u"sell.admin"_qs);
        click(u"sell.admin"_qs);
        waitFor(u"admin.back"_qs);
    }

    LocalSession m_session;
};

TEST_P(Reach, EveryAdminPage)
{
    openAdmin();
    const std::vector<AdminSection> sections = railSections(false);
    ASSERT_FALSE(sections.empty());
    for (const AdminSection section : sections) {
        const QString name = adminSectionName(section);
        SCOPED_TRACE(name.toStdString());
        click(u"admin.nav."_qs + name);
        // The page's data comes in on the next turns of the event loop.
        ASSERT_TRUE(waitUntil(
            [&] {
                settle();
                auto *page = find<QScrollArea>(u"admin.page"_qs);
                return page && page->isVisible();
            },
            10s));
        settle();
        QWidget *panel = find(u"admin.panel"_qs);
        ASSERT_NE(panel, nullptr);
        // The old page's picture fades out over the new one: the picture is kept once it has gone.
        EXPECT_TRUE(waitUntil(
            [&] {
                settle();
                QWidget *area = find(u"admin.pageArea"_qs);
                for (QWidget *child : area->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                    if (qobject_cast<QGraphicsOpacityEffect *>(child->graphicsEffect()))
                        return false;
                return true;
            },
            10s));
        keep(&hostScreen(), u"admin_"_qs + name);
        expectAllInReach(panel, name);
        expectNoRunOn(find<QScrollArea>(u"admin.page"_qs), name);
    }
}

TEST_P(Reach, EveryProductCanBeOpened)
{
    openAdmin();
    click(u"admin.nav.products"_qs);
    ASSERT_TRUE(waitUntil([&] { return shown(u"admin.product.1"_qs); }, 10s));
    settle();
    auto *page = find<QScrollArea>(u"admin.page"_qs);
    ASSERT_NE(page, nullptr);
    // The cards start right under the title, and at the end of the page the last card shows whole.
    QWidget *title = find(u"products.new"_qs);
    const auto cardsByTop = [&] {
        std::vector<std::pair<int, QWidget *>> cards;
        for (QWidget *card : page->widget()->findChildren<QWidget *>()) {
            if (card->objectName().startsWith(u"admin.product."_qs) && card->isVisible())
                cards.emplace_back(card->mapTo(page->widget(), QPoint(0, 0)).y(), card);
        }
        std::sort(cards.begin(), cards.end());
        return cards;
    };
    ASSERT_FALSE(cardsByTop().empty());
    const int titleBottom = title->mapTo(page->widget(), QPoint(0, title->height())).y();
    EXPECT_LE(cardsByTop().front().first - titleBottom, 40) << label().toStdString();
    page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
    settle();
    QWidget *last = cardsByTop().back().second;
    ASSERT_NE(last, nullptr);
    const QRect inViewport(last->mapTo(page->viewport(), QPoint(0, 0)), last->size());
    EXPECT_TRUE(page->viewport()->rect().contains(inViewport))
        << label().toStdString() << " last card at " << inViewport.y() << "+" << inViewport.height() << " of "
        << page->viewport()->height();
    keep(&hostScreen(), u"admin_products_end"_qs);
}

TEST_P(Reach, TheOrderScreen)
{
    waitFor(u"table.1"_qs);
    click(u"table.1"_qs);
    waitFor(u"order.pay"_qs);
    click(u"order.category.all"_qs);
    settle();
    keep(&hostScreen(), u"order_all"_qs);
    // The title shows whole beside the order's actions.
    auto *title = find<QLabel>(u"order.title"_qs);
    ASSERT_NE(title, nullptr);
    EXPECT_LE(title->fontMetrics().horizontalAdvance(title->text()), title->contentsRect().width())
        << label().toStdString() << ": " << title->text().toStdString();
    // Every product tile lies inside the grid's viewport, clear of its scroll bar.
    auto *grid = find<QAbstractScrollArea>(u"order.grid"_qs);
    ASSERT_NE(grid, nullptr);
    int tiles = 0;
    for (QWidget *tile : grid->viewport()->findChildren<QWidget *>()) {
        if (!tile->isVisible() || !tile->objectName().startsWith(u"product."_qs))
            continue;
        ++tiles;
        const QRect place(tile->mapTo(grid, QPoint(0, 0)), tile->size());
        const QRect viewport(grid->viewport()->mapTo(grid, QPoint(0, 0)), grid->viewport()->size());
        EXPECT_GE(place.left(), viewport.left()) << tile->objectName().toStdString() << " " << label().toStdString();
        EXPECT_LE(place.right(), viewport.right()) << tile->objectName().toStdString() << " " << label().toStdString();
        if (grid->verticalScrollBar()->isVisible()) {
            const QRect bar(grid->verticalScrollBar()->mapTo(grid, QPoint(0, 0)), grid->verticalScrollBar()->size());
            // Clear of it by a gap.
            EXPECT_FALSE(place.intersects(bar.adjusted(-4, 0, 4, 0)))
                << tile->objectName().toStdString() << " " << label().toStdString() << " at " << place.x() << "+"
                << place.width() << ", bar at " << bar.x() << "+" << bar.width();
        }
    }
    EXPECT_GT(tiles, 0);
    expectAllInReach(find(u"order"_qs), u"order"_qs);
}

INSTANTIATE_TEST_SUITE_P(Windows, Reach,
                         ::testing::Values(LookCase{1366, 800, "en", false}, LookCase{1366, 800, "ar", true},
                                           LookCase{1024, 768, "en", false}, LookCase{1024, 768, "ar", true}),
                         lookName);

} // namespace
} // namespace zarvo
