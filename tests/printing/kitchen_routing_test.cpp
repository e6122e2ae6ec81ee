#include "printing/print_service_fixture.h"
#include "support/small_disk.h"

#include "data/catalog_tables.h"
#include "data/sales_tables.h"

#include <QCoreApplication>
#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <functional>

namespace zarvo {
namespace {

using test::FakeNetworkPrinter;
using test::PrintServiceFixture;
using test::runTask;

using Sent = std::vector<std::pair<QString, double>>;

// Two kitchen printers in text mode so tickets read back as text: the grill takes category 5, the bar
// categories 3 and 8. Coffee is in 3, the sandwich in 5 and 8, water in 9 (no printer takes it).
class KitchenRoutingTest : public PrintServiceFixture {
protected:
    explicit KitchenRoutingTest(const QString &folder = {}) : PrintServiceFixture(folder)
    {
        setCategories(kCoffeeId, QStringLiteral("[3]"));
        setCategories(kSandwichId, QStringLiteral("[5, 8]"));
        setCategories(kWaterId, QStringLiteral("[9]"));
        m_grill = &addPrinter(QStringLiteral("Grill"), kitchen(QStringLiteral("[5]")));
        m_bar = &addPrinter(QStringLiteral("Bar"), kitchen(QStringLiteral("[3, 8]")));
        m_order = sell().draftFor(cashier(), m_session.uuid, DraftOptions{2, false, kTableId});
    }
    static PrinterSetup kitchen(const QString &categories)
    {
        return {.role = QStringLiteral("kitchen"), .categories = categories, .mode = QStringLiteral("text")};
    }
    void add(std::int64_t productId, double qty = 1.0, const std::optional<QString> &note = {})
    {
        sell().addProduct(m_order.uuid, product(productId), note, qty);
    }
    std::vector<LocalOrderLine> lines(const QString &orderUuid)
    {
        return db().select<LocalOrderLine>(
            Query().eq(QStringLiteral("order_uuid"), orderUuid).orderBy(QStringLiteral("position")));
    }
    PrintReport send(const QString &orderUuid) { return runTask(print().sendToKitchen(orderUuid, u"en"_qs)); }
    Sent sent(const QString &orderUuid)
    {
        Sent rows;
        for (const KitchenSentData &row :
             db().select<KitchenSentData>(Query().eq(QStringLiteral("order_uuid"), orderUuid).orderBy(u"line_key"_qs)))
            rows.emplace_back(row.lineKey, row.qty);
        return rows;
    }
    std::vector<KitchenVoid> voids() { return db().select<KitchenVoid>(); }

