/*
 * Drives the admin panel through the buttons of its rail and checks which entries stand there,
 * which one is drawn selected and what page is shown. Widgets are found by object name, so the
 * "admin.nav." names are the contract between these tests and the panel. The last test checks no
 * values itself: it makes sales on two days and hands panels to the screen saver.
 */
#include "admin/admin_fixture.h"

#include "admin/admin_data.h"
#include "data/master_tables.h"
#include "sell/pos_mode.h"
#include "ui/admin/admin_page.h"
#include "ui/admin/dashboard_page.h"

#include <QLabel>
#include <QPointer>
#include <QSignalSpy>

namespace zarvo::test {
namespace {

class AdminPanelTest : public AdminFixture {
protected:
    // The keys of the rail's entries, top to bottom.
    QStringList railKeys()
    {
        std::vector<QPushButton *> entries;
        for (QPushButton *button : panel()->findChildren<QPushButton *>())
            if (button->objectName().startsWith(QStringLiteral("admin.nav.")) && button->isVisible())
                entries.push_back(button);
        // The child search follows the object tree, not the screen, so the entries are sorted by
        // their height in the window they share.
        std::sort(entries.begin(), entries.end(), [](QPushButton *a, QPushButton *b) {
            return a->mapTo(a->window(), QPoint()).y() < b->mapTo(b->window(), QPoint()).y();
        });
        QStringList keys;
        for (QPushButton *entry : entries)
            keys << entry->objectName();
        return keys;
    }
    // The keys of the entries drawn selected.
    QStringList selected()
    {
        QStringList keys;
        // Visibility is not asked here, unlike in railKeys(): an entry that is hidden but still
        // drawn selected would show up in the result.
        for (QPushButton *button : panel()->findChildren<QPushButton *>())
            if (button->objectName().startsWith(QStringLiteral("admin.nav.")) &&
                button->property("kind").toString() == QStringLiteral("tonal"))
                keys << button->objectName();
        return keys;
    }
    QString pageTitle()
    {
        // The panel's page may be the admin page itself or a widget that holds one, so both are
        // tried. With neither, the title is empty and the comparison fails.
        auto *page = qobject_cast<AdminPage *>(panel()->page());
        if (!page)
            page = panel()->page()->findChild<AdminPage *>();
        return page ? page->sectionTitle()->titleLabel()->text() : QString();
    }
};

TEST_F(AdminPanelTest, TheRailListsEverySectionAndShowsItsPage)
{
    openPanel();
    const QStringList all{"admin.nav.dashboard",  "admin.nav.orders",      "admin.nav.floors",    "admin.nav.products",
                          "admin.nav.categories", "admin.nav.customers",   "admin.nav.credit",    "admin.nav.employees",
                          "admin.nav.waiters",    "admin.nav.permissions", "admin.nav.approvals", "admin.nav.printers",
                          "admin.nav.receipts",   "admin.nav.shortcuts",   "admin.nav.device"};
    EXPECT_EQ(railKeys(), all);
    EXPECT_EQ(selected(), QStringList{"admin.nav.dashboard"});
    EXPECT_EQ(pageTitle(), QStringLiteral("Dashboard"));
    // The spoken name comes from the section's label, not from its key: "credit" reads as
    // "Customer accounts".
    EXPECT_EQ(find<QPushButton>(QStringLiteral("admin.nav.credit"))->accessibleName(),
              QStringLiteral("Customer accounts"));

    // Each section shows its frame and title; a section not built yet shows nothing more.
    const struct {
        const char *key;
        const char *title;
    } sections[] = {{"admin.nav.products", "Products (21)"},
                    {"admin.nav.waiters", "Waiters (phones)"},
                    {"admin.nav.device", "Device & sync"}};
    for (const auto &section : sections) {
        click(QString::fromLatin1(section.key));
        EXPECT_EQ(pageTitle(), QString::fromUtf8(section.title));
        // Comparing with a list of exactly one key also proves that the entry selected before has
        // lost its mark.
        EXPECT_EQ(selected(), QStringList{QString::fromLatin1(section.key)});
    }
    expectKeysAndNames(panel());
}

TEST_F(AdminPanelTest, ANewSectionDropsThePageAndTheCurrentOneKeepsIt)
{
    openPanel(AdminSection::products);
    QPointer<QWidget> products = panel()->page();
    // The property marks this very widget. A page built anew would lack it, so it tells a kept
    // page from a replaced one.
    products->setProperty("edited", true);
    click(QStringLiteral("admin.nav.products"));
    EXPECT_EQ(panel()->page(), products.data());
    EXPECT_TRUE(products->property("edited").toBool());

    click(QStringLiteral("admin.nav.categories"));
    click(QStringLiteral("admin.nav.products"));
    // A widget given to deleteLater() lives until its deferred delete event is handled. Handling
    // these events here lets the QPointer turn null before it is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(products.isNull());
    EXPECT_FALSE(panel()->page()->property("edited").toBool());
    EXPECT_EQ(panel()->current(), AdminSection::products);
}

TEST_F(AdminPanelTest, RetailModeWhileTheFloorsPageIsShown)
{
    openPanel(AdminSection::floors);
    QPointer<QWidget> floors = panel()->page();
    // The mode is saved while the panel is already open, so the rail has to follow the stored
    // value without being rebuilt by the test.
    PosMode::save(db(), Json("retail"));

    // Floors and waiters leave the rail in retail mode: 15 entries less 2 make 13.
    EXPECT_EQ(railKeys().size(), 13);
    EXPECT_FALSE(railKeys().contains(QStringLiteral("admin.nav.floors")));
    EXPECT_FALSE(railKeys().contains(QStringLiteral("admin.nav.waiters")));
    // The page stays, and no entry is drawn selected.
    EXPECT_EQ(panel()->page(), floors.data());
    EXPECT_TRUE(selected().isEmpty());

    // Leaving the floors page is one-way in this mode, since its entry stays hidden after another
    // section is chosen.
    click(QStringLiteral("admin.nav.dashboard"));
    EXPECT_EQ(selected(), QStringList{"admin.nav.dashboard"});
    EXPECT_FALSE(shown(QStringLiteral("admin.nav.floors")));
}

TEST_F(AdminPanelTest, InArabicTheRailStandsAtTheRight)
{
    setLanguage(QStringLiteral("ar"));
    openPanel();
    QWidget *rail = panel()->findChild<QWidget *>(QStringLiteral("admin.rail"));
    ASSERT_NE(rail, nullptr);
    // QRect::right() is left + width - 1, so a rail that touches the panel's right edge ends at
    // the panel's width less one.
    EXPECT_EQ(rail->geometry().right(), panel()->width() - 1);
    // Both positions are measured in the panel, which puts the page to the left of the rail.
    EXPECT_GT(rail->x(), panel()->page()->mapTo(panel(), QPoint()).x());
    EXPECT_EQ(find<QPushButton>(QStringLiteral("admin.nav.products"))->accessibleName(), QStringLiteral("المنتجات"));
    EXPECT_EQ(textOf(QStringLiteral("admin.back")), QStringLiteral("العودة إلى البيع"));
    EXPECT_EQ(pageTitle(), QStringLiteral("لوحة المعلومات"));
    setLanguage(QStringLiteral("en"));
}

TEST_F(AdminPanelTest, SavesThePanelOnTheDashboard)
{
    sale({kEspressoId, kEspressoId + 1, kEspressoId + 7}, kCashMethodId);
    sale({kEspressoId + 7, kEspressoId + 3}, kCardMethodId);
    // The day's step places the first two sales on yesterday and the next one on today, so the
    // trend has two days to draw.
    clock().advance(std::chrono::hours(24));
    sale({kEspressoId + 2, kEspressoId + 4}, kCashMethodId);
    saveScreens(QStringLiteral("admin_dashboard"), [this]() -> QWidget * {
        // The old panel goes first. Assigning a new one in openPanel() would otherwise build it
        // while the old one still exists.
        closePanel();
        return &openPanel();
    });
    // A smaller window, where the charts stand one under the other.
    saveScreens(QStringLiteral("admin_dashboard_small"), [this]() -> QWidget * {
        closePanel();
        return &openPanel(AdminSection::dashboard, {1024, 700});
    });
}

} // namespace
} // namespace zarvo::test
