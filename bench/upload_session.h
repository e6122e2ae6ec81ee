#pragma once

// What the upload benchmarks start from: a busy session waiting for upload, and the client the pass signs in with.

#include "data/app_database.h"
#include "data/sales_tables.h"
#include "sync/auth_service.h"
#include "sync/odoo_api.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <optional>

namespace bench {

// The session the busy day's orders belong to.
inline const QString kBusySession = QStringLiteral("session-1");
// When the session opened; its orders follow one a minute.
constexpr std::int64_t kBusyDayStart = 1772359200000000;

// What each order of the busy day holds: its lines (one sandwich each, 10.00 plus 15% tax) and its payments in cash,
// the change given back.
struct BusyOrders {
    int lines = 5;
    int payments = 2;
    double paymentAmount = 30.0;
};

// Session "session-1", open and known to the back office, with `orders` paid orders one minute apart, all waiting
// for upload. One transaction: the caller adds what else its day holds in its own.
inline void fillBusySession(zarvo::AppDatabase &database, int orders, BusyOrders shape = {})
{
    using namespace zarvo;
    const double total = 11.5 * shape.lines;
    const double tax = 1.5 * shape.lines;
    const double paid = shape.paymentAmount * shape.payments;
    database.transaction([&] {
        database.insert(LocalSessionsCompanion::insert(kBusySession, 1, DateTime::utc(kBusyDayStart), std::int64_t(1),
                                                       {}, QStringLiteral("opened"), 100.0, {}, {}, {}, {}, {}, {}, {},
                                                       {}, {}, QStringLiteral("open_synced")));
        for (int i = 0; i < orders; ++i) {
            const QString uuid = QStringLiteral("order-%1").arg(i);
            const DateTime paidAt = DateTime::utc(kBusyDayStart + std::int64_t(i) * 60'000'000);
            database.insert(LocalOrdersCompanion::insert(
                uuid, kBusySession, QStringLiteral("Order %1").arg(i), i + 1, paidAt, std::optional<std::int64_t>(3),
                std::int64_t(2), std::optional<std::int64_t>(), std::int64_t(7), QStringLiteral("Mona"),
                QStringLiteral("paid"), std::optional<DateTime>(paidAt), total, tax, paid, paid - total,
                QStringLiteral("pending")));
            for (int line = 0; line < shape.lines; ++line) {
                database.insert(LocalOrderLinesCompanion::insert(
                    uuid + QStringLiteral("-l%1").arg(line), uuid, line, 10 + line, QStringLiteral("Sandwich"), 1.0,
                    10.0, 0.0, std::optional<QString>(), QStringLiteral("[1]"), 10.0, 11.5));
            }
            for (int payment = 0; payment < shape.payments; ++payment) {
                database.insert(LocalPaymentsCompanion::insert(uuid + QStringLiteral("-p%1").arg(payment), uuid,
                                                               1 + payment, QStringLiteral("Cash"), shape.paymentAmount,
                                                               paidAt));
            }
        }
    });
}

// The back office at `address`, signed in: how a benchmark's pass reaches its child back office.
inline QCoro::Task<std::optional<zarvo::OdooApi>> signedInClient(QString address)
{
    co_return zarvo::OdooApi(address, QStringLiteral("token"));
}

inline zarvo::ClientSource clientAt(const QString &address)
{
    return [address] { return signedInClient(address); };
}

} // namespace bench
