#pragma once

#include "data/sales_tables.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace zarvo {

// The till screens and dialogs the session screens open but do not own: the order screen, the orders list, the
// refund, cash in / out and kitchen consumption dialogs. Every call goes through here, so the session screens do
// not depend on how those are built.
namespace till_links {

// Opens the order screen on the order, with the title, above the calling screen, and completes once the cashier
// has come back from it (by its back navigation, by cancelling the order, or after paying it: the way back to the
// first route that the receipt screen takes ends here). Nothing happens outside a navigator.
QCoro::Task<> openOrder(QWidget *context, LocalOrder order, QString title);

QCoro::Task<> showOrders(QWidget *context, QString sessionUuid);
// The refund of a sale of the session; gives true when the refund was paid back.
QCoro::Task<bool> showRefund(QWidget *context, LocalSession session);
QCoro::Task<bool> showCashMove(QWidget *context, QString sessionUuid);
QCoro::Task<> showConsumption(QWidget *context, QString sessionUuid);

} // namespace till_links

} // namespace zarvo
