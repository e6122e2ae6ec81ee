#include "printing/print_service_fixture.h"
#include "support/gate.h"
#include "support/small_disk.h"

#include "data/catalog_tables.h"
#include "data/master_data_repository.h"
#include "data/sales_tables.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <functional>

#include <csignal>
#include <unistd.h>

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
    // Water went nowhere, made where no printer stands, and counts as told; the service charge never reaches the
    // kitchen.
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

// What a text printer prints, line by line, without its commands.
QStringList printedLines(const QByteArray &ticket)
{
    static const QRegularExpression commands(
        u"\x1B@|\x1Bp[\\s\\S]{3}|\x1B[aEd][\\s\\S]|\x1D![\\s\\S]|\x1DVB[\\s\\S]"_qs);
    return QString::fromLatin1(ticket).remove(commands).split(u'\n');
}

// The note that starts with `start` as the ticket prints it: its first line and the lines that go on under it, in
// its column, joined by a space.
QString noteOn(const QStringList &lines, int indent, const QString &start)
{
    const QString blank(indent, u' ');
    QString note;
    for (const QString &line : lines) {
        const bool goesOn = !note.isEmpty() && line.startsWith(blank) && line.size() > indent && line[indent] != u' ' &&
                            line[indent] != u'»';
        if (goesOn) {
            note += u' ' + line.mid(indent);
        } else if (!note.isEmpty()) {
            break;
        } else if (line.startsWith(blank) && line.mid(indent).startsWith(u"» "_qs + start)) {
            note = line.mid(indent);
        }
    }
    return note;
}

