#pragma once

#include "support/screen_fixture.h"

#include "data/master_tables.h"
#include "sell/credit_ledger.h"
#include "ui/payment/customer_picker.h"
#include "ui/payment/payment_screen.h"
#include "ui/payment/receipt_screen.h"

#include "ui/widgets/navigator.h"

#include <QStackedWidget>
#include <QVBoxLayout>

#include <memory>

namespace zarvo::test {

// The screen fixture with an open session, no service charge (totals are what the tests set) and a page stack on
// the host screen: the till home first, the screens under test pushed above it.
class PaymentFixture : public ScreenFixture {
protected:
    PaymentFixture()
    {
        setTillSettings(Json{{"service_charge", false}});
        signIn(kCashierA);
        m_session = openSession();
    }

    // Validation starts an upload pass that nobody awaits; it ends before the till goes.
    void TearDown() override
    {
        QFuture<SyncReport> pass = syncWorker().run();
        EXPECT_TRUE(waitUntil([&pass] { return pass.isFinished(); }));
        ScreenFixture::TearDown();
    }

    Cashier till() const { return Cashier{kCashierA, QStringLiteral("Amal"), false}; }

    // A new draft with one untaxed line priced at `total` (no line at all for `nullopt`).
    QString orderOf(std::optional<double> total, std::optional<std::int64_t> customer = std::nullopt)
    {
        DraftOptions options;
        options.newBill = true;
        const LocalOrder draft = sell().draftFor(till(), m_session.uuid, options);
        if (total) {
            sell().addProduct(draft.uuid, product(kEspressoId));
            sell().setPrice(sell().linesOf(draft.uuid).front().uuid, *total);
        }
        if (customer)
            sell().setCustomer(draft.uuid, *customer);
        return draft.uuid;
    }

    // A paid sale of `total` on one method, and a draft refund of all of it.
    QString refundOf(double total, std::int64_t methodId, std::optional<std::int64_t> customer = std::nullopt)
    {
        const QString sale = orderOf(total, customer);
        sell().addPayment(sale, methodById(methodId), total);
        sell().validate(sale);
        LineQuantities all;
        for (const LocalOrderLine &line : sell().linesOf(sale))
            all.emplace_back(line.uuid, line.qty);
        return sell().createRefund(till(), m_session.uuid, sale, all).uuid;
    }

    PaymentMethod methodById(std::int64_t id)
    {
        return db().selectSingle<PaymentMethod>(Query().eq(QStringLiteral("id"), id));
    }

    void addCustomer(std::int64_t id, const Json &record)
    {
        db().insert(
            MasterRecordsCompanion::insert(QStringLiteral("res.partner"), id, QString::fromStdString(record.dump())));
    }

    // The host screen's navigator, made on first use with an empty till home; a fresh one replaces the old.
    Navigator &stack(bool fresh = false)
    {
        if (fresh || !m_stack) {
            delete m_stack.data();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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

    PaymentScreen *openPayment(const QString &orderUuid, bool fresh = false)
    {
        Navigator &pages = stack(fresh);
        auto *screen = new PaymentScreen(scope(), orderUuid);
        pages.push(screen);
        QCoreApplication::processEvents();
        return screen;
    }

    ReceiptScreen *openReceipt(const QString &orderUuid, bool fresh = false)
    {
        Navigator &pages = stack(fresh);
        auto *screen = new ReceiptScreen(scope(), orderUuid);
        pages.push(screen);
        QCoreApplication::processEvents();
        return screen;
    }

    QWidget *front() { return stack().top(); }

    std::vector<LocalPayment> payments(const QString &orderUuid) { return sell().paymentsOf(orderUuid); }

    // Label texts without the isolation marks that keep amounts left to right.
    QString plain(const QString &key)
    {
        QString text = textOf(key);
        text.remove(QChar(0x2066));
        text.remove(QChar(0x2069));
        return text;
    }

    // Presses the number pad's keys one after the other ("⌫" is the back key).
    void keys(const QStringList &presses)
    {
        for (const QString &key : presses)
            click(u"numpad."_qs + key);
    }

    LocalSession m_session;
    QPointer<Navigator> m_stack;
};

} // namespace zarvo::test
