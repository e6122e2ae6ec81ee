#include "order_fixture.h"

#include "support/direction_marks.h"
#include "support/drawn_before_press.h"

#include "data/master_tables.h"
#include "data/query.h"
#include "domain/money.h"
#include "sell/approval_codes.h"
#include "ui/widgets/screen_flow.h"

#include <SQLiteCpp/Database.h>

#include <QDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include <algorithm>
#include <iostream>

namespace zarvo {
namespace {

using test::waitUntil;

using namespace std::chrono_literals;

using Items = std::vector<std::pair<std::int64_t, double>>;

const QString kRemoveLabel = u"Remove or lower items (not sent to the kitchen)"_qs;
const QString kRemoveSentLabel = u"Remove or lower items already sent to the kitchen"_qs;

class OrderPanels : public test::OrderFixture {
protected:
    // Lowering and removing always ask a supervisor, so each question shows which action it is.
    void askForEveryLowering()
    {
        Policies policies;
        policies.rules.set(PosAction::removeLine, Rule::approval);
        policies.rules.set(PosAction::removeSentLine, Rule::approval);
        setPolicies(policies);
    }

    struct Asked {
        QString action;
        QString detail;
    };
    // Waits for the supervisor dialog, reads what it asks and approves it with the manager's PIN.
    Asked approve()
    {
        Asked asked;
        if (!waitForDialog(u"approve"_qs))
            return asked;
        asked.action = textOf(u"approve.action"_qs);
        asked.detail = test::withoutDirectionMarks(textOf(u"approve.detail"_qs));
        type(u"approve.pin"_qs, kManagerPin);
        pressEnter(u"approve.pin"_qs);
        waitForDialogGone(u"approve"_qs);
        return asked;
    }

    // Changes a line's quantity the way "−" and "Remove" do, approves whatever is asked, and tells what was asked
    // (empty when nothing was).
    Asked lower(const LocalOrderLine &line, double to)
    {
        bool done = false;
        startAction(m_screen->panel(),
                    [](QWidget *context, LocalOrder order, LocalOrderLine line, double to, OrderRun run,
                       bool *done) -> QCoro::Task<> {
                        QCoro::Task<bool> change = changeLineQty(context, order, line, to, run);
                        co_await std::move(change);
                        *done = true;
                    }(
                                       m_screen->panel(), sell().order(m_order), line, to,
                                       [this](const std::function<void()> &write) { return m_screen->run(write); },
                                       &done));
        QCoreApplication::processEvents();
        Asked asked;
        if (!done)
            asked = approve();
        EXPECT_TRUE(waitUntil([&] { return done; }));
        return asked;
    }

    // Only this send's outcome ends the wait: the messages of earlier ones are forgotten first.
    void sendToKitchen(const QString &expectedSnack)
    {
        forgetSnacks();
        click(u"order.kitchen"_qs);
        EXPECT_TRUE(waitUntil([&] { return snacksShown().contains(expectedSnack); }))
            << snacksShown().join(u" | "_qs).toStdString();
    }

    QString ticket(std::size_t index)
    {
        EXPECT_TRUE(kitchenPrinter().waitForJobs(index + 1));
        return index < kitchenPrinter().jobs().size() ? QString::fromUtf8(kitchenPrinter().jobs()[index]) : QString();
    }

    // The part of the panel's list of lines that shows.
    QWidget *linesViewport()
    {
        QWidget *lines = find(u"order.lines"_qs);
        return lines ? lines->parentWidget() : nullptr;
    }
    QScrollBar *linesScrollBar()
    {
        QWidget *viewport = linesViewport();
        auto *area = viewport ? qobject_cast<QScrollArea *>(viewport->parentWidget()) : nullptr;
        return area ? area->verticalScrollBar() : nullptr;
    }
    // Where the control stands in that viewport once the layouts settled; an empty rectangle when it is not shown.
    QRect inList(const QString &key)
    {
        settleLayouts();
        QWidget *viewport = linesViewport();
        QWidget *control = find(key);
        if (!viewport || !control)
            return {};
        return {control->mapTo(viewport, QPoint(0, 0)), control->size()};
    }
    QRect rowInView(std::int64_t productId) { return inList(QStringLiteral("line.%1").arg(productId)); }
    bool inView(std::int64_t productId)
    {
        const QRect row = rowInView(productId);
        QWidget *viewport = linesViewport();
        return !row.isEmpty() && viewport && viewport->rect().contains(row);
    }
    // One turn of the mouse wheel towards the end of the bill, over the list, as the window system delivers it.
    void wheelDown()
    {
        QWidget *viewport = linesViewport();
        ASSERT_NE(viewport, nullptr);
        const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
        QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&event);
        QApplication::instance()->notify(viewport, &event);
    }