// A note is printed whole, under its dish, on as many lines as it needs, on paper of either width; the lines stay
// within the paper.
TEST_F(KitchenRoutingTest, ANoteIsPrintedWholeUnderItsDish)
{
    FakeNetworkPrinter &pass =
        addPrinter(u"Pass"_qs, {.role = u"kitchen"_qs, .categories = u"[5]"_qs, .mode = u"text"_qs, .paper = 58});
    const QString service = u"raw-service = open session, joins true"_qs;
    const QString allergy = u"Severe peanut and tree-nut allergy: no nuts, no sesame oil, fresh oil in the fryer, "
                            u"and keep it well away from the satay station"_qs;
    add(kSandwichId, 1.0, service);
    add(kSandwichId, 2.0, allergy);
    EXPECT_TRUE(send(m_order.uuid).failed.isEmpty());
    ASSERT_TRUE(m_grill->waitForJobs(1) && pass.waitForJobs(1));
    const struct {
        QByteArray ticket;
        int columns;
        int indent;
    } tickets[] = {{m_grill->jobs()[0], 48, 9}, {pass.jobs()[0], 32, 6}};
    for (const auto &t : tickets) {
        SCOPED_TRACE(t.columns);
        const QStringList lines = printedLines(t.ticket);
        EXPECT_EQ(noteOn(lines, t.indent, u"raw-service"_qs).toStdString(), QString(u"» "_qs + service).toStdString());
        EXPECT_EQ(noteOn(lines, t.indent, u"Severe"_qs).toStdString(), QString(u"» "_qs + allergy).toStdString());
        for (const QString &line : lines)
            EXPECT_LE(line.size(), t.columns) << line.toStdString();
    }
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
    // Water goes to the grill here.
    setCategories(kWaterId, u"[5]"_qs);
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

// A dish that no active kitchen printer takes is made where no printer stands (drinks at the bar): nobody is to be
// told, so it counts as told without a word, and its cancellation is a void; whether its categories meet no printer's
// or it has none.
TEST_F(KitchenRoutingTest, ADishNoPrinterTakesCountsAsToldWithoutAWord)
{
    for (const QString &categories : {u"[9]"_qs, u"[]"_qs}) {
        SCOPED_TRACE(categories.toStdString());
        setCategories(kWaterId, categories);
        const LocalOrder order = sell().draftFor(cashier(), m_session.uuid, DraftOptions{2, true, kTableId});
        sell().addProduct(order.uuid, product(kWaterId), {}, 2.0);
        sell().addProduct(order.uuid, product(kCoffeeId), {}, 1.0);
        const std::size_t barJobs = m_bar->jobs().size();
        PrintReport report = send(order.uuid);
        EXPECT_EQ(report.printed, QStringList{"Bar"});
        EXPECT_TRUE(report.unrouted.isEmpty()) << report.unrouted.join(u"; "_qs).toStdString();
        EXPECT_EQ(sent(order.uuid), (Sent{{"10|", 1}, {"12|", 2}}));
        EXPECT_TRUE(sell()
                        .unsentLines(lines(order.uuid),
                                     db().select<KitchenSentData>(Query().eq(u"order_uuid"_qs, order.uuid)),
                                     std::nullopt)
                        .isEmpty());
        ASSERT_TRUE(m_bar->waitForJobs(barJobs + 1));
        EXPECT_FALSE(m_bar->jobs().back().contains("Water"));

        // Sent again: nothing new, nothing said.
        report = send(order.uuid);
        EXPECT_TRUE(report.nothingToPrint());
        EXPECT_TRUE(report.unrouted.isEmpty());

        // One more water, and then two taken back: nothing prints, the record follows, the cancellation is a void.
        sell().addProduct(order.uuid, product(kWaterId), {}, 1.0);
        report = send(order.uuid);
        EXPECT_TRUE(report.nothingToPrint() && report.unrouted.isEmpty());
        EXPECT_EQ(sent(order.uuid), (Sent{{"10|", 1}, {"12|", 3}}));
        sell().setQty(lines(order.uuid)[0].uuid, 1.0);
        report = send(order.uuid);
        EXPECT_TRUE(report.nothingToPrint() && report.unrouted.isEmpty());
        EXPECT_EQ(sent(order.uuid), (Sent{{"10|", 1}, {"12|", 1}}));
        const std::vector<KitchenVoid> cancelled = db().select<KitchenVoid>(Query().eq(u"order_uuid"_qs, order.uuid));
        ASSERT_EQ(cancelled.size(), 1u);
        EXPECT_EQ(cancelled[0].productId, kWaterId);
        EXPECT_EQ(cancelled[0].qty, 2.0);
        EXPECT_EQ(m_bar->connections(), int(barJobs) + 1);
        EXPECT_TRUE(print().unconfirmedKitchenSends().empty());
        EXPECT_TRUE(PrintService::ordersAwaitingKitchen(db()).empty());
    }
    EXPECT_EQ(m_grill->connections(), 0);
}

// A product taken off sale leaves the catalogue but keeps its whole record: its lines and its cancellation reach the
// printers of its categories.
TEST_F(KitchenRoutingTest, AProductTakenOffSaleKeepsItsKitchen)
{
    add(kSandwichId, 2.0);
    MasterDataRepository(db()).upsertRecord(
        u"product.product"_qs,
        Json::parse(R"({"id": 11, "display_name": "Sandwich", "lst_price": 9.0, "pos_categ_ids": [5, 8],
                        "taxes_id": [], "available_in_pos": false})"));
    ASSERT_FALSE(db().selectOptional<Product>(Query().eq(u"id"_qs, kSandwichId)));

    PrintReport report = send(m_order.uuid);
    EXPECT_EQ(report.printed, (QStringList{"Grill", "Bar"}));
    EXPECT_TRUE(report.unrouted.isEmpty());
    EXPECT_EQ(sent(m_order.uuid), (Sent{{"11|", 2}}));
    ASSERT_TRUE(m_grill->waitForJobs(1));
    EXPECT_TRUE(m_grill->jobs()[0].contains("Sandwich"));

    sell().setQty(lines(m_order.uuid)[0].uuid, 1.0);
    report = send(m_order.uuid);
    EXPECT_EQ(report.printed, (QStringList{"Grill", "Bar"}));
    ASSERT_TRUE(m_grill->waitForJobs(2));
    EXPECT_TRUE(m_grill->jobs()[1].contains("Sandwich") && m_grill->jobs()[1].contains("CANCELLED"));
    EXPECT_EQ(sent(m_order.uuid), (Sent{{"11|", 1}}));
    ASSERT_EQ(voids().size(), 1u);
    EXPECT_EQ(voids()[0].productId, kSandwichId);
    EXPECT_EQ(voids()[0].qty, 1.0);
}

// A product the store no longer knows (a reload removed it while it was on the bill) has lost its categories: no
// printer that filters by category takes it, so its dish stays unsent and is named at every send, until a printer
// that takes every category prints it, once.
TEST_F(KitchenRoutingTest, ADishOfARemovedProductIsNamedAndLeftUnsent)
{
    add(kCoffeeId);
    const Product sandwich = product(kSandwichId);
    db().remove<Product>(Query().eq(u"id"_qs, kSandwichId));
    sell().addProduct(m_order.uuid, sandwich, u"no onions"_qs, 1.0);
    PrintReport report = send(m_order.uuid);
    EXPECT_EQ(report.printed, QStringList{"Bar"});
    EXPECT_EQ(report.unrouted, QStringList{u"1 × Sandwich (no onions)"_qs});
    EXPECT_EQ(sent(m_order.uuid), (Sent{{"10|", 1}}));

    report = send(m_order.uuid);
    EXPECT_TRUE(report.nothingToPrint());
    EXPECT_EQ(report.unrouted, QStringList{u"1 × Sandwich (no onions)"_qs});
    EXPECT_EQ(sent(m_order.uuid), (Sent{{"10|", 1}}));

    FakeNetworkPrinter &pass = addPrinter(u"Pass"_qs, kitchen(u"[]"_qs));
    report = send(m_order.uuid);
    EXPECT_EQ(report.printed, QStringList{"Pass"});
    EXPECT_TRUE(report.unrouted.isEmpty());
    EXPECT_EQ(sent(m_order.uuid), (Sent{{"10|", 1}, {"11|no onions", 1}}));
    ASSERT_TRUE(pass.waitForJobs(1));
    EXPECT_TRUE(pass.jobs()[0].contains("Sandwich"));
    EXPECT_FALSE(pass.jobs()[0].contains("Coffee"));
    EXPECT_TRUE(send(m_order.uuid).nothingToPrint());
}

// A printer that fails after the send was recorded: its keys go back to what the kitchen had, its cancellations
// are not kept, the other printer's are.
TEST_F(KitchenRoutingTest, AFailedPrinterPutsItsKeysAndCancellationsBack)
{
    add(kSandwichId, 2.0);
    add(kCoffeeId, 2.0);
    send(m_order.uuid);
    const std::vector<LocalOrderLine> current = lines(m_order.uuid);
    sell().setQty(current[0].uuid, 1.0);
    sell().setQty(current[1].uuid, 1.0);
    m_grill->setMode(FakeNetworkPrinter::Mode::Reset);

    // The sandwich goes to both printers; the grill failing keeps it as it was.
    const PrintReport report = send(m_order.uuid);
    EXPECT_EQ(report.printed, QStringList{"Bar"});
    EXPECT_EQ(report.failed.size(), 1);
    EXPECT_TRUE(report.unconfirmed.isEmpty());
    EXPECT_EQ(sent(m_order.uuid), (Sent{{"10|", 1}, {"11|", 2}}));
    ASSERT_EQ(voids().size(), 1u);
    EXPECT_EQ(voids()[0].productId, kCoffeeId);
    EXPECT_TRUE(print().unconfirmedKitchenSends().empty());
    EXPECT_TRUE(db().select<KeyValue>(Query().ge(u"key"_qs, u"kitchen."_qs).lt(u"key"_qs, u"kitchen/"_qs)).empty());
}

// A transport that fails, for the named printer, after running `meanwhile`; the others go to their fake printers.
PrintService::TransportFactory failingFor(const QString &name, std::function<void()> meanwhile)
{
    struct Failing : PrinterTransport {
        std::function<void()> meanwhile;
        QCoro::Task<> send(QByteArray) override
        {
            meanwhile();
            throw std::runtime_error("paper out");
            co_return;
        }
    };
    return [name, meanwhile](const LocalPrinter &printer) -> std::unique_ptr<PrinterTransport> {
        if (printer.name != name)
            return transportFor(printer);
        auto failing = std::make_unique<Failing>();
        failing->meanwhile = meanwhile;
        return failing;
    };
}

// While its printers work, a send is the till's own business, not a dish the kitchen may lack; another till's look
// at the store (one started after this one stopped mid-send) finds its mark.
TEST_F(KitchenRoutingTest, ASendStillPrintingIsNotListedAsUnconfirmed)
{
    add(kSandwichId);
    std::optional<std::size_t> listedHere;
    std::optional<std::size_t> listedElsewhere;
    PrintService printing(db(), templates(), test::kAssetDir, failingFor(u"Grill"_qs, [&] {
                              listedHere = printing.unconfirmedKitchenSends().size();
                              // "The kitchen has them" for the order's earlier sends leaves this one's mark.
                              printing.forgetUnconfirmed(m_order.uuid);
                              PrintService other(db(), templates(), test::kAssetDir);
                              listedElsewhere = other.unconfirmedKitchenSends().size();
                          }));
    const PrintReport report = runTask(printing.sendToKitchen(m_order.uuid, u"en"_qs));
    EXPECT_EQ(report.failed, QStringList{u"Grill: paper out"_qs});
    EXPECT_EQ(listedHere, std::optional<std::size_t>(0));
    EXPECT_EQ(listedElsewhere, std::optional<std::size_t>(1));
    EXPECT_TRUE(printing.unconfirmedKitchenSends().empty());
}

// A transport that, for the named printer, waits for the gate and then fails; the others go to their fake printers.
// `reached` is set once that printer's send is under way.
PrintService::TransportFactory failingAfter(const QString &name, test::Gate &gate, bool &reached)
{
    struct Failing : PrinterTransport {
        test::Gate *gate = nullptr;
        bool *reached = nullptr;
        QCoro::Task<> send(QByteArray) override
        {
            *reached = true;
            QCoro::Task<> passing = gate->passed();
            co_await std::move(passing);
            throw std::runtime_error("timed out");
        }
    };
    return [name, &gate, &reached](const LocalPrinter &printer) -> std::unique_ptr<PrinterTransport> {
        if (printer.name != name)
            return transportFor(printer);
        auto failing = std::make_unique<Failing>();
        failing->gate = &gate;
        failing->reached = &reached;
        return failing;
    };
}

// Two sandwiches are sent and the grill's transport takes its time to fail; meanwhile one sandwich is split to a new
// bill. The split waits for the send's answer, so what moves is what the kitchen was told: once both bills are sent
// again, the grill has printed two sandwiches in all.
TEST_F(KitchenRoutingTest, ASplitWaitsForTheSendStillPrinting)
{
    add(kSandwichId, 2.0);
    test::Gate grillAnswers;
    bool reached = false;
    PrintService printing(db(), templates(), test::kAssetDir, failingAfter(u"Grill"_qs, grillAnswers, reached));
    QCoro::Task<PrintReport> sending = printing.sendToKitchen(m_order.uuid, u"en"_qs);
    ASSERT_TRUE(test::waitUntil([&] { return reached; }));
    EXPECT_TRUE(printing.kitchenBusy(m_order.uuid));

    std::optional<LocalOrder> split;
    QCoro::Task<> splitting = [](PrintService &print, SellService &sell, QString uuid, QString line, Cashier cashier,
                                 std::optional<LocalOrder> &split) -> QCoro::Task<> {
        QCoro::Task<> settling = print.kitchenSettled(uuid);
        co_await std::move(settling);
        split = sell.splitOrder(uuid, {{line, 1.0}}, cashier);
    }(printing, sell(), m_order.uuid, lines(m_order.uuid)[0].uuid, cashier(), split);
    QCoreApplication::processEvents();
    EXPECT_FALSE(split.has_value());

    grillAnswers.open();
    const PrintReport report = runTask(std::move(sending));
    EXPECT_EQ(report.printed, QStringList{"Bar"});
    EXPECT_EQ(report.failed, QStringList{u"Grill: timed out"_qs});
    runTask(std::move(splitting));
    ASSERT_TRUE(split.has_value());
    EXPECT_FALSE(printing.kitchenBusy(m_order.uuid));
    EXPECT_TRUE(sent(m_order.uuid).empty());
    EXPECT_TRUE(sent(split->uuid).empty());

    EXPECT_EQ(send(m_order.uuid).printed, (QStringList{"Grill", "Bar"}));
    EXPECT_EQ(send(split->uuid).printed, (QStringList{"Grill", "Bar"}));
    ASSERT_TRUE(m_grill->waitForJobs(2));
    EXPECT_EQ(m_grill->jobs().size(), 2u);
    double sandwiches = 0;
    const QRegularExpression quantity(u"(\\d+)\\s+Sandwich"_qs);
    for (const QByteArray &ticket : m_grill->jobs()) {
        for (const QRegularExpressionMatch &match : quantity.globalMatch(QString::fromUtf8(ticket)))
            sandwiches += match.captured(1).toDouble();
    }
    EXPECT_EQ(sandwiches, 2.0);
    EXPECT_EQ(sent(m_order.uuid), (Sent{{"11|", 1}}));
    EXPECT_EQ(sent(split->uuid), (Sent{{"11|", 1}}));
}

// The store refuses writes, then takes them again; a till started meanwhile or afterwards reads what the store holds.
// What the kitchen was told is on disk before any ticket prints, so no dish is printed twice, no cancellation is
// invented and no cancellation record is lost.
class KitchenRecordTest : public KitchenRoutingTest {
protected:
    using KitchenRoutingTest::KitchenRoutingTest;

    // Bar tickets, all of them, as one text.
    QByteArray barTickets()
    {
        QByteArray all;
        for (const QByteArray &job : m_bar->jobs())
            all += job;
        return all;
    }

    void neverTellsTwice(const std::function<void()> &refuse, const std::function<void()> &allow)
    {
        // Two coffees and a sandwich are told; then the sandwich is taken back.
        add(kCoffeeId, 2.0);
        add(kSandwichId);
        EXPECT_EQ(send(m_order.uuid).printed, (QStringList{"Grill", "Bar"}));
        sell().setQty(lines(m_order.uuid)[1].uuid, 0.0);

        // The store refuses the record: nothing prints, the cashier hears why, the lines stay as the kitchen has them.
        refuse();
        const auto refused = test::failureOf<KitchenNotSentException>(print().sendToKitchen(m_order.uuid, u"en"_qs));
        EXPECT_THROW(std::rethrow_exception(refused.cause()), StoreException);
        EXPECT_EQ(m_grill->connections(), 1);
        EXPECT_EQ(m_bar->connections(), 1);
        EXPECT_TRUE(sell().hasSentItems(m_order.uuid));
        // A till started before the store takes writes again is refused the same way.
        {
            PrintService restarted(db(), templates(), test::kAssetDir);
            EXPECT_THROW(runTask(restarted.sendToKitchen(m_order.uuid, u"en"_qs)), KitchenNotSentException);
        }
        EXPECT_EQ(m_bar->connections(), 1);

        // The store is back. The first write is a split of one coffee to a new bill: the kitchen's record of it
        // moves with it, so the new bill prints nothing and the old one only the sandwich's cancellation.
        allow();
        const LocalOrder split = sell().splitOrder(m_order.uuid, {{lines(m_order.uuid)[0].uuid, 1.0}}, cashier());
        PrintService restarted(db(), templates(), test::kAssetDir);
        EXPECT_TRUE(runTask(restarted.sendToKitchen(split.uuid, u"en"_qs)).nothingToPrint());
        EXPECT_EQ(runTask(restarted.sendToKitchen(m_order.uuid, u"en"_qs)).printed, (QStringList{"Grill", "Bar"}));
        EXPECT_TRUE(runTask(restarted.sendToKitchen(m_order.uuid, u"en"_qs)).nothingToPrint());
        ASSERT_TRUE(m_bar->waitForJobs(2));
        EXPECT_EQ(m_bar->jobs().size(), 2u);
        EXPECT_EQ(barTickets().count("CANCELLED"), 1);
        EXPECT_FALSE(m_bar->jobs()[1].contains("Coffee"));
        EXPECT_EQ(sent(m_order.uuid), (Sent{{"10|", 1}}));
        EXPECT_EQ(sent(split.uuid), (Sent{{"10|", 1}}));
        ASSERT_EQ(voids().size(), 1u);
        EXPECT_EQ(voids()[0].productId, kSandwichId);
        EXPECT_TRUE(sell().hasSentItems(m_order.uuid) && sell().hasSentItems(split.uuid));
        EXPECT_TRUE(restarted.unconfirmedKitchenSends().empty());
    }

    // A printer fails and the store then refuses to put its keys back: the record keeps them as told, so nothing
    // prints twice; the cashier reads which dishes may not have reached the kitchen, and so does a till started
    // afterwards, which can print them again.
    void saysWhatMayBeMissing(const std::function<void()> &refuse, const std::function<void()> &allow)
    {
        add(kSandwichId);
        add(kCoffeeId);
        {
            PrintService failing(db(), templates(), test::kAssetDir, failingFor(u"Grill"_qs, refuse));
            const PrintReport report = runTask(failing.sendToKitchen(m_order.uuid, u"en"_qs));
            EXPECT_EQ(report.printed, QStringList{"Bar"});
            EXPECT_EQ(report.failed, QStringList{u"Grill: paper out"_qs});
            EXPECT_EQ(report.unconfirmed, QStringList{u"1 × Sandwich"_qs});
            EXPECT_THROW(std::rethrow_exception(report.unconfirmedCause), StoreException);
        }
        allow();
        EXPECT_EQ(sent(m_order.uuid), (Sent{{"10|", 1}, {"11|", 1}}));
        EXPECT_TRUE(send(m_order.uuid).nothingToPrint());

        PrintService restarted(db(), templates(), test::kAssetDir);
        const std::vector<UnconfirmedKitchenSend> missing = restarted.unconfirmedKitchenSends();
        ASSERT_EQ(missing.size(), 1u);
        EXPECT_EQ(missing[0].orderName, m_order.name);
        // The whole send is listed: the store could not note which printer answered.
        EXPECT_EQ(missing[0].added.size(), 2u);
        EXPECT_TRUE(missing[0].cancelled.empty());
        const PrintReport again = runTask(restarted.sendUnconfirmedAgain(m_order.uuid, u"en"_qs));
        EXPECT_EQ(again.printed, (QStringList{"Grill", "Bar"}));
        ASSERT_TRUE(m_grill->waitForJobs(1));
        EXPECT_TRUE(m_grill->jobs()[0].contains("Sandwich"));
        EXPECT_TRUE(restarted.unconfirmedKitchenSends().empty());
        EXPECT_TRUE(runTask(restarted.sendUnconfirmedAgain(m_order.uuid, u"en"_qs)).nothingToPrint());
        EXPECT_EQ(sent(m_order.uuid), (Sent{{"10|", 1}, {"11|", 1}}));
    }

    // Every printer printed, and the store refused to take the send's mark away: that send asks nothing, here or in a
    // till started later, and the mark goes with the next write the store takes, freeing the order's voids.
    void forgetsTheMarkOfAPrintedSend(const std::function<void()> &refuse, const std::function<void()> &allow)
    {
        add(kSandwichId, 2.0);
        send(m_order.uuid);
        sell().setQty(lines(m_order.uuid)[0].uuid, 1.0);
        {
            PrintService printing(db(), templates(), test::kAssetDir, [&](const LocalPrinter &printer) {
                if (printer.name == u"Bar"_qs)
                    refuse();
                return transportFor(printer);
            });
            const PrintReport report = runTask(printing.sendToKitchen(m_order.uuid, u"en"_qs));
            EXPECT_EQ(report.printed, (QStringList{"Grill", "Bar"}));
            EXPECT_TRUE(report.unconfirmed.isEmpty());
            EXPECT_TRUE(printing.unconfirmedKitchenSends().empty());
            EXPECT_TRUE(runTask(printing.sendUnconfirmedAgain(m_order.uuid, u"en"_qs)).nothingToPrint());
            allow();
            // Any write the store takes.
            db().setValue(u"till.any"_qs, u"1"_qs);
            QCoreApplication::processEvents();
        }
        EXPECT_TRUE(PrintService::ordersAwaitingKitchen(db()).empty());
        PrintService restarted(db(), templates(), test::kAssetDir);
        EXPECT_TRUE(restarted.unconfirmedKitchenSends().empty());
        EXPECT_TRUE(runTask(restarted.sendUnconfirmedAgain(m_order.uuid, u"en"_qs)).nothingToPrint());
        ASSERT_TRUE(m_grill->waitForJobs(2));
        EXPECT_EQ(m_grill->connections(), 2);
        EXPECT_EQ(m_bar->connections(), 2);
        EXPECT_EQ(sent(m_order.uuid), (Sent{{"11|", 1}}));
        ASSERT_EQ(voids().size(), 1u);
    }

    // A send, or a "Print again", whose printers answered while the store refused to write their answer; the till
    // closes before the store takes any other write, and the store is back before it closes, at the next start, or
    // only after it. The next start asks only about a send that a printer failed, whatever was printed; and it prints
    // nothing twice.
    void closesBeforeTheAnswerIsWritten(const std::function<void()> &refuse, const std::function<void()> &allow)
    {
        enum class How { printed, printerFailed, printedAgain };
        enum class Back { beforeClose, atNextStart, afterNextStart };
        struct Case {
            const char *name;
            How how;
            Back back;
        };
        const Case cases[] = {
            {"every printer printed, the store is back as the till closes", How::printed, Back::beforeClose},
            {"every printer printed, the store is back at the next start", How::printed, Back::atNextStart},
            {"every printer printed, the store refuses at the next start too", How::printed, Back::afterNextStart},
            {"printed again on every printer, the store is back at the next start", How::printedAgain,
             Back::atNextStart},
            {"a printer failed, the store is back as the till closes", How::printerFailed, Back::beforeClose},
            {"a printer failed, the store is back at the next start", How::printerFailed, Back::atNextStart},
        };
        const QDir storeFolder = QFileInfo(db().path()).absoluteDir();
        const QStringList answeredFiles{QFileInfo(db().path()).fileName() + u"-printed-*"_qs};
        std::size_t grillJobs = 0;
        std::size_t barJobs = 0;
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            m_order = sell().draftFor(cashier(), m_session.uuid, DraftOptions{1, true, kTableId});
            add(kSandwichId);
            add(kCoffeeId);
            const auto refusedAtBar = [&](const LocalPrinter &printer) {
                if (printer.name == u"Bar"_qs)
                    refuse();
                return transportFor(printer);
            };
            if (c.how == How::printedAgain) {
                // The grill failed and its put-back was refused: the send is unconfirmed.
                {
                    PrintService failing(db(), templates(), test::kAssetDir, failingFor(u"Grill"_qs, refuse));
                    EXPECT_EQ(runTask(failing.sendToKitchen(m_order.uuid, u"en"_qs)).unconfirmed.size(), 1);
                }
                allow();
            }
            {
                // The till that closes.
                if (c.how == How::printerFailed) {
                    PrintService closing(db(), templates(), test::kAssetDir, failingFor(u"Grill"_qs, refuse));
                    EXPECT_EQ(runTask(closing.sendToKitchen(m_order.uuid, u"en"_qs)).failed.size(), 1);
                    if (c.back == Back::beforeClose)
                        allow();
                } else {
                    PrintService closing(db(), templates(), test::kAssetDir, refusedAtBar);
                    const PrintReport report = c.how == How::printed
                                                   ? runTask(closing.sendToKitchen(m_order.uuid, u"en"_qs))
                                                   : runTask(closing.sendUnconfirmedAgain(m_order.uuid, u"en"_qs));
                    EXPECT_EQ(report.printed, (QStringList{"Grill", "Bar"}));
                    EXPECT_TRUE(report.failed.isEmpty() && report.unconfirmed.isEmpty());
                    if (c.back == Back::beforeClose)
                        allow();
                }
            }
            if (c.back == Back::atNextStart)
                allow();
            grillJobs += c.how == How::printerFailed ? 0 : 1;
            barJobs += c.how == How::printedAgain ? 2 : 1;

            PrintService restarted(db(), templates(), test::kAssetDir);
            const bool asks = c.how == How::printerFailed;
            // What the next start holds before it asks anything.
            EXPECT_EQ(PrintService::ordersAwaitingKitchen(db()).contains(m_order.uuid),
                      asks || c.back == Back::afterNextStart);
            const std::vector<UnconfirmedKitchenSend> listed = restarted.unconfirmedKitchenSends();
            if (asks) {
                ASSERT_EQ(listed.size(), 1u);
                EXPECT_EQ(listed[0].orderUuid, m_order.uuid);
                restarted.forgetUnconfirmed(m_order.uuid);
            } else {
                EXPECT_TRUE(listed.empty());
                EXPECT_TRUE(runTask(restarted.sendUnconfirmedAgain(m_order.uuid, u"en"_qs)).nothingToPrint());
            }
            ASSERT_TRUE(m_grill->waitForJobs(grillJobs) && m_bar->waitForJobs(barJobs));
            EXPECT_EQ(m_grill->jobs().size(), grillJobs);
            EXPECT_EQ(m_bar->jobs().size(), barJobs);
            if (c.back == Back::afterNextStart) {
                allow();
                // Any write the store takes.
                db().setValue(u"till.any"_qs, u"1"_qs);
                QCoreApplication::processEvents();
            }
            EXPECT_TRUE(PrintService::ordersAwaitingKitchen(db()).empty());
            EXPECT_EQ(storeFolder.entryList(answeredFiles, QDir::Files), QStringList{});
        }
    }
};

