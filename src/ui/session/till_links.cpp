#include "ui/session/till_links.h"

#include "ui/till_dialogs/cash_move_dialog.h"
#include "ui/till_dialogs/consumption_dialog.h"
#include "ui/till_dialogs/orders_dialog.h"
#include "ui/till_dialogs/refund_dialog.h"

#include <QLoggingCategory>
#include <QWidget>

namespace zarvo::till_links {

namespace {

Q_LOGGING_CATEGORY(lcLinks, "zarvo.session")

} // namespace

bool canOpenOrders()
{
    return false;
}

QCoro::Task<> openOrder(QWidget *context, LocalOrder order, QString title)
{
    Q_UNUSED(context);
    Q_UNUSED(title);
    qCWarning(lcLinks).noquote() << "The order screen is not available for" << order.name;
    co_return;
}

QCoro::Task<> showOrders(QWidget *context, QString sessionUuid)
{
    QCoro::Task<> shown = showOrdersDialog(context, std::move(sessionUuid));
    co_await std::move(shown);
}

QCoro::Task<> showRefund(QWidget *context, LocalSession session)
{
    QCoro::Task<> shown = showRefundDialog(context, std::move(session));
    co_await std::move(shown);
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
