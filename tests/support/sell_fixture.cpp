/*
 * Builds a seeded store with a sales service on top, and gives tests short ways to reach a wanted
 * state. The constructor opens the database first, since the service keeps working on it, then
 * inserts the master data straight into the store. The helpers for sessions and drafts go through
 * the service, while those for settings and the paid state write to the store directly. Clock and
 * uuids come from counters in the fixture, so the same steps give the same rows in every run.
 */
#include "support/sell_fixture.h"

#include "data/device_tables.h"
#include "data/master_tables.h"

#include <QDir>

namespace zarvo::test {

// Microseconds since the Unix epoch: seconds times a million, in 64 bits because the product is
// far beyond 32.
const std::int64_t SellFixture::kStartMicros = 1772359200LL * 1000000LL;

SellFixture::SellFixture(const QString &folder) : m_nowMicros(kStartMicros)
{
    m_database =
        std::make_unique<AppDatabase>(QDir(folder.isEmpty() ? m_dir.path() : folder).filePath(AppDatabase::fileName()));
    m_sell = std::make_unique<SellService>(
        *m_database,
        [this] {
            const DateTime now = DateTime::local(m_nowMicros);
            // Moves on after the value is taken, so the first reading is the start instant itself
            // and the second is 10:00:01.
            m_nowMicros += 1000000;
            return now;
        },
        [this] { return QStringLiteral("uuid-%1").arg(++m_uuidCount); });

    AppDatabase &store = db();
    store.saveProfile(ServerProfilesCompanion::insert(
        QStringLiteral("https://office.example"), QStringLiteral("till"), 2, QStringLiteral("Till"), {}, {},
        std::optional(kConfigId), std::optional(QStringLiteral("Main bar")), {}, {}, std::optional(kDeviceId)));
    store.insert(TaxesCompanion::insert(QStringLiteral("VAT 15%"), 15, QStringLiteral("percent"), kVatId, false, 1));
    store.insert(
        TaxesCompanion::insert(QStringLiteral("Incl. 10%"), 10, QStringLiteral("percent"), kIncludedTaxId, true, 2));
    // `taxes` is a JSON list of tax ids and must match the taxes inserted above: "[1]" is the VAT,
    // "[2]" the included tax.
    const auto addProduct = [&store](std::int64_t id, const char *name, double price, const char *taxes) {
        store.insert(ProductsCompanion::insert(id, QString::fromUtf8(name), price, id, {}, {}, QStringLiteral("[]"),
                                               QString::fromUtf8(taxes)));
    };
    addProduct(kCoffeeId, "Coffee", 3.5, "[]");
    addProduct(kSandwichId, "Sandwich", 9.0, "[1]");
    addProduct(kWaterId, "Water", 2.2, "[2]");
    addProduct(kServiceChargeId, "Service charge", 0.0, "[]");
    // Writes each method twice, as a row and as a JSON record; whether it is a customer account
    // stands only in the record, as "split_transactions". The id goes in first and fills both %1
    // places, so method 3 gets "id":3 and "sequence":3. The other three texts are then put in
    // together, so a percent sign in a name is not taken for a place.
    const auto addMethod = [&store](std::int64_t id, const char *name, bool cash, bool account) {
        store.insert(PaymentMethodsCompanion::insert(QString::fromUtf8(name), id, cash, {}, id));
        store.insert(MasterRecordsCompanion::insert(
            QStringLiteral("pos.payment.method"), id,
            QStringLiteral(R"({"id":%1,"name":"%2","is_cash_count":%3,"split_transactions":%4,"sequence":%1})")
                .arg(id)
                .arg(QString::fromUtf8(name), cash ? QStringLiteral("true") : QStringLiteral("false"),
                     account ? QStringLiteral("true") : QStringLiteral("false"))));
    };
    addMethod(kCashMethodId, "Cash", true, false);
    addMethod(kCardMethodId, "Card", false, false);
    addMethod(kAccountMethodId, "Customer account", false, true);
    // The ids are written out here, so they must be kept in step with the method constants.
    store.insert(
        MasterRecordsCompanion::insert(QStringLiteral("pos.config"), kConfigId,
                                       QStringLiteral(R"({"id":1,"name":"Main bar","payment_method_ids":[1,2,3]})")));
    store.insert(RestaurantFloorsCompanion::insert(QStringLiteral("Terrace"), 1));
    store.insert(RestaurantTablesCompanion::insert(1, 12, kTableId, 4));
}

Product SellFixture::product(std::int64_t id)
{
    return db().selectSingle<Product>(Query().eq(QStringLiteral("id"), id));
}

PaymentMethod SellFixture::paymentMethod(std::int64_t id)
{
    return db().selectSingle<PaymentMethod>(Query().eq(QStringLiteral("id"), id));
}

LocalSession SellFixture::openTill(double openingCash)
{
    return sell().startSession(cashier(), kConfigId, QStringLiteral("float counted"), openingCash);
}

LocalOrder SellFixture::draftWith(const QString &sessionUuid, const std::vector<std::int64_t> &productIds)
{
    const LocalOrder draft = sell().draftFor(cashier(), sessionUuid);
    for (const std::int64_t id : productIds)
        sell().addProduct(draft.uuid, product(id));
    // Read again, because `draft` is a copy from before the products were added.
    return sell().order(draft.uuid);
}

void SellFixture::markPaid(const QString &orderUuid)
{
    // Only the state is set: no payment row is made and the order's paid amount stays as it was.
    LocalOrdersCompanion paid;
    paid.state = QStringLiteral("paid");
    db().update(paid, Query().eq(QStringLiteral("uuid"), orderUuid));
}

void SellFixture::setTillSettings(const QString &json)
{
    db().setValue(QStringLiteral("pos.settings"), json);
}

// Replaces the whole settings text, so anything stored before with setTillSettings is gone. With
// 12.5 the text holds true, 12.5 and product 99; arg() writes the number with a decimal point
// whatever the locale, as JSON needs.
void SellFixture::setServiceCharge(double percent, bool on)
{
    setTillSettings(QStringLiteral(R"({"service_charge": %1, "service_charge_percent": %2, )"
                                   R"("service_charge_product_id": %3})")
                        .arg(on ? QStringLiteral("true") : QStringLiteral("false"))
                        .arg(percent)
                        .arg(kServiceChargeId));
}

// Two snapshots are equal when these five tables and both counters are; a change anywhere else
// does not show. Rows are sorted by key so that storage order cannot matter. The sort is by text,
// "uuid-10" before "uuid-2", which is enough for comparing.
QString SellFixture::salesSnapshot()
{
    QString text;
    const auto dump = [&text](const QString &table, const auto &rows) {
        text += table + QLatin1Char('\n');
        for (const auto &row : rows)
            text += row.table().rowText(row) + QLatin1Char('\n');
    };
    dump(QStringLiteral("sessions"), db().select<LocalSession>(Query().orderBy(QStringLiteral("uuid"))));
    dump(QStringLiteral("orders"), db().select<LocalOrder>(Query().orderBy(QStringLiteral("uuid"))));
    dump(QStringLiteral("lines"), db().select<LocalOrderLine>(Query().orderBy(QStringLiteral("uuid"))));
    dump(QStringLiteral("payments"), db().select<LocalPayment>(Query().orderBy(QStringLiteral("uuid"))));
    dump(QStringLiteral("kitchen"), db().select<KitchenSentData>(Query().orderBy(QStringLiteral("line_key"))));
    text += QStringLiteral("order_seq=") + db().getValue(QStringLiteral("sell.order_seq")).value_or(QString()) +
            QStringLiteral(" z_seq=") + db().getValue(QStringLiteral("sell.z_seq")).value_or(QString());
    return text;
}

void SellFixture::watchTotals()
{
    // The database is also the context object, so the connection ends with it, while
    // `m_unbalanced`, declared earlier, is still alive. Every signal checks all orders again, so
    // an order that stays unbalanced is listed once per signal. Lines of 10.35 and 3.50, for
    // example, need a stored total of 13.85.
    QObject::connect(m_database.get(), &AppDatabase::tablesChanged, m_database.get(), [this] {
        for (const LocalOrder &order : db().select<LocalOrder>()) {
            Decimal sum;
            for (const LocalOrderLine &line :
                 db().select<LocalOrderLine>(Query().eq(QStringLiteral("order_uuid"), order.uuid)))
                sum += Pricing::dec(line.subtotalIncl);
            Decimal paid;
            for (const LocalPayment &payment :
                 db().select<LocalPayment>(Query().eq(QStringLiteral("order_uuid"), order.uuid)))
                paid += Pricing::dec(payment.amount);
            if (!(Pricing::dec(order.amountTotal) == sum) || !(Pricing::dec(order.amountPaid) == paid))
                m_unbalanced << order.name;
        }
    });
}

} // namespace zarvo::test
