#pragma once

#include "data/app_database.h"
#include "sell/sell_service.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace zarvo::test {

// A till over a fresh store: a server profile (device 1, configuration 1), the configuration's record offering
// cash, card and a customer account, two taxes, a few products, a service-charge product and one restaurant
// table. Time starts at a fixed instant and every reading of the
// clock is one second later than the one before, so creation times are exact and strictly ordered; new
// rows get "uuid-1", "uuid-2", ... in creation order.
class SellFixture : public ::testing::Test {
protected:
    static constexpr std::int64_t kConfigId = 1;
    static constexpr std::int64_t kDeviceId = 1;
    static constexpr std::int64_t kVatId = 1;         // 15 %, added to the price
    static constexpr std::int64_t kIncludedTaxId = 2; // 10 %, included in the price
    static constexpr std::int64_t kCoffeeId = 10;     // 3.50, no tax
    static constexpr std::int64_t kSandwichId = 11;   // 9.00, VAT
    static constexpr std::int64_t kWaterId = 12;      // 2.20, included tax
    static constexpr std::int64_t kServiceChargeId = 99;
    static constexpr std::int64_t kTableId = 5;
    static constexpr std::int64_t kCashMethodId = 1;
    static constexpr std::int64_t kCardMethodId = 2;
    static constexpr std::int64_t kAccountMethodId = 3; // the customer-account (credit) method
    static const std::int64_t kStartMicros;             // 2026-03-01T10:00:00Z

    // The store lives in `folder` when one is given, else in a temporary folder of its own.
    explicit SellFixture(const QString &folder = {});

    AppDatabase &db() { return *m_database; }
    SellService &sell() { return *m_sell; }

    Product product(std::int64_t id);
    PaymentMethod paymentMethod(std::int64_t id);
    Cashier cashier() const { return {std::int64_t(7), QStringLiteral("Mona")}; }
    // Opens a session of the fixture's configuration.
    LocalSession openTill(double openingCash = 100.0);
    // A draft of the session with the given products, one tap each.
    LocalOrder draftWith(const QString &sessionUuid, const std::vector<std::int64_t> &productIds);
    // Marks an order paid the way validation does, without going through payments.
    void markPaid(const QString &orderUuid);
    // Stores the till settings text as the back office sends it.
    void setTillSettings(const QString &json);
    void setServiceCharge(double percent, bool on = true);
    // The store's content of the sales tables, to show that a refused operation changed nothing.
    QString salesSnapshot();
    // From now on, each time watchers are told of a write, records in m_unbalanced the name of every order whose
    // stored total is not the sum of its lines or whose paid amount is not the sum of its payments.
    void watchTotals();

    QStringList m_unbalanced;

    QTemporaryDir m_dir;
    std::unique_ptr<AppDatabase> m_database;
    std::unique_ptr<SellService> m_sell;
    std::int64_t m_nowMicros;
    int m_uuidCount = 0;
};

} // namespace zarvo::test