    // One row of the panel as a person reads it.
    struct Row {
        QString key;
        QString name;
        QString detail;
        QString note;
        QString qty;
        QString total;
        bool unsent = false;
        bool operator==(const Row &) const = default;
    };
    friend std::ostream &operator<<(std::ostream &out, const Row &row)
    {
        return out << row.key.toStdString() << " [" << row.name.toStdString() << " | " << row.detail.toStdString()
                   << " | " << row.note.toStdString() << " | " << row.qty.toStdString() << " | "
                   << row.total.toStdString() << (row.unsent ? " | unsent" : "") << "]";
    }
    static QString withoutMarks(QString text)
    {
        text.remove(QChar(0x2066));
        text.remove(QChar(0x2069));
        return text;
    }
    // The rows the panel shows, top to bottom, once the rows let go are gone.
    std::vector<Row> shownRows()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settleLayouts();
        std::vector<Row> rows;
        QWidget *box = find(u"order.lines"_qs);
        if (!box)
            return rows;
        std::vector<QWidget *> widgets;
        for (QWidget *widget : box->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (widget->isVisible() && widget->objectName().startsWith(u"line."_qs))
                widgets.push_back(widget);
        }
        std::sort(widgets.begin(), widgets.end(), [](QWidget *a, QWidget *b) { return a->y() < b->y(); });
        for (QWidget *widget : widgets) {
            const QString key = widget->objectName();
            const auto text = [&](const QString &part) {
                auto *label = widget->findChild<QLabel *>(key + part);
                return label && label->isVisible() ? withoutMarks(label->text()) : QString();
            };
            auto *badge = widget->findChild<QWidget *>(u"line.unsent."_qs + key.mid(5));
            rows.push_back({key, text(u".name"_qs), text(u".detail"_qs), text(u".note"_qs), text(u".qty"_qs),
                            text(u".total"_qs), badge && badge->isVisible()});
        }
        return rows;
    }
    // The rows the watched lines call for: each line in its order, the service charge in the active language.
    std::vector<Row> rowsOfTheLines()
    {
        const std::vector<LocalOrderLine> lines = sell().linesOf(m_order);
        const QString symbol = scope().catalog()->value().currencySymbol();
        const QSet<QString> unsent =
            SellService::unsentLines(lines, sell().watchKitchenSent(m_order)->value(), kServiceChargeId);
        const AppLocalizations &l10n = AppLocalizations::of(&scope());
        std::vector<Row> rows;
        for (const LocalOrderLine &line : lines) {
            if (line.productId == kServiceChargeId) {
                QString name = line.productName;
                name.replace(u"Service charge"_qs, l10n.text(u"Service charge"_qs, u"رسوم الخدمة"_qs));
                rows.push_back({u"line.service"_qs, name, {}, {}, {}, money(line.subtotalIncl, symbol), false});
                continue;
            }
            QString detail = qty(line.qty) + u" × "_qs + money(line.priceUnit, symbol);
            if (line.discount > 0)
                detail += u"  −"_qs + qty(line.discount) + u"%"_qs;
            rows.push_back({QStringLiteral("line.%1").arg(line.productId), line.productName, detail,
                            line.note && !line.note->isEmpty() ? u"✎ "_qs + *line.note : QString(), qty(line.qty),
                            money(line.subtotalIncl, symbol), unsent.contains(line.uuid)});
        }
        return rows;
    }
    // The row widget of the nth line of a product.
    QWidget *rowOf(std::int64_t productId, int nth = 0)
    {
        QWidget *box = find(u"order.lines"_qs);
        std::vector<QWidget *> rows;
        for (QWidget *widget :
             box ? box->findChildren<QWidget *>(QStringLiteral("line.%1").arg(productId), Qt::FindDirectChildrenOnly)
                 : QList<QWidget *>()) {
            if (widget->isVisible())
                rows.push_back(widget);
        }
        std::sort(rows.begin(), rows.end(), [](QWidget *a, QWidget *b) { return a->y() < b->y(); });
        return nth < int(rows.size()) ? rows[std::size_t(nth)] : nullptr;
    }
};

// A line sent at 2 and raised to 3 is unsent as a whole; lowering it back asks "remove" (the kitchen keeps its
// 2), lowering below what the kitchen has asks "remove_sent"; the next send prints only the one more.
TEST_F(OrderPanels, UnsentLinesAndTheirApprovalsFollowTheKitchenRecords)
{
    askForEveryLowering();
    OrderScreen *screen = openOrder();
    tap(kBurger);
    tap(kBurger);
    EXPECT_TRUE(shown(u"line.unsent.8"_qs));
    EXPECT_TRUE(shown(u"line.service"_qs));
    EXPECT_FALSE(shown(u"line.unsent.99"_qs)) << "the service charge never goes to the kitchen";
    sendToKitchen(u"Sent to the kitchen"_qs);
    EXPECT_TRUE(ticket(0).contains(u"Burger"_qs));
    EXPECT_FALSE(shown(u"line.unsent.8"_qs));
    EXPECT_EQ(kitchenRecords(), (std::vector<std::pair<QString, double>>{{u"8|"_qs, 2}}));

    click(u"line.8.plus"_qs);
    EXPECT_EQ(items(), (Items{{kBurger, 3}}));
    EXPECT_TRUE(shown(u"line.unsent.8"_qs));
    EXPECT_EQ(screen->panel()->unsentLineUuids(), QSet<QString>{lineOf(kBurger).uuid});

    click(u"line.8.minus"_qs);
    Asked asked = approve();
    EXPECT_EQ(asked.action, kRemoveLabel);
    EXPECT_EQ(asked.detail, u"3 → 2 × Burger"_qs);
    EXPECT_TRUE(waitUntil([&] { return items() == Items{{kBurger, 2}}; }));
    EXPECT_FALSE(shown(u"line.unsent.8"_qs));

    click(u"line.8.minus"_qs);
    asked = approve();
    EXPECT_EQ(asked.action, kRemoveSentLabel);
    EXPECT_EQ(asked.detail, u"2 → 1 × Burger"_qs);
    EXPECT_TRUE(waitUntil([&] { return items() == Items{{kBurger, 1}}; }));
    EXPECT_EQ(approvals().back().action, approvalCode(PosAction::removeSentLine));
    EXPECT_EQ(approvals().back().orderName, std::optional(sell().order(m_order).name));

    // Back to 3: two more for the kitchen, and one taken back before; the send prints both and the tint goes.
    click(u"line.8.plus"_qs);
    click(u"line.8.plus"_qs);
    sendToKitchen(u"Sent to the kitchen"_qs);
    const QString second = ticket(1);
    EXPECT_TRUE(second.contains(u"Burger"_qs)) << second.toStdString();
    EXPECT_EQ(kitchenRecords(), (std::vector<std::pair<QString, double>>{{u"8|"_qs, 3}}));
    EXPECT_FALSE(shown(u"line.unsent.8"_qs));

    // Raised once more after that send: the ticket holds the one more, nothing else.
    click(u"line.8.plus"_qs);
    sendToKitchen(u"Sent to the kitchen"_qs);
    const QString third = ticket(2);
    EXPECT_TRUE(third.contains(QRegularExpression(u"\\b1\\s+Burger"_qs))) << third.toStdString();
    EXPECT_FALSE(third.contains(u"4"_qs + u" "_qs)) << third.toStdString();
    EXPECT_EQ(kitchenRecords(), (std::vector<std::pair<QString, double>>{{u"8|"_qs, 4}}));
}