// Another connection holds the write lock past the busy time-out.
class KitchenOnLockedStoreTest : public KitchenRecordTest {
protected:
    void lock() { m_other.exec("BEGIN IMMEDIATE;"); }
    void unlock() { m_other.exec("ROLLBACK;"); }
    SQLite::Database m_other{db().path().toStdString(), SQLite::OPEN_READWRITE};
};

TEST_F(KitchenOnLockedStoreTest, NeverTellsTheKitchenTwice)
{
    db().setBusyTimeout(0);
    neverTellsTwice([this] { lock(); }, [this] { unlock(); });
}

TEST_F(KitchenOnLockedStoreTest, SaysWhatMayNotHaveReachedTheKitchen)
{
    db().setBusyTimeout(0);
    saysWhatMayBeMissing([this] { lock(); }, [this] { unlock(); });
}

TEST_F(KitchenOnLockedStoreTest, APrintedSendWhoseMarkStaysAsksNothing)
{
    db().setBusyTimeout(0);
    forgetsTheMarkOfAPrintedSend([this] { lock(); }, [this] { unlock(); });
}

TEST_F(KitchenOnLockedStoreTest, TheNextStartAsksOnlyAboutASendAPrinterFailed)
{
    db().setBusyTimeout(0);
    closesBeforeTheAnswerIsWritten([this] { lock(); }, [this] { unlock(); });
}

