/*
 * Checks the two till home widgets against live data: the floor plan, whose tiles are coloured and
 * captioned from the open bills, and the retail home, which lists parked sales. Tests write
 * through the sell service or the database and then read the widgets, mostly without rebuilding
 * them, so a stale widget fails. Bills reach the widgets as they change, while floors and tables
 * are read again only on a reload. Taps are recorded by callbacks into vectors that the tests
 * compare.
 */
#include "floor_fixture.h"

#include "l10n/app_language.h"
#include "ui/floor/floor_plan_view.h"

#include <QTest>

namespace zarvo {
namespace {

using test::waitUntil;

class FloorCardTest : public test::FloorFixture {
protected:
    // Shows a card with the floor's tables as they are at this moment. The host screen is its
    // parent and owns it. The events are processed before returning so that the tiles have their
    // final geometry when a test reads it.
    FloorCard *showCard(std::int64_t floorId = kMainHall)
    {
        auto *card = new FloorCard(
            scope(), m_session.uuid, floorsProvider(scope())->value().tablesOf(floorId),
            [this](const RestaurantTable &table) { m_tapped.push_back(table.tableNumber); }, &hostScreen());
        card->setGeometry(hostScreen().rect());
        card->show();
        QCoreApplication::processEvents();
        return card;
    }

    // Reads the colour through the property system, so a tile without that property gives an
    // invalid colour that matches none of the expected ones. The tile itself must not be null.
    static QColor fillOf(QWidget *tile) { return tile->property("fillColor").value<QColor>(); }