// Two lines of one product and note (the first has a discount, so the second was not merged into it): the kitchen's
// 1 covers the first line only; either line alone can go without taking anything back, the second removal cannot.
TEST_F(OrderPanels, TwoLinesOfOneProductShareWhatTheKitchenHas)
{
    askForEveryLowering();
    OrderScreen *screen = openOrder();
    sell().addProduct(m_order, product(kBurger));
    sendToKitchen(u"Sent to the kitchen"_qs);
    sell().setDiscount(lineOf(kBurger).uuid, 10);
    sell().addProduct(m_order, product(kBurger));
    ASSERT_EQ(items(), (Items{{kBurger, 1}, {kBurger, 1}}));
    const LocalOrderLine first = lineOf(kBurger, 0);
    const LocalOrderLine second = lineOf(kBurger, 1);
    EXPECT_EQ(screen->panel()->unsentLineUuids(), QSet<QString>{second.uuid});

    EXPECT_TRUE(sell().takesBackSentItems(first.uuid, 0) == false);
    EXPECT_EQ(lower(second, 0).action, kRemoveLabel);
    EXPECT_EQ(items(), (Items{{kBurger, 1}}));
    sell().addProduct(m_order, product(kBurger), u"no onions"_qs);
    EXPECT_EQ(lower(first, 0).action, kRemoveSentLabel) << "nothing else holds the kitchen's burger";
    EXPECT_EQ(items(), (Items{{kBurger, 1}}));

    // The same the other way round: the first goes freely while the second holds the kitchen's quantity.
    DraftOptions options;
    options.newBill = true;
    options.tableId = kTable4;
    m_order = sell().draftFor(till(), m_session.uuid, options).uuid;
    screen = openOrder();
    sell().addProduct(m_order, product(kBurger));
    sendToKitchen(u"Sent to the kitchen"_qs);
    sell().setDiscount(lineOf(kBurger).uuid, 10);
    sell().addProduct(m_order, product(kBurger));
    EXPECT_EQ(lower(lineOf(kBurger, 0), 0).action, kRemoveLabel);
    EXPECT_EQ(lower(lineOf(kBurger, 0), 0).action, kRemoveSentLabel);
    EXPECT_TRUE(items().empty());
}

// "−" on a single item removes the line (after the rule of "remove": allowed by default); Pay is off at 0.
TEST_F(OrderPanels, MinusOnOneRemovesAndPayNeedsATotal)
{
    openOrder();
    EXPECT_TRUE(shown(u"order.empty"_qs));
    EXPECT_FALSE(enabled(u"order.pay"_qs));
    tap(kLatte);
    EXPECT_TRUE(enabled(u"order.pay"_qs));
    EXPECT_EQ(plain(u"line.3.detail"_qs), u"1 × SR3.80"_qs);
    EXPECT_EQ(plain(u"order.total"_qs), u"SR4.18"_qs) << "3.80 and the 10 % service charge";
    EXPECT_EQ(plain(u"order.subtotal"_qs), u"SR4.18"_qs);
    EXPECT_EQ(plain(u"order.taxes"_qs), u"SR0.00"_qs);
    click(u"line.3.minus"_qs);
    EXPECT_TRUE(waitUntil([&] { return items().empty(); }));
    EXPECT_TRUE(approvals().empty());
    EXPECT_TRUE(shown(u"order.empty"_qs));
    EXPECT_FALSE(enabled(u"order.pay"_qs));

    // In Arabic the amounts still read left to right.
    setLanguage(u"ar"_qs);
    tap(kLatte);
    EXPECT_EQ(textOf(u"order.pay"_qs), u"الدفع  (F4)"_qs);
    for (const QString &key : {u"order.subtotal"_qs, u"order.taxes"_qs, u"order.total"_qs, u"line.3.total"_qs})
        expectLeftToRight(find(key), key);
}

// Every outcome of a kitchen send, in the order a shift meets them.
TEST_F(OrderPanels, KitchenSendOutcomes)
{
    openOrder();
    tap(kBurger);
    sendToKitchen(u"Sent to the kitchen"_qs);
    EXPECT_EQ(kitchenRecords(), (std::vector<std::pair<QString, double>>{{u"8|"_qs, 1}}));
    sendToKitchen(u"Nothing new for the kitchen"_qs);

    // Two quick presses: the second send waits for the first and finds nothing new.
    tap(kLatte);
    hideSnack(&hostScreen());
    click(u"order.kitchen"_qs);
    click(u"order.kitchen"_qs);
    EXPECT_TRUE(waitUntil([&] { return snackText() == u"Nothing new for the kitchen"_qs; }));
    EXPECT_EQ(kitchenPrinter().jobs().size(), 2u);
    EXPECT_EQ(kitchenRecords(), (std::vector<std::pair<QString, double>>{{u"3|"_qs, 1}, {u"8|"_qs, 1}}));

    // The store, locked by another program, refuses to record the send: nothing prints, the cashier reads why, and
    // the burger stays unsent until a send the store takes.
    tap(kBurger);
    {
        SQLite::Database other(db().path().toStdString(), SQLite::OPEN_READWRITE);
        db().setBusyTimeout(0);
        other.exec("BEGIN IMMEDIATE;");
        sendToKitchen(u"Nothing was sent to the kitchen: Another program is using the till's data. Wait a moment and "
                      "try again."_qs);
        other.exec("ROLLBACK;");
    }
    EXPECT_EQ(kitchenPrinter().jobs().size(), 2u);
    EXPECT_TRUE(shown(u"line.unsent.8"_qs));
    sendToKitchen(u"Sent to the kitchen"_qs);
    EXPECT_TRUE(kitchenPrinter().waitForJobs(3));
    EXPECT_EQ(kitchenPrinter().jobs().size(), 3u);
    EXPECT_EQ(kitchenRecords(), (std::vector<std::pair<QString, double>>{{u"3|"_qs, 1}, {u"8|"_qs, 2}}));

    // A printer that fails keeps its items unsent.
    kitchenPrinter().stop();
    tap(kKunafa);
    click(u"order.kitchen"_qs);
    EXPECT_TRUE(waitUntil([&] { return snackText().startsWith(u"Printing failed: Kitchen: "_qs); }))
        << snackText().toStdString();
    EXPECT_TRUE(shown(u"line.unsent.16"_qs));

    // Without an active kitchen printer the lines count as sent and their tint goes.
    LocalPrintersCompanion off;
    off.id = std::int64_t(2);
    off.active = false;
    scope().printers().save(off);
    sendToKitchen(u"No kitchen printer is set up (Admin panel › Printers)."_qs);
    EXPECT_FALSE(shown(u"line.unsent.16"_qs));
}