// "Print again" on dishes no printer takes now: a known product has nobody to be told, a removed one is named; neither
// is asked about again.
TEST_F(KitchenOnLockedStoreTest, PrintAgainLeavesNothingToAskForDishesNoPrinterTakes)
{
    db().setBusyTimeout(0);
    add(kSandwichId);
    add(kCoffeeId);
    {
        PrintService failing(db(), templates(), test::kAssetDir, failingFor(u"Grill"_qs, [this] { lock(); }));
        EXPECT_EQ(runTask(failing.sendToKitchen(m_order.uuid, u"en"_qs)).unconfirmed, QStringList{u"1 × Sandwich"_qs});
    }
    unlock();
    // The coffee is now made at a counter without a printer; the sandwich's product is gone.
    LocalPrintersCompanion bar;
    bar.categoryIds = u"[8]"_qs;
    db().update(bar, Query().eq(u"id"_qs, printerId(u"Bar"_qs)));
    db().remove<Product>(Query().eq(u"id"_qs, kSandwichId));

    PrintService restarted(db(), templates(), test::kAssetDir);
    ASSERT_EQ(restarted.unconfirmedKitchenSends().size(), 1u);
    const PrintReport again = runTask(restarted.sendUnconfirmedAgain(m_order.uuid, u"en"_qs));
    EXPECT_TRUE(again.nothingToPrint());
    EXPECT_EQ(again.unrouted, QStringList{u"1 × Sandwich"_qs});
    EXPECT_TRUE(restarted.unconfirmedKitchenSends().empty());
    EXPECT_TRUE(PrintService::ordersAwaitingKitchen(db()).empty());
    EXPECT_EQ(m_grill->connections(), 0);
    EXPECT_EQ(m_bar->connections(), 1);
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
    neverTellsTwice([this] { m_disk.fill(); }, [this] { m_disk.free(); });
}

