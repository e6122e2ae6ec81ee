#pragma once

#include "base/clock.h"
#include "data/app_database.h"
#include "data/catalog_tables.h"
#include "data/device_tables.h"
#include "data/live.h"
#include "data/sales_tables.h"
#include "domain/pricing.h"
#include "sell/cashier.h"
#include "sell/pos_settings.h"
#include "sell/refundable_line.h"
#include "sell/sell_exception.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

namespace zarvo {

// The most a phone's order may make of one bill line, once merged: a quantity beyond any table's order, whatever
// the price (a free product included), and amounts with their taxes below 10^13, within which a double keeps a
// number of cents exactly.
struct WaiterLineBounds {
    static constexpr double maxQty = 1e6;
    static constexpr double maxAmount = 1e13;
};

// A phone's order that would make a bill line pass WaiterLineBounds; the text is the sentence the phone shows.
class WaiterLineTooLarge : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Named arguments of SellService::draftFor.
struct DraftOptions {
    int guests = 1;
    bool newBill = false;
    std::optional<std::int64_t> tableId;
};

// Named arguments of order creation: refunds and split bills pass what a plain draft leaves out.
struct NewOrderOptions {
    int guests = 1;
    std::optional<QString> refundOf;
    std::optional<std::int64_t> tableId;
};

// What an order from the back office or a waiter's phone became.
struct RemoteImport {
    // The bill holding the lines, read after the import; none when no line was added.
    std::optional<LocalOrder> order;
    // One label per line that found no product: "#42", a barcode, or "null".
    QStringList skipped;
    // The back office delivered this order before; nothing was written.
    bool duplicate = false;
    bool operator==(const RemoteImport &) const = default;
};

// The one write path for the till's sales data. Every operation reads what it needs from the store and
// runs to its end without suspending, so operations never interleave. Nothing read from the store is kept
// between calls.
class SellService {
public:
    // A local date and time; stored time stamps are its UTC form.
    using Clock = zarvo::Clock;
    // A fresh version-4 UUID text for every row created.
    using UuidGenerator = std::function<QString()>;

    static DateTime systemClock();
    static QString randomUuid();

    explicit SellService(AppDatabase &store, Clock clock = &SellService::systemClock,
                         UuidGenerator uuids = &SellService::randomUuid);

    AppDatabase &store() const { return m_store; }
    const Pricing &pricing() const { return m_pricing; }

    // ---- Lookups and watches ---------------------------------------------------------------------------

    // Exactly one order; a missing uuid is a store failure, not a sales rule.
    LocalOrder order(const QString &orderUuid);
    // Reports an error while the order does not exist.
    LivePtr<LocalOrder> watchOrder(const QString &orderUuid);
    // By position.
    std::vector<LocalOrderLine> linesOf(const QString &orderUuid);
    LivePtr<std::vector<LocalOrderLine>> watchLines(const QString &orderUuid);
    // Drafts of the session that have lines, oldest first.
    std::vector<LocalOrder> openDrafts(const QString &sessionUuid);
    // Every draft of the session, with or without lines.
    LivePtr<std::vector<LocalOrder>> watchDrafts(const QString &sessionUuid);
    // The table's open sale drafts of the session, oldest first.
    std::vector<LocalOrder> tableBills(const QString &sessionUuid, std::int64_t tableId);
    std::optional<LocalOrder> findDraftOrder(const QString &name);
    // The oldest bill still open at the table in any open session: a sale draft that holds lines or payments.
    std::optional<LocalOrder> openBillAt(std::int64_t tableId);

    // ---- Orders and lines -------------------------------------------------------------------------------

