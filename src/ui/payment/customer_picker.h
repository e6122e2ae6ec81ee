#pragma once

#include <QCoroTask>
#include <QDialog>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class QLineEdit;
class QLabel;
class QVBoxLayout;

namespace zarvo {

class AppDatabase;

// A customer of the back office, as the local store holds it.
struct CustomerRef {
    // The back office's id: what orders store as their partner id.
    std::int64_t id = 0;
    QString name;
    std::optional<QString> phone;

    bool operator==(const CustomerRef &) const = default;
};

// Every customer record of the last master-data load that is a JSON object, sorted by name in lower case,
// character code by character code. A record without a name is "#<id>"; the phone is "phone", else "mobile" when
// "phone" is missing or null, and counts only when it is text.
std::vector<CustomerRef> loadCustomers(AppDatabase &database);

// The customer list behind `pickCustomer`: a search field and the first 100 customers that match it.
class CustomerPickerDialog : public QDialog {
public:
    static constexpr int maxRows = 100;

    CustomerPickerDialog(std::vector<CustomerRef> customers, QWidget *parent = nullptr);

    // The customer whose row was tapped (or chosen by keys), once the dialog is accepted.
    const std::optional<CustomerRef> &chosen() const { return m_chosen; }
    // The customers the list shows now, in order.
    std::vector<CustomerRef> shownCustomers() const;

private:
    void rebuild();
    void choose(const CustomerRef &customer);

    std::vector<CustomerRef> m_customers;
    std::vector<const CustomerRef *> m_shown;
    std::optional<CustomerRef> m_chosen;
    QLineEdit *m_search;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_rows = nullptr;
    // Says why the list is empty: no customers at all, or none that match the search.
    QLabel *m_empty = nullptr;
};

// Lets the cashier choose a customer from the local store (read once per opening); none when nothing is chosen
// or the screen is no longer shown. The dialog is window-modal over `screen` and closes when the till locks.
QCoro::Task<std::optional<CustomerRef>> pickCustomer(QWidget *screen, AppDatabase &database);

} // namespace zarvo
