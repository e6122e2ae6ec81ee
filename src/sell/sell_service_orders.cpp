#include "sell/sell_service.h"

#include "sell/line_taxes.h"

#include "data/device_tables.h"

#include <QHash>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace zarvo {

namespace {

const QString kOrderSeqKey = QStringLiteral("sell.order_seq");

// "Z1-00042": the till's device id and the till-wide order number, at least five digits.
QString orderName(std::int64_t deviceId, std::int64_t number)
{
    return QStringLiteral("Z%1-%2").arg(deviceId).arg(number, 5, 10, QLatin1Char('0'));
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

struct SellService::PricedLines {
    // Beyond this many amounts the memo starts afresh, so a long-running till does not grow without bound.
    static constexpr std::size_t kLimit = 20000;
    using Figures = std::tuple<double, double, double>; // discount, unit price, quantity
    using Amounts = std::pair<double, double>;          // subtotal, subtotal incl.
    // By the tax rules' text (see LinePricer::rulesText).
    std::unordered_map<std::string, std::map<Figures, Amounts>> byRules;
    std::size_t size = 0;
};

// Prices lines with the taxes they carry, as the taxes table stands now. An order repeats a handful of tax
// lists, prices and quantities over many lines, so within one operation each tax list is decoded once and
// each stored number is read as a decimal once; amounts come from the memo whenever the same rules and figures
// were priced before.
class SellService::LinePricer {
public:
    LinePricer(AppDatabase &store, const Pricing &pricing, PricedLines &memo)
        : m_pricing(pricing), m_memo(memo), m_taxes(loadTaxRules(store))
    {
        // Only here, where no pricer holds a part of it.
        if (m_memo.size > PricedLines::kLimit) {
            m_memo.byRules.clear();
            m_memo.size = 0;
        }
    }

    // Sets the line's amounts; true when they changed.
    bool price(LocalOrderLine &line)
    {
        auto rules = m_rulesByText.find(line.taxIds);
        if (rules == m_rulesByText.end()) {
            TaxList decoded{taxRulesOf(line.taxIds, m_taxes)};
            decoded.priced = &m_memo.byRules[rulesText(decoded.rules)];
            rules = m_rulesByText.insert(line.taxIds, std::move(decoded));
        }
        const PricedLines::Figures figures{line.discount, line.priceUnit, line.qty};
        auto priced = rules->priced->find(figures);
        if (priced == rules->priced->end()) {
            const LineAmounts amounts =
                m_pricing.line(dec(line.discount), dec(line.priceUnit), dec(line.qty), rules->rules);
            priced = rules->priced
                         ->emplace(figures,
                                   PricedLines::Amounts{amounts.subtotal.toDouble(), amounts.subtotalIncl.toDouble()})
                         .first;
            ++m_memo.size;
        }
        const auto [subtotal, subtotalIncl] = priced->second;
        if (subtotal == line.subtotal && subtotalIncl == line.subtotalIncl)
            return false;
        line.subtotal = subtotal;
        line.subtotalIncl = subtotalIncl;
        return true;
    }

    // Pricing::dec of a stored number.
    const Decimal &dec(double value)
    {
        auto found = m_decimals.find(value);
        if (found == m_decimals.end())
            found = m_decimals.emplace(value, Pricing::dec(value)).first;
        return found->second;
    }

private:
    struct TaxList {
        std::vector<TaxRule> rules;
        std::map<PricedLines::Figures, PricedLines::Amounts> *priced = nullptr;
    };

    // Everything pricing reads of the rules, in order; the amount with its scale, the type with its length.
    static std::string rulesText(const std::vector<TaxRule> &rules)
    {
        std::string text;
        for (const TaxRule &rule : rules) {
            const std::string type = rule.amountType.toStdString();
            text += rule.amount.toString() + ' ' + std::to_string(type.size()) + ':' + type +
                    (rule.priceInclude ? " 1;" : " 0;");
        }
        return text;
    }

    const Pricing &m_pricing;
    PricedLines &m_memo;
    TaxRulesById m_taxes;
    QHash<QString, TaxList> m_rulesByText;
    std::unordered_map<double, Decimal> m_decimals;
};

SellService::PricedLines &SellService::pricedLines()
{
    if (!m_pricedLines)
        m_pricedLines = std::make_shared<PricedLines>();
    return *m_pricedLines;
}

LocalOrder SellService::newOrder(const Cashier &cashier, const QString &sessionUuid, const NewOrderOptions &options)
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

LocalOrder SellService::draftFor(const Cashier &cashier, const QString &sessionUuid, const DraftOptions &options)
{
    if (options.tableId && !options.newBill) {
        std::vector<LocalOrder> bills = tableBills(sessionUuid, *options.tableId);
        if (!bills.empty())
            return std::move(bills.front());
    }
    return newOrder(cashier, sessionUuid, {.guests = options.guests, .refundOf = {}, .tableId = options.tableId});
}

LocalOrder SellService::takeUpDraft(const QString &orderUuid, const Cashier &cashier)
{
    m_store.transaction([&] {
        ensureDraft(orderUuid);
        LocalOrdersCompanion change;
        change.employeeId = cashier.employeeId;
        change.employeeName = cashier.name;
        change.createdAt = now();
        m_store.update(change, Query().eq(QStringLiteral("uuid"), orderUuid));
    });
    return order(orderUuid);
}

void SellService::addProduct(const QString &orderUuid, const Product &product, const std::optional<QString> &note,
                             double qty)
{
    requireFinite(qty);
    // The line and the totals it changes are one commit: watchers never see one without the other, and a
    // failure leaves the order as it was.
    m_store.transaction([&] {
        const LocalOrder draft = ensureDraft(orderUuid);
        if (draft.refundOfUuid)
            throw SellException(SellCode::RefundLocked);
        const std::optional<QString> lineNote = trimmedNote(note);
        // The order's lines are read once: the merge, the next position and the recompute all use them.
        std::vector<LocalOrderLine> lines = linesOf(orderUuid);
        LinePricer pricer(m_store, m_pricing, pricedLines());

        if (!lineNote) {
            const auto plain = std::find_if(lines.begin(), lines.end(), [&](const LocalOrderLine &line) {
                return line.productId == product.id && !line.note && line.discount == 0.0 &&
                       line.priceUnit == product.lstPrice;
            });
            if (plain != lines.end()) {
                const double merged = plain->qty + qty;
                requireFinite(merged);
                const Query byUuid = Query().eq(QStringLiteral("uuid"), plain->uuid);
                if (merged <= 0) {
                    m_store.remove<LocalOrderLine>(byUuid);
                    lines.erase(plain);
                } else {
                    plain->qty = merged;
                    pricer.price(*plain);
                    LocalOrderLinesCompanion change;
                    change.qty = merged;
                    change.subtotal = plain->subtotal;
                    change.subtotalIncl = plain->subtotalIncl;
                    m_store.update(change, byUuid);
                }
                recompute(draft, lines, pricer);
                return;
            }
        }

        const std::int64_t position = lines.empty() ? 1 : lines.back().position + 1;
        // Stored with its amounts, so that the recompute has only the order's totals and service charge to write.
        LocalOrderLine added{
            newUuid(), orderUuid,      position, product.id, product.displayName, qty, product.lstPrice, 0.0,
            lineNote,  product.taxIds, 0.0,      0.0,        std::nullopt};
        pricer.price(added);
        m_store.insert(added.toCompanion());
        lines.push_back(std::move(added));
        recompute(draft, lines, pricer);
    });
}

void SellService::setQty(const QString &lineUuid, double qty)
{
    requireFinite(qty);
    m_store.transaction([&] {
        LocalOrderLine current = line(lineUuid);
        const LocalOrder draft = ensureDraft(current.orderUuid);
        const Query byUuid = Query().eq(QStringLiteral("uuid"), lineUuid);
        LinePricer pricer(m_store, m_pricing, pricedLines());
        // A refund line counts down from zero and never gives back more than the sale has left.
        if (draft.refundOfUuid && current.refundedLineUuid ? refundLineQtyRemoves(current, qty) : qty <= 0) {
            m_store.remove<LocalOrderLine>(byUuid);
        } else {
            // The line's new amounts go with its quantity in one write.
            current.qty = qty;
            pricer.price(current);
            LocalOrderLinesCompanion change;
            change.qty = qty;
            change.subtotal = current.subtotal;
            change.subtotalIncl = current.subtotalIncl;
            m_store.update(change, byUuid);
        }
        std::vector<LocalOrderLine> lines = linesOf(current.orderUuid);
        recompute(draft, lines, pricer);
    });
}

void SellService::setNote(const QString &lineUuid, const QString &note)
{
    m_store.transaction([&] {
        const LocalOrderLine current = line(lineUuid);
        ensureDraft(current.orderUuid);
        LocalOrderLinesCompanion change;
        change.note = trimmedNote(note);
        m_store.update(change, Query().eq(QStringLiteral("uuid"), lineUuid));
    });
}

void SellService::setDiscount(const QString &lineUuid, double percent)
{
    // Written so that a percent that is not a number is refused too.
    if (!(percent >= 0 && percent <= 100))
        throw SellException(SellCode::BadDiscount);
    m_store.transaction([&] {
        const LocalOrderLine current = line(lineUuid);
        if (percent > current.discount && !PosSettings::load(m_store).discount)
            throw SellException(SellCode::DiscountsOff);
        // A refund pays back what the sale took, at the sale's price and discount.
        const LocalOrder draft = ensureDraft(current.orderUuid);
        if (draft.refundOfUuid)
            throw SellException(SellCode::RefundLocked);
        LocalOrderLinesCompanion change;
        change.discount = percent;
        m_store.update(change, Query().eq(QStringLiteral("uuid"), lineUuid));
        recompute(draft);
    });
}

void SellService::setPrice(const QString &lineUuid, double priceUnit)
{
    // Checked after rounding, the value that is stored.
    const Decimal price = money(priceUnit);
    if (price.isNegative())
        throw SellException(SellCode::NegativeAmount);
    m_store.transaction([&] {
        const LocalOrderLine current = line(lineUuid);
        const LocalOrder draft = ensureDraft(current.orderUuid);
        if (draft.refundOfUuid)
            throw SellException(SellCode::RefundLocked);
        LocalOrderLinesCompanion change;
        change.priceUnit = price.toDouble();
        m_store.update(change, Query().eq(QStringLiteral("uuid"), lineUuid));
        recompute(draft);
    });
}

void SellService::clearLines(const QString &orderUuid)
{
    m_store.transaction([&] {
        const LocalOrder draft = ensureDraft(orderUuid);
        m_store.remove<LocalOrderLine>(Query().eq(QStringLiteral("order_uuid"), orderUuid));
        recompute(draft);
    });
}

void SellService::discardDraft(const QString &orderUuid)
{
    ensureDraft(orderUuid);
    deleteOrder(orderUuid);
}

void SellService::deleteOrder(const QString &orderUuid)
{
    // Together, so a failure never leaves an order row without its lines or lines without their order.
    m_store.transaction([&] {
        const Query byOrder = Query().eq(QStringLiteral("order_uuid"), orderUuid);
        m_store.remove<KitchenSentData>(byOrder);
        m_store.remove<LocalOrderLine>(byOrder);
        m_store.remove<LocalPayment>(byOrder);
        m_store.remove<LocalOrder>(Query().eq(QStringLiteral("uuid"), orderUuid));
    });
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

// Prices every line, brings the service-charge line up to date and stores the totals. Pricing the lines a
// second time after the service charge would only re-price the service-charge line, whose amounts are its
// charge, so the totals are summed from the lines as they now stand.
void SellService::recompute(const QString &orderUuid)
{
    recompute(order(orderUuid));
}

void SellService::recompute(const LocalOrder &current)
{
    std::vector<LocalOrderLine> lines = linesOf(current.uuid);
    LinePricer pricer(m_store, m_pricing, pricedLines());
    recompute(current, lines, pricer);
}

void SellService::recompute(const LocalOrder &current, std::vector<LocalOrderLine> &lines, LinePricer &pricer)
{
    recomputeLines(lines, pricer);
    applyServiceCharge(current, lines, pricer);

    Decimal total;
    Decimal tax;
    for (const LocalOrderLine &priced : lines) {
        const Decimal &incl = pricer.dec(priced.subtotalIncl);
        total += incl;
        tax += incl;
        tax -= pricer.dec(priced.subtotal);
    }
    const double amountTotal = total.toDouble();
    const double amountTax = tax.toDouble();
    if (current.amountTotal == amountTotal && current.amountTax == amountTax)
        return;
    LocalOrdersCompanion totals;
    totals.amountTotal = amountTotal;
    totals.amountTax = amountTax;
    m_store.update(totals, Query().eq(QStringLiteral("uuid"), current.uuid));
}

void SellService::recomputeLines(std::vector<LocalOrderLine> &lines, LinePricer &pricer)
{
    for (LocalOrderLine &current : lines) {
        // Most lines keep their amounts on a tap; rewriting them would only cost time.
        if (pricer.price(current)) {
            LocalOrderLinesCompanion change;
            change.subtotal = current.subtotal;
            change.subtotalIncl = current.subtotalIncl;
            m_store.update(change, Query().eq(QStringLiteral("uuid"), current.uuid));
        }
    }
}

void SellService::applyServiceCharge(const LocalOrder &current, std::vector<LocalOrderLine> &lines, LinePricer &pricer)
{
    const PosSettings rules = PosSettings::load(m_store);
    if (!rules.serviceChargeProductId)
        return;
    const std::int64_t productId = *rules.serviceChargeProductId;
    if (current.state != u"draft" || current.refundOfUuid)
        return;

    std::vector<std::size_t> chargeLines;
    std::int64_t lastPosition = 0;
    Decimal base;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].productId == productId) {
            chargeLines.push_back(i);
        } else {
            base += pricer.dec(lines[i].subtotalIncl);
            lastPosition = std::max(lastPosition, lines[i].position);
        }
    }