// The kitchen printer takes mains only; drinks are made at the bar, where no printer stands. A bill with a burger
// and a cola prints the burger, and the cola counts as told without a word and loses its unsent tint, at every send.
TEST_F(OrderPanels, DrinksMadeWhereNoPrinterStandsStayQuiet)
{
    LocalPrintersCompanion mains;
    mains.id = std::int64_t(2);
    mains.categoryIds = u"[2]"_qs;
    scope().printers().save(mains);
    openOrder();
    for (std::size_t send = 0; send < 2; ++send) {
        SCOPED_TRACE(send);
        tap(kBurger);
        tap(kCola);
        EXPECT_TRUE(shown(u"line.unsent.7"_qs));
        EXPECT_TRUE(shown(u"line.unsent.8"_qs));
        sendToKitchen(u"Sent to the kitchen"_qs);
        EXPECT_FALSE(snacksShown().join(u" | "_qs).contains(u"No kitchen printer takes"_qs))
            << snacksShown().join(u" | "_qs).toStdString();
        EXPECT_FALSE(shown(u"line.unsent.7"_qs));
        EXPECT_FALSE(shown(u"line.unsent.8"_qs));
        EXPECT_TRUE(ticket(send).contains(u"Burger"_qs));
        EXPECT_FALSE(ticket(send).contains(u"Lemonade"_qs));
    }
    EXPECT_EQ(kitchenRecords(), (std::vector<std::pair<QString, double>>{{u"7|"_qs, 2}, {u"8|"_qs, 2}}));
    sendToKitchen(u"Nothing new for the kitchen"_qs);
    EXPECT_EQ(kitchenPrinter().jobs().size(), 2u);
}

// The line editor: what each typed value does, and which approval it needs (price and discount ask a supervisor
// by default; a free limit of 10 %).
TEST_F(OrderPanels, EditDialogReadsPricesDiscountsAndNotes)
{
    struct Case {
        const char *name;
        double discountBefore;
        std::optional<QString> price, discount, note;
        // The detail of the approval asked; none: none asked.
        std::optional<QString> asked;
        double priceAfter, discountAfter;
        std::optional<QString> noteAfter;
    };
    const Case cases[] = {
        {"a comma price", 0, u"12,5"_qs, {}, {}, u"Burger: SR12.00 → SR12.50"_qs, 12.5, 0, {}},
        {"letters keep the price", 0, u"abc"_qs, {}, {}, {}, 12.0, 0, {}},
        {"clearing the discount asks nothing", 10, {}, u""_qs, {}, {}, 12.0, 0, {}},
        {"a discount within the free limit", 0, {}, u"10"_qs, {}, {}, 12.0, 10, {}},
        {"a discount above the free limit", 5, {}, u"12.5"_qs, {}, u"Burger: −12.5%"_qs, 12.0, 12.5, {}},
        {"a note alone", 0, {}, {}, u"  no onions "_qs, {}, 12.0, 0, u"no onions"_qs},
    };
    Policies policies;
    policies.discountFreeUpTo = 10;
    setPolicies(policies);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DraftOptions options;
        options.newBill = true;
        m_order = sell().draftFor(till(), m_session.uuid, options).uuid;
        sell().addProduct(m_order, product(kBurger));
        if (c.discountBefore > 0)
            sell().setDiscount(lineOf(kBurger).uuid, c.discountBefore);
        openOrder();
        const std::size_t recordsBefore = approvals().size();
        click(u"line.8"_qs);
        ASSERT_TRUE(waitForDialog(u"line.edit"_qs));
        EXPECT_EQ(textOf(u"line.price"_qs), u"12"_qs);
        EXPECT_EQ(textOf(u"line.discount"_qs), c.discountBefore > 0 ? QString::number(c.discountBefore) : QString());
        for (const auto &[key, text] :
             {std::pair{u"line.price"_qs, c.price}, std::pair{u"line.discount"_qs, c.discount},
              std::pair{u"line.note"_qs, c.note}}) {
            if (!text)
                continue;
            find<QLineEdit>(key)->clear();
            type(key, *text);
        }
        click(u"line.save"_qs);
        if (c.asked) {
            EXPECT_EQ(approve().detail, *c.asked);
        }
        EXPECT_TRUE(waitUntil([&] {
            const LocalOrderLine line = lineOf(kBurger);
            return line.priceUnit == c.priceAfter && line.discount == c.discountAfter && line.note == c.noteAfter;
        }));
        EXPECT_EQ(approvals().size(), recordsBefore + (c.asked ? 1 : 0));
        EXPECT_FALSE(shown(u"approve"_qs));
    }
}

// A product scanned while the line editor is open is no unit price: it shows in the price field (over the price,
// which shows selected), nothing selected after its Enter, which saves nothing; it adds nothing to the order behind.
// The sentence under the price that says why moves none of the editor's controls, while it shows nor once "Clear"
// has emptied the field.
TEST_F(OrderPanels, AScanNeverReplacesAUnitPrice)
{
    openOrder();
    tap(kBurger);
    click(u"line.8"_qs);
    ASSERT_TRUE(waitForDialog(u"line.edit"_qs));
    const auto places = [this] {
        std::vector<QRect> rects;
        for (const QString &key : {u"line.price"_qs, u"line.discount"_qs, u"line.note"_qs, u"line.remove"_qs,
                                   u"line.cancel"_qs, u"line.save"_qs}) {
            QWidget *control = find(key);
            rects.push_back(control ? QRect(control->mapToGlobal(QPoint(0, 0)), control->size()) : QRect());
        }
        return rects;
    };
    const std::vector<QRect> before = places();
    clock().advance(1s);
    scan(u"6281006282001"_qs, 5ms);
    EXPECT_TRUE(shown(u"line.save"_qs)) << "the scan's Enter saved the line";
    EXPECT_EQ(textOf(u"line.price"_qs), u"6281006282001"_qs);
    EXPECT_FALSE(find<QLineEdit>(u"line.price"_qs)->hasSelectedText());
    ASSERT_EQ(noteOf(u"line.price"_qs), heldSentence());
    EXPECT_TRUE(places() == before) << "while the sentence shows";
    clock().advance(12s);
    click(u"line.price.clear"_qs);
    EXPECT_EQ(textOf(u"line.price"_qs), QString());
    EXPECT_EQ(noteOf(u"line.price"_qs), QString());
    EXPECT_TRUE(places() == before) << "once the sentence has gone";
    click(u"line.cancel"_qs);
    waitForDialogGone(u"line.edit"_qs);
    const LocalOrderLine line = lineOf(kBurger);
    EXPECT_EQ(line.priceUnit, 12.0);
    EXPECT_EQ(line.qty, 1.0);
}

