#include "admin_staff/staff_fixture.h"

#include "ui/home/sell_screen.h"
#include "ui/payment/payment_screen.h"
#include "ui/widgets/navigator.h"

#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

namespace zarvo::test {
namespace {

// A phone on loopback: one HTTP request, the JSON answer.
Json phoneRequest(quint16 port, const QByteArray &method, const QByteArray &path, const Json &body,
                  const QString &token = {})
{
    const QByteArray payload = body.is_null() ? QByteArray() : toJsonBytes(body);
    QByteArray request = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (!token.isEmpty())
        request += "Authorization: Bearer " + token.toUtf8() + "\r\n";
    if (!payload.isEmpty())
        request += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(payload.size()) + "\r\n";
    request += "\r\n" + payload;
    QTcpSocket socket;
    QEventLoop loop;
    QByteArray received;
    QObject::connect(&socket, &QTcpSocket::connected, &loop, [&] { socket.write(request); });
    QObject::connect(&socket, &QTcpSocket::readyRead, &loop, [&] { received += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, [&](QAbstractSocket::SocketError error) {
        if (error != QAbstractSocket::RemoteHostClosedError)
            loop.quit();
    });
    QTimer::singleShot(std::chrono::seconds(60), &loop, &QEventLoop::quit);
    socket.connectToHost(QHostAddress::LocalHost, port);
    loop.exec();
    received += socket.readAll();
    const qsizetype headEnd = received.indexOf("\r\n\r\n");
    const std::optional<Json> parsed =
        headEnd < 0 ? std::nullopt : parseJson(QByteArrayView(received.mid(headEnd + 4)));
    return parsed ? *parsed : Json();
}

class StaffScenario : public StaffFixture {
protected:
    void TearDown() override
    {
        delete m_pages.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A sync pass the home started in the background ends before the till goes.
        QFuture<SyncReport> pass = syncWorker().run();
        EXPECT_TRUE(waitUntil([&] { return pass.isFinished(); }, std::chrono::seconds(30)));
        StaffFixture::TearDown();
    }

    // The till home on the host screen, the first route of a page stack.
    void startHome()
    {
        QWidget &host = hostScreen();
        m_pages = new Navigator([this](QWidget *parent) { return new SellScreen(scope(), parent); }, &host);
        m_pages->setGeometry(host.rect());
        m_pages->show();
    }

    // From the session bar's Refund: one of the product from the paid order, confirmed.
    void refundOne(const LocalOrder &sale, std::int64_t productId)
    {
        ASSERT_TRUE(waitUntil([this] { return shown(u"sell.refund"_qs); }));
        click(u"sell.refund"_qs);
        ASSERT_NE(waitForDialog(u"refund"_qs), nullptr);
        click(u"refund.order."_qs + sale.name);
        click(u"refund.add."_qs + QString::number(productId));
        click(u"refund.confirm"_qs);
        ASSERT_TRUE(waitForDialogGone(u"refund"_qs));
    }

    std::vector<LocalOrder> refundsOf(const QString &saleUuid)
    {
        return db().select<LocalOrder>(Query().eq(QStringLiteral("refund_of_uuid"), saleUuid));
    }

    QPointer<Navigator> m_pages;
};

// The manager staffs the floor from the admin panel, a waiter's phone sends a table order, and the permissions
// and approvals pages govern and record what the till home does.
TEST_F(StaffScenario, WaiterOrderAndSupervisorOnlyRefund)
{
    const LocalSession session = openSession(kCashierA);
    signIn(kManager);
    openPanel(AdminSection::employees);

    // A new waiter with PIN 2468.
    openEditor();
    type(u"employee.name"_qs, u"Samir"_qs);
    click(u"employee.role.waiter"_qs);
    type(u"employee.pin"_qs, u"2468"_qs);
    press(u"employee.save"_qs);
    ASSERT_FALSE(editorOpen()) << editorError().toStdString();
    std::optional<Employee> samir;
    for (const Employee &employee : db().select<Employee>(Query().eq(u"name"_qs, u"Samir"_qs)))
        samir = employee;
    ASSERT_TRUE(samir);
    EXPECT_EQ(samir->role, u"waiter"_qs);

    // The waiter page on port 8790.
    click(u"admin.nav.waiters"_qs);
    EXPECT_TRUE(waitUntil([this] { return shown(u"waiter.port"_qs); }));
    EXPECT_EQ(textOf(QStringLiteral("waiter.%1.state").arg(samir->id)), u"PIN set"_qs);
    find<QLineEdit>(u"waiter.port"_qs)->clear();
    type(u"waiter.port"_qs, u"8790"_qs);
    click(u"waiter.port.save"_qs);
    click(u"waiter.enabled"_qs);
    EXPECT_TRUE(waitUntil([this] {
        return textOf(u"waiter.status"_qs).remove(QChar(0x2066)).remove(QChar(0x2069)) == u"Running on port 8790"_qs;
    }));

    // The phone signs in with 2468 and sends two items for table 3.
    const Json login = phoneRequest(8790, "POST", "/api/login", Json{{"employee_id", samir->id}, {"pin", "2468"}});
    const QString token = QString::fromStdString(login.value("token", ""));
    ASSERT_FALSE(token.isEmpty()) << login.dump();
    std::optional<RestaurantTable> table3;
    for (const RestaurantTable &table : db().select<RestaurantTable>(Query()))
        if (table.tableNumber == 3)
            table3 = table;
    ASSERT_TRUE(table3);
    const Json sent = phoneRequest(8790, "POST", "/api/order",
                                   Json{{"uuid", "phone-order-1"},
                                        {"table_id", table3->id},
                                        {"lines", Json::array({Json{{"product_id", kEspressoId}, {"qty", 1}},
                                                               Json{{"product_id", 8}, {"qty", 1}}})}},
                                   token);
    ASSERT_FALSE(sent.contains("error")) << sent.dump();
    const std::vector<LocalOrder> bills = sell().tableBills(session.uuid, table3->id);
    ASSERT_EQ(bills.size(), 1u);
    // The two items, besides the table's service charge.
    std::vector<LocalOrderLine> lines;
    for (const LocalOrderLine &line : sell().linesOf(bills.front().uuid))
        if (line.productId != kServiceChargeId)
            lines.push_back(line);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].productId, kEspressoId);
    EXPECT_EQ(lines[1].productId, 8);

