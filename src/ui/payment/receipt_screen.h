#pragma once

#include "data/sales_tables.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zarvo {

class AppScope;

// What the receipt preview shows of a paid order.
struct ReceiptData {
    LocalOrder order;
    // By position.
    std::vector<LocalOrderLine> lines;
    // In stored order.
    std::vector<LocalPayment> payments;
    // The company record's "name"; "" without a company record.
    QString companyName;
};

// The receipt data of a paid order, read from the store in one go the first time it is asked for and then kept
// while the scope lives: a paid order no longer changes. A failure (an order that does not exist) is not kept.
std::shared_ptr<const ReceiptData> receiptData(AppScope &scope, const QString &orderUuid);

// Prints the receipt of a paid order again, on every active receipt printer and without opening the drawer, once
// the reprint approval allows it; then says how it went in a snack bar over the screen's window ("Printed",
// "Printing failed: …", "No printers yet. …"). A refusal ends it quietly. A failure the print service raises
// instead of reporting reaches the caller.
QCoro::Task<> reprintReceipt(QWidget *screen, QString orderUuid);

// The screen after a validated payment: the receipt preview, the change in large type, Print, and the way back
// to the till home. It has no back arrow.
class ReceiptScreen : public QWidget {
public:
    ReceiptScreen(AppScope &scope, QString orderUuid, QWidget *parent = nullptr);

    const QString &orderUuid() const { return m_orderUuid; }

private:
    void build();
    void print();
    void done();

    AppScope &m_scope;
    QString m_orderUuid;
    bool m_printing = false;
    QPushButton *m_print = nullptr;
};

} // namespace zarvo