    Decimal charge;
    const Decimal percent = Pricing::dec(rules.serviceChargePercent);
    if (rules.serviceCharge && percent > Decimal(0) && base > Decimal(0))
        charge = m_pricing.round((base * percent).divide(Decimal(100), 10));

    const bool keepFirst = charge > Decimal(0);
    std::vector<bool> removed(lines.size(), false);
    for (std::size_t i = keepFirst ? 1 : 0; i < chargeLines.size(); ++i) {
        m_store.remove<LocalOrderLine>(Query().eq(QStringLiteral("uuid"), lines[chargeLines[i]].uuid));
        removed[chargeLines[i]] = true;
    }

    if (keepFirst) {
        // A kept line keeps its uuid and note; a new one is made for the order with the product's id.
        const bool reuse = !chargeLines.empty();
        LocalOrderLine charged = reuse ? lines[chargeLines.front()] : LocalOrderLine{};
        if (!reuse) {
            charged.uuid = newUuid();
            charged.orderUuid = current.uuid;
            charged.productId = productId;
        }
        const double amount = charge.toDouble();
        charged.position = lastPosition + 1;
        charged.productName = serviceChargeName(rules.serviceChargePercent);
        charged.qty = 1.0;
        charged.priceUnit = amount;
        charged.discount = 0.0;
        charged.taxIds = QStringLiteral("[]");
        charged.subtotal = amount;
        charged.subtotalIncl = amount;
        if (!reuse) {
            m_store.insert(charged.toCompanion());
            lines.push_back(std::move(charged));
            removed.push_back(false);
        } else if (charged != lines[chargeLines.front()]) {
            m_store.update(charged.toCompanion(), Query().eq(QStringLiteral("uuid"), charged.uuid));
            lines[chargeLines.front()] = std::move(charged);
        }
    }

    std::size_t index = 0;
    std::erase_if(lines, [&](const LocalOrderLine &) { return removed[index++]; });
}

} // namespace zarvo