// Every money edit into the line editor's unit price and discount: no code is ever saved, each refusal says why under
// the field, and the person's amount is saved once they have emptied the field and typed it. People's amounts with the
// "00" or "000" key rolled over the digit before are saved by their Enter.
TEST_F(OrderPanels, NoMoneyEditEverSavesACodeAsAPriceOrADiscount)
{
    Policies policies;
    policies.rules.set(PosAction::priceChange, Rule::allow);
    policies.rules.set(PosAction::discount, Rule::allow);
    setPolicies(policies);
    openOrder();
    tap(kBurger);
    for (const bool price : {true, false}) {
        const QString field = price ? u"line.price"_qs : u"line.discount"_qs;
        const auto value = [&] { return price ? lineOf(kBurger).priceUnit : lineOf(kBurger).discount; };
        const QString amount = price ? u"150.75"_qs : u"15.75"_qs;
        const MoneyForm form{field,
                             [&] {
                                 sell().setPrice(lineOf(kBurger).uuid, 12.0);
                                 sell().setDiscount(lineOf(kBurger).uuid, 0);
                                 click(u"line.8"_qs);
                                 ASSERT_TRUE(waitForDialog(u"line.edit"_qs));
                                 click(field);
                             },
                             {},
                             [&]() -> std::optional<double> {
                                 QCoreApplication::processEvents();
                                 if (shown(u"line.edit"_qs))
                                     return std::nullopt;
                                 EXPECT_TRUE(waitUntil([&] { return value() != (price ? 12.0 : 0.0); }));
                                 return value();
                             },
                             amount};
        const auto actions = runMoneyEdits(form);
        for (const auto &[edit, count] : actions)
            std::cout << field.toStdString() << ", " << edit << ": " << count << " actions to the amount saved\n";
        runPersonsAmounts(form, zerosKeyAmounts(), price ? std::numeric_limits<double>::max() : 100.0);
    }
}

// Codes whose keys' times cannot tell them from a person's, as a line's price: none is saved (nor sent for approval)
// without the person's tap on the large-amount question; a person's 99,999.99 is saved by their Enter.
TEST_F(OrderPanels, LargeCodesAreAPriceOnlyOnThePersonsTap)
{
    Policies policies;
    policies.rules.set(PosAction::priceChange, Rule::allow);
    setPolicies(policies);
    openOrder();
    tap(kBurger);
    const MoneyForm form{u"line.price"_qs,
                         [&] {
                             sell().setPrice(lineOf(kBurger).uuid, 12.0);
                             click(u"line.8"_qs);
                             ASSERT_TRUE(waitForDialog(u"line.edit"_qs));
                             click(u"line.price"_qs);
                         },
                         {},
                         [&]() -> std::optional<double> {
                             QCoreApplication::processEvents();
                             if (shown(u"line.edit"_qs))
                                 return std::nullopt;
                             EXPECT_TRUE(waitUntil([&] { return lineOf(kBurger).priceUnit != 12.0; }));
                             return lineOf(kBurger).priceUnit;
                         }};
    EXPECT_EQ(runLargeCodes(form), int(largeCodes().size()));
}