    // The table's oldest open bill (guests then ignored), or a new draft.
    LocalOrder draftFor(const Cashier &cashier, const QString &sessionUuid, const DraftOptions &options = {});
    // An empty draft reused for a new sale becomes the cashier's, made now: the sale is recorded and printed under
    // whoever takes it up, not whoever left it. Refused (not_draft) once the draft is no longer one.
    LocalOrder takeUpDraft(const QString &orderUuid, const Cashier &cashier);
    // Merges into the first plain line of the product when there is no note, else adds a line.
    void addProduct(const QString &orderUuid, const Product &product, const std::optional<QString> &note = {},
                    double qty = 1.0);
    // 0 or below removes the line.
    void setQty(const QString &lineUuid, double qty);
    void setNote(const QString &lineUuid, const QString &note);
    void setDiscount(const QString &lineUuid, double percent);
    void setPrice(const QString &lineUuid, double priceUnit);
    void clearLines(const QString &orderUuid);
    void discardDraft(const QString &orderUuid);
    void setGuests(const QString &orderUuid, int guests);
    void setCustomer(const QString &orderUuid, std::int64_t customerId);

    // "Service charge 10%", "Service charge 12.5%"; screens and receipts translate the leading words.
    static QString serviceChargeName(double percent);

    // ---- Till sessions ----------------------------------------------------------------------------------

    LocalSession startSession(const Cashier &cashier, std::int64_t configId, const std::optional<QString> &notes,
                              double openingCash);
    // The configuration's newest opened session, or none.
    LivePtr<std::optional<LocalSession>> watchOpenSession(std::int64_t configId);
    std::optional<LocalSession> openSession(std::int64_t configId);
    // Every order of the session, newest first.
    LivePtr<std::vector<LocalOrder>> watchSessionOrders(const QString &sessionUuid);
    // Takes the next Z number; refused with open_orders (naming the order) while a draft holds lines or money.
    LocalSession closeSession(const QString &sessionUuid, const std::optional<QString> &notes, double countedCash);
    LocalSession changeCashier(const QString &sessionUuid, const Cashier &cashier);

    // ---- Payments and validation ------------------------------------------------------------------------

    // The methods the configuration lists, by sequence, without the customer-account ones.
    std::vector<PaymentMethod> paymentMethods(std::int64_t configId);
    // The first customer-account method the configuration lists, by sequence; the others are never accepted.
    std::optional<PaymentMethod> creditMethod(std::int64_t configId);
    // Gives the new payment's uuid. Sales take amounts above 0, refunds amounts below 0, as rounded to cents.
    QString addPayment(const QString &orderUuid, const PaymentMethod &method, double amount);
    void setPaymentAmount(const QString &paymentUuid, double amount);
    void removePayment(const QString &paymentUuid);
    // Stores the customer first (kept even when the payment is refused), then pays on the credit method.
    QString payOnAccount(const QString &orderUuid, std::optional<std::int64_t> customerId, double amount);
    // Total minus paid: above 0 still to pay, below 0 paid beyond the total.
    Decimal due(const LocalOrder &order) const;
    std::vector<LocalPayment> paymentsOf(const QString &orderUuid);
    LivePtr<std::vector<LocalPayment>> watchPayments(const QString &orderUuid);
    // Checks the payments against the total, stores the change and marks the order paid and due for upload.
    LocalOrder validate(const QString &orderUuid);

    // ---- Customer credit --------------------------------------------------------------------------------

    // A paid order without lines: +amount on the chosen method and -amount on the credit method, written
    // together, so the customer's balance drops by the amount.
    LocalOrder settleCredit(const Cashier &cashier, const QString &sessionUuid, std::int64_t customerId,
                            const PaymentMethod &method, double amount);

    // ---- Refunds ----------------------------------------------------------------------------------------

    // Paid sales of the session, newest paid first.
    std::vector<LocalOrder> refundableOrders(const QString &sessionUuid);
    // The first paid order of that name, across all sessions and refunds included; the name is trimmed and its
    // letters A to Z match in either case ("z7-00001" finds Z7-00001).
    std::optional<LocalOrder> findPaidOrder(const QString &name);
    // Every line of the sale by position, with what the refunds so far (drafts included) left of it.
    std::vector<RefundableLine> refundableLines(const QString &orderUuid);
    // The tax-included amount that refunding these quantities pays back, as a positive number.
    double refundAmount(const std::vector<RefundableLine> &lines, const LineQuantities &quantities);
    // A priced refund draft in the session, one line per chosen quantity.
    LocalOrder createRefund(const Cashier &cashier, const QString &sessionUuid, const QString &saleUuid,
                            const LineQuantities &quantities);

