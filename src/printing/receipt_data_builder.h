#pragma once

#include "base/date_time.h"
#include "data/device_tables.h"
#include "data/sales_tables.h"
#include "printing/kitchen_item.h"

#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace zarvo {

class AppDatabase;
struct SessionSummary;

// The currency symbol of the first "res.currency" record of the last load, or an empty text. The back office
// may send several records; every document and report takes the first, so they all print one symbol.
QString currencySymbol(AppDatabase &store);

// Builds the data trees that receipt templates print: a customer receipt, a kitchen ticket, a statement, an
// X or Z report, a consumption report and a test page. Every tree starts with the common keys "company",
// "config", "t" (the labels of the document's language) and "printed_at"; leaves are finished texts (amounts,
// quantities and local times already formatted) and a few flags. A key the templates read is never left
// out: missing data gives an empty text.
//
// Every call reads the store afresh and keeps nothing; the reads are separate statements, not a snapshot.
class ReceiptDataBuilder {
public:
    // The current local time.
    using Clock = std::function<DateTime()>;

    explicit ReceiptDataBuilder(AppDatabase &store, Clock clock = &DateTime::nowLocal);

    // `logo` is a data URI of the receipt logo, or none.
    QVariantMap common(const QString &languageCode, const std::optional<QString> &logo = std::nullopt) const;
    // The receipt of one order with its lines, tax groups, payments and ZATCA QR text. Throws when the order
    // does not exist or stored JSON has the wrong shape.
    QVariantMap order(const QString &orderUuid, const QString &languageCode,
                      const std::optional<QString> &logo = std::nullopt) const;
    QString currencySymbol() const;

    // A ticket for one kitchen printer: what to cook and what to stop, for the order as the send read it.
    QVariantMap kitchen(const LocalOrder &order, const std::vector<KitchenItem> &added,
                        const std::vector<KitchenItem> &cancelled, const QString &languageCode,
                        const QString &printerName) const;
    // The account statement of one customer, or with no customer the balances of all who owe.
    QVariantMap statement(std::optional<std::int64_t> customerId, const QString &languageCode,
                          const std::optional<QString> &logo = std::nullopt) const;
    // The X report, or with `isZ` the Z report, of a computed summary.
    QVariantMap report(const SessionSummary &summary, const QString &languageCode, const std::optional<QString> &logo,
                       bool isZ) const;
    // What the kitchen used over a session, from the recipes of what it sold. Throws when no session has the
    // uuid or the recipes have the wrong shape.
    QVariantMap consumption(const QString &sessionUuid, const QString &languageCode) const;
    QVariantMap test(const LocalPrinter &printer, const QString &languageCode) const;

    // Local wall-clock forms of printed documents, with Western digits whatever the language.
    static QString dateTimeText(const DateTime &time); // "2026-03-01 13:05"
    static QString timeText(const DateTime &time);     // "13:05"

private:
    AppDatabase &m_store;
    Clock m_clock;
};

} // namespace zarvo