    // Table numbers in the order of the taps.
    std::vector<std::int64_t> m_tapped;
};

// Each case puts bills of these totals on table 1 and reads the tile.
TEST_F(FloorCardTest, ColourAndCaptionFollowTheOpenBills)
{
    struct Case {
        const char *what;
        std::vector<double> totals;
        QColor color;
        std::optional<QString> caption;
    };
    // An empty caption is nullopt, not an empty text. Bills of 0 are left out of the count as well
    // as the colour: 0 and 12.50 together show no "2 bills". The count appears from the second
    // bill that has a total.
    const Case cases[] = {
        {"no bill", {}, floor_colors::free, std::nullopt},
        {"one bill of 0", {0}, floor_colors::free, std::nullopt},
        {"one bill", {12.5}, floor_colors::busy, u"SR12.50"_qs},
        {"two bills, one of 0", {0, 12.5}, floor_colors::busy, u"SR12.50"_qs},
        {"three bills of 10.00", {10, 10, 10}, floor_colors::busy, u"SR30.00 · 3 bills"_qs},
        {"a sum with grouping", {999.5, 800.75}, floor_colors::busy, u"SR1,800.25 · 2 bills"_qs},
    };
    // One card serves all cases, so each of them also checks that the tiles follow the change from
    // the case before.
    FloorCard *card = showCard();
    for (const Case &c : cases) {
        // A copy, because discarding a draft changes the live list while this loop runs over it.
        const std::vector<LocalOrder> old = sell().watchDrafts(m_session.uuid)->value();
        for (const LocalOrder &order : old)
            sell().discardDraft(order.uuid);
        // A total of 0 makes a draft without lines, not a line priced at zero.
        for (const double total : c.totals)
            billAt(1, total == 0 ? std::nullopt : std::optional(total));
        FloorPlanTile *table1 = tile(1);
        ASSERT_NE(table1, nullptr);
        EXPECT_EQ(fillOf(table1), c.color) << c.what;
        EXPECT_EQ(table1->label(), c.caption) << c.what;
        EXPECT_EQ(fillOf(tile(2)), floor_colors::free) << c.what << ": other tables stay green";
    }
    // A takeaway and a refund draft colour no table.
    EXPECT_EQ(card->plan()->findChildren<FloorPlanTile *>().size(), 6u);
}

// The colour depends on the total and the tap does not: a table whose only bill is empty looks
// free but must still open. The bill is made before the card, so this also covers the first build.
TEST_F(FloorCardTest, TapOnAGreenTableWithAnEmptyBillStillHandsItOver)
{
    billAt(3, std::nullopt);
    showCard();
    EXPECT_EQ(fillOf(tile(3)), floor_colors::free);
    click(u"table.3"_qs);
    EXPECT_EQ(m_tapped, (std::vector<std::int64_t>{3}));
}

TEST_F(FloorCardTest, FollowsBillsAndCurrencyAsTheyChange)
{
    FloorCard *card = showCard(kTerrace);
    EXPECT_EQ(card->plan()->findChildren<FloorPlanTile *>().size(), 4u);
    const LocalOrder bill = billAt(8, 4.0);
    EXPECT_EQ(fillOf(tile(8)), floor_colors::busy);
    EXPECT_EQ(tile(8)->label(), u"SR4.00"_qs);
    // A new currency symbol comes with a master-data reload.
    db().update(MasterRecordsCompanion{.data = QStringLiteral(R"({"symbol": "€"})")},
                Query().eq(QStringLiteral("model"), QStringLiteral("res.currency")));
    scope().catalogVersion().bump();
    EXPECT_EQ(tile(8)->label(), u"€4.00"_qs);
    // Clearing the lines keeps the draft at the table but brings its total to zero, which is
    // enough to free the tile and drop its caption.
    sell().clearLines(bill.uuid);
    EXPECT_EQ(fillOf(tile(8)), floor_colors::free);
    EXPECT_EQ(tile(8)->label(), std::nullopt);
}

TEST_F(FloorCardTest, PlanReadsLeftToRightInArabic)
{
    billAt(2, 9.0);
    setLanguage(u"ar"_qs);
    FloorCard *card = showCard();
    // Table positions mirror the real room, so the plan must not flip with a right-to-left
    // language; the x positions below confirm it for the tiles themselves.
    EXPECT_EQ(card->plan()->layoutDirection(), Qt::LeftToRight);
    EXPECT_LT(tile(1)->geometry().x(), tile(2)->geometry().x());
    EXPECT_LT(tile(2)->geometry().x(), tile(3)->geometry().x());
    // The label wraps amounts in invisible direction marks, which would defeat a plain comparison.
    EXPECT_EQ(plain(*tile(2)->label()), u"SR9.00"_qs);
    billAt(2, 1.0);
    EXPECT_EQ(plain(*tile(2)->label()), u"SR10.00 · 2 فواتير"_qs);
    setLanguage(u"en"_qs);
}

TEST_F(FloorCardTest, FloorsFollowSignInAndReloadsOnly)
{
    LivePtr<FloorsData> floors = floorsProvider(scope());
    EXPECT_EQ(floors, floorsProvider(scope())) << "one floor plan per till";
    ASSERT_EQ(floors->value().floors.size(), 2u);
    EXPECT_EQ(floors->value().floors.front().name, u"Main hall"_qs);
    // Six tables in the main hall and four on the terrace.
    EXPECT_EQ(floors->value().tables.size(), 10u);
    EXPECT_EQ(floors->value().tablesOf(kTerrace).size(), 4u);

    // The floors' order is their sequence; other writes wait for the next reload.
    db().update(RestaurantFloorsCompanion{.sequence = std::int64_t(5)}, Query().eq(QStringLiteral("id"), kMainHall));
    db().insert(RestaurantTablesCompanion::insert(kTerrace, 11, 11));
    // Still the old count although the row is stored: the write alone does not reach the plan, the
    // version bump below does.
    EXPECT_EQ(floors->value().tables.size(), 10u);
    scope().catalogVersion().bump();
    EXPECT_EQ(floors->value().floors.front().name, u"Terrace"_qs);
    EXPECT_EQ(floors->value().tables.size(), 11u);
    // Removed without a bump, so the drop back to 10 can come only from the reload that the
    // profile change sets off.
    db().remove<RestaurantTable>(Query().eq(QStringLiteral("id"), 11));
    db().update(ServerProfilesCompanion{.companyName = QStringLiteral("Café Nour 2")},
                Query().eq(QStringLiteral("id"), 1));
    EXPECT_EQ(floors->value().tables.size(), 10u) << "a new profile value reloads the plan";
}

class RetailHomeTest : public test::FloorFixture {
protected:
    RetailHome *showHome()
    {
        // The callback receives the tapped sale, or nullopt when a new sale is asked for.
        auto *home = new RetailHome(
            scope(), m_session.uuid, [this](std::optional<LocalOrder> order) { m_sales.push_back(order); },
            &hostScreen());
        home->setGeometry(hostScreen().rect());
        home->show();
        QCoreApplication::processEvents();
        return home;
    }

    std::vector<QString> shownNames(RetailHome *home)
    {
        std::vector<QString> names;
        for (const LocalOrder &order : home->shownSales())
            names.push_back(order.name);
        return names;
    }

