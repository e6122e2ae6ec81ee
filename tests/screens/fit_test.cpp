#include "screens/window_look.h"

#include "data/sales_tables.h"
#include "ui/admin/printer_dialog.h"

#include <QDialog>

namespace zarvo {
namespace {

using namespace std::chrono_literals;
using test::LookCase;
using test::waitUntil;

// The window of the program's own size and the one it gets maximised on the commonest touch terminal, English and
// Arabic: every screen's and dialog's primary action lies inside the window without scrolling, and no dialog grows
// past the window. Each step keeps its picture under the test artefacts (fit/).
class Fit : public test::WindowLook {
protected:
    Fit() : WindowLook(QStringLiteral("fit")) {}

    void SetUp() override
    {
        WindowLook::SetUp();
        startHome();
    }

    // The control shows whole: inside every widget that holds it (a scroll area's viewport included, so nothing
    // needs scrolling), inside its window, and that window inside the till's window.
    void expectInReach(const QString &key)
    {
        // A screen wider or taller than the window would push the window past the screen it is maximised on.
        EXPECT_EQ(hostScreen().size(), QSize(GetParam().width, GetParam().height)) << key.toStdString();
        QWidget *control = find(key);
        ASSERT_NE(control, nullptr) << key.toStdString();
        EXPECT_TRUE(control->isVisible()) << key.toStdString();
        for (QWidget *holder = control->parentWidget(); holder; holder = holder->parentWidget()) {
            const QRect place(control->mapTo(holder, QPoint(0, 0)), control->size());
            EXPECT_TRUE(holder->rect().contains(place))
                << key.toStdString() << " at " << place.y() << "+" << place.height() << " in "
                << holder->objectName().toStdString() << " of " << holder->height() << " (" << label().toStdString()
                << ")";
            if (holder->isWindow())
                break;
        }
        QWidget *window = control->window();
        if (window != &hostScreen()) {
            EXPECT_LE(window->frameGeometry().height(), hostScreen().height()) << key.toStdString();
            const QRect over = hostScreen().geometry();
            EXPECT_TRUE(over.contains(window->frameGeometry()))
                << key.toStdString() << " dialog " << window->frameGeometry().x() << "," << window->frameGeometry().y()
                << " " << window->frameGeometry().width() << "x" << window->frameGeometry().height() << " over "
                << over.x() << "," << over.y() << " " << over.width() << "x" << over.height();
        }
    }

