#include "admin_printers/printers_fixture.h"

#include "printing/printer_discovery.h"

#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>

using namespace std::chrono_literals;

namespace zarvo::test {
namespace {

// A printer on the raw printing port of a loopback address, so that a scan of 127.0.0.x finds it as it would find
// one on the shop's network. Tries a few addresses in case another program holds the port on one of them.
std::unique_ptr<FakeNetworkPrinter> printerOnPort9100()
{
    for (int host = 91; host < 111; ++host) {
        try {
            return std::make_unique<FakeNetworkPrinter>(FakeNetworkPrinter::Mode::Accept,
                                                        QHostAddress(QStringLiteral("127.0.0.%1").arg(host)), 9100);
        } catch (const std::exception &) {
        }
    }
    return nullptr;
}

QCoro::Task<QStringList> noSpooler()
{
    co_return QStringList();
}

class PrintersScenarioTest : public PrintersFixture {};

TEST_F(PrintersScenarioTest, TheManagerAddsTheKitchenPrinter)
{
    std::unique_ptr<FakeNetworkPrinter> hotLine = printerOnPort9100();
    ASSERT_NE(hotLine, nullptr) << "no loopback address with port 9100 free";
    const QString address = hotLine->address().toString();
    // The search scans the loopback network only.
    auto discovery = std::make_shared<PrinterDiscovery>([] { return QStringList{QStringLiteral("127.0.0")}; });
    printerDiscoveryProvider(scope()).set(
        {[discovery]() -> QCoro::Task<QStringList> { return discovery->scanNetwork(); }, [] { return noSpooler(); }});
    // The till's hot food is the "Hot food" category; the old catch-all kitchen printer is gone.
    db().update(PosCategoriesCompanion{.name = QStringLiteral("Hot food")}, Query().eq(QStringLiteral("id"), 2));
    adminDataProvider(scope()).invalidate();
    scope().printers().remove(kKitchenId);

    openPage();
    PrinterDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    click(QStringLiteral("printer.find"));
    ASSERT_TRUE(waitUntil([&] { return !dialog->searching(); }, 30s));
    ASSERT_TRUE(dialog->foundNetwork().has_value());
    EXPECT_TRUE(dialog->foundNetwork()->contains(address)) << dialog->foundNetwork()->join(u", "_qs).toStdString();
    click(QStringLiteral("printer.found.") + address);
    EXPECT_EQ(textOf(QStringLiteral("printer.port")), QStringLiteral("9100"));
    find<QLineEdit>(QStringLiteral("printer.name"))->clear();
    type(QStringLiteral("printer.name"), QStringLiteral("Hot line"));
    click(QStringLiteral("printer.role.kitchen"));
    EXPECT_EQ(textOf(QStringLiteral("printer.category.2")), QStringLiteral("Hot food"));
    click(QStringLiteral("printer.category.2"));
    // Plain text, so the test can read the ticket.
    find<QComboBox>(QStringLiteral("printer.printMode"))->setCurrentIndex(1);

    // The scan's probe was the printer's first connection, without data.
    ASSERT_TRUE(hotLine->waitForJobs(1));
    EXPECT_EQ(hotLine->jobs().front(), QByteArray());
    click(QStringLiteral("printer.test"));
    ASSERT_TRUE(hotLine->waitForJobs(2));
    EXPECT_TRUE(hotLine->jobs().back().contains("Hot line"));
    ASSERT_TRUE(waitUntil([&] { return !dialog->testing(); }, 10s));
    EXPECT_EQ(snackText(), QStringLiteral("Test page sent to Hot line."));
    EXPECT_EQ(scope().printers().all().size(), 1u);
    click(QStringLiteral("printer.save"));
    ASSERT_TRUE(waitForFlowAfter(QStringLiteral("printer")));

    const std::vector<LocalPrinter> printers = scope().printers().all();
    ASSERT_EQ(printers.size(), 2u);
    const LocalPrinter &saved = printers.back();
    EXPECT_EQ(saved.name, QStringLiteral("Hot line"));
    EXPECT_EQ(saved.host, address);
    EXPECT_EQ(saved.port, 9100);
    EXPECT_EQ(saved.categoryIds, QStringLiteral("[2]"));
    EXPECT_EQ(textOf(QStringLiteral("printers.summary.%1").arg(saved.id)),
              QStringLiteral("Kitchen / bar tickets  ·  %1:9100  ·  80 mm  ·  Hot food").arg(address));

    // A burger and a lemonade go to the kitchen: only the burger prints on the hot line.
    const LocalSession session = openSession(kCashierA);
    const LocalOrder order =
        sell().draftFor(Cashier{kCashierA, QStringLiteral("Amal")}, session.uuid, {.newBill = true});
    sell().addProduct(order.uuid, product(8));
    sell().addProduct(order.uuid, product(7));
    const PrintReport report = finish(print().sendToKitchen(order.uuid, QStringLiteral("en")));
    EXPECT_EQ(report.printed, QStringList{QStringLiteral("Hot line")});
    ASSERT_TRUE(hotLine->waitForJobs(3));
    const QByteArray ticket = hotLine->jobs().back();
    EXPECT_TRUE(ticket.contains("Burger"));
    EXPECT_FALSE(ticket.contains("Lemonade"));

    // The saved last job is what the printer received.
    QTemporaryDir folder;
    platform().dialogs.saveChoice = folder.filePath(QStringLiteral("hot-line.bin"));
    chooseFromMenu(saved.id, QStringLiteral("saveJob"));
    ASSERT_TRUE(waitUntil([&] { return snackText().startsWith(QStringLiteral("Saved: ")); }, 10s));
    EXPECT_EQ(platform().dialogs.saveSuggestion, QStringLiteral("zarvo-pos-Hot line-last-job.bin"));
    QFile file(folder.filePath(QStringLiteral("hot-line.bin")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), ticket);
}

} // namespace
} // namespace zarvo::test