    FakeNetworkPrinter *m_grill = nullptr;
    FakeNetworkPrinter *m_bar = nullptr;
    LocalOrder m_order;
};

TEST_F(KitchenRoutingTest, AddChangeAndCancelReachThePrintersOfTheirCategories)
{
    setServiceCharge(10.0);
    add(kSandwichId, 1.0);
    add(kSandwichId, 2.0, u"no onions"_qs);
    add(kCoffeeId);
    add(kWaterId);
    add(kServiceChargeId);

    EXPECT_EQ(send(m_order.uuid).printed, (QStringList{"Grill", "Bar"}));
    ASSERT_TRUE(m_grill->waitForJobs(1) && m_bar->waitForJobs(1));
    EXPECT_TRUE(m_grill->jobs()[0].contains("Sandwich") && m_grill->jobs()[0].contains("no onions"));
    EXPECT_FALSE(m_grill->jobs()[0].contains("Coffee"));
    EXPECT_TRUE(m_bar->jobs()[0].contains("Sandwich") && m_bar->jobs()[0].contains("Coffee"));
    for (const QByteArray &ticket : {m_grill->jobs()[0], m_bar->jobs()[0]})
        EXPECT_FALSE(ticket.contains("Water") || ticket.contains("Service"));
    // Water went nowhere but counts as told; the service charge never reaches the kitchen.
    EXPECT_EQ(sent(m_order.uuid), (Sent{{"10|", 1}, {"11|", 1}, {"11|no onions", 2}, {"12|", 1}}));

    // No change: nothing printed, nothing written.
    EXPECT_TRUE(send(m_order.uuid).nothingToPrint());

    // Lowering the noted sandwich from 2 to 1 and removing the coffee: cancellations, with kitchen voids.
    const std::vector<LocalOrderLine> current = lines(m_order.uuid);
    sell().setQty(current[1].uuid, 1.0);
    sell().setQty(current[2].uuid, 0.0);
    add(kSandwichId, 1.0);
    EXPECT_EQ(send(m_order.uuid).printed, (QStringList{"Grill", "Bar"}));
    ASSERT_TRUE(m_grill->waitForJobs(2) && m_bar->waitForJobs(2));
    EXPECT_FALSE(m_grill->jobs()[1].contains("Coffee"));
    EXPECT_TRUE(m_bar->jobs()[1].contains("Coffee"));
    EXPECT_EQ(sent(m_order.uuid), (Sent{{"11|", 2}, {"11|no onions", 1}, {"12|", 1}}));
    const std::vector<KitchenVoid> cancelled = voids();
    ASSERT_EQ(cancelled.size(), 2u);
    EXPECT_EQ(cancelled[0].productId, kSandwichId);
    EXPECT_EQ(cancelled[0].note, u"no onions"_qs);
    EXPECT_EQ(cancelled[0].qty, 1.0);
    EXPECT_EQ(cancelled[0].voidedBy, u"Mona"_qs);
    EXPECT_EQ(cancelled[0].orderName, m_order.name);
    EXPECT_EQ(cancelled[0].sessionUuid, m_session.uuid);
    EXPECT_EQ(cancelled[0].voidedAt, now());
    EXPECT_EQ(cancelled[0].syncState, u"pending"_qs);
    EXPECT_EQ(cancelled[1].productId, kCoffeeId);
    EXPECT_NE(cancelled[0].uuid, cancelled[1].uuid);

    // Cancelling the whole draft: every sent item goes as cancelled, one void per key.
    sell().clearLines(m_order.uuid);
    EXPECT_EQ(send(m_order.uuid).printed, (QStringList{"Grill", "Bar"}));
    EXPECT_TRUE(sent(m_order.uuid).empty());
    EXPECT_EQ(voids().size(), 5u);
}

TEST_F(KitchenRoutingTest, FailedPrinterKeepsItsItemsForTheNextSend)
{
    add(kSandwichId);
    add(kCoffeeId);
    const quint16 live = m_grill->port();
    movePrinter(u"Grill"_qs, test::closedPort());

    const PrintReport first = send(m_order.uuid);
    EXPECT_EQ(first.printed, QStringList{"Bar"});
    ASSERT_EQ(first.failed.size(), 1);
    EXPECT_TRUE(first.failed[0].startsWith(u"Grill: "_qs));
    // The sandwich was on the failed ticket: not remembered. The coffee was printed.
    EXPECT_EQ(sent(m_order.uuid), (Sent{{"10|", 1}}));

    // The grill is back; removing the sandwich now cancels nothing, since the kitchen never had it.
    movePrinter(u"Grill"_qs, live);
    const PrintReport second = send(m_order.uuid);
    EXPECT_EQ(second.printed, (QStringList{"Grill", "Bar"}));
    ASSERT_TRUE(m_grill->waitForJobs(1) && m_bar->waitForJobs(2));
    EXPECT_TRUE(m_grill->jobs()[0].contains("Sandwich"));
    EXPECT_TRUE(m_bar->jobs()[1].contains("Sandwich"));
    EXPECT_FALSE(m_bar->jobs()[1].contains("Coffee"));
    EXPECT_EQ(sent(m_order.uuid), (Sent{{"10|", 1}, {"11|", 1}}));
    EXPECT_TRUE(voids().empty());
}

// A printer that takes the connection and resets it has printed nothing: its items wait for the next send, which
// prints them once the printer is back, and only once.
TEST_F(KitchenRoutingTest, ResettingPrinterKeepsItsItemsUntilItIsBack)
{
    add(kSandwichId);
    add(kCoffeeId);
    m_grill->setMode(FakeNetworkPrinter::Mode::Reset);

    const PrintReport first = send(m_order.uuid);
    EXPECT_EQ(first.printed, QStringList{"Bar"});
    EXPECT_EQ(first.failed,
              QStringList{u"Grill: The printer at 127.0.0.1:%1 dropped the connection."_qs.arg(m_grill->port())});
    EXPECT_EQ(m_grill->connections(), 1);
    EXPECT_EQ(sent(m_order.uuid), (Sent{{"10|", 1}}));

    m_grill->setMode(FakeNetworkPrinter::Mode::Accept);
    EXPECT_EQ(send(m_order.uuid).printed, (QStringList{"Grill", "Bar"}));
    EXPECT_TRUE(send(m_order.uuid).nothingToPrint());
    ASSERT_TRUE(m_grill->waitForJobs(1));
    EXPECT_EQ(m_grill->jobs().size(), 1u);
    EXPECT_EQ(m_grill->jobs()[0].count("Sandwich"), 1);
    EXPECT_EQ(m_grill->connections(), 2);
    EXPECT_EQ(sent(m_order.uuid), (Sent{{"10|", 1}, {"11|", 1}}));
}

TEST_F(KitchenRoutingTest, WithoutKitchenPrinterChangesCountAsToldAndTheSendRefuses)
{
    db().remove<LocalPrinter>();
    add(kCoffeeId, 2.0);
    EXPECT_THROW(send(m_order.uuid), NoPrinterException);
    EXPECT_EQ(sent(m_order.uuid), (Sent{{"10|", 2}}));
    EXPECT_TRUE(send(m_order.uuid).nothingToPrint());
}

// Sums and splits of fractional quantities are never exact; the kitchen must not hear of differences
// that are only rounding.
TEST_F(KitchenRoutingTest, FractionalQuantitiesGiveNoPhantomChanges)
{
    add(kWaterId, 0.1);
    add(kWaterId, 0.2, u"cold"_qs);
    add(kCoffeeId, 0.7);
    send(m_order.uuid);
    // What a sum of two earlier sends leaves: 0.1 + 0.2 is not 0.3.
    KitchenSentCompanion told;
    told.qty = 0.1 + 0.2;
    db().update(told, Query().eq(u"order_uuid"_qs, m_order.uuid).eq(u"line_key"_qs, u"12|cold"_qs));
    const std::vector<LocalOrderLine> current = lines(m_order.uuid);
    sell().setQty(current[1].uuid, 0.3);

    const KitchenDiff diff = print().kitchenDiff(m_order.uuid);
    EXPECT_TRUE(diff.added.empty());
    EXPECT_TRUE(diff.cancelled.empty());
    EXPECT_TRUE(send(m_order.uuid).nothingToPrint());
    EXPECT_TRUE(voids().empty());

    // Splitting part of the coffee to a new bill moves what was told with it: neither bill prints.
    const LocalOrder split = sell().splitOrder(m_order.uuid, {{current[2].uuid, 0.4}}, cashier());
    EXPECT_TRUE(send(m_order.uuid).nothingToPrint());
    EXPECT_TRUE(send(split.uuid).nothingToPrint());
    // Moving the bill to another table prints nothing either.
    db().insert(RestaurantTablesCompanion::insert(1, 14, kTableId + 1, 4));
    sell().moveOrderToTable(split.uuid, kTableId + 1);
    EXPECT_TRUE(send(split.uuid).nothingToPrint());
    EXPECT_TRUE(voids().empty());
    ASSERT_TRUE(m_bar->waitForJobs(1));
    EXPECT_EQ(m_bar->jobs().size(), 1u);
}

// Two sends of one order started together: the second waits for the first's memory, so it prints only
// what changed in between, after the first ticket.
TEST_F(KitchenRoutingTest, SendsOfOneOrderNeverInterleave)
{
    add(kSandwichId);
    QCoro::Task<PrintReport> first = print().sendToKitchen(m_order.uuid, u"en"_qs);
    add(kSandwichId, 1.0, u"well done"_qs);
    QCoro::Task<PrintReport> second = print().sendToKitchen(m_order.uuid, u"en"_qs);
    QCoro::Task<PrintReport> third = print().sendToKitchen(m_order.uuid, u"en"_qs);

    EXPECT_EQ(runTask(std::move(third)).nothingToPrint(), true);
    EXPECT_EQ(runTask(std::move(second)).printed, (QStringList{"Grill", "Bar"}));
    EXPECT_EQ(runTask(std::move(first)).printed, (QStringList{"Grill", "Bar"}));
    ASSERT_TRUE(m_grill->waitForJobs(2));
    EXPECT_FALSE(m_grill->jobs()[0].contains("well done"));
    EXPECT_TRUE(m_grill->jobs()[1].contains("well done"));
    EXPECT_EQ(sent(m_order.uuid), (Sent{{"11|", 1}, {"11|well done", 1}}));
}

// The store refuses to record what the kitchen was told after the tickets went out. The running till never prints
// those tickets again: it keeps the record, says why it could not store it, and stores it once the store takes
// writes again, so that a till started afterwards does not print them either.
class KitchenRecordTest : public KitchenRoutingTest {
protected:
    using KitchenRoutingTest::KitchenRoutingTest;