    // No message on the till's window covers any of these controls.
    void expectClearOfMessages(const std::vector<QString> &keys)
    {
        int messages = 0;
        for (QWidget *bar : hostScreen().findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (!bar->isVisible() || bar->property("kind").toString() != u"snackBar"_qs)
                continue;
            ++messages;
            const QRect message = bar->geometry();
            EXPECT_TRUE(hostScreen().rect().contains(message)) << label().toStdString();
            for (const QString &key : keys) {
                QWidget *control = find(key);
                ASSERT_NE(control, nullptr) << key.toStdString();
                const QRect place(control->mapTo(&hostScreen(), QPoint(0, 0)), control->size());
                EXPECT_FALSE(message.intersects(place))
                    << key.toStdString() << " under a message (" << label().toStdString() << ")";
            }
        }
        EXPECT_GT(messages, 0);
    }
};

TEST_P(Fit, EveryPrimaryActionIsInReach)
{
    // The open-session view, down to its notes.
    waitFor(u"open.submit"_qs);
    expectInReach(u"open.pin"_qs);
    expectInReach(u"open.notes"_qs);
    expectInReach(u"open.submit"_qs);
    keep(&hostScreen(), u"open_session"_qs);

    // The till home.
    type(u"open.pin"_qs, kManagerPin);
    click(u"open.submit"_qs);
    waitFor(u"table.1"_qs);
    expectInReach(u"table.1"_qs);
    expectInReach(u"sell.close"_qs);
    keep(&hostScreen(), u"home"_qs);

    // The order screen, with a line.
    click(u"table.1"_qs);
    waitFor(u"order.pay"_qs);
    click(u"order.category.1"_qs);
    click(u"product.3"_qs);
    settle();
    expectInReach(u"order.pay"_qs);
    keep(&hostScreen(), u"order"_qs);

    // The payment screen, and back.
    click(u"order.pay"_qs);
    waitFor(u"pay.validate"_qs);
    expectInReach(u"pay.validate"_qs);
    expectInReach(u"pay.back"_qs);
    keep(&hostScreen(), u"payment"_qs);
    click(u"pay.back"_qs);
    waitFor(u"order.back"_qs);
    click(u"order.back"_qs);

    // The close-session screen of a busy session: sales by every method (two rows of figures) and cash moves.
    waitFor(u"sell.close"_qs);
    const LocalSession session = db().selectSingle<LocalSession>(Query().eq(u"state"_qs, u"opened"_qs));
    const Cashier manager{kManager, QStringLiteral("Majid")};
    for (const PaymentMethod &method : sell().paymentMethods(kConfigId)) {
        const LocalOrder sale = sell().draftFor(manager, session.uuid, {.newBill = true});
        sell().addProduct(sale.uuid, product(kEspressoId));
        sell().addPayment(sale.uuid, method, sell().order(sale.uuid).amountTotal);
        sell().validate(sale.uuid);
    }
    for (const char *reason : {"Change float", "Petty cash", "Ice delivery", "Window cleaner"})
        sell().addCashMove(12.5, manager, QString::fromUtf8(reason), session.uuid, u"out"_qs);
    click(u"sell.close"_qs);
    waitFor(u"close.submit"_qs);
    for (const char *key : {"close.counted", "close.notes", "close.xreport", "close.submit"})
        expectInReach(QString::fromLatin1(key));
    keep(&hostScreen(), u"close_session"_qs);
    click(u"close.back"_qs);
    waitFor(u"sell.close"_qs);

    // The close itself (the bill left on table 1 emptied first): the report's message stands clear of the
    // open-session card and its action.
    for (const LocalOrder &draft : sell().openDrafts(session.uuid))
        sell().clearLines(draft.uuid);
    click(u"sell.close"_qs);
    waitFor(u"close.submit"_qs);
    type(u"close.counted"_qs, u"100"_qs);
    click(u"close.submit"_qs);
    waitFor(u"open.submit"_qs);
    ASSERT_TRUE(waitUntil([&] { return !snackText().isEmpty(); }, 10s));
    settle();
    expectClearOfMessages({u"open.amount"_qs, u"open.pin"_qs, u"open.notes"_qs, u"open.submit"_qs});
    keep(&hostScreen(), u"closed"_qs);
}

TEST_P(Fit, ThePrinterDialogStaysInsideTheWindowInEveryForm)
{
    // Enough categories that the kitchen form is taller than any till's window.
    std::vector<PosCategory> categories;
    for (int id = 1; id <= 40; ++id)
        categories.push_back({id, QStringLiteral("Category with a long name %1").arg(id)});
    QCoro::Task<std::optional<LocalPrintersCompanion>> asking =
        PrinterDialog::ask(&hostScreen(), scope(), std::nullopt, categories);
    QDialog *dialog = waitForDialog(u"printer"_qs);
    ASSERT_NE(dialog, nullptr);
    struct Form {
        const char *role;
        const char *connection;
    };
    for (const Form form : {Form{"receipt", "network"}, Form{"receipt", "windows"}, Form{"kitchen", "network"},
                            Form{"kitchen", "windows"}}) {
        const QString role = QString::fromLatin1(form.role);
        const QString connection = QString::fromLatin1(form.connection);
        SCOPED_TRACE(role.toStdString() + " " + connection.toStdString());
        click(u"printer.role."_qs + role);
        click(u"printer.connection."_qs + connection);
        settle();
        EXPECT_LE(dialog->height(), hostScreen().height());
        expectInReach(u"printer.save"_qs);
        expectInReach(u"printer.cancel"_qs);
        expectInReach(u"printer.test"_qs);
        expectInReach(u"printer.title"_qs);
        keep(dialog, u"printer_"_qs + role + u'_' + connection);
        // The kitchen form is taller than the window: the dialog takes all the room it has, not a small box.
        if (role == u"kitchen"_qs) {
            EXPECT_GE(dialog->height(), hostScreen().height() - 64);
        }
    }
    // A short form gives the room back: the receipt form takes no more than it needs.
    click(u"printer.role.receipt"_qs);
    settle();
    const int receiptHeight = dialog->height();
    EXPECT_LT(receiptHeight, hostScreen().height() - 100);
    click(u"printer.cancel"_qs);
    EXPECT_FALSE(finish(std::move(asking)).has_value());
}

INSTANTIATE_TEST_SUITE_P(Windows, Fit,
                         ::testing::Values(LookCase{1366, 800, "en", false}, LookCase{1366, 800, "ar", false},
                                           LookCase{1366, 768, "en", false}, LookCase{1366, 768, "ar", true},
                                           LookCase{1024, 768, "en", false}, LookCase{1024, 768, "ar", false},
                                           LookCase{1366, 800, "ar", true}),
                         test::lookName);

} // namespace
} // namespace zarvo
