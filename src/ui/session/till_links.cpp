/*
 * Forwards requests of the session screens to the dialogs and the order screen. Each function
 * moves its arguments into the task of the thing it opens, waits for it and hands back its result,
 * if there is one. Only openOrder does more: it looks up the scope and builds the screen itself.
 */
#include "ui/session/till_links.h"

#include "root/app_scope.h"
#include "ui/order/order_screen.h"
#include "ui/session/flow_page.h"
#include "ui/till_dialogs/cash_move_dialog.h"
#include "ui/till_dialogs/consumption_dialog.h"
#include "ui/till_dialogs/orders_dialog.h"
#include "ui/till_dialogs/refund_dialog.h"

#include <QWidget>

#include <stdexcept>

namespace zarvo::till_links {

QCoro::Task<> openOrder(QWidget *context, LocalOrder order, QString title)
{
    // Since this is a coroutine, the exception for a missing scope reaches the caller when the
    // task is awaited, not at the call.
    AppScope *scope = AppScope::of(context);
    if (!scope)
        throw std::logic_error("openOrder: the screen is outside a till's window");
    // The order screen, its payment and its receipt run in a page of their own, which ends on their way back.
    QCoro::Task<> flow = runFlow(context, new OrderScreen(*scope, order.uuid, std::move(title)));
    co_await std::move(flow);
}

QCoro::Task<> showOrders(QWidget *context, QString sessionUuid)
{
    QCoro::Task<> shown = showOrdersDialog(context, std::move(sessionUuid));
    co_await std::move(shown);
}

QCoro::Task<bool> showRefund(QWidget *context, LocalSession session)
{
    // The result passes through unchanged; the session bar uses it to decide whether the next sale
    // follows.
    QCoro::Task<bool> shown = runRefund(context, std::move(session));
    co_return co_await std::move(shown);
}

QCoro::Task<bool> showCashMove(QWidget *context, QString sessionUuid)
{
    QCoro::Task<bool> shown = showCashMoveDialog(context, std::move(sessionUuid));
    co_return co_await std::move(shown);
}

QCoro::Task<> showConsumption(QWidget *context, QString sessionUuid)
{
    QCoro::Task<> shown = showConsumptionDialog(context, std::move(sessionUuid));
    co_await std::move(shown);
}

} // namespace zarvo::till_links
