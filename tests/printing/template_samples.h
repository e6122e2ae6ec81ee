#pragma once

#include <QString>
#include <QVariantMap>

namespace zarvo::test {

// Data trees of every document kind, with the keys and value forms the receipt-data builders give,
// filled with what a busy restaurant prints, in English ("en") or Arabic ("ar").
QVariantMap sampleLabels(const QString &language);
QString sampleLogo();
// The receipt QR payload: tags 1 to 5, each a tag byte, a length byte and UTF-8, all in Base64.
QString sampleZatcaPayload(const QString &seller, const QString &vat, const QString &time, double total, double tax);
QVariantMap sampleCommon(const QString &language, bool withLogo, bool withVat);

struct ReceiptSampleOptions {
    bool refund = false;
    bool takeaway = false;
    bool withVat = true;
    bool withCustomer = true;
};
QVariantMap sampleReceipt(const QString &language, const ReceiptSampleOptions &options = {});
QVariantMap sampleKitchen(const QString &language, bool withAdded = true, bool withCancelled = true);
QVariantMap sampleStatement(const QString &language, bool oneCustomer);
// `full` fills the optional parts: discounts, cash moves, customer accounts and kitchen cancellations.
QVariantMap sampleReport(const QString &language, bool z, bool full = true);
QVariantMap sampleConsumption(const QString &language, bool withRows = true);
QVariantMap sampleTest(const QString &language, int paperWidth, bool drawer);

} // namespace zarvo::test
