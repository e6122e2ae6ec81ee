/*
 * Extends the seeded till with a second account method and untaxed products, for tests about
 * payments. The base constructor has already stored methods 1 to 3 and the configuration, so this
 * one replaces those rows and records instead of inserting them. The record helpers write a whole
 * JSON record each time, and tests can call them again later to change the setup.
 */
#include "support/sell_payments_fixture.h"

#include "data/master_tables.h"

namespace zarvo::test {

SellPaymentsFixture::SellPaymentsFixture(const QString &folder) : SellFixture(folder)
{
    AppDatabase &store = db();
    const auto addMethod = [&store](std::int64_t id, const char *name, bool cash, std::int64_t sequence) {
        store.insertOrReplace(PaymentMethodsCompanion::insert(QString::fromUtf8(name), id, cash, {}, sequence));
    };
    // Sequences out of id order, so that ordering by sequence shows.
    addMethod(kCashId, "Cash", true, 2);
    addMethod(kCardId, "Card", false, 1);
    addMethod(kAccountId, "Customer Account", false, 5);
    addMethod(kSecondAccountId, "House Account", false, 6);
    // The card gets no call here, so it keeps the fuller record from the base fixture, where the
    // value is false too.
    setSplitTransactions(kCashId, QStringLiteral("false"));
    setSplitTransactions(kAccountId, QStringLiteral("true"));
    setSplitTransactions(kSecondAccountId, QStringLiteral("true"));
    listMethods({kCashId, kCardId, kAccountId, kSecondAccountId});

    store.insert(ProductsCompanion::insert(kPlatterId, QStringLiteral("Platter"), 12.0, kPlatterId, {}, {},
                                           QStringLiteral("[]"), QStringLiteral("[]")));
    store.insert(ProductsCompanion::insert(kCakeId, QStringLiteral("Cake"), 10.0, kCakeId, {}, {}, QStringLiteral("[]"),
                                           QStringLiteral("[]")));
}

PaymentMethod SellPaymentsFixture::method(std::int64_t id)
{
    return db().selectSingle<PaymentMethod>(Query().eq(QStringLiteral("id"), id));
}

// Keeps the order given, and an empty list gives "payment_method_ids": []. The record is replaced
// whole, so the configuration's name from the base fixture is no longer in it.
void SellPaymentsFixture::listMethods(const std::vector<std::int64_t> &ids)
{
    QStringList listed;
    for (const std::int64_t id : ids)
        listed << QString::number(id);
    db().insertOrReplace(MasterRecordsCompanion::insert(
        QStringLiteral("pos.config"), kConfigId,
        QStringLiteral(R"({"id": %1, "payment_method_ids": [%2]})").arg(kConfigId).arg(listed.join(u','))));
}

// `json` goes in unquoted, so a test can pass true, null or a quoted string to try other forms of
// the value.
void SellPaymentsFixture::setSplitTransactions(std::int64_t methodId, const QString &json)
{
    db().insertOrReplace(MasterRecordsCompanion::insert(
        QStringLiteral("pos.payment.method"), methodId,
        QStringLiteral(R"({"id": %1, "split_transactions": %2})").arg(methodId).arg(json)));
}

void SellPaymentsFixture::setPartner(std::int64_t partnerId, const QString &json)
{
    db().insertOrReplace(MasterRecordsCompanion::insert(QStringLiteral("res.partner"), partnerId, json));
}

LocalOrder SellPaymentsFixture::paidSale(const QString &sessionUuid, const std::vector<std::int64_t> &productIds,
                                         std::optional<std::int64_t> customerId, double onAccount)
{
    // The customer is set before the account payment, so the order already carries it by then.
    // What is due is worked out from the order as stored after that payment: Platter and Cake make
    // 22.00, and with 5.00 on account 17.00 is left for cash. When nothing is left, no cash
    // payment is added.
    const LocalOrder draft = draftWith(sessionUuid, productIds);
    if (customerId)
        sell().setCustomer(draft.uuid, *customerId);
    if (onAccount > 0)
        sell().payOnAccount(draft.uuid, {}, onAccount);
    const Decimal rest = sell().due(sell().order(draft.uuid));
    if (rest > Decimal(0))
        sell().addPayment(draft.uuid, method(kCashId), rest.toDouble());
    return sell().validate(draft.uuid);
}

} // namespace zarvo::test
