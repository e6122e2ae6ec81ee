/*
 * Takes one approval from the lock screen to the back office through the till's real root page,
 * then stages the approval and forgotten-PIN dialogs for screenshots. In the first test the
 * session and last cashier are stored before the root starts, the badge approval leaves one row in
 * the local table, and repeated upload ticks carry that row to the test back office. The second
 * test skips the root page and builds dialogs on a plain host widget. Its stages depend on their
 * order, because each change to the employee table, and finally the stopped back office, stays in
 * force for the stages after it.
 */
#include "home/root_till.h"

#include "base/sha1.h"
#include "data/master_data_repository.h"
#include "printing/print_service.h"
#include "root/sync_scheduler.h"
#include "ui/approval/authorize.h"
#include "ui/approval/forgot_pin_dialog.h"
#include "ui/approval/pos_action_log.h"
#include "ui/approval/supervisor_approval_dialog.h"
#include "ui/widgets/common_controls.h"

#include <QDateTime>
#include <QDialog>
#include <QLineEdit>

#include <optional>

namespace zarvo {
namespace {

using namespace std::chrono_literals;

// The till from its real root page.
class ApprovalScenario : public test::RootTill {};

using test::waitUntil;

// A cashier who forgot her PIN is let in on the manager's PIN, asks to open the drawer without a sale from the
// session bar, the manager approves with his badge, and the next upload pass brings the record to the back office.
TEST_F(ApprovalScenario, ForgottenPinThenNoSaleApprovedByBadgeReachesTheBackOffice)
{
    // The session and the remembered employee must be stored before startRoot, so that the lock
    // screen can greet Amal by name. The session is kept because its uuid is compared with the
    // record later.
    const LocalSession session = openSession(kCashierA);
    db().setValue(CashierNotifier::lastEmployeeKey(), QString::number(kCashierA));
    startRoot();

    // The lock screen asks the last cashier for her PIN.
    ASSERT_TRUE(waitUntil([&] { return usable(u"lock.forgot"_qs); }));
    EXPECT_TRUE(textOf(u"lock.title"_qs).contains(u"Amal"_qs)) << textOf(u"lock.title"_qs).toStdString();
    click(u"lock.forgot"_qs);
    waitForDialog(u"forgot"_qs);
    type(u"forgot.managerPin"_qs, kManagerPin);
    pressEnter(u"forgot.managerPin"_qs);
    ASSERT_TRUE(waitUntil([&] { return atHome(); }));
    // The manager's PIN lets her in but does not sign him in. The cashier stays Amal, which is why
    // the record below names her as the requester.
    EXPECT_EQ(cashier().state(), std::optional(Cashier{kCashierA, u"Amal"_qs, false}));

    clock().advance(90s);
    clickWhenUsable(u"sell.noSale"_qs);
    waitForDialog(u"approve"_qs);
    EXPECT_EQ(textOf(u"approve.action"_qs), u"Open the drawer without a sale"_qs);
    scan(kManagerBadge);
    ASSERT_TRUE(waitForDialogGone(u"approve"_qs));
    EXPECT_TRUE(receiptPrinter().waitForJobs(1)) << "the drawer opened on the counter's printer";

    const std::vector<ApprovalLog> written = db().select<ApprovalLog>();
    ASSERT_EQ(written.size(), 1u);
    // This refers to the row as read before the upload, so its sync state never changes here. The
    // wait below has to select the row again.
    const ApprovalLog &record = written.front();
    EXPECT_EQ(record.action, u"no_sale"_qs);
    EXPECT_EQ(record.requestedBy, u"Amal"_qs);
    EXPECT_EQ(record.approvedBy, u"Majid"_qs);
    EXPECT_EQ(record.approverEmployeeId, std::optional<std::int64_t>(kManager));
    EXPECT_EQ(record.sessionUuid, std::optional(session.uuid));

    // The upload passes run every 20 seconds; as they go by, one brings the record to the back office, once.
    ASSERT_TRUE(waitUntil([&] {
        // Each poll fires the scheduler's timer by hand, so the test need not sit through real
        // intervals. Both conditions are needed: the back office can hold the record before the
        // till has handled the answer and marked its row synced.
        fireScopeTimer(ScopeTimer::syncScheduler, SyncScheduler::interval);
        return backOffice().held(u"/approvals"_qs).count(record.uuid) == 1 &&
               db().select<ApprovalLog>().front().syncState == u"synced"_qs;
    }));
    const Json &sent = backOffice().held(u"/approvals"_qs).at(record.uuid);
    // The whole object is compared, so an extra or missing key fails too. The expected approved_at
    // is taken from the test clock at this point and matches only while the clock still reads as
    // it did at the approval. Adding an advance in between would break it.
    EXPECT_EQ(sent,
              (Json{{"uuid", record.uuid.toStdString()},
                    {"local_session_uuid", session.uuid.toStdString()},
                    {"action", "no_sale"},
                    {"detail", ""},
                    {"order_ref", nullptr},
                    {"requested_by", "Amal"},
                    {"approved_by", "Majid"},
                    {"approver_employee_id", kManager},
                    {"approved_at", QDateTime::fromMSecsSinceEpoch(clock().now().microsSinceEpoch() / 1000, Qt::UTC)
                                        .toString(Qt::ISODateWithMs)
                                        .toStdString()}}))
        << sent.dump();
    // Several ticks may have fired during the wait, so a single request also shows that a row
    // already uploaded is not sent again.
    EXPECT_EQ(backOffice().requestsTo(u"/approvals"_qs).size(), 1u) << "the record went up once";
}

// Both dialogs, each way and with an error, in English and Arabic, light and dark.
TEST_F(ApprovalScenario, DialogsAsAPersonSeesThem)
{
    QWidget &host = hostScreen();
    signIn(kCashierA);
    const auto approval = [&](const QString &detail) {
        auto *dialog = new SupervisorApprovalDialog(
            approvalServices(), PosActionLog::label(AppLocalizations::of(qApp), PosAction::noSale), detail, &host);
        // The dialog frees itself when closed, so a plain pointer to it may go stale. That is why
        // the current one is tracked with a QPointer below.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
        return dialog;
    };
    // Arabic mirrors the dialog, but the named input fields must stay left to right inside it.
    // English has nothing to check, so it returns early.
    const auto arabicIslands = [this](QWidget *dialog, const QStringList &keys) {
        if (AppLocalizations::of(qApp).isEnglish())
            return;
        EXPECT_EQ(dialog->layoutDirection(), Qt::RightToLeft);
        for (const QString &key : keys)
            expectLeftToRight(dialog->findChild<QWidget *>(key));
    };
    QPointer<QWidget> current;
    const auto replace = [&](QWidget *next) {
        // The new dialog is already built and shown when this runs, as it is the argument.
        // Deleting the old one leaves a single dialog under the host, and a null pointer on the
        // first call is harmless.
        delete current.data();
        current = next;
        expectKeysAndNames(next);
        return next;
    };

    // saveScreens gets a builder and not a finished dialog, so each call creates new widgets under
    // the language and theme then in force.
    saveScreens(u"approval_pin"_qs, [&]() -> QWidget * {
        QWidget *dialog = replace(approval(u"Table 4 · Order 00012"_qs));
        arabicIslands(dialog, {u"approve.pin"_qs});
        return dialog;
    });
    // A second manager with a PIN means that no supervisor is chosen beforehand, which is the
    // state the next screens need.
    MasterDataRepository(db()).upsertRecord(
        u"hr.employee"_qs,
        Json{{"id", 105}, {"name", "Nadia"}, {"_role", "manager"}, {"_pin", sha1Hex(u"5555"_qs).toStdString()}});
    saveScreens(u"approval_two_supervisors_error"_qs, [&]() -> QWidget * {
        auto *dialog = static_cast<SupervisorApprovalDialog *>(replace(approval({})));
        dialog->findChild<QLineEdit *>(u"approve.pin"_qs)->setText(u"12"_qs);
        dialog->approveWithPin();
        return dialog;
    });
    // Nadia becomes a cashier and Majid's record comes without a PIN, so no supervisor with a PIN
    // is left and the dialog asks for an account instead.
    MasterDataRepository(db()).upsertRecord(u"hr.employee"_qs,
                                            Json{{"id", 105}, {"name", "Nadia"}, {"_role", "cashier"}});
    MasterDataRepository(db()).upsertRecord(u"hr.employee"_qs,
                                            Json{{"id", kManager}, {"name", "Majid"}, {"_role", "manager"}});
    saveScreens(u"approval_account_error"_qs, [&]() -> QWidget * {
        auto *dialog = static_cast<SupervisorApprovalDialog *>(replace(approval(u"Burger ×2"_qs)));
        dialog->findChild<QLineEdit *>(u"approve.login"_qs)->setText(u"badr"_qs);
        dialog->findChild<QLineEdit *>(u"approve.password"_qs)->setText(u"secret"_qs);
        dialog->approveWithAccount();
        // The account check is answered by the back office, so the error appears some time after
        // the call. The screen must not be taken before that.
        test::waitUntil([&] { return dialog->findChild<QWidget *>(u"approve.error"_qs)->isVisible(); });
        arabicIslands(dialog, {u"approve.login"_qs, u"approve.password"_qs});
        return dialog;
    });
    // Majid gets his PIN back for the forgotten-PIN stages that follow.
    MasterDataRepository(db()).upsertRecord(
        u"hr.employee"_qs,
        Json{{"id", kManager}, {"name", "Majid"}, {"_role", "manager"}, {"_pin", sha1Hex(kManagerPin).toStdString()}});

    const auto forgotPin = [&](bool owned) {
        auto *dialog = new ForgotPinDialog(approvalServices(), employee(kCashierA), tillEmployees(), owned, &host);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
        return dialog;
    };
    saveScreens(u"forgot_approval_error"_qs, [&]() -> QWidget * {
        auto *dialog = static_cast<ForgotPinDialog *>(replace(forgotPin(true)));
        dialog->findChild<QLineEdit *>(u"forgot.managerPin"_qs)->setText(u"1234"_qs);
        dialog->submit();
        arabicIslands(dialog, {u"forgot.managerPin"_qs});
        return dialog;
    });
    saveScreens(u"forgot_password"_qs, [&]() -> QWidget * {
        auto *dialog = static_cast<ForgotPinDialog *>(replace(forgotPin(false)));
        dialog->setMode(ForgotPinDialog::Mode::password);
        dialog->findChild<QLineEdit *>(u"forgot.login"_qs)->setText(u"amal"_qs);
        arabicIslands(dialog, {u"forgot.login"_qs, u"forgot.password"_qs});
        return dialog;
    });
    // This comes last because the stages above need a back office that answers. The submit below
    // must end in the offline error.
    stopBackOffice();
    saveScreens(u"forgot_password_offline"_qs, [&]() -> QWidget * {
        auto *dialog = static_cast<ForgotPinDialog *>(replace(forgotPin(false)));
        dialog->setMode(ForgotPinDialog::Mode::password);
        dialog->findChild<QLineEdit *>(u"forgot.login"_qs)->setText(u"amal"_qs);
        dialog->findChild<QLineEdit *>(u"forgot.password"_qs)->setText(u"a-pass"_qs);
        dialog->submit();
        test::waitUntil([&] { return dialog->findChild<QWidget *>(u"forgot.error"_qs)->isVisible(); });
        return dialog;
    });
    delete current.data();
}

} // namespace
} // namespace zarvo
