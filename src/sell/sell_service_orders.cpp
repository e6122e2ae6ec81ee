#include "sell/sell_service.h"

#include "data/device_tables.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <stdexcept>
#include <unordered_map>

namespace zarvo {

namespace {

const QString kOrderSeqKey = QStringLiteral("sell.order_seq");

// "Z1-00042": the till's device id and the till-wide order number, at least five digits.
QString orderName(std::int64_t deviceId, std::int64_t number)
{
    return QStringLiteral("Z%1-%2").arg(deviceId).arg(number, 5, 10, QLatin1Char('0'));
}

std::vector<std::int64_t> decodeTaxIds(const QString &text)
{
    const nlohmann::ordered_json json = nlohmann::ordered_json::parse(text.toStdString());
    if (!json.is_array())
        throw std::invalid_argument("A line's taxes are not a JSON list");
    std::vector<std::int64_t> ids;
    ids.reserve(json.size());
    for (const auto &id : json) {
        if (!id.is_number_integer())
            throw std::invalid_argument("A line's tax id is not an integer");
        ids.push_back(id.get<std::int64_t>());
    }
    return ids;
}

std::optional<QString> trimmedNote(const std::optional<QString> &note)
{
    if (!note)
        return std::nullopt;
    QString trimmed = note->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// A quantity or percent is stored as entered, but only a number that can be priced is worth storing.
void requireFinite(double value)
{
    if (!std::isfinite(value))
        throw DecimalFormatError(QString::number(value).toStdString());
}

} // namespace

LocalOrder SellService::newOrder(const CashierRef &cashier, const QString &sessionUuid, const NewOrderOptions &options)
{
    // The session's sequence and the till's order counter are read and advanced together with the insert,
    // so a failure leaves neither a used number nor a gap.
    const QString uuid = m_store.transaction([&] {
        const LocalSession current = session(sessionUuid);
        if (current.state != u"opened")
            throw SellException(SellCode::SessionNotOpen);
        const std::optional<ServerProfile> profile = m_store.getProfile();
        const std::int64_t deviceId = profile && profile->deviceId ? *profile->deviceId : 0;
        const std::int64_t number = takeNextNumber(kOrderSeqKey);

        LocalOrdersCompanion row = LocalOrdersCompanion::insert(
            newUuid(), sessionUuid, orderName(deviceId, number), current.nextSequence, now(), options.tableId,
            std::int64_t(options.guests), {}, cashier.employeeId, cashier.name);
        row.refundOfUuid = options.refundOf;
        m_store.insert(row);

        LocalSessionsCompanion advance;
        advance.nextSequence = current.nextSequence + 1;
        m_store.update(advance, Query().eq(QStringLiteral("uuid"), sessionUuid));
        return row.uuid.value();
    });
    return order(uuid);
}

LocalOrder SellService::draftFor(const CashierRef &cashier, const QString &sessionUuid, const DraftOptions &options)
{
    if (options.tableId && !options.newBill) {
        std::vector<LocalOrder> bills = tableBills(sessionUuid, *options.tableId);
        if (!bills.empty())
            return std::move(bills.front());
    }
    return newOrder(cashier, sessionUuid, {.guests = options.guests, .refundOf = {}, .tableId = options.tableId});
}

void SellService::addProduct(const QString &orderUuid, const Product &product, const std::optional<QString> &note,
                             double qty)
{
    requireFinite(qty);
    const LocalOrder draft = ensureDraft(orderUuid);
    if (draft.refundOfUuid)
        throw SellException(SellCode::RefundLocked);
    const std::vector<LocalOrderLine> lines = linesOf(orderUuid);
    const std::optional<QString> lineNote = trimmedNote(note);

    if (!lineNote) {
        for (const LocalOrderLine &existing : lines) {
            if (existing.productId == product.id && !existing.note && existing.discount == 0.0 &&
                existing.priceUnit == product.lstPrice) {
                setQty(existing.uuid, existing.qty + qty);
                return;
            }
        }
    }

    const std::int64_t position = lines.empty() ? 1 : lines.back().position + 1;
    m_store.insert(LocalOrderLinesCompanion::insert(newUuid(), orderUuid, position, product.id, product.displayName,
                                                    qty, product.lstPrice, {}, lineNote, product.taxIds));
    recompute(orderUuid);
}

void SellService::setQty(const QString &lineUuid, double qty)
{
    requireFinite(qty);
    const LocalOrderLine current = line(lineUuid);
    const LocalOrder draft = ensureDraft(current.orderUuid);
    const Query byUuid = Query().eq(QStringLiteral("uuid"), lineUuid);
    // A refund line counts down from zero and never gives back more than the sale has left.
    if (draft.refundOfUuid && current.refundedLineUuid ? refundLineQtyRemoves(current, qty) : qty <= 0) {
        m_store.remove<LocalOrderLine>(byUuid);
    } else {
        LocalOrderLinesCompanion change;
        change.qty = qty;
        m_store.update(change, byUuid);
    }
    recompute(current.orderUuid);
}

void SellService::setNote(const QString &lineUuid, const QString &note)
{
    const LocalOrderLine current = line(lineUuid);
    ensureDraft(current.orderUuid);
    LocalOrderLinesCompanion change;
    change.note = trimmedNote(note);
    m_store.update(change, Query().eq(QStringLiteral("uuid"), lineUuid));
}

void SellService::setDiscount(const QString &lineUuid, double percent)
{
    // Written so that a percent that is not a number is refused too.
    if (!(percent >= 0 && percent <= 100))
        throw SellException(SellCode::BadDiscount);
    const LocalOrderLine current = line(lineUuid);
    if (percent > current.discount && !sellRules().discount)
        throw SellException(SellCode::DiscountsOff);
    // A refund pays back what the sale took, at the sale's price and discount.
    if (ensureDraft(current.orderUuid).refundOfUuid)
        throw SellException(SellCode::RefundLocked);
    LocalOrderLinesCompanion change;
    change.discount = percent;
    m_store.update(change, Query().eq(QStringLiteral("uuid"), lineUuid));
    recompute(current.orderUuid);
}

void SellService::setPrice(const QString &lineUuid, double priceUnit)
{
    // Checked after rounding, the value that is stored.
    const Decimal price = money(priceUnit);
    if (price.isNegative())
        throw SellException(SellCode::NegativeAmount);
    const LocalOrderLine current = line(lineUuid);
    if (ensureDraft(current.orderUuid).refundOfUuid)
        throw SellException(SellCode::RefundLocked);
    LocalOrderLinesCompanion change;
    change.priceUnit = price.toDouble();
    m_store.update(change, Query().eq(QStringLiteral("uuid"), lineUuid));
    recompute(current.orderUuid);
}

void SellService::clearLines(const QString &orderUuid)
{
    ensureDraft(orderUuid);
    m_store.remove<LocalOrderLine>(Query().eq(QStringLiteral("order_uuid"), orderUuid));
    recompute(orderUuid);
}

void SellService::discardDraft(const QString &orderUuid)
{
    ensureDraft(orderUuid);
    deleteOrder(orderUuid);
}

void SellService::deleteOrder(const QString &orderUuid)
{
    const Query byOrder = Query().eq(QStringLiteral("order_uuid"), orderUuid);
    m_store.remove<KitchenSentData>(byOrder);
    m_store.remove<LocalOrderLine>(byOrder);
    m_store.remove<LocalPayment>(byOrder);
    m_store.remove<LocalOrder>(Query().eq(QStringLiteral("uuid"), orderUuid));
}

void SellService::setGuests(const QString &orderUuid, int guests)
{
    ensureDraft(orderUuid);
    LocalOrdersCompanion change;
    change.customerCount = std::int64_t(std::max(guests, 1));
    m_store.update(change, Query().eq(QStringLiteral("uuid"), orderUuid));
}

void SellService::setCustomer(const QString &orderUuid, std::int64_t customerId)
{
    ensureDraft(orderUuid);
    LocalOrdersCompanion change;
    change.partnerId = std::optional<std::int64_t>(customerId);
    m_store.update(change, Query().eq(QStringLiteral("uuid"), orderUuid));
}

QString SellService::serviceChargeName(double percent)
{
    return QStringLiteral("Service charge ") + Pricing::dec(percent).normalized().toQString() + QLatin1Char('%');
}

// ---- Recompute -----------------------------------------------------------------------------------------

void SellService::recompute(const QString &orderUuid)
{
    recomputeLines(orderUuid);
    applyServiceCharge(orderUuid);
    recomputeLines(orderUuid);
}

void SellService::recomputeLines(const QString &orderUuid)
{
    std::unordered_map<std::int64_t, TaxRule> taxes;
    for (const Taxe &tax : m_store.select<Taxe>())
        taxes.emplace(tax.id, TaxRule{Pricing::dec(tax.amount), tax.amountType, tax.priceInclude});

    Decimal total;
    Decimal tax;
    std::vector<TaxRule> rules;
    for (const LocalOrderLine &current : linesOf(orderUuid)) {
        rules.clear();
        for (const std::int64_t id : decodeTaxIds(current.taxIds)) {
            if (const auto found = taxes.find(id); found != taxes.end())
                rules.push_back(found->second);
        }
        const LineAmounts amounts = m_pricing.line(Pricing::dec(current.discount), Pricing::dec(current.priceUnit),
                                                   Pricing::dec(current.qty), rules);
        const double subtotal = amounts.subtotal.toDouble();
        const double subtotalIncl = amounts.subtotalIncl.toDouble();
        // Most lines keep their amounts on a tap; rewriting them would only cost time.
        if (subtotal != current.subtotal || subtotalIncl != current.subtotalIncl) {
            LocalOrderLinesCompanion change;
            change.subtotal = subtotal;
            change.subtotalIncl = subtotalIncl;
            m_store.update(change, Query().eq(QStringLiteral("uuid"), current.uuid));
        }
        total += amounts.subtotalIncl;
        tax += amounts.tax();
    }

    const double amountTotal = total.toDouble();
    const double amountTax = tax.toDouble();
    const LocalOrder current = order(orderUuid);
    if (current.amountTotal == amountTotal && current.amountTax == amountTax)
        return;
    LocalOrdersCompanion totals;
    totals.amountTotal = amountTotal;
    totals.amountTax = amountTax;
    m_store.update(totals, Query().eq(QStringLiteral("uuid"), orderUuid));
}

void SellService::applyServiceCharge(const QString &orderUuid)
{
    const SellRules rules = sellRules();
    if (!rules.serviceChargeProductId)
        return;
    const std::int64_t productId = *rules.serviceChargeProductId;
    const LocalOrder current = order(orderUuid);
    if (current.state != u"draft" || current.refundOfUuid)
        return;

    std::vector<const LocalOrderLine *> chargeLines;
    std::int64_t lastPosition = 0;
    Decimal base;
    const std::vector<LocalOrderLine> lines = linesOf(orderUuid);
    for (const LocalOrderLine &existing : lines) {
        if (existing.productId == productId) {
            chargeLines.push_back(&existing);
        } else {
            base += Pricing::dec(existing.subtotalIncl);
            lastPosition = std::max(lastPosition, existing.position);
        }
    }

    Decimal charge;
    const Decimal percent = Pricing::dec(rules.serviceChargePercent);
    if (rules.serviceCharge && percent > Decimal(0) && base > Decimal(0))
        charge = m_pricing.round((base * percent).divide(Decimal(100), 10));

    const bool keepFirst = charge > Decimal(0);
    for (std::size_t i = keepFirst ? 1 : 0; i < chargeLines.size(); ++i)
        m_store.remove<LocalOrderLine>(Query().eq(QStringLiteral("uuid"), chargeLines[i]->uuid));
    if (!keepFirst)
        return;

    const std::int64_t position = lastPosition + 1;
    const QString name = serviceChargeName(rules.serviceChargePercent);
    const double amount = charge.toDouble();
    if (!chargeLines.empty()) {
        const LocalOrderLine &kept = *chargeLines.front();
        if (kept.position == position && kept.productName == name && kept.qty == 1.0 && kept.priceUnit == amount &&
            kept.discount == 0.0 && kept.taxIds == u"[]" && kept.subtotal == amount && kept.subtotalIncl == amount)
            return;
        LocalOrderLinesCompanion change;
        change.position = position;
        change.productName = name;
        change.qty = 1.0;
        change.priceUnit = amount;
        change.discount = 0.0;
        change.taxIds = QStringLiteral("[]");
        change.subtotal = amount;
        change.subtotalIncl = amount;
        m_store.update(change, Query().eq(QStringLiteral("uuid"), kept.uuid));
    } else {
        m_store.insert(LocalOrderLinesCompanion::insert(newUuid(), orderUuid, position, productId, name, 1.0, amount,
                                                        0.0, {}, QStringLiteral("[]"), amount, amount));
    }
}

} // namespace zarvo
