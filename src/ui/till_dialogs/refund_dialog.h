#pragma once

#include "data/sales_tables.h"
#include "sell/refundable_line.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace zarvo {

class AppScope;
class LazyRowList;
class ScanListener;

// What the cashier chose to give back.
struct RefundChoice {
    // The paid sale.
    LocalOrder order;
    // Every line's chosen quantity in line order, entries of 0 included.
    LineQuantities quantities;
    // "<qty> × <product>" for each line chosen above 0, in line order, joined by ", ".
    QString summary;
};

// Finds a paid sale (its number typed or scanned, looked up in the whole store, or tapped in the list of the
// session's paid sales) and lets the cashier choose how much of each line to give back, within what earlier
// refunds left. Accepted with the choice; it changes nothing itself.
class RefundDialog : public QDialog {
public:
    RefundDialog(AppScope &scope, LocalSession session, std::optional<LocalOrder> order = std::nullopt,
                 QWidget *parent = nullptr);
    ~RefundDialog() override;

    // Set once the dialog is accepted.
    const std::optional<RefundChoice> &choice() const { return m_choice; }

    // The quantity chosen on a line now.
    double chosenQty(const QString &lineUuid) const;
    // The tax-included amount of the chosen quantities.
    double total() const { return m_total; }

    // "<qty> × <name>" joined by ", " for the lines chosen above 0.
    static QString summaryOf(const std::vector<RefundableLine> &lines, const std::map<QString, double> &quantities);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void find(const QString &text);
    void pick(const LocalOrder &order);
    void set(const RefundableLine &line, double qty);
    void refundAll();
    void back();
    void confirm();
    void updateTotal();
    void redraw();
    void redrawList();
    void redrawLines();
    void setMessage(std::optional<QString> message);

    struct LineControls;

    AppScope &m_scope;
    LocalSession m_session;
    std::optional<LocalOrder> m_preselect;
    bool m_preselected = false;

    std::optional<LocalOrder> m_chosen;
    std::vector<RefundableLine> m_lines;
    std::map<QString, double> m_quantities;
    std::optional<QString> m_message;
    double m_total = 0;
    std::optional<RefundChoice> m_choice;

    std::unique_ptr<ScanListener> m_scans;
    QLabel *m_title = nullptr;
    QStackedWidget *m_pages = nullptr;
    QLineEdit *m_search = nullptr;
    LazyRowList *m_orders = nullptr;
    std::vector<LocalOrder> m_listed;
    QVBoxLayout *m_lineRows = nullptr;
    std::vector<LineControls> m_lineControls;
    QLabel *m_error = nullptr;
    QPushButton *m_confirm = nullptr;
};

// Runs the refund of a paid sale up to the money going back: the dialog (opened on `order` when given), the
// refund approval, a draft refund in `session` with the chosen quantities, and the payment screen that pays it
// back, pushed on the caller's navigator. Completes when the flow is over; a refund left unpaid (its payment
// screen left by the back arrow or closed by a lock) is deleted again. Sales-rule refusals are shown in a snack
// bar; without a signed-in cashier when the refund would be made, it ends without one.
QCoro::Task<> showRefundDialog(QWidget *context, LocalSession session, std::optional<LocalOrder> order = std::nullopt);
// The same flow, giving true when the refund was paid back (its receipt screen was reached).
QCoro::Task<bool> runRefund(QWidget *context, LocalSession session, std::optional<LocalOrder> order = std::nullopt);

} // namespace zarvo