    // ---- Splitting bills and moving tables --------------------------------------------------------------

    // Line uuid to the quantity to move; quantities of 0 or less are ignored.
    using SplitRequest = std::map<QString, double>;

    // The kitchen's name for all lines of one product and note: "17|", "17|no ice".
    static QString kitchenLineKey(std::int64_t productId, const std::optional<QString> &note);
    // Moves the quantities to a new bill at the same table, with their share of what the kitchen has. The
    // new bill is made first; the lines and kitchen records then move together.
    LocalOrder splitOrder(const QString &orderUuid, const SplitRequest &request, const Cashier &cashier);
    // Refuses a bill that cannot be split whatever is chosen: not a draft (not_draft), a refund (refund_locked),
    // or one that holds payments (split_paid), which would stay with the bill while the items they paid for left.
    LocalOrder checkSplittable(const QString &orderUuid);
    // Bills may share a table; lines, payments and kitchen records follow the order.
    LocalOrder moveOrderToTable(const QString &orderUuid, std::int64_t tableId);
    bool hasSentItems(const QString &orderUuid);
    // In no defined order.
    LivePtr<std::vector<KitchenSentData>> watchKitchenSent(const QString &orderUuid);
    // Whether the new quantity (below 0 counts as 0) would leave less of the line's key on the bill than
    // the kitchen already has.
    bool takesBackSentItems(const QString &lineUuid, double qty);
    // The lines still holding quantity the kitchen has not had; earlier lines of a key use up its sent
    // quantity first.
    static QSet<QString> unsentLines(const std::vector<LocalOrderLine> &lines, const std::vector<KitchenSentData> &sent,
                                     std::optional<std::int64_t> serviceChargeProductId);

    // ---- Orders from the back office and waiters --------------------------------------------------------

    // Once per remote uuid, all or nothing: the bill, its lines and the inbox row that acknowledges the
    // order are written together. A map of the wrong shape fails before any write.
    RemoteImport importRemoteOrder(const Cashier &cashier, const nlohmann::ordered_json &remoteOrder,
                                   const QString &sessionUuid);
    // Records a remote order that cannot be imported (a sales rule refused it, or its map has the wrong shape)
    // as "rejected" with the message, so that it is acknowledged once and not offered again. A remote uuid
    // already recorded is left as it is; gives whether a row was written.
    bool rejectRemoteOrder(const QString &remoteUuid, const QString &message);
    // Items is the phone's list of lines. Refused with unknown_table; guests only ever raise the count. Refused
    // whole with WaiterLineTooLarge, nothing written, when a line as stored (merged with the equal plain line the
    // bill or the order already holds) would pass the bounds of a phone's line. With `billUuid`, the lines go onto that
    // open bill (the guests' the phone keyed them for) rather than the table's oldest one; the caller has checked that
    // it is open.
    RemoteImport addWaiterOrder(std::optional<int> guests, const nlohmann::ordered_json &items,
                                const QString &sessionUuid, std::int64_t tableId, const Cashier &waiter,
                                const std::optional<QString> &billUuid = std::nullopt);
    // Marks the named records that still wait for upload as dropped, in one transaction. Gives the named
    // sessions now in a dropped state and the other records it marked.
    QSet<QString> dropPending(const QSet<QString> &uuids);

    // ---- Cash moves and approval records ----------------------------------------------------------------