    std::vector<std::optional<LocalOrder>> m_sales;
};

TEST_F(RetailHomeTest, ParkedSalesAreTheNonEmptyDraftsWithoutTableNewestFirst)
{
    RetailHome *home = showHome();
    EXPECT_TRUE(shown(u"retail.empty"_qs));
    EXPECT_EQ(textOf(u"retail.empty"_qs),
              u"No parked sales. Leave a sale with Back to park it and serve the next customer."_qs);

    const LocalOrder first = billAt(std::nullopt, 5.0);
    // The list is ordered by time, and the test clock moves only when told to; without these steps
    // the sales would share one moment and their order would prove nothing.
    clock().advance(std::chrono::minutes(3));
    const LocalOrder empty = billAt(std::nullopt, std::nullopt);
    const LocalOrder atTable = billAt(4, 7.0);
    clock().advance(std::chrono::minutes(3));
    // A sale paid and refunded; the refund draft has no table and a negative total.
    const LocalOrder sold = billAt(std::nullopt, 8.0);
    sell().addPayment(sold.uuid, db().selectSingle<PaymentMethod>(Query().eq(QStringLiteral("id"), kCashMethodId)),
                      8.0);
    sell().validate(sold.uuid);
    // Returns the single line at its full quantity of 1, so the refund mirrors the sale: -8.00.
    LineQuantities all{{sell().linesOf(sold.uuid).front().uuid, 1.0}};
    clock().advance(std::chrono::minutes(3));
    const LocalOrder refund = sell().createRefund(till(), m_session.uuid, sold.uuid, all);

    // The exact list also shows that the paid sale and the bill at table 4 are absent. A negative
    // total counts as non-empty, so the refund stays.
    EXPECT_EQ(shownNames(home), (std::vector<QString>{refund.name, first.name}));
    EXPECT_FALSE(shown(u"retail.empty"_qs));
    EXPECT_FALSE(shown(u"retail.parked."_qs + empty.name));
    EXPECT_EQ(plain(textOf(u"retail.parked."_qs + refund.name + u".total"_qs)), u"-SR8.00"_qs);
    EXPECT_EQ(plain(textOf(u"retail.parked."_qs + first.name + u".total"_qs)), u"SR5.00"_qs);

    click(u"retail.parked."_qs + first.name);
    click(u"retail.newSale"_qs);
    ASSERT_EQ(m_sales.size(), 2u);
    ASSERT_TRUE(m_sales[0]);
    EXPECT_EQ(m_sales[0]->uuid, first.uuid);
    EXPECT_FALSE(m_sales[1]);

    // A sale emptied leaves the list at once.
    sell().clearLines(first.uuid);
    EXPECT_EQ(shownNames(home), (std::vector<QString>{refund.name}));
    (void)atTable;
}

// A parked sale keeps its row while it changes: the row shows the sale's new total, stays in the list's order as
// newer sales come above it, and a tap on it hands over the sale as it is now; a sale that leaves takes its row.
TEST_F(RetailHomeTest, ARowFollowsItsSale)
{
    showHome();
    const LocalOrder older = billAt(std::nullopt, 5.0);
    clock().advance(std::chrono::minutes(1));
    const LocalOrder newer = billAt(std::nullopt, 6.0);
    // Gives the visible rows from top to bottom. Rows dropped with deleteLater remain children
    // until their delete event is delivered, so those events are sent first. Positions are
    // relative to the parent, so the comparison relies on the rows sharing one.
    const auto rowsTopDown = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::vector<QWidget *> rows;
        for (QPushButton *row : hostScreen().findChildren<QPushButton *>()) {
            if (row->isVisible() && row->objectName().startsWith(u"retail.parked."_qs))
                rows.push_back(row);
        }
        std::sort(rows.begin(), rows.end(), [](QWidget *a, QWidget *b) { return a->y() < b->y(); });
        return rows;
    };
    // Guarded pointers turn null if a row is destroyed, so the comparisons below prove that the
    // same widgets live on and were not replaced by equal ones.
    const QPointer<QWidget> olderRow = find(u"retail.parked."_qs + older.name);
    const QPointer<QWidget> newerRow = find(u"retail.parked."_qs + newer.name);
    ASSERT_TRUE(olderRow && newerRow);
    EXPECT_EQ(rowsTopDown(), (std::vector<QWidget *>{newerRow, olderRow}));

    sell().addProduct(older.uuid, product(kEspressoId));
    ASSERT_DOUBLE_EQ(sell().order(older.uuid).amountTotal, 7.5) << "5.00 and an espresso at 2.50";
    EXPECT_EQ(plain(textOf(u"retail.parked."_qs + older.name + u".total"_qs)), u"SR7.50"_qs);
    clock().advance(std::chrono::minutes(1));
    const LocalOrder newest = billAt(std::nullopt, 7.0);
    const std::vector<QWidget *> rows = rowsTopDown();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]->objectName(), u"retail.parked."_qs + newest.name);
    EXPECT_EQ(std::vector<QWidget *>(rows.begin() + 1, rows.end()), (std::vector<QWidget *>{newerRow, olderRow}));

    click(u"retail.parked."_qs + older.name);
    ASSERT_EQ(m_sales.size(), 1u);
    ASSERT_TRUE(m_sales.front());
    // The total is 7.50 by now; a row still holding the sale it was created with would hand over
    // 5.00.
    EXPECT_DOUBLE_EQ(m_sales.front()->amountTotal, sell().order(older.uuid).amountTotal);

    sell().clearLines(newer.uuid);
    EXPECT_EQ(rowsTopDown().size(), 2u);
    // The row may be deleted or just hidden; the null test has to come first, as the pointer may
    // be cleared by now.
    EXPECT_TRUE(newerRow.isNull() || !newerRow->isVisible());
    EXPECT_EQ(rowsTopDown().back(), olderRow.data());
}

} // namespace
} // namespace zarvo
