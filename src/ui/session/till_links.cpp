#include "ui/session/till_links.h"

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
    Q_UNUSED(context);
    Q_UNUSED(sessionUuid);
    qCWarning(lcLinks) << "The orders dialog is not available";
    co_return;
}

QCoro::Task<> showRefund(QWidget *context, LocalSession session)
{
    Q_UNUSED(context);
    Q_UNUSED(session);
    qCWarning(lcLinks) << "The refund dialog is not available";
    co_return;
}

QCoro::Task<bool> showCashMove(QWidget *context, QString sessionUuid)
{
    Q_UNUSED(context);
    Q_UNUSED(sessionUuid);
    qCWarning(lcLinks) << "The cash in / out dialog is not available";
    co_return false;
}

QCoro::Task<> showConsumption(QWidget *context, QString sessionUuid)
{
    Q_UNUSED(context);
    Q_UNUSED(sessionUuid);
    qCWarning(lcLinks) << "The kitchen consumption dialog is not available";
    co_return;
}

} // namespace zarvo::till_links
