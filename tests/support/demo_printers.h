#pragma once

#include "support/fake_network_printer.h"

#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace zarvo::test {

// The demonstration restaurant's two printers: a kitchen and a receipt printer of the tests' kind, listening on
// loopback, that keep each job as the paper it would print, a PNG picture in one folder. It is no part of the product.
class DemoPrinters {
public:
    // One picture of a job, as kept in the folder.
    struct Ticket {
        QString fileName;
        QDateTime printedAt;
    };

    // The printers' names in the till's printer list.
    static inline const QString kitchenName = QStringLiteral("Demo kitchen printer");
    static inline const QString receiptName = QStringLiteral("Demo receipt printer");
    // The product categories the kitchen printer serves: burgers, pizza, salads and desserts. Drinks and coffee are
    // made at the bar and never reach it.
    static inline const QString kitchenCategories = QStringLiteral("[1,2,3,6]");

    // Listens on 127.0.0.1 at the two ports (0 picks free ones); pictures go into `folder`, made when missing.
    // Throws when a port cannot be bound.
    DemoPrinters(const QString &folder, quint16 kitchenPort = 0, quint16 receiptPort = 0);

    quint16 kitchenPort() const { return m_kitchen.port(); }
    quint16 receiptPort() const { return m_receipt.port(); }
    QString folder() const { return m_folder.path(); }

    // Sets the two printers up in the till's store at `storePath` (made when missing): each is added, or the one
    // of that name is pointed at this run's port and switched on again. Other printers stay as they are.
    void setUpIn(const QString &storePath) const;

    // The pictures in the folder, newest first.
    std::vector<Ticket> tickets() const;
    // Called with the file name of each picture once it is written.
    void onTicket(std::function<void(const QString &)> observer) { m_observer = std::move(observer); }

    // The paper a job prints: its raster images one under the other; a job without any (a drawer kick, a printer
    // set to text) shows its plain text, or what it did.
    static QImage paperOf(const QByteArray &job);

private:
    void keep(const QString &role, const QByteArray &job);

    QDir m_folder;
    FakeNetworkPrinter m_kitchen;
    FakeNetworkPrinter m_receipt;
    std::function<void(const QString &)> m_observer;
    int m_serial = 0;
};

} // namespace zarvo::test
