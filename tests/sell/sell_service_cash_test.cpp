/*
 * Checks cash moves and approval records written through the sell service on a till opened for
 * each test. Moves are validated, rounded and trimmed before they are stored, and a refused move
 * must leave both tables as they were, which is shown by comparing text snapshots. Approvals are
 * taken as given, even after the session has closed. The last test follows the live list of
 * approvals, which is capped at 200 and drops its oldest entry as a new one arrives.
 */
#include "support/sell_fixture.h"

#include "data/device_tables.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zarvo {
namespace {

using test::SellFixture;

class SellCashTest : public SellFixture {
protected:
    void SetUp() override { m_session = openTill(); }

    // Joins the text of each row of both tables, so that one string comparison reveals an added,
    // removed or altered row.
    QString movesAndApprovals()
    {
        QString text;
        for (const LocalCashMove &row : db().select<LocalCashMove>())
            text += LocalCashMove::table().rowText(row) + QLatin1Char('\n');
        for (const ApprovalLog &row : db().select<ApprovalLog>())
            text += ApprovalLog::table().rowText(row) + QLatin1Char('\n');
        return text;
    }

    LocalSession m_session;
};

TEST_F(SellCashTest, StoresTheMoveRoundedAndTrimmed)
{
    // Taken before the call, because the stored row must carry the clock's value at that moment.
    // The move's uuid is the last one issued, hence m_uuidCount in the expected row.
    const std::int64_t at = m_nowMicros;
    const LocalCashMove move =
        sell().addCashMove(12.345, cashier(), QStringLiteral("  supplier paid \n"), m_session.uuid, "out");
    EXPECT_EQ(move, (LocalCashMove{QStringLiteral("uuid-%1").arg(m_uuidCount), m_session.uuid, "out", 12.35,
                                   "supplier paid", "Mona", DateTime::utc(at), "pending", std::nullopt}));
    EXPECT_EQ(sell().addCashMove(12.344, cashier(), "float", m_session.uuid, "in").amount, 12.34);
    // Half a cent rounds up to 0.01, whereas 0.004 below becomes zero and is refused.
    EXPECT_EQ(sell().addCashMove(0.005, cashier(), "float", m_session.uuid, "in").amount, 0.01);
}

TEST_F(SellCashTest, RefusalsComeInOrderAndWriteNothing)
{
    struct Case {
        const char *name;
        double amount;
        const char *reason;
        QString session;
        const char *type;
        SellCode expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Some cases break several rules at once to fix the order of the checks: a bad type wins over
    // a zero amount, an empty reason and an unknown session, and a blank reason wins over an
    // unknown session.
    const std::vector<Case> cases = {
        {"capitalised type", 5, "float", m_session.uuid, "In", SellCode::BadType},
        {"bad type before amount", 0, "", "missing", "", SellCode::BadType},
        {"zero", 0, "float", m_session.uuid, "in", SellCode::AmountRequired},
        {"negative", -5, "float", m_session.uuid, "out", SellCode::AmountRequired},
        {"zero once rounded", 0.004, "float", m_session.uuid, "in", SellCode::AmountRequired},
        {"not a number", nan, "float", m_session.uuid, "in", SellCode::AmountRequired},
        {"infinite", std::numeric_limits<double>::infinity(), "float", m_session.uuid, "in", SellCode::AmountRequired},
        {"blank reason", 5, "  \t ", "missing", "in", SellCode::ReasonRequired},
        {"unknown session", 5, "float", "missing", "in", SellCode::SessionNotFound},
    };
    const QString before = movesAndApprovals();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            sell().addCashMove(c.amount, cashier(), QString::fromUtf8(c.reason), c.session, QString::fromUtf8(c.type));
            ADD_FAILURE() << "no failure";
        } catch (const SellException &failure) {
            EXPECT_EQ(failure.kind(), c.expected) << failure.what();
            EXPECT_EQ(failure.message(), QString());
        }
    }
    // The close comes after the table, whose other cases need an open session. The snapshot from
    // before it must still match at the end, so closing may add neither a move nor an approval.
    sell().closeSession(m_session.uuid, std::nullopt, 100);
    try {
        sell().addCashMove(5, cashier(), "float", m_session.uuid, "in");
        ADD_FAILURE() << "no failure";
    } catch (const SellException &failure) {
        EXPECT_EQ(failure.kind(), SellCode::SessionNotOpen);
    }
    EXPECT_EQ(movesAndApprovals(), before);
}

TEST_F(SellCashTest, ApprovalsAreStoredAsGiven)
{
    sell().closeSession(m_session.uuid, std::nullopt, 100);
    const std::int64_t at = m_nowMicros;
    sell().logApproval("no_sale", "Lina", std::nullopt, "", "Mona", std::nullopt);
    sell().logApproval("remove_sent", "Lina", 3, "2 → 1 Coffee", "Mona", m_session.uuid, QStringLiteral("Z1-00004"));
    const std::vector<ApprovalLog> logs = db().select<ApprovalLog>(Query().orderBy(QStringLiteral("created_at")));
    ASSERT_EQ(logs.size(), 2u);
    // Two approvals used one uuid each, so the first has the number before the last. The expected
    // row lists Mona before Lina, the reverse of the call's order.
    EXPECT_EQ(logs[0], (ApprovalLog{"uuid-" + QString::number(m_uuidCount - 1), std::nullopt, "no_sale", "",
                                    std::nullopt, "Mona", "Lina", std::nullopt, DateTime::utc(at), "pending"}));
    EXPECT_EQ(logs[1].sessionUuid, m_session.uuid);
    EXPECT_EQ(logs[1].detail, QString::fromUtf8("2 → 1 Coffee"));
    EXPECT_EQ(logs[1].orderName, QStringLiteral("Z1-00004"));
    EXPECT_EQ(logs[1].approverEmployeeId, std::optional<std::int64_t>(3));
}

TEST_F(SellCashTest, WatchApprovalsShowsTheNewest200)
{
    for (int i = 0; i < 250; ++i)
        sell().logApproval("reprint", "Lina", 3, QString::number(i), "Mona", m_session.uuid);
    const LivePtr<std::vector<ApprovalLog>> watched = sell().watchApprovals();
    const auto details = [&watched] {
        QStringList result;
        for (const ApprovalLog &log : watched->value())
            result << log.detail;
        return result;
    };
    // Stops the test on a wrong size, since front and back below need a list that is not empty.
    ASSERT_EQ(watched->value().size(), 200u);
    // Details run from 0 to 249, so the newest 200 are 249 down to 50; one more entry pushes out
    // 50 and leaves 51 last.
    EXPECT_EQ(details().front(), u"249");
    EXPECT_EQ(details().back(), u"50");

    QSignalSpy changed(watched.get(), &LiveBase::changed);
    sell().logApproval("x_report", "Lina", 3, "new", "Mona", m_session.uuid);
    // Nothing runs an event loop in between, so the signal must be emitted during logApproval, and
    // just once.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(watched->value().size(), 200u);
    EXPECT_EQ(details().front(), u"new");
    EXPECT_EQ(details().back(), u"51");
}

} // namespace
} // namespace zarvo
