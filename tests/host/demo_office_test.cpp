#include "host/host_program.h"
#include "net/http_client.h"

#include "host_till.h"
#include "support/demo_office.h"
#include "support/demo_printers.h"
#include "support/run_task.h"

#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zarvo {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

// The demonstration restaurant with its office page and its two printers, as scripts/demo.sh starts them: the
// printers are in the till's store before the program first opens it.
struct DemoWithOffice {
    DemoWithOffice()
    {
        QDir().mkpath(host.platform->documentsDir());
        printers.setUpIn(QDir(host.platform->documentsDir()).filePath(QStringLiteral("vantrel.sqlite")));
        page.listen(0);
    }

    // What a person's browser does with a button of the office page: the page is read, the button's form found
    // on it, and the form posted. False when the page has no such button or refuses the form.
    bool press(const QString &action, const QString &label, const QByteArray &form = "go=")
    {
        const HttpClientAnswer shown = test::runTask(sendHttpRequest({.url = QUrl(page.address())}));
        const QString html = QString::fromUtf8(shown.body);
        const QString button = QStringLiteral("<form method=\"post\" action=\"%1\">").arg(action);
        const qsizetype at = html.indexOf(button);
        if (shown.status != 200 || at < 0 || html.indexOf(label, at) < 0)
            return false;
        HttpClientRequest post{.method = "POST", .url = QUrl(page.address()).resolved(QUrl(action))};
        post.headers = {{"Origin", page.address().chopped(1).toUtf8()},
                        {"Content-Type", "application/x-www-form-urlencoded"}};
        post.body = form;
        return test::runTask(sendHttpRequest(post)).status == 303;
    }
    // Whether the office page's list of what happened says `line`.
    bool logged(const QString &line) const
    {
        for (const QString &entry : page.log())
            if (entry.contains(line))
                return true;
        return false;
    }
    // The pictures of one printer, newest first.
    std::vector<QString> ticketsOf(const QString &role) const
    {
        std::vector<QString> found;
        for (const test::DemoPrinters::Ticket &ticket : printers.tickets())
            if (ticket.fileName.endsWith(u'-' + role + u".png"_qs))
                found.push_back(ticket.fileName);
        return found;
    }
    QImage picture(const QString &fileName) const { return QImage(QDir(printers.folder()).filePath(fileName)); }

    test::DemoHost host;
    QTemporaryDir tickets;
    test::DemoPrinters printers{tickets.path()};
    test::DemoOffice page{host.office, &printers};
};

