#pragma once

#include "support/sell_fixture.h"

#include <QString>

#include <cstdint>
#include <vector>

// The statement must fail with this sales rule and message.
#define EXPECT_SELL_REFUSAL(statement, expected, expectedMessage)                                                      \
    do {                                                                                                               \
        try {                                                                                                          \
            statement;                                                                                                 \
            ADD_FAILURE() << "no failure from " #statement;                                                            \
        } catch (const ::zarvo::SellException &failure) {                                                              \
            EXPECT_EQ(failure.kind(), expected) << failure.what();                                                     \
            EXPECT_EQ(failure.message(), QString::fromUtf8(expectedMessage)) << failure.what();                        \
        }                                                                                                              \
    } while (false)

namespace zarvo::test {

// The sales fixture with a second customer-account method beside its cash, card and account methods, all
// listed by the configuration (the first account method by sequence is its credit method), sequences out of
// id order, and two plainly priced products without taxes.
class SellPaymentsFixture : public SellFixture {
protected:
    static constexpr std::int64_t kCashId = kCashMethodId;
    static constexpr std::int64_t kCardId = kCardMethodId;
    static constexpr std::int64_t kAccountId = kAccountMethodId;
    static constexpr std::int64_t kSecondAccountId = 4;
    static constexpr std::int64_t kPlatterId = 13; // 12.00, no tax
    static constexpr std::int64_t kCakeId = 14;    // 10.00, no tax
    static constexpr std::int64_t kCustomerId = 42;

    explicit SellPaymentsFixture(const QString &folder = {});

    PaymentMethod method(std::int64_t id);
    // The configuration's "pos.config" record listing these methods.
    void listMethods(const std::vector<std::int64_t> &ids);
    // The method's "pos.payment.method" record, with "split_transactions" as the JSON text given.
    void setSplitTransactions(std::int64_t methodId, const QString &json);
    void setPartner(std::int64_t partnerId, const QString &json);

    // A paid sale of the products, with the customer when given, paid on account up to `onAccount` and in
    // cash for the rest.
    LocalOrder paidSale(const QString &sessionUuid, const std::vector<std::int64_t> &productIds,
                        std::optional<std::int64_t> customerId = {}, double onAccount = 0.0);
};

} // namespace zarvo::test