// "45.50" typed quickly over the unit price, which shows selected, with a quick Enter: saved as typed, by that Enter
// or, at a scanner's pace, by the person's next; never the old price.
TEST_F(OrderPanels, AQuickPriceIsSavedAsTypedNeverTheOldOne)
{
    Policies policies;
    policies.rules.set(PosAction::priceChange, Rule::allow);
    setPolicies(policies);
    openOrder();
    tap(kBurger);
    const struct {
        const char *name;
        std::vector<int> gaps;
    } cases[] = {{"at 45 ms", {0, 45, 45, 45, 45, 45}}, {"at 30 ms", {0, 30, 30, 30, 30, 30}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        click(u"line.8"_qs);
        ASSERT_TRUE(waitForDialog(u"line.edit"_qs));
        ASSERT_EQ(find<QLineEdit>(u"line.price"_qs)->selectedText(), find<QLineEdit>(u"line.price"_qs)->text());
        const double before = lineOf(kBurger).priceUnit;
        clock().advance(1s);
        strokes(personKeys(u"45.50\n"_qs, c.gaps));
        QCoreApplication::processEvents();
        if (shown(u"line.save"_qs)) {
            EXPECT_EQ(lineOf(kBurger).priceUnit, before) << "the old price was saved";
            EXPECT_EQ(textOf(u"line.price"_qs), u"45.50"_qs);
            clock().advance(1s);
            keys(u"\n"_qs);
        }
        ASSERT_TRUE(waitForDialogGone(u"line.edit"_qs));
        EXPECT_TRUE(waitUntil([&] { return lineOf(kBurger).priceUnit == 45.5; }));
        clock().advance(1s);
    }
}

// Remove in the editor goes through the quantity rule; Cancel changes nothing; a refused write shows its sentence.
TEST_F(OrderPanels, EditDialogRemoveCancelAndRefusals)
{
    openOrder();
    tap(kBurger);
    click(u"line.8"_qs);
    ASSERT_TRUE(waitForDialog(u"line.edit"_qs));
    find<QLineEdit>(u"line.note"_qs)->setText(u"never saved"_qs);
    click(u"line.cancel"_qs);
    waitForDialogGone(u"line.edit"_qs);
    EXPECT_EQ(lineOf(kBurger).note, std::nullopt);

    click(u"line.8"_qs);
    ASSERT_TRUE(waitForDialog(u"line.edit"_qs));
    find<QLineEdit>(u"line.discount"_qs)->setText(u"120"_qs);
    // A manager asks nobody: the refusal comes from the sales rule.
    signIn(kManager);
    click(u"line.save"_qs);
    EXPECT_TRUE(waitUntil([&] { return snackText() == u"Discount must be between 0 and 100%."_qs; }));
    EXPECT_EQ(lineOf(kBurger).discount, 0.0);

    // Without discounts on this till the editor has no discount field, and the line keeps its discount.
    setTillSettings(Json{{"discount", false}});
    click(u"line.8"_qs);
    ASSERT_TRUE(waitForDialog(u"line.edit"_qs));
    EXPECT_FALSE(shown(u"line.discount"_qs));
    find<QLineEdit>(u"line.note"_qs)->setText(u"well done"_qs);
    click(u"line.save"_qs);
    EXPECT_TRUE(waitUntil([&] { return lineOf(kBurger).note == std::optional(u"well done"_qs); }));

    click(u"line.8"_qs);
    ASSERT_TRUE(waitForDialog(u"line.edit"_qs));
    click(u"line.remove"_qs);
    EXPECT_TRUE(waitUntil([&] { return items().empty(); }));
}

// The panel keeps a row per line and changes only the rows whose lines changed, yet after every kind of change it
// shows exactly what the watched lines say, in their order: a kept row never shows another line's value or an old
// one, and its buttons act on the line as it is now.
TEST_F(OrderPanels, RowsShowExactlyTheWatchedLinesThroughEveryChange)
{
    openOrder();
    EXPECT_TRUE(shown(u"order.empty"_qs));
    EXPECT_TRUE(shownRows().empty());
    const auto expectTheLines = [&](const char *after) {
        SCOPED_TRACE(after);
        const std::vector<Row> rows = shownRows();
        EXPECT_EQ(rows, rowsOfTheLines());
        EXPECT_FALSE(rows.empty());
        EXPECT_FALSE(shown(u"order.empty"_qs));
    };

    // Adds: a row each, the service charge last.
    tap(kBurger);
    tap(kLatte);
    tap(kKunafa);
    expectTheLines("adds");
    const QPointer<QWidget> burger = rowOf(kBurger);
    const QPointer<QWidget> latte = rowOf(kLatte);
    ASSERT_TRUE(burger && latte);

    // A tap on a line's product changes that row alone; the row's own "+" acts on the quantity it now shows.
    tap(kBurger);
    EXPECT_EQ(rowOf(kBurger), burger.data());
    EXPECT_EQ(rowOf(kLatte), latte.data()) << "an unchanged line keeps its row";
    click(u"line.8.plus"_qs);
    EXPECT_EQ(items(), (Items{{kBurger, 3}, {kLatte, 1}, {kKunafa, 1}}));
    expectTheLines("raises");

    // A price, a discount and a note written on a line, then the note taken off.
    sell().setPrice(lineOf(kLatte).uuid, 4.25);
    sell().setDiscount(lineOf(kLatte).uuid, 10);
    sell().setNote(lineOf(kLatte).uuid, u"oat milk"_qs);
    expectTheLines("a new price, a discount and a note");
    EXPECT_EQ(plain(u"line.3.note"_qs), u"✎ oat milk"_qs);
    sell().setNote(lineOf(kLatte).uuid, QString());
    expectTheLines("the note taken off");
    EXPECT_FALSE(shown(u"line.3.note"_qs));

    // A line in the middle goes; a line of the same product with a note comes beside the plain one.
    sell().setQty(lineOf(kLatte).uuid, 0);
    expectTheLines("a removal");
    EXPECT_TRUE(latte.isNull() || !latte->isVisible()) << "the row of a gone line is let go";
    sell().addProduct(m_order, product(kBurger), u"no onions"_qs);
    expectTheLines("a second line of one product");

    // A phone's order merges into the plain lines and brings a new one; the kitchen then has everything.
    const Cashier waiter{kWaiter, QStringLiteral("Walid"), false};
    sell().addWaiterOrder(std::nullopt,
                          Json{{{"product_id", kKunafa}, {"qty", 2}}, {{"product_id", kLatte}, {"qty", 1}}},
                          m_session.uuid, kTable4, waiter);
    EXPECT_EQ(items(), (Items{{kBurger, 3}, {kKunafa, 3}, {kBurger, 1}, {kLatte, 1}}));
    expectTheLines("a phone's order merged");
    sendToKitchen(u"Sent to the kitchen"_qs);
    expectTheLines("a kitchen send");
    EXPECT_FALSE(shown(u"line.unsent.8"_qs));

    // Split: two burgers and the plain line's all go to a new bill; the rest stays in its rows.
    SellService::SplitRequest split;
    split[lineOf(kBurger).uuid] = 2;
    split[lineOf(kBurger, 1).uuid] = 1;
    sell().splitOrder(m_order, split, till());
    EXPECT_EQ(items(), (Items{{kBurger, 1}, {kKunafa, 3}, {kLatte, 1}}));
    expectTheLines("a split");
    EXPECT_EQ(rowOf(kBurger), burger.data());

    // The bill moves to another table: the same lines, the same rows.
    sell().moveOrderToTable(m_order, 5);
    expectTheLines("a move to table 5");

    // A master-data reload brings another currency: every amount is shown anew.
    db().update(MasterRecordsCompanion{.data = QStringLiteral(R"({"symbol": "€"})")},
                Query().eq(QStringLiteral("model"), QStringLiteral("res.currency")));
    scope().catalogVersion().bump();
    expectTheLines("a currency reload");
    EXPECT_EQ(plain(u"line.16.total"_qs).front(), QChar(u'€'));

    // In Arabic: the service charge's name and the buttons' names in Arabic, the kept rows included.
    setLanguage(u"ar"_qs);
    expectTheLines("a change of language");
    EXPECT_EQ(find(u"line.8.minus"_qs)->accessibleName(), u"أقل"_qs);
    EXPECT_EQ(find(u"line.8.plus"_qs)->toolTip(), u"أكثر"_qs);
    click(u"line.8.plus"_qs);
    EXPECT_EQ(items().front(), (std::pair<std::int64_t, double>{kBurger, 2}));
    expectTheLines("a raise in Arabic");
    EXPECT_TRUE(shown(u"line.unsent.8"_qs));
    EXPECT_EQ(find(u"line.unsent.8"_qs)->toolTip(), u"لم يُرسل إلى المطبخ بعد"_qs);
    setLanguage(u"en"_qs);
    expectTheLines("back to English");
    EXPECT_EQ(find(u"line.8.minus"_qs)->accessibleName(), u"Less"_qs);

    // Every line gone: the notice of an empty bill, and no row left.
    sell().clearLines(m_order);
    EXPECT_TRUE(shownRows().empty());
    EXPECT_TRUE(shown(u"order.empty"_qs));
    EXPECT_TRUE(find(u"order.lines"_qs)->findChildren<OrderLineRow *>().empty());
}

// A bill longer than the panel, on the till's two window sizes: the line that a tap or a scan adds to or makes
// comes into view, the list moving only as far as it must, up or down; a tap on a line in view, and that row's own
// "+" and "−", leave the list where it stands.
TEST_F(OrderPanels, TheLineAnAddChangesComesIntoView)
{
    for (const QSize size : {QSize(1024, 768), QSize(1366, 800)}) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()).toStdString());
        DraftOptions options;
        options.newBill = true;
        options.tableId = kTable4;
        m_order = sell().draftFor(till(), m_session.uuid, options).uuid;
        for (std::int64_t id = 1; id <= 15; ++id) {
            if (id != kBurger)
                sell().addProduct(m_order, product(id));
        }
        hostScreen().resize(size);
        stack().setGeometry(hostScreen().rect());
        openOrder();
        QScrollBar *bar = linesScrollBar();
        ASSERT_NE(bar, nullptr);
        ASSERT_GT(bar->maximum(), 0) << "the bill is longer than the panel";
        ASSERT_FALSE(inView(15));
        const int bottom = linesViewport()->rect().bottom();

        tap(15);
        EXPECT_EQ(textOf(u"line.15.qty"_qs), u"2"_qs);
        EXPECT_TRUE(inView(15));
        EXPECT_EQ(rowInView(15).bottom(), bottom) << "no further than the row";

        tap(kBurger);
        EXPECT_EQ(items().back(), (std::pair<std::int64_t, double>{kBurger, 1}));
        EXPECT_TRUE(inView(kBurger)) << "a new line, at the end";

        tap(2);
        EXPECT_TRUE(inView(2));
        EXPECT_EQ(rowInView(2).top(), 0) << "no further than the row";
        EXPECT_GT(bar->value(), 0) << "the first line stays above";

        ASSERT_TRUE(inView(4));
        const int stands = bar->value();
        const QRect fourth = rowInView(4);
        tap(4);
        EXPECT_EQ(textOf(u"line.4.qty"_qs), u"2"_qs);
        click(u"line.4.plus"_qs);
        EXPECT_EQ(textOf(u"line.4.qty"_qs), u"3"_qs);
        click(u"line.4.minus"_qs);
        EXPECT_TRUE(waitUntil([&] { return lineOf(4).qty == 2; }));
        EXPECT_EQ(textOf(u"line.4.qty"_qs), u"2"_qs);
        EXPECT_EQ(rowInView(4), fourth);
        EXPECT_EQ(bar->value(), stands);

        scan(barcodeOf(14));
        EXPECT_EQ(textOf(u"line.14.qty"_qs), u"2"_qs);
        EXPECT_TRUE(inView(14));
        EXPECT_EQ(rowInView(14).bottom(), bottom);
    }
}

