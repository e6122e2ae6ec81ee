#include "admin_staff/staff_fixture.h"
#include "home/root_till.h"

#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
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

// The staff fixture whose background upload passes end before the till goes.
class StaffTill : public StaffFixture {
protected:
    void TearDown() override
    {
        QFuture<SyncReport> pass = syncWorker().run();
        EXPECT_TRUE(waitUntil([&] { return pass.isFinished(); }, std::chrono::seconds(30)));
        StaffFixture::TearDown();
    }
};

// The till from its real root page, over Amal's open session: whoever comes to the till meets the lock screen, which
// asks for Amal's PIN while her session is open.
class StaffScenario : public RootTillOn<StaffTill> {
protected:
    // At the lock screen: Amal types her PIN.
    void unlockAsAmal()
    {
        ASSERT_TRUE(waitUntil([this] { return usable(u"lock.unlock"_qs); }));
        ASSERT_EQ(textOf(u"lock.title"_qs), u"Enter PIN for Amal"_qs);
        pressKeys(kPinA);
        click(u"lock.unlock"_qs);
        ASSERT_TRUE(waitUntil([this] { return atHome(); }));
    }
    // At the lock screen: the manager opens Amal's session as a supervisor, with his own PIN.
    void unlockAsManager()
    {
        ASSERT_TRUE(waitUntil([this] { return usable(u"lock.supervisor"_qs); }));
        ASSERT_EQ(textOf(u"lock.title"_qs), u"Enter PIN for Amal"_qs);
        click(u"lock.supervisor"_qs);
        clickWhenUsable(u"lock.employee."_qs + QString::number(kManager));
        ASSERT_TRUE(waitUntil([this] { return textOf(u"lock.title"_qs) == u"Enter PIN for Majid"_qs; }));
        pressKeys(kManagerPin);
        click(u"lock.unlock"_qs);
        ASSERT_TRUE(waitUntil([this] { return atHome(); }));
    }
    // The till home's lock control.
    void lockTill()
    {
        clickWhenUsable(u"sell.lock"_qs);
        ASSERT_TRUE(waitUntil([this] { return usable(u"lock.unlock"_qs) && pages()->depth() == 1; }));
    }
    // From the till home, the admin panel at a section.
    void openAdmin(const QString &section)
    {
        clickWhenUsable(u"sell.admin"_qs);
        clickWhenUsable(u"admin.nav."_qs + section);
    }
    void backToSelling()
    {
        clickWhenUsable(u"admin.back"_qs);
        ASSERT_TRUE(waitUntil([this] { return atHome(); }));
    }

    // From the session bar's Refund: one of the product from the paid order, confirmed.
    void refundOne(const LocalOrder &sale, std::int64_t productId)
    {
        clickWhenUsable(u"sell.refund"_qs);
        ASSERT_NE(waitForDialog(u"refund"_qs), nullptr);
        click(u"refund.order."_qs + sale.name);
        clickWhenUsable(u"refund.add."_qs + QString::number(productId));
        clickWhenUsable(u"refund.confirm"_qs);
        ASSERT_TRUE(waitForDialogGone(u"refund"_qs));
    }

    std::vector<LocalOrder> refundsOf(const QString &saleUuid)
    {
        return db().select<LocalOrder>(Query().eq(QStringLiteral("refund_of_uuid"), saleUuid));
    }
};