    // Coffee and a sandwich are told and recorded; then one more coffee is ordered and the sandwich taken back.
    void tellsTheKitchenOnce(const std::function<void()> &refuse, const std::function<void()> &allow)
    {
        add(kCoffeeId);
        add(kSandwichId);
        EXPECT_EQ(send(m_order.uuid).printed, (QStringList{"Grill", "Bar"}));
        add(kCoffeeId);
        sell().setQty(lines(m_order.uuid)[1].uuid, 0.0);

        refuse();
        const PrintReport told = send(m_order.uuid);
        EXPECT_EQ(told.printed, (QStringList{"Grill", "Bar"}));
        EXPECT_NE(told.unrecorded, nullptr);
        // The store still refuses: the send prints nothing.
        const PrintReport again = send(m_order.uuid);
        EXPECT_TRUE(again.nothingToPrint());
        EXPECT_EQ(again.unrecorded, nullptr);
        EXPECT_EQ(sent(m_order.uuid), (Sent{{"10|", 1}, {"11|", 1}}));
        EXPECT_TRUE(voids().empty());

        // The first write the store takes again, whatever it is, says it can: the record follows it, without
        // waiting for another kitchen send.
        allow();
        db().setValue(u"till.any"_qs, u"1"_qs);
        QCoreApplication::processEvents();
        EXPECT_EQ(sent(m_order.uuid), (Sent{{"10|", 2}}));
        const std::vector<KitchenVoid> cancelled = voids();
        ASSERT_EQ(cancelled.size(), 1u);
        EXPECT_EQ(cancelled[0].productId, kSandwichId);

        // A till started now reads the record from the store and prints nothing either.
        EXPECT_TRUE(send(m_order.uuid).nothingToPrint());
        PrintService restarted(db(), templates(), test::kAssetDir);
        EXPECT_TRUE(runTask(restarted.sendToKitchen(m_order.uuid, u"en"_qs)).nothingToPrint());
        EXPECT_EQ(m_grill->connections(), 2);
        EXPECT_EQ(m_bar->connections(), 2);
        ASSERT_TRUE(m_bar->waitForJobs(2));
        EXPECT_TRUE(m_bar->jobs()[1].contains("Coffee") && m_bar->jobs()[1].contains("Sandwich"));
    }
};

// Another connection holds the write lock past the busy time-out.
TEST_F(KitchenRecordTest, ALockedStoreNeverMakesTheKitchenCookTwice)
{
    SQLite::Database other(db().path().toStdString(), SQLite::OPEN_READWRITE);
    db().setBusyTimeout(0);
    tellsTheKitchenOnce([&] { other.exec("BEGIN IMMEDIATE;"); }, [&] { other.exec("ROLLBACK;"); });
}

// The store on a small disk of its own, mounted before the till's store is made there.
struct OnSmallDisk {
    test::SmallDisk m_disk{4 << 20};
};

class KitchenOnSmallDiskTest : protected OnSmallDisk, public KitchenRecordTest {
protected:
    KitchenOnSmallDiskTest() : KitchenRecordTest(m_disk.path()) {}
};

TEST_F(KitchenOnSmallDiskTest, AFullDiskNeverMakesTheKitchenCookTwice)
{
    if (!m_disk.ready())
        GTEST_SKIP() << m_disk.reason().toStdString();
    tellsTheKitchenOnce([this] { m_disk.fill(); }, [this] { m_disk.free(); });
}

} // namespace
} // namespace zarvo