// A note longer than the panel is wide (an allergy spelt out by a phone) stays on its row's one line, ending in "…",
// in English and Arabic and on both screens: every row keeps its name, its "−"/"+" and its total in view, and the note
// reads whole.
TEST_F(OrderPanels, ALongNoteLeavesEveryRowItsButtonsAndTotal)
{
    const QString note = u"No onions at all, sauce on the side, well done patty and gluten-free bun please, "
                         u"the guest is allergic to sesame and peanuts"_qs;
    sell().addProduct(m_order, product(kBurger), note);
    sell().addProduct(m_order, product(kLatte));
    for (const QString &language : {u"en"_qs, u"ar"_qs}) {
        setLanguage(language);
        for (const QSize size : {QSize(1024, 768), QSize(1366, 800)}) {
            SCOPED_TRACE(
                QString(language + QStringLiteral(" %1 x %2").arg(size.width()).arg(size.height())).toStdString());
            hostScreen().resize(size);
            stack().setGeometry(hostScreen().rect());
            openOrder();
            QWidget *viewport = linesViewport();
            ASSERT_NE(viewport, nullptr);
            const std::vector<Row> rows = shownRows();
            ASSERT_EQ(rows.size(), 3u) << "the burger, the latte and the service charge";
            EXPECT_EQ(rows, rowsOfTheLines()) << "the note reads whole";
            for (const std::int64_t id : {kBurger, kLatte}) {
                const QString key = QStringLiteral("line.%1").arg(id);
                for (const QString &part : {u".name"_qs, u".minus"_qs, u".plus"_qs, u".total"_qs}) {
                    const QString control = key + part;
                    const QRect at = inList(control);
                    EXPECT_FALSE(at.isEmpty()) << control.toStdString();
                    EXPECT_TRUE(viewport->rect().contains(at)) << control.toStdString();
                }
            }
            EXPECT_TRUE(viewport->rect().contains(inList(u"line.8.note"_qs)));
            EXPECT_EQ(linesScrollBar()->maximum(), 0) << "three short rows need no scrolling";
        }
    }
}

// A long bill opens with each row styled once, where it stays (a row moved to another parent after it was styled
// is styled again), and once settled every line has its row, in order; a new line added right after the opening,
// before the list has filled up, still comes into view at the end.
TEST_F(OrderPanels, ALongBillOpensWithEachRowStyledOnce)
{
    for (const QString &note : {QString(), u"to share"_qs}) {
        for (std::int64_t id = 2; id <= 20; ++id)
            sell().addProduct(m_order, product(id), note);
    }
    ASSERT_GE(sell().linesOf(m_order).size(), 38u);
    // Each row and each of its parts: whether it was styled, and how often it was styled again after.
    struct Styling : QObject {
        QSet<QObject *> polished;
        QSet<QObject *> rows;
        int restyled = 0;
        static bool isRow(const QWidget *widget)
        {
            return dynamic_cast<const OrderLineRow *>(widget) || dynamic_cast<const ServiceLineRow *>(widget);
        }
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            const auto *widget = qobject_cast<QWidget *>(watched);
            if (!widget || !(isRow(widget) || (widget->parentWidget() && isRow(widget->parentWidget()))))
                return false;
            if (event->type() == QEvent::Polish) {
                polished.insert(watched);
                if (isRow(widget))
                    rows.insert(watched);
            } else if (event->type() == QEvent::StyleChange && polished.contains(watched)) {
                ++restyled;
            }
            return false;
        }
    } styling;
    QCoreApplication::instance()->installEventFilter(&styling);
    openOrder();
    settleLayouts();
    QCoreApplication::instance()->removeEventFilter(&styling);
    EXPECT_EQ(styling.restyled, 0) << "rows styled again after they were styled";
    EXPECT_EQ(styling.rows.size(), qsizetype(sell().linesOf(m_order).size()));
    EXPECT_EQ(shownRows(), rowsOfTheLines());

    openOrder();
    tap(1);
    EXPECT_EQ(items().back(), (std::pair<std::int64_t, double>{1, 1}));
    EXPECT_TRUE(inView(1));
    EXPECT_EQ(shownRows(), rowsOfTheLines());
}

