#pragma once

#include "base/date_time.h"
#include "base/json.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <vector>

namespace zarvo {

class AppDatabase;

// What a waiting record is.
enum class PendingKind { order, refund, sessionOpen, sessionClose, cashIn, cashOut, approval, kitchenVoid };

// Why a record is still waiting for upload.
enum class PendingReason {
    offline,
    sessionNotSynced,
    refundOriginalMissing,
    closeWaitsForRecords,
    refused,
    accessDenied,
    closeFailed,
    nextSync,
};

// "PendingKind.order", "PendingReason.nextSync".
QString toString(PendingKind kind);
QString toString(PendingReason reason);
// The name the back office knows a kind by ("session_open").
QString serverName(PendingKind kind);
// Whether the device report sends items of this kind: the seven kinds the back office knows. A refused kitchen
// cancellation is listed for the staff at the till only.
bool reportedToServer(PendingKind kind);

// One record the back office has not received yet, with why it waits.
struct PendingItem {
    QString uuid;
    PendingKind kind = PendingKind::order;
    QString name;
    std::optional<double> amount;
    DateTime time;
    // The server has refused it at least once.
    bool isError = false;
    PendingReason reason = PendingReason::nextSync;
    // The stored refusal, "<code>: <message>".
    std::optional<QString> lastError;

    // The code of a stored refusal: the text before its first ":", trimmed.
    static QString codeOf(const std::optional<QString> &lastError);
    // The refusal's message: the text after its first ": " (all of it without one; empty without a refusal).
    QString message() const;
    Json toServerJson() const;
};

// Lists, on demand, every record the upload worker has not yet delivered, with the reason it waits.
class PendingUploads {
public:
    explicit PendingUploads(AppDatabase &database) : m_database(database) {}

    // `online` tells whether the till reaches the server now.
    QCoro::Task<std::vector<PendingItem>> list(bool online);

private:
    AppDatabase &m_database;
};

} // namespace zarvo
