#pragma once

#include "data/app_database.h"
#include "data/sales_tables.h"
#include "domain/decimal.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace zarvo {

// Ids of the payment methods whose back-office record has "split_transactions" set to JSON true: the
// customer-account methods, whichever configuration lists them.
std::set<std::int64_t> customerAccountMethodIds(AppDatabase &store);

// A customer who owes money on account.
struct CustomerBalance {
    std::int64_t partnerId = 0;
    QString name;
    std::optional<QString> phone;
    double balance = 0.0; // always above 0

    bool operator==(const CustomerBalance &) const = default;
};

// A sale on account that is not yet paid off.
struct OpenCreditOrder {
    LocalOrder order;
    double openAmount = 0.0; // always above 0

    bool operator==(const OpenCreditOrder &) const = default;
};

// Customers' credit as it follows from the paid orders: nothing is stored or cached, every answer is derived
// afresh, with the current customer-account flags of the payment methods.
class CreditLedger {
public:
    // Adds stored amounts exactly, each as the decimal of its shortest text (Pricing::dec). The amounts the
    // till stores are whole cents: those are added as integers, any other amount as a decimal.
    class ExactSum {
    public:
        void add(double amount);
        // True while every amount added was a whole number of cents (then cents() is the sum).
        bool inCents() const { return !m_inexact; }
        std::int64_t cents() const { return m_cents; }
        Decimal value() const;

    private:
        std::int64_t m_cents = 0;
        Decimal m_rest;
        bool m_inexact = false;
    };

    // One paid order with a customer and its amount on customer-account methods: positive for a sale on
    // account, negative for a settlement or a refund paid back to the account. The order is read as a whole
    // only once it is known to stay open: settlements and paid-off sales are never mapped.
    struct Movement {
        std::size_t row = 0;     // the order's first row in the result read
        std::int64_t paidAt = 0; // microseconds since the epoch; 0 without a paid time
        ExactSum amount;
    };

    explicit CreditLedger(AppDatabase &store) : m_store(store) {}

    // May be 0 or negative.
    double balance(std::int64_t partnerId);
    // Every customer whose balance is above 0, largest first.
    std::vector<CustomerBalance> balances();
    // The customer's sales on account still open, oldest paid first; settlements pay off the oldest sales.
    std::vector<OpenCreditOrder> openOrders(std::int64_t partnerId);

private:
    // The columns (of `o`, the order, and `p`, the payment) of every payment on a customer-account method of
    // a paid order with a customer (that customer when one is given). Nothing is read while no method is a
    // customer account.
    std::vector<SqlRow> readAccountPayments(const QString &columns, std::optional<std::int64_t> partnerId);
    // The customer's movements, oldest paid first, over `rows` (the order's columns and the payment's amount).
    std::vector<Movement> movements(std::int64_t partnerId, std::vector<SqlRow> &rows);
    // The movements added up per customer, without reading whole orders.
    std::map<std::int64_t, Decimal> partnerSums(std::optional<std::int64_t> partnerId = std::nullopt);
    std::set<std::int64_t> creditMethodIds() { return customerAccountMethodIds(m_store); }
    // Customer id to its decoded back-office record.
    std::map<std::int64_t, nlohmann::ordered_json> partners();

    AppDatabase &m_store;
};

} // namespace zarvo