// A bill of 150 lines just opened, its list still filling up: the scroll bar's handle dragged to the end of its
// groove (pressed, moved and let go through the window) shows the bill's last lines (the service charge's, and the
// last item's), and still does once every line has its row. The lines after the first twenty have notes, so their
// rows are higher than the first ones made.
TEST_F(OrderPanels, TheScrollBarDraggedToTheEndOfALongBillShowsItsLastLine)
{
    for (int k = 0; k < 150; ++k) {
        const std::optional<QString> note =
            k < 20 ? std::nullopt : std::optional(QStringLiteral("seat %1").arg(k / 20));
        sell().addProduct(m_order, product(1 + k % 20), note);
    }
    ASSERT_EQ(items().size(), 150u);
    // The service charge's line comes last.
    const std::vector<LocalOrderLine> lines = sell().linesOf(m_order);
    openOrder();
    QWidget *box = find(u"order.lines"_qs);
    QScrollBar *bar = linesScrollBar();
    ASSERT_TRUE(box && bar);
    const auto rowsMade = [&] {
        const QList<QWidget *> rows = box->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        return std::count_if(rows.begin(), rows.end(),
                             [](QWidget *row) { return row->isVisible() && dynamic_cast<OrderLineRow *>(row); });
    };
    ASSERT_LT(rowsMade(), 150) << "the list is still filling up";

    QStyleOptionSlider groove;
    groove.initFrom(bar);
    groove.orientation = bar->orientation();
    groove.minimum = bar->minimum();
    groove.maximum = bar->maximum();
    groove.sliderPosition = bar->sliderPosition();
    groove.sliderValue = bar->value();
    groove.singleStep = bar->singleStep();
    groove.pageStep = bar->pageStep();
    const QRect handle = bar->style()->subControlRect(QStyle::CC_ScrollBar, &groove, QStyle::SC_ScrollBarSlider, bar);
    QWidget &host = hostScreen();
    QWindow *window = host.windowHandle();
    ASSERT_NE(window, nullptr);
    const auto pointer = [&](QEvent::Type type, QPoint inBar) {
        const QPointF at = bar->mapTo(&host, QPointF(inBar));
        QMouseEvent event(type, at, at, window->mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &event);
        QCoreApplication::processEvents();
    };
    pointer(QEvent::MouseButtonPress, handle.center());
    const QPoint end(handle.center().x(), bar->height() + handle.height());
    for (int step = 1; step <= 4; ++step)
        pointer(QEvent::MouseMove, handle.center() + (end - handle.center()) * step / 4);
    pointer(QEvent::MouseButtonRelease, end);

    // The last line's row and the one before, whole in the list's view.
    const auto lastLinesShow = [&] {
        int whole = 0;
        for (QWidget *row : box->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            const auto *line = dynamic_cast<OrderLineRow *>(row);
            const auto *service = dynamic_cast<ServiceLineRow *>(row);
            const QString uuid = line ? line->line().uuid : service ? service->line().uuid : QString();
            if (row->isVisible() && (uuid == lines.back().uuid || uuid == lines.end()[-2].uuid) &&
                linesViewport()->rect().contains(QRect(row->mapTo(linesViewport(), QPoint()), row->size())))
                ++whole;
        }
        return whole == 2;
    };
    EXPECT_TRUE(waitUntil(lastLinesShow));
    ASSERT_TRUE(waitUntil([&] { return rowsMade() == 150; })) << "every line listed";
    settleLayouts();
    EXPECT_TRUE(lastLinesShow());
    EXPECT_EQ(shownRows(), rowsOfTheLines());
}

// A bill of 150 lines just opened, its list still filling up, the line of the tapped product last (its row not made
// yet): while the finger rests on the product's tile (the event loop turning) no row is made, and once the release
// is handled, before the loop turns again, the line's row shows its new quantity while the other rows are still to
// come. The list then fills up, each line's row in order.
TEST_F(OrderPanels, TheTappedRowShowsBeforeTheRestAreMade)
{
    // Noted lines of products 1-19, then product 20's plain line, which a tap raises.
    for (int k = 0; k < 149; ++k)
        sell().addProduct(m_order, product(1 + k % 19), QStringLiteral("seat %1").arg(k));
    sell().addProduct(m_order, product(20));
    openOrder();
    QWidget *box = find(u"order.lines"_qs);
    ASSERT_NE(box, nullptr);
    const auto rowsMade = [&] {
        const QList<QWidget *> rows = box->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        return std::count_if(rows.begin(), rows.end(),
                             [](QWidget *row) { return row->isVisible() && dynamic_cast<OrderLineRow *>(row); });
    };
    ASSERT_TRUE(m_screen->productGrid()->scrollToProduct(20));
    QWidget *tile = find(u"product.20"_qs);
    ASSERT_NE(tile, nullptr);
    ASSERT_TRUE(test::waitUntilDrawn(tile));
    const auto made = rowsMade();
    ASSERT_LT(made, 150) << "the list is still filling up";
    EXPECT_EQ(box->findChild<QWidget *>(u"line.20"_qs), nullptr) << "the last line's row is still to be made";

    QWidget &host = hostScreen();
    QWindow *window = host.windowHandle();
    ASSERT_NE(window, nullptr);
    const QPointF at = tile->mapTo(&host, QPointF(tile->rect().center()));
    const auto pointer = [&](QEvent::Type type) {
        QMouseEvent event(type, at, at, window->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &event);
    };
    pointer(QEvent::MouseButtonPress);
    for (int turn = 0; turn < 10; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(rowsMade(), made) << "rows were made while the finger was down";
    pointer(QEvent::MouseButtonRelease);
    auto *qty = box->findChild<QLabel *>(u"line.20.qty"_qs);
    ASSERT_NE(qty, nullptr) << "the tapped line has its row";
    EXPECT_EQ(qty->text(), u"2"_qs);
    EXPECT_TRUE(qty->isVisibleTo(box));
    EXPECT_LT(rowsMade(), 150) << "the other rows are still to come";
    EXPECT_EQ(lineOf(20).qty, 2);

    ASSERT_TRUE(waitUntil([&] { return rowsMade() == 150; })) << "every line listed";
    EXPECT_TRUE(inView(20));
    EXPECT_EQ(shownRows(), rowsOfTheLines());
}

// A row cut by the top edge of the list: its own "−" and "+" bring the whole row into view, moving the list by the
// few pixels that takes.
TEST_F(OrderPanels, ARowsOwnButtonsKeepItInView)
{
    for (std::int64_t id = 1; id <= 12; ++id)
        sell().addProduct(m_order, product(id));
    sell().setQty(lineOf(2).uuid, 3);
    openOrder();
    for (const auto &[productId, button] :
         {std::pair{std::int64_t(2), u"minus"_qs}, std::pair{std::int64_t(3), u"plus"_qs}}) {
        SCOPED_TRACE(button.toStdString());
        wheelDown();
        const QString key = QStringLiteral("line.%1.%2").arg(productId).arg(button);
        ASSERT_LT(rowInView(productId).top(), 0) << "the row is cut by the top edge";
        ASSERT_TRUE(linesViewport()->rect().contains(inList(key))) << "its button is in view";
        click(key);
        EXPECT_TRUE(waitUntil([&] { return lineOf(productId).qty == 2; }));
        EXPECT_TRUE(inView(productId));
        EXPECT_EQ(rowInView(productId).top(), 0);
    }
}

} // namespace
} // namespace zarvo