// The manager staffs the floor from the admin panel, a waiter's phone sends a table order, and the permissions
// and approvals pages govern and record what the till home does.
TEST_F(StaffScenario, WaiterOrderAndSupervisorOnlyRefund)
{
    const LocalSession session = openSession(kCashierA);
    db().setValue(CashierNotifier::lastEmployeeKey(), QString::number(kCashierA));
    startRoot();
    ASSERT_NO_FATAL_FAILURE(unlockAsManager());
    openAdmin(u"employees"_qs);

    // A new waiter with PIN 2468.
    ASSERT_TRUE(waitUntil([this] { return usable(u"employees.new"_qs); }));
    ASSERT_NE(openEditor(), nullptr);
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

    // The waiter page on a port nobody listens on (a fixed one would meet other test programs running at once).
    clickWhenUsable(u"admin.nav.waiters"_qs);
    ASSERT_TRUE(waitUntil([this] { return usable(u"waiter.port"_qs); }));
    EXPECT_TRUE(waitUntil([&] { return textOf(QStringLiteral("waiter.%1.state").arg(samir->id)) == u"PIN set"_qs; }))
        << textOf(QStringLiteral("waiter.%1.state").arg(samir->id)).toStdString();
    // The port typed over the one shown.
    click(u"waiter.port"_qs);
    QTest::keyClick(find(u"waiter.port"_qs)->window()->windowHandle(), Qt::Key_A, Qt::ControlModifier);
    const quint16 port = [] {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }();
    type(u"waiter.port"_qs, QString::number(port));
    ASSERT_EQ(textOf(u"waiter.port"_qs), QString::number(port));
    click(u"waiter.port.save"_qs);
    clickWhenUsable(u"waiter.enabled"_qs);
    EXPECT_TRUE(waitUntil([&] {
        return textOf(u"waiter.status"_qs).remove(QChar(0x2066)).remove(QChar(0x2069)) ==
               u"Running on port "_qs + QString::number(port);
    }));

    // The phone signs in with 2468 and sends two items for table 3.
    const Json login = phoneRequest(port, "POST", "/api/login", Json{{"employee_id", samir->id}, {"pin", "2468"}});
    const QString token = login.is_object() ? QString::fromStdString(login.value("token", "")) : QString();
    ASSERT_FALSE(token.isEmpty()) << login.dump();
    std::optional<RestaurantTable> table3;
    for (const RestaurantTable &table : db().select<RestaurantTable>(Query()))
        if (table.tableNumber == 3)
            table3 = table;
    ASSERT_TRUE(table3);
    const Json sent = phoneRequest(port, "POST", "/api/order",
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
    clickWhenUsable(u"admin.nav.permissions"_qs);
    clickWhenUsable(u"perm.refund.deny"_qs);
    EXPECT_EQ(loadPolicies(db()).rules.find(PosAction::refund), Rule::deny);
    ASSERT_NO_FATAL_FAILURE(backToSelling());

    // The manager locks the till and Amal takes the table's payment in cash from the floor plan.
    ASSERT_NO_FATAL_FAILURE(lockTill());
    ASSERT_NO_FATAL_FAILURE(unlockAsAmal());
    clickWhenUsable(u"table.3"_qs);
    clickWhenUsable(u"order.pay"_qs);
    clickWhenUsable(u"pay.method.1"_qs);
    clickWhenUsable(u"pay.validate"_qs);
    clickWhenUsable(u"receipt.done"_qs);
    ASSERT_TRUE(waitUntil([this] { return atHome(); }));
    const LocalOrder paid = sell().order(bills.front().uuid);
    ASSERT_EQ(paid.state, u"paid"_qs);
    ASSERT_TRUE(receiptPrinter().waitForJobs(1));

    // Her refund of it is refused and nothing is made.
    ASSERT_NO_FATAL_FAILURE(refundOne(paid, kEspressoId));
    EXPECT_TRUE(waitUntil([this] { return snackText() == u"Only a supervisor can do this: Refund"_qs; }))
        << snackText().toStdString();
    EXPECT_TRUE(refundsOf(paid.uuid).empty());

    // The manager, after a lock, refunds it through the same button and pays it back in cash.
    ASSERT_NO_FATAL_FAILURE(lockTill());
    ASSERT_NO_FATAL_FAILURE(unlockAsManager());
    // The session bar is the manager's (who may change cashier).
    ASSERT_TRUE(waitUntil([this] { return usable(u"sell.changeCashier"_qs); }));
    ASSERT_NO_FATAL_FAILURE(refundOne(paid, kEspressoId));
    clickWhenUsable(u"pay.method.1"_qs);
    clickWhenUsable(u"pay.validate"_qs);
    ASSERT_TRUE(waitUntil([&] {
        const std::vector<LocalOrder> refunds = refundsOf(paid.uuid);
        return refunds.size() == 1 && refunds.front().state == u"paid"_qs;
    }));
    const std::vector<LocalOrderLine> refunded = sell().linesOf(refundsOf(paid.uuid).front().uuid);
    ASSERT_EQ(refunded.size(), 1u);
    EXPECT_EQ(refunded.front().productId, kEspressoId);
    EXPECT_DOUBLE_EQ(refunded.front().qty, -1.0);
    // The refund's receipt prints by itself, after the sale's.
    ASSERT_TRUE(receiptPrinter().waitForJobs(2));
    clickWhenUsable(u"receipt.done"_qs);
    ASSERT_TRUE(waitUntil([this] { return atHome(); }));

    // The approvals page lists the manager's refund.
    // The list is made again whenever its records change (the upload marks them sent), so each look finds the row
    // anew and reads its title at once.
    openAdmin(u"approvals"_qs);
    QString title;
    ASSERT_TRUE(waitUntil([&] {
        if (!shown(u"approval.refund"_qs))
            return false;
        auto *label = find<QWidget>(u"approval.refund"_qs)->findChild<QLabel *>(u"approval.title"_qs);
        if (label == nullptr || !label->isVisible())
            return false;
        title = label->text();
        return true;
    }));
    EXPECT_EQ(title, u"Refund  ·  \u2066"_qs + paid.name + u"\u2069"_qs);
}

} // namespace
} // namespace zarvo::test