TEST_F(KitchenOnSmallDiskTest, AFullDiskSaysWhatMayNotHaveReachedTheKitchen)
{
    if (!m_disk.ready())
        GTEST_SKIP() << m_disk.reason().toStdString();
    saysWhatMayBeMissing([this] { m_disk.fill(); }, [this] { m_disk.free(); });
}

TEST_F(KitchenOnSmallDiskTest, AFullDiskAfterAPrintedSendAsksNothing)
{
    if (!m_disk.ready())
        GTEST_SKIP() << m_disk.reason().toStdString();
    forgetsTheMarkOfAPrintedSend([this] { m_disk.fill(); }, [this] { m_disk.free(); });
}

TEST_F(KitchenOnSmallDiskTest, AfterAFullDiskTheNextStartAsksOnlyAboutASendAPrinterFailed)
{
    if (!m_disk.ready())
        GTEST_SKIP() << m_disk.reason().toStdString();
    closesBeforeTheAnswerIsWritten([this] { m_disk.fill(); }, [this] { m_disk.free(); });
}

// The till is killed between recording a send and printing it. Nothing prints twice, and the next start lists the
// order's dishes as maybe not in the kitchen, to be printed again.
constexpr const char *kKilledSendVariable = "ZARVO_KITCHEN_KILLED_SEND";