    // Refunds become supervisors only.
    click(u"admin.nav.permissions"_qs);
    EXPECT_TRUE(waitUntil([this] { return shown(u"perm.refund.deny"_qs); }));
    click(u"perm.refund.deny"_qs);
    EXPECT_EQ(loadPolicies(db()).rules.find(PosAction::refund), Rule::deny);
    closePanel();

    // The table pays; on the till home a cashier's refund of it is refused and nothing is made.
    const LocalOrder paid = [&] {
        sell().addPayment(bills.front().uuid, method(kCashMethodId), sell().order(bills.front().uuid).amountTotal);
        return sell().validate(bills.front().uuid);
    }();
    signIn(kCashierA);
    startHome();
    refundOne(paid, kEspressoId);
    EXPECT_TRUE(waitUntil([this] { return snackText() == u"Only a supervisor can do this: Refund"_qs; }))
        << snackText().toStdString();
    EXPECT_TRUE(refundsOf(paid.uuid).empty());

    // The manager refunds it through the same button and pays it back in cash.
    signIn(kManager);
    // The home rebuilds its session bar for the manager (who may change cashier) before the press.
    ASSERT_TRUE(waitUntil([this] { return shown(u"sell.changeCashier"_qs); }));
    refundOne(paid, kEspressoId);
    ASSERT_TRUE(waitUntil([this] { return dynamic_cast<PaymentScreen *>(m_pages->top()) != nullptr; }));
    click(u"pay.method.1"_qs);
    click(u"pay.validate"_qs);
    ASSERT_TRUE(waitUntil([&] {
        const std::vector<LocalOrder> refunds = refundsOf(paid.uuid);
        return refunds.size() == 1 && refunds.front().state == u"paid"_qs;
    }));
    const std::vector<LocalOrderLine> refunded = sell().linesOf(refundsOf(paid.uuid).front().uuid);
    ASSERT_EQ(refunded.size(), 1u);
    EXPECT_EQ(refunded.front().productId, kEspressoId);
    EXPECT_DOUBLE_EQ(refunded.front().qty, -1.0);
    // The refund's receipt prints by itself.
    ASSERT_TRUE(receiptPrinter().waitForJobs(1));

    // The approvals page lists the manager's refund.
    openPanel(AdminSection::approvals);
    EXPECT_TRUE(waitUntil([this] { return shown(u"approval.refund"_qs); }));
    auto *title = find<QWidget>(u"approval.refund"_qs)->findChild<QLabel *>(u"approval.title"_qs);
    EXPECT_EQ(title->text(), u"Refund  ·  \u2066"_qs + paid.name + u"\u2069"_qs);
}

} // namespace
} // namespace zarvo::test
