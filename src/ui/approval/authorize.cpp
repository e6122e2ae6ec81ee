/*
 * Decides whether a guarded till action may go ahead, in one coroutine that goes from the early
 * refusals to the supervisor dialog. The cashier is read once at the start, and what follows a
 * wait depends on that cashier still being at the till with the screen shown. The policy rule then
 * picks between a free pass, a recorded pass, the dialog and a refusal.
 */
#include "ui/approval/authorize.h"

#include "l10n/app_localizations.h"
#include "root/app_scope.h"
#include "sell/approval_codes.h"
#include "sell/cashier.h"
#include "sell/sell_service.h"
#include "ui/approval/pos_action_log.h"
#include "ui/approval/supervisor_approval_dialog.h"
#include "ui/widgets/screen_flow.h"

#include <QPointer>
#include <QWidget>

#include <stdexcept>

namespace zarvo {

QCoro::Task<bool> authorize(QWidget *screen, ApprovalServices services, PosAction action, AuthorizeOptions options)
{
    const QPointer<QWidget> asking(screen);
    CashierNotifier &cashiers = *services.cashier;
    const std::optional<Cashier> cashier = cashiers.state();
    if (!cashier)
        co_return false;
    // Whether the request still stands after a wait: the screen is there and the same cashier works the till.
    const auto stands = [&] { return stillShown(asking) && cashiers.state() == cashier; };

    // The switch in the till settings comes before the manager's branch, so discounts turned off
    // are refused to managers too.
    if (action == PosAction::discount) {
        QCoro::Task<PosSettings> reading = services.readSettings();
        const PosSettings settings = co_await std::move(reading);
        if (!settings.discount) {
            // The answer is false either way; only the message depends on the screen and cashier
            // still being there.
            if (stands())
                showSnack(asking, AppLocalizations::of(asking).text(u"Discounts are turned off for this POS."_qs,
                                                                    u"التخفيض موقوف في نقطة البيع هذه."_qs));
            co_return false;
        }
    }
    if (!stands())
        co_return false;
    QCoro::Task<Policies> reading = services.readPolicies();
    const Policies policies = co_await std::move(reading);
    if (!stands())
        co_return false;

    const Rule rule = policies.effective(action, options.amount);
    if (rule == Rule::allow)
        co_return true;

    // Read once, before the dialog opens, so an approval is recorded under the session in which it
    // was asked for.
    const std::optional<QString> session = services.openSessionUuid();
    const QString code = approvalCode(action);
    // A manager is never asked and never refused; what they did is recorded all the same.
    if (cashier->isManager) {
        services.sell->logApproval(code, cashier->name, cashier->employeeId, options.detail, cashier->name, session,
                                   options.orderName);
        co_return true;
    }

    const QString label = PosActionLog::label(AppLocalizations::of(asking), action);
    if (rule == Rule::approval) {
        QCoro::Task<std::optional<Approver>> asked =
            SupervisorApprovalDialog::ask(asking, services, label, options.detail);
        const std::optional<Approver> approver = co_await std::move(asked);
        // Checked before the record is written: it names `cashier` as the requester, which must
        // still be true after the dialog.
        if (!approver || !stands())
            co_return false;
        services.sell->logApproval(code, approver->name, approver->employeeId, options.detail, cashier->name, session,
                                   options.orderName);
        co_return true;
    }

    // Left here is a cashier who is no manager, under a rule that neither allows the action nor
    // lets a supervisor approve it.
    showSnack(asking,
              AppLocalizations::of(asking).text(u"Only a supervisor can do this: "_qs, u"هذا للمشرف فقط: "_qs) + label);
    co_return false;
}

QCoro::Task<bool> authorize(QWidget *screen, PosAction action, AuthorizeOptions options)
{
    AppScope *scope = AppScope::of(screen);
    if (!scope)
        throw std::logic_error("authorize: the screen belongs to no till");
    QCoro::Task<bool> asking = authorize(screen, ApprovalServices::of(*scope), action, std::move(options));
    co_return co_await std::move(asking);
}

} // namespace zarvo