// A newcomer tries what the office page offers against the real program: a web order for table 4 reaches the till,
// is opened from its notice and sent to the kitchen, whose ticket shows as a picture; the bill is paid and its
// receipt printed, then reprinted from the office; a notice shows on the till's notice bar; the office pauses the
// till and resumes it; and reloads its master data.
TEST(DemoOfficeInPrivateBus, TheOfficePageActsOnTheTillAndEveryTicketIsAPicture)
{
    if (!test::insidePrivateBus())
        GTEST_SKIP() << "runs inside the private session bus that DemoOffice.* starts";
    DemoWithOffice demo;
    test::FakeBackOffice &office = demo.host.office;
    const test::DemoRestaurant::Employee sara = test::DemoRestaurant::employees().at(0);

    ASSERT_TRUE(demo.host.start());
    test::Till till(*demo.host.window(), QStringLiteral("demo_office"));
    till.openDemoSession(office.address(), sara.pin);
    ASSERT_TRUE(till.reachable(QStringLiteral("table.4")));

    // A web order for table 4: the till announces it, and "Open" shows table 4's bill with its lines.
    ASSERT_TRUE(demo.press(QStringLiteral("/web-order"), QStringLiteral("Web order for table 4")));
    ASSERT_TRUE(till.reachable(QStringLiteral("remote.notice.open")));
    EXPECT_TRUE(till.textOf(QStringLiteral("remote.notice.text")).contains(QStringLiteral("Table 4")))
        << till.textOf(QStringLiteral("remote.notice.text")).toStdString();
    till.keep(QStringLiteral("web_order"));
    till.click(QStringLiteral("remote.notice.open"));
    ASSERT_TRUE(waitUntil([&] { return demo.logged(QStringLiteral("The till took the web order for table 4")); }))
        << "the office hears what became of its order";

    // Sent to the kitchen: one ticket, a picture on 80 mm paper (the drinks stay at the bar).
    till.click(QStringLiteral("order.kitchen"));
    ASSERT_TRUE(waitUntil([&] { return demo.ticketsOf(QStringLiteral("kitchen")).size() == 1; }));
    const QImage kitchen = demo.picture(demo.ticketsOf(QStringLiteral("kitchen")).front());
    ASSERT_FALSE(kitchen.isNull());
    EXPECT_EQ(kitchen.width(), 576 + 48) << "the 80 mm raster and its margins";
    EXPECT_GT(kitchen.height(), 200);
    test::keepArtefact(kitchen, QStringLiteral("host"), QStringLiteral("demo_office_kitchen_ticket"));

    // Paid in cash: the receipt printer prints the receipt by itself.
    till.click(QStringLiteral("order.pay"));
    till.click(QStringLiteral("pay.method.1"));
    till.click(QStringLiteral("pay.validate"));
    ASSERT_TRUE(till.reachable(QStringLiteral("receipt.done")));
    ASSERT_TRUE(waitUntil([&] { return !demo.ticketsOf(QStringLiteral("receipt")).empty(); }));
    const std::size_t receipts = demo.ticketsOf(QStringLiteral("receipt")).size();
    const QImage receipt = demo.picture(demo.ticketsOf(QStringLiteral("receipt")).front());
    ASSERT_FALSE(receipt.isNull());
    EXPECT_GT(receipt.height(), kitchen.height()) << "a receipt with its totals and QR code is the longer paper";
    test::keepArtefact(receipt, QStringLiteral("host"), QStringLiteral("demo_office_receipt"));
    till.click(QStringLiteral("receipt.done"));
    ASSERT_TRUE(till.reachable(QStringLiteral("table.4")));

    // The office reprints the last receipt: one more receipt picture, and the command is answered as done.
    ASSERT_TRUE(demo.press(QStringLiteral("/reprint"), QStringLiteral("Reprint the last receipt")));
    ASSERT_TRUE(waitUntil([&] { return demo.ticketsOf(QStringLiteral("receipt")).size() == receipts + 1; }));
    ASSERT_TRUE(waitUntil([&] { return demo.logged(QStringLiteral("Reprint the last receipt: done.")); }));

    // The X report of the session bar comes out of the receipt printer too.
    till.click(QStringLiteral("sell.xreport"));
    ASSERT_TRUE(waitUntil([&] { return demo.ticketsOf(QStringLiteral("receipt")).size() == receipts + 2; }));
    test::keepArtefact(demo.picture(demo.ticketsOf(QStringLiteral("receipt")).front()), QStringLiteral("host"),
                       QStringLiteral("demo_office_x_report"));

    // A notice typed on the office page shows on the till's notice bar.
    ASSERT_TRUE(demo.press(QStringLiteral("/notice"), QStringLiteral("Post a notice"),
                           "message=Staff+meeting+at+4+pm%2C+in+the+terrace"));
    ASSERT_TRUE(waitUntil([&] {
        return till.textOf(QStringLiteral("notice.text"))
            .contains(QStringLiteral("Staff meeting at 4 pm, in the terrace"));
    }));
    till.keep(QStringLiteral("notice"));

    // Paused: the paused-till screen covers the till with the office's message; resumed, the till is back, locked.
    ASSERT_TRUE(demo.press(QStringLiteral("/pause"), QStringLiteral("Pause the till")));
    ASSERT_TRUE(till.reachable(QStringLiteral("frozen.check")));
    EXPECT_EQ(till.textOf(QStringLiteral("frozen.message")),
              QStringLiteral("Paused from the office for the stock count."));
    EXPECT_FALSE(till.shows(QStringLiteral("table.4")));
    till.keep(QStringLiteral("paused"));
    // A web order placed meanwhile waits: the paused till does not take it, and takes it once resumed.
    const auto taken = [&demo] {
        const std::vector<QString> log = demo.page.log();
        return std::ranges::count_if(log, [](const QString &line) {
            return line.startsWith(QStringLiteral("The till took the web order for table 4"));
        });
    };
    const std::size_t polls = office.requestsTo(QStringLiteral("/channel")).size();
    ASSERT_TRUE(demo.press(QStringLiteral("/web-order"), QStringLiteral("Web order for table 4")));
    // The next poll begins once the till has applied the answer that carried the order.
    ASSERT_TRUE(waitUntil([&] { return office.requestsTo(QStringLiteral("/channel")).size() > polls; }));
    EXPECT_EQ(taken(), 1);
    ASSERT_TRUE(demo.press(QStringLiteral("/resume"), QStringLiteral("Resume")));
    ASSERT_TRUE(till.reachable(QStringLiteral("lock.unlock")));
    EXPECT_FALSE(till.shows(QStringLiteral("frozen.check")));
    EXPECT_TRUE(waitUntil([&] { return taken() == 2; }));
    till.unlockOnPad(sara.pin);
    ASSERT_TRUE(till.reachable(QStringLiteral("table.4"))) << "selling again";

    // The office reloads the master data: the till loads again and says it is done.
    const std::size_t loads = office.requestsTo(QStringLiteral("/load")).size();
    ASSERT_TRUE(demo.press(QStringLiteral("/reload"), QStringLiteral("Reload master data")));
    ASSERT_TRUE(waitUntil([&] { return demo.logged(QStringLiteral("Reload master data: done.")); }));
    EXPECT_EQ(office.requestsTo(QStringLiteral("/load")).size(), loads + 1);

    // The office stops holding polls, so that none is under way for long when the window closes.
    office.setHoldChannel(false);
    office.queueChannelAnswer(office.channelState());
    EXPECT_EQ(demo.host.close(), HostProgram::kClosed);
}

TEST(DemoOffice, ANewcomerActsFromTheOfficePageInTheRealProgram)
{
    test::runInPrivateBus(QStringLiteral("DemoOfficeInPrivateBus"),
                          "TheOfficePageActsOnTheTillAndEveryTicketIsAPicture");
}

} // namespace
} // namespace zarvo