TEST(KitchenKilledSend, Child)
{
    const QByteArray given = qgetenv(kKilledSendVariable);
    if (given.isEmpty())
        GTEST_SKIP() << "run by KilledBetweenRecordAndPrint";
    const QList<QByteArray> parts = given.split('\n');
    AppDatabase db(QString::fromLocal8Bit(parts[0]));
    TemplateRepository templates(db, assetFileLoader(QStringLiteral(ZARVO_TEST_DATA_DIR)));
    PrintService print(db, templates, test::kAssetDir, [](const LocalPrinter &) -> std::unique_ptr<PrinterTransport> {
        ::kill(::getpid(), SIGKILL);
        return nullptr;
    });
    runTask(print.sendToKitchen(QString::fromLocal8Bit(parts[1]), u"en"_qs));
    ADD_FAILURE() << "the send went on";
}

TEST_F(KitchenRoutingTest, KilledBetweenRecordAndPrint)
{
    add(kSandwichId);
    add(kCoffeeId, 2.0);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kKilledSendVariable), db().path() + u'\n' + m_order.uuid);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=KitchenKilledSend.Child")});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardOutput().toStdString();

    // Recorded as told, printed nowhere: a send now prints nothing.
    EXPECT_EQ(sent(m_order.uuid), (Sent{{"10|", 2}, {"11|", 1}}));
    EXPECT_TRUE(send(m_order.uuid).nothingToPrint());
    EXPECT_EQ(m_grill->connections() + m_bar->connections(), 0);

    const std::vector<UnconfirmedKitchenSend> missing = print().unconfirmedKitchenSends();
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].orderUuid, m_order.uuid);
    EXPECT_EQ(missing[0].orderName, m_order.name);
    EXPECT_EQ(missing[0].added, (std::vector<KitchenItem>{{kSandwichId, u"Sandwich"_qs, std::nullopt, 1.0},
                                                          {kCoffeeId, u"Coffee"_qs, std::nullopt, 2.0}}));

    // Printed again on request, once; or forgotten when the kitchen has it after all.
    EXPECT_EQ(runTask(print().sendUnconfirmedAgain(m_order.uuid, u"en"_qs)).printed, (QStringList{"Grill", "Bar"}));
    EXPECT_TRUE(print().unconfirmedKitchenSends().empty());
    ASSERT_TRUE(m_bar->waitForJobs(1));
    EXPECT_TRUE(m_bar->jobs()[0].contains("Coffee") && m_bar->jobs()[0].contains("Sandwich"));
    EXPECT_EQ(m_bar->connections(), 1);
}

} // namespace
} // namespace zarvo