    // Type "in" or "out"; the amount is stored rounded and must still be above 0.
    LocalCashMove addCashMove(double amount, const Cashier &cashier, const QString &reason, const QString &sessionUuid,
                              const QString &type);
    // Stores the values as given; the session need not be open.
    void logApproval(const QString &action, const QString &approvedBy, std::optional<std::int64_t> approverEmployeeId,
                     const QString &detail, const QString &requestedBy, const std::optional<QString> &sessionUuid,
                     const std::optional<QString> &orderName = std::nullopt);
    // The newest 200, newest first.
    LivePtr<std::vector<ApprovalLog>> watchApprovals();

private:
    // Quantities are doubles that went through sums and differences; equal within this they are equal. A
    // refund or a split may go beyond what is left by this much, so that thirds and the like come out whole.
    static constexpr double kQtyTolerance = 1e-9;

    // ---- Shared frame ---------------------------------------------------------------------------------

    DateTime now() const;
    QString newUuid() const;
    // The order, refused with not_draft unless it is still a draft.
    LocalOrder ensureDraft(const QString &orderUuid);
    LocalOrderLine line(const QString &lineUuid);
    LocalSession session(const QString &sessionUuid);
    // An entered amount as it is stored: rounded half away from zero to 2 places.
    Decimal money(double amount) const;
    // Reads a till-wide counter, stores it increased by one and gives the new value. Meant to run inside
    // the transaction that uses the number, so a failure leaves neither a gap nor a duplicate.
    std::int64_t takeNextNumber(const QString &key);

    // ---- Orders -----------------------------------------------------------------------------------------

    LocalOrder newOrder(const Cashier &cashier, const QString &sessionUuid, const NewOrderOptions &options = {});
    // No checks: the kitchen records, lines, payments and the order row, in one transaction.
    void deleteOrder(const QString &orderUuid);
    // Prices lines with the taxes they carry; one per operation, so tax lists are read and decoded once.
    class LinePricer;
    // Line amounts by the tax rules and the line's figures they were priced from.
    struct PricedLines;
    PricedLines &pricedLines();
    // Prices the lines, adds, updates or removes the service-charge line and stores the order's totals.
    void recompute(const QString &orderUuid);
    void recompute(const LocalOrder &order);
    // `lines` are the order's lines as stored, by position; they are left as the recompute stored them.
    void recompute(const LocalOrder &order, std::vector<LocalOrderLine> &lines, LinePricer &pricer);
    // Prices the lines with the taxes they carry and stores the amounts that changed.
    void recomputeLines(std::vector<LocalOrderLine> &lines, LinePricer &pricer);
    // Leaves at most one service-charge line, last, charging the percent of the other lines' amounts.
    void applyServiceCharge(const LocalOrder &order, std::vector<LocalOrderLine> &lines, LinePricer &pricer);

    // ---- Payments ---------------------------------------------------------------------------------------

    // Ids of the methods whose back-office record makes them a customer account; read afresh on every call.
    std::set<std::int64_t> customerRequiredMethods();
    // The payment amount as stored, refused with amount_required when it is 0 or of the wrong sign.
    Decimal paymentAmount(const LocalOrder &order, double amount) const;
    // amount_paid := the exact sum of the order's payments.
    void recomputePaid(const QString &orderUuid);

    // ---- Refunds ----------------------------------------------------------------------------------------

    // A line that refunds a sold line keeps the refund's sign and stays within what the sold line still has
    // to give back (refund_too_much otherwise); gives whether the quantity removes the line (0 or above).
    bool refundLineQtyRemoves(const LocalOrderLine &refundLine, double qty);

    // ---- Splitting bills --------------------------------------------------------------------------------

    // The source bill's part of the split: lines and kitchen records, inside the caller's transaction.
    void moveSplitLines(const QString &targetUuid, const std::vector<LocalOrderLine> &candidates,
                        const SplitRequest &kept, const std::vector<KitchenSentData> &sent);

    AppDatabase &m_store;
    Pricing m_pricing;
    Clock m_clock;
    UuidGenerator m_uuids;
    // Pricing a line is a pure function of its tax rules and figures, so amounts priced by earlier operations
    // serve later ones: a tap on a long order prices only what it changed.
    std::shared_ptr<PricedLines> m_pricedLines;
};

} // namespace zarvo
