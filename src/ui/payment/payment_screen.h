#pragma once

#include "data/catalog_tables.h"
#include "data/live.h"
#include "data/sales_tables.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

class QDialog;

namespace zarvo {

class AppScope;
class Catalog;
class RowList;
struct LocalSession;
struct OwedKitchen;

// Takes the payment of one draft order, or pays back one draft refund (an order whose total is below 0). The
// cashier records payments with the till's methods (the typed amount, the amount due or one person's share of a
// bill split equally), can put the amount on a customer's account, and validates: the order is marked paid, an
// upload pass and the automatic receipt print start, and the receipt screen takes this screen's place. Leaving
// without validating keeps the order a draft with the payments made so far. Dishes of the bill that the kitchen has
// not had (a printer failed, or nobody sent them) are said above what is left to pay, with a way to send them first;
// nothing stops paying anyway.
class PaymentScreen : public QWidget {
public:
    PaymentScreen(AppScope &scope, QString orderUuid, QWidget *parent = nullptr);

    const QString &orderUuid() const { return m_orderUuid; }

    // The payment methods a configuration offers: the money methods by sequence and its customer-account method.
    struct OfferedMethods {
        std::vector<PaymentMethod> methods;
        std::optional<PaymentMethod> credit;
        bool operator==(const OfferedMethods &) const = default;
    };

    // The split bill's share: the total divided among the people, rounded to cents (halves away from zero); none
    // while the bill is not split, and for a refund.
    static std::optional<double> shareOf(double amountTotal, int people);
    // "2 dishes have not reached the kitchen", in the language of `english`.
    static QString owedSentence(int dishes, bool english);

private:
    struct Derived {
        bool refund = false;
        double due = 0;
        double toGiveBack = 0;
        bool somethingToPay = false;
        bool canValidate = false;
        std::optional<double> share;
    };
    Derived derive(const LocalOrder &order) const;

    void build();
    void redraw();
    void rebuildMethods(bool refund);
    // A row per payment, by its uuid: rows of new payments are made, those of gone ones let go, and the others show
    // their payment, the selection and the busy state as they are now.
    void showLines(const std::vector<LocalPayment> &payments);
    // A payment's row, showing it.
    QPushButton *makeLine(const LocalPayment &payment);
    void showLine(QPushButton *line, const LocalPayment &payment);
    QString amountText(double amount) const;

    // Runs a call of the sales engine: a failure becomes the error text, a success clears it.
    bool run(const std::function<void()> &call);
    void setEntry(const QString &text);
    void pay(const PaymentMethod &method);
    void tapLine(const QString &paymentUuid);
    void removeLine(const QString &paymentUuid);
    void validate();
    QCoro::Task<> onAccount();
    QCoro::Task<> chooseCustomer();
    QCoro::Task<> splitEqually();
    // Starts an action that a busy flag guards.
    void startGuarded(QCoro::Task<> action);
    // The amount a method press takes, before a typed amount: the due, or the share while one is due.
    double pressAmount(const LocalOrder &order) const;
    std::optional<double> typedAmount() const;
    // The notice of what the kitchen has not had; it keeps its place once shown, so nothing below it moves.
    void showOwed();
    // The bill's kitchen send, as "Send to kitchen" makes it; a failure is said in the notice.
    QCoro::Task<> sendOwed();
    // Whether the entry may be taken as typed: not a large amount (`isLargeAmount`), or one the person confirmed.
    // Otherwise the question is asked (once at a time), and `then` runs on the person's yes, while the entry is
    // still what they confirmed.
    bool entryConfirmed(std::function<void()> then);

    AppScope &m_scope;
    QString m_orderUuid;

    // The screen's own state.
    QString m_entry;
    // The large entry the person confirmed, and the question asking them while it shows.
    std::optional<QString> m_confirmedEntry;
    QPointer<QDialog> m_askingLarge;
    QString m_error;
    std::optional<QString> m_selected;
    int m_people = 1;
    std::optional<QString> m_customerName;
    bool m_busy = false;

    // Watched.
    LivePtr<LocalOrder> m_order;
    LivePtr<std::vector<LocalPayment>> m_payments;
    LivePtr<Catalog> m_catalog;
    LivePtr<std::optional<LocalSession>> m_session;

    // What the kitchen has not had of the bill, and the till's mode (a shop has no kitchen).
    LivePtr<OwedKitchen> m_owed;
    LivePtr<bool> m_retail;
    enum class OwedSend { idle, sending, failed };
    OwedSend m_owedSend = OwedSend::idle;
    QString m_owedFailure;
    bool m_owedShown = false;
    bool m_owedLookAgain = false;

    // The open session's methods, following the master data.
    LivePtr<OfferedMethods> m_offered;
    std::optional<std::int64_t> m_methodsFor;
    std::vector<PaymentMethod> m_methods;
    std::optional<PaymentMethod> m_credit;
    // Whether the refunded sale was paid on the customer account (read once).
    std::optional<bool> m_refundsAccount;
    QString m_methodsShownFor;

    // Widgets.
    QStackedWidget *m_pages = nullptr;
    QLabel *m_title = nullptr;
    QPushButton *m_customer = nullptr;
    QPushButton *m_split = nullptr;
    QVBoxLayout *m_methodColumn = nullptr;
    std::vector<std::pair<QPushButton *, bool>> m_methodButtons; // the button, whether it is the account
    QLabel *m_total = nullptr;
    QWidget *m_splitRow = nullptr;
    QLabel *m_person = nullptr;
    QLabel *m_share = nullptr;
    // The payments' rows are made once the screen is first shown, in its place on the page stack, so each is
    // styled once (a row made before would be styled again when the screen moves to the stack). A payment added
    // here is scrolled into view as soon as the list has it.
    RowList *m_lines = nullptr;
    std::optional<QString> m_followed;
    QHash<QString, LocalPayment> m_shownPayments;
    QWidget *m_owedBox = nullptr;
    QLabel *m_owedTitle = nullptr;
    QLabel *m_owedDishes = nullptr;
    QLabel *m_owedNote = nullptr;
    QPushButton *m_owedButton = nullptr;
    QLabel *m_amountCaption = nullptr;
    QLabel *m_amountLine = nullptr;
    QLabel *m_errorLine = nullptr;
    QPushButton *m_validate = nullptr;
    QLabel *m_entryDisplay = nullptr;
    QWidget *m_quick = nullptr;
};

} // namespace zarvo
