/*
 * Runs the scope's remote reprint against the fixture's recording printers and tells which session
 * or order it chose by comparing bytes: the expected report or receipt is also printed directly,
 * and the two jobs must match. Both prints land in the one list m_jobs->sent, so the order of
 * calls decides which entry is which.
 */
#include "root_fixture.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace zarvo {
namespace {

using test::runTask;

class RemoteReprint : public test::RootFixture {
protected:
    bool reprint(const QString &kind) { return runTask(scope().remoteReprint(kind)); }
    // What a job prints when run directly, for comparison.
    QByteArray printedReport(const QString &sessionUuid, bool isZ)
    {
        // The list may already hold the reprinted job, so the check is on growth: with 1 job
        // before, 2 must follow, and the last is this one.
        const std::size_t before = m_jobs->sent.size();
        runTask(scope().printService().printReport(sessionUuid, isZ));
        EXPECT_EQ(m_jobs->sent.size(), before + 1);
        return m_jobs->sent.back();
    }
    QByteArray printedReceipt(const QString &orderUuid)
    {
        runTask(scope().printService().printReceipt(orderUuid));
        return m_jobs->sent.back();
    }
};

TEST_F(RemoteReprint, XIsTheOpenSessionAndZTheLastClosedOne)
{
    const LocalSession first = openTill();
    EXPECT_FALSE(reprint(QStringLiteral("x"))) << "no printer: nothing printed";

    addReceiptPrinter();
    EXPECT_TRUE(reprint(QStringLiteral("x")));
    ASSERT_EQ(m_jobs->sent.size(), 1u);
    // Copied now, because the direct print in the next check appends its own job and back() would
    // then give that one.
    const QByteArray x = m_jobs->sent.back();
    EXPECT_EQ(x, printedReport(first.uuid, false));

    // No session has been closed yet: a Z report of the open one would be a false Z.
    m_jobs->sent.clear();
    EXPECT_FALSE(reprint(QStringLiteral("z")));
    EXPECT_TRUE(m_jobs->sent.empty());

    sell().closeSession(first.uuid, std::nullopt, 100.0);
    const LocalSession second = openTill();
    EXPECT_TRUE(reprint(QStringLiteral("z")));
    ASSERT_EQ(m_jobs->sent.size(), 1u);
    const QByteArray z = m_jobs->sent.back();
    EXPECT_EQ(z, printedReport(first.uuid, true));
    // The second session's Z differs, so the match above does not come from all Z reports being
    // alike.
    EXPECT_NE(z, printedReport(second.uuid, true));

    // X is still the open session's.
    m_jobs->sent.clear();
    EXPECT_TRUE(reprint(QStringLiteral("x")));
    EXPECT_EQ(m_jobs->sent.front(), printedReport(second.uuid, false));
}

TEST_F(RemoteReprint, XWithoutAnOpenSessionPrintsNothing)
{
    // With a printer in place, a missing printer cannot be what makes both kinds give false.
    addReceiptPrinter();
    EXPECT_FALSE(reprint(QStringLiteral("x")));
    EXPECT_FALSE(reprint(QStringLiteral("z")));
    EXPECT_TRUE(m_jobs->sent.empty());
}

TEST_F(RemoteReprint, AnyOtherKindIsTheNewestPaidReceipt)
{
    addReceiptPrinter();
    const LocalSession session = openTill();
    EXPECT_FALSE(reprint(QStringLiteral("receipt"))) << "no paid order yet";
    EXPECT_TRUE(m_jobs->sent.empty());

    const LocalOrder older = draftWith(session.uuid, {kCoffeeId});
    markPaid(older.uuid);
    const LocalOrder newer = draftWith(session.uuid, {kSandwichId});
    markPaid(newer.uuid);
    // A capital X is not the X report.
    EXPECT_TRUE(reprint(QStringLiteral("X")));
    ASSERT_EQ(m_jobs->sent.size(), 1u);
    const QByteArray receipt = m_jobs->sent.back();
    EXPECT_EQ(receipt, printedReceipt(newer.uuid));
    EXPECT_NE(receipt, printedReceipt(older.uuid));
}

TEST_F(RemoteReprint, APrinterThatFailsPrintsNothing)
{
    addReceiptPrinter();
    openTill();
    // Printer and session are both there, so the failed send is what gives false; its exception
    // must not leave the reprint.
    m_jobs->failing = true;
    EXPECT_FALSE(reprint(QStringLiteral("x")));
}

} // namespace
} // namespace zarvo
