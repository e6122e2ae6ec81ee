#pragma once

#include "support/run_task.h"

#include "base/json.h"
#include "root/app_scope.h"
#include "waiter/waiter_service.h"
#include "waiter/waiter_settings.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>

namespace zarvo::test {

// A waiter's phone talking to the till's waiter service over loopback, as the phone page does: it signs in with
// the waiter's PIN and sends orders for tables.
class WaiterPhone {
public:
    // Switches the till's waiter service on at a free loopback port, as stored on the device page, and waits until
    // it listens. Gives the phone that talks to it.
    static std::unique_ptr<WaiterPhone> switchOn(AppScope &scope)
    {
        QTcpServer probe;
        EXPECT_TRUE(probe.listen(QHostAddress::LocalHost));
        const int port = probe.serverPort();
        probe.close();
        scope.waiterSettings().update(true, port);
        EXPECT_TRUE(waitUntil([&] { return scope.waiterService().status().port.has_value(); }));
        return std::make_unique<WaiterPhone>(quint16(port));
    }

    explicit WaiterPhone(quint16 port) : m_port(port) { m_network.setProxy(QNetworkProxy::NoProxy); }

    // Signs in as the employee; gives whether the till took the PIN.
    bool signIn(std::int64_t employeeId, const QString &pin)
    {
        const auto [status, answer] = post("/api/login", Json{{"employee_id", employeeId}, {"pin", pin.toStdString()}});
        m_token = QString::fromStdString(answer.value("token", ""));
        return status == 200 && !m_token.isEmpty();
    }

    // Sends an order of these lines ({"product_id", "qty"} each) for the table; gives the HTTP status and answer.
    std::pair<int, Json> sendOrder(std::int64_t tableId, Json lines)
    {
        ++m_sent;
        return post("/api/order", Json{{"uuid", "phone-order-" + std::to_string(m_sent)},
                                       {"table_id", tableId},
                                       {"lines", std::move(lines)}});
    }

private:
    std::pair<int, Json> post(const char *path, const Json &body)
    {
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(QLatin1String(path))));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        // One request a connection, as the phone page sends them: nothing stays open when the till goes.
        request.setRawHeader("Connection", "close");
        if (!m_token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + m_token.toUtf8());
        QPointer<QNetworkReply> reply = m_network.post(request, QByteArray::fromStdString(body.dump()));
        EXPECT_TRUE(waitUntil([&] { return !reply || reply->isFinished(); })) << path;
        if (!reply)
            return {0, Json()};
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        std::optional<Json> parsed = parseJson(QByteArrayView(reply->readAll()));
        reply->deleteLater();
        return {status, parsed ? *parsed : Json()};
    }

    QNetworkAccessManager m_network;
    quint16 m_port;
    QString m_token;
    int m_sent = 0;
};

} // namespace zarvo::test
