#pragma once

#include "data/live.h"
#include "data/sales_tables.h"

#include <QCoroTask>
#include <QDialog>
#include <QString>

#include <vector>

namespace zarvo {

class AppLocalizations;
class AppScope;
class LazyRowList;

// Every order of one till session in a live list, newest first: its total, time, employee, last upload error
// and a status chip, and for a paid order a button that prints its receipt again. It changes no data itself.
class OrdersDialog : public QDialog {
public:
    static constexpr int rowHeight = 62;

    OrdersDialog(AppScope &scope, QString sessionUuid, QWidget *parent = nullptr);

    // The chip of an order.
    enum class Status { open, uploaded, failed, waiting };
    static Status statusOf(const LocalOrder &order);
    static QString statusText(Status status, const AppLocalizations &l10n);

    // The orders the list holds now, newest first.
    const std::vector<LocalOrder> &orders() const { return m_orders; }
    LazyRowList *list() const { return m_list; }

private:
    void redraw();
    QWidget *makeRow(const LocalOrder &order, const QString &symbol);

    AppScope &m_scope;
    QString m_sessionUuid;
    LivePtr<std::vector<LocalOrder>> m_watched;
    std::vector<LocalOrder> m_orders;
    LazyRowList *m_list = nullptr;
};

// Shows the session's orders; completes when the dialog closes.
QCoro::Task<> showOrdersDialog(QWidget *context, QString sessionUuid);

} // namespace zarvo
