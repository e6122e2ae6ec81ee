#pragma once

#include "data/catalog_tables.h"
#include "data/live.h"
#include "sell/credit_ledger.h"
#include "ui/payment/customer_picker.h"

#include <QCoroTask>
#include <QDialog>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <vector>

class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QPushButton;

namespace zarvo {

class AdminPage;
class AppScope;
class Catalog;

// The customer accounts page of the admin panel: who owes the shop money on account, one chosen customer's
// balance and unpaid orders, payments received from customers into the open session, and statements. Both cards
// are read when the page opens, when the chosen customer changes and after a recorded payment; nothing on the page
// follows the store live.
class CreditPage : public QWidget {
public:
    explicit CreditPage(AppScope &scope, QWidget *parent = nullptr);

    const std::optional<CustomerRef> &chosen() const { return m_chosen; }
    // Raised by one after every recorded payment.
    int reloads() const { return m_reloads; }

    // The amount the payment dialog starts with: the suggestion written as a quantity ("250", "12.5"), or empty
    // when it is not above zero.
    static QString prefill(double suggested);
    // The typed amount: blanks ignored, a comma read as the point; anything that is not a number is 0.
    static double typedAmount(const QString &text);

protected:
    void changeEvent(QEvent *event) override;

private:
    // Reads the balances and the chosen customer's detail, then shows them.
    void reload();
    void rebuild();
    void choose(const CustomerRef &customer);
    QWidget *makeBalances();
    QWidget *makeDetail();
    QCoro::Task<> pick();
    QCoro::Task<> receive(CustomerRef customer, double suggested);
    QCoro::Task<> print(std::optional<std::int64_t> partnerId);
    void toast(const QString &text);
    QString symbol() const;

    AppScope &m_scope;
    LivePtr<Catalog> m_catalog;
    std::optional<CustomerRef> m_chosen;
    int m_reloads = 0;
    bool m_busy = false;
    bool m_printing = false;
    std::vector<CustomerBalance> m_balances;
    double m_balance = 0;
    std::vector<OpenCreditOrder> m_openOrders;
    AdminPage *m_page;
    QPushButton *m_pick;
    QPushButton *m_printAll;
    QWidget *m_cards;
    QHBoxLayout *m_cardsRow;
};

// Asks how much a customer paid and how: the amount (prefilled) and one of the till's payment methods.
class ReceivePaymentDialog : public QDialog {
public:
    ReceivePaymentDialog(const QString &customerName, std::vector<PaymentMethod> methods, const QString &amount,
                         QWidget *parent);

    QString amountText() const;
    const PaymentMethod &method() const;

private:
    std::vector<PaymentMethod> m_methods;
    QLineEdit *m_amount;
    QComboBox *m_method;
};

} // namespace zarvo
