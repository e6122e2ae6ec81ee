#pragma once

#include "support/manual_ticker.h"
#include "support/screen_fixture.h"

#include "data/master_tables.h"
#include "sell/policies.h"
#include "ui/session/close_session_screen.h"
#include "ui/session/open_orders_dialog.h"
#include "ui/widgets/navigator.h"

#include <QCoreApplication>
#include <QDir>

#include <memory>

namespace zarvo::test {

// The screen fixture with Amal signed in on an open session (100.00 opening cash), no service charge, a page stack
// on the host screen (the till home first, the screens under test above it) and the open-orders dialog's self-close
// on a ticker the test fires.
class SessionFixture : public ScreenFixture {
protected:
    SessionFixture()
    {
        setTillSettings(Json{{"service_charge", false}});
        signIn(kCashierA);
        m_session = openSession();
        OpenOrdersBlockDialog::setTickerFactory([this] {
            auto ticker = std::make_unique<ManualTicker>();
            m_selfClose = ticker->state();
            return ticker;
        });
    }

    ~SessionFixture() override { OpenOrdersBlockDialog::setTickerFactory({}); }

    // Closing and paying start upload passes that nobody awaits; they end before the till goes.
    void TearDown() override
    {
        QFuture<SyncReport> pass = syncWorker().run();
        EXPECT_TRUE(waitUntil([&pass] { return pass.isFinished(); }));
        ScreenFixture::TearDown();
    }

    Cashier amal() const { return Cashier{kCashierA, QStringLiteral("Amal"), false}; }

    // The host screen's navigator with an empty till home, made on first use.
    Navigator &stack()
    {
        if (!m_stack) {
            m_stack = new Navigator(
                [](QWidget *parent) {
                    auto *home = new QWidget(parent);
                    home->setObjectName(QStringLiteral("home"));
                    return home;
                },
                &hostScreen());
            m_stack->setGeometry(hostScreen().rect());
            m_stack->show();
        }
        return *m_stack;
    }

    CloseSessionScreen *openClose()
    {
        auto *screen = new CloseSessionScreen(scope(), m_session.uuid);
        stack().push(screen);
        QCoreApplication::processEvents();
        return screen;
    }

    PaymentMethod method(std::int64_t id)
    {
        return db().selectSingle<PaymentMethod>(Query().eq(QStringLiteral("id"), id));
    }

    // A new draft, at the table when one is given, with one untaxed line priced at `total` (none for nullopt).
    LocalOrder draft(std::optional<double> total, std::optional<std::int64_t> tableId = std::nullopt)
    {
        DraftOptions options;
        options.newBill = true;
        options.tableId = tableId;
        const LocalOrder order = sell().draftFor(amal(), m_session.uuid, options);
        if (total) {
            sell().addProduct(order.uuid, product(kEspressoId));
            sell().setPrice(sell().linesOf(order.uuid).front().uuid, *total);
        }
        return sell().order(order.uuid);
    }

    LocalOrder paidSale(double total, std::int64_t methodId = kCashMethodId)
    {
        const LocalOrder order = draft(total);
        sell().addPayment(order.uuid, method(methodId), total);
        return sell().validate(order.uuid);
    }

    LocalSession session() { return db().selectSingle<LocalSession>(Query().eq(u"uuid"_qs, m_session.uuid)); }

    std::vector<ApprovalLog> approvals(const QString &action)
    {
        return db().select<ApprovalLog>(Query().eq(u"action"_qs, action));
    }

    // Fires the dialog's 400 ms self-close; false when it is not waiting.
    bool fireSelfClose() { return m_selfClose && ManualTicker::fire(*m_selfClose); }

    // Label text without the marks that keep amounts left to right.
    QString plain(const QString &key)
    {
        QString text = textOf(key);
        text.remove(QChar(0x2066));
        text.remove(QChar(0x2069));
        return text;
    }

    // The PDF files the reports saved.
    QStringList savedReports()
    {
        return QDir(QDir(scope().platform().documentsDir()).filePath(u"Zarvo POS/reports"_qs))
            .entryList(QDir::Files, QDir::Name);
    }

    LocalSession m_session;
    QPointer<Navigator> m_stack;
    std::shared_ptr<ManualTicker::State> m_selfClose;
};

} // namespace zarvo::test
