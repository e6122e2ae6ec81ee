/*
 * Runs the dialog that stands between a till session and its close while drafts with lines or
 * payments remain. A refresh reads those drafts and the tables, and a redraw shows them as one of
 * three pages; an empty result starts the countdown that accepts the dialog. The row buttons start
 * coroutines that open an order's screens or delete the order, and both come back to the list.
 * m_away and m_busy mark those spans, and the coroutines hold QPointers because the dialog or its
 * screen can be destroyed while they wait.
 */
#include "ui/session/open_orders_dialog.h"

#include "domain/money.h"
#include "l10n/app_localizations.h"
#include "look/error_text.h"
#include "printing/print_service.h"
#include "root/app_scope.h"
#include "sell/catalog.h"
#include "ui/approval/authorize.h"
#include "ui/session/till_links.h"
#include "ui/widgets/app_style.h"
#include "ui/widgets/bidi_text.h"
#include "ui/widgets/common_controls.h"
#include "ui/widgets/dialog_flow.h"
#include "ui/widgets/follow_language.h"
#include "ui/widgets/row_cursor.h"
#include "ui/widgets/row_list.h"
#include "ui/widgets/screen_flow.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zarvo {

namespace {

Q_LOGGING_CATEGORY(lcOpenOrders, "zarvo.session")

OpenOrdersBlockDialog::TickerFactory &tickerFactory()
{
    // One factory shared by the whole process. It is read when a countdown starts, so a
    // replacement does not touch a countdown already running.
    static OpenOrdersBlockDialog::TickerFactory factory;
    return factory;
}

} // namespace

OpenOrdersBlockDialog::OpenOrdersBlockDialog(AppScope &scope, QString sessionUuid, QWidget *parent)
    : QDialog(parent), m_scope(scope), m_sessionUuid(std::move(sessionUuid)), m_catalog(scope.catalog())
{
    setObjectName(QStringLiteral("openOrders"));
    // The widgets come first: refresh at the end of the constructor fills m_rows and switches
    // m_pages.
    build();
    // The rows show the catalog's currency symbol, so a catalog change needs new rows but no new
    // reading of the orders.
    connect(m_catalog.get(), &LiveBase::changed, this, &OpenOrdersBlockDialog::redraw);
    // Hidden behind an open order when the till locks: the lock closes every flow, this one included.
    connect(&scope.cashier(), &LiveBase::changed, this, [this] {
        if (m_away && !m_scope.cashier().state())
            reject();
    });
    refresh();
}

OpenOrdersBlockDialog::~OpenOrdersBlockDialog() = default;

void OpenOrdersBlockDialog::setTickerFactory(TickerFactory factory)
{
    tickerFactory() = std::move(factory);
}

// Of three drafts, one with two lines, one with neither lines nor payments and one with only a
// payment, the first and third are returned. The query's order by creation time carries over to
// the result.
std::vector<LocalOrder> OpenOrdersBlockDialog::blockingDrafts(AppDatabase &database, const QString &sessionUuid)
{
    const std::vector<LocalOrder> drafts =
        database.select<LocalOrder>(Query()
                                        .eq(QStringLiteral("session_uuid"), sessionUuid)
                                        .eq(QStringLiteral("state"), QStringLiteral("draft"))
                                        .orderBy(QStringLiteral("created_at")));
    std::vector<LocalOrder> blocking;
    for (const LocalOrder &draft : drafts) {
        // One row is enough to prove that the draft has content, hence the limit. The same query
        // serves both tables, as each refers to its order by order_uuid.
        const Query byOrder = Query().eq(QStringLiteral("order_uuid"), draft.uuid).limit(1);
        if (!database.select<LocalOrderLine>(byOrder).empty() || !database.select<LocalPayment>(byOrder).empty())
            blocking.push_back(draft);
    }
    return blocking;
}

// The uuid is taken by value because the coroutine is suspended while the dialog is open and may
// outlive the caller's string.
QCoro::Task<bool> OpenOrdersBlockDialog::ask(QWidget *screen, QString sessionUuid)
{
    AppScope *scope = AppScope::of(screen);
    if (!scope)
        throw std::logic_error("OpenOrdersBlockDialog: the screen is outside a till's window");
    // The screen is the dialog's parent and takes it along when destroyed, so the pointer is
    // checked again after the wait.
    QPointer<OpenOrdersBlockDialog> dialog = new OpenOrdersBlockDialog(*scope, std::move(sessionUuid), screen);
    QCoro::Task<std::optional<int>> shown = awaitDialog(dialog);
    const std::optional<int> answer = co_await std::move(shown);
    if (dialog)
        dialog->deleteLater();
    // A missing answer compares unequal to Accepted and gives false, the same as a rejection.
    co_return answer == QDialog::Accepted;
}

void OpenOrdersBlockDialog::build()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(16);
    m_title = new QLabel;
    m_title->setProperty("kind", u"sectionTitle"_qs);
    m_title->setWordWrap(true);
    column->addWidget(m_title);

    // The pages are added in the order that redraw selects them by index: 0 loading, 1 nothing
    // left, 2 the list.
    m_pages = new QStackedWidget;
    m_pages->setFixedWidth(520);
    auto *loading = new QWidget;
    auto *loadingColumn = new QVBoxLayout(loading);
    auto *spinner = new QProgressBar;
    spinner->setObjectName(u"openOrders.progress"_qs);
    // An empty range makes the bar a busy indicator without a percentage.
    spinner->setRange(0, 0);
    spinner->setFixedWidth(200);
    loadingColumn->addWidget(spinner, 0, Qt::AlignCenter);
    m_pages->addWidget(loading);

    m_done = new QLabel;
    m_done->setObjectName(u"openOrders.done"_qs);
    m_done->setWordWrap(true);
    m_pages->addWidget(m_done);

    auto *listPage = new QWidget;
    auto *listColumn = new QVBoxLayout(listPage);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(12);
    m_hint = new QLabel;
    m_hint->setWordWrap(true);
    listColumn->addWidget(m_hint);
    auto *rowsBox = new QWidget;
    m_rows = new QVBoxLayout(rowsBox);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(u"openOrders.list"_qs);
    scroll->setWidget(rowsBox);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMaximumHeight(360);
    RowCursor::forColumn(scroll, m_rows, u"openOrder."_qs);
    scroll->setStyleSheet(u"QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget "
                          u"{ background: transparent; }"_qs);
    listColumn->addWidget(scroll);
    m_pages->addWidget(listPage);
    column->addWidget(m_pages);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    m_close = makeButton(ButtonKind::text, u"openOrders.close"_qs, QString());
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter would then press this
    // one.
    m_close->setAutoDefault(false);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    actions->addWidget(m_close);
    column->addLayout(actions);

    followLanguage(this, [this](const AppLocalizations &l10n) {
        const QString title = l10n.text(u"Open orders are blocking the close"_qs, u"طلبات مفتوحة تمنع إغلاق الجلسة"_qs);
        setWindowTitle(title);
        m_title->setText(title);
        m_done->setText(l10n.text(u"No more open orders — close the session now."_qs,
                                  u"لا توجد طلبات مفتوحة — يمكنك إغلاق الجلسة الآن."_qs));
        m_hint->setText(l10n.text(u"Pay these orders, empty them, or delete them to close the session."_qs,
                                  u"ادفع هذه الطلبات، أو أفرغها، أو احذفها لإغلاق الجلسة."_qs));
        setButtonText(m_close, l10n.text(u"Close"_qs, u"إغلاق"_qs));
        // The rows are drawn in the language of the moment; before the first reading there are none.
        if (m_orders)
            redraw();
    });
}

// Replaces both the orders and the tables before drawing, because the row titles look their table
// up in m_tables. The countdown starts only when the dialog is not waiting behind an order, so
// openOrder clears m_away before calling this.
void OpenOrdersBlockDialog::refresh()
{
    m_orders = blockingDrafts(m_scope.database(), m_sessionUuid);
    m_tables.clear();
    for (RestaurantTable &table : m_scope.database().select<RestaurantTable>())
        m_tables.emplace(table.id, std::move(table));
    redraw();
    if (m_orders->empty() && !m_away)
        selfClose();
}

// Starts the countdown to acceptance. A countdown already running is left alone, so repeated
// refreshes over an empty list do not push the close further away.
void OpenOrdersBlockDialog::selfClose()
{
    if (m_selfClose && m_selfClose->isActive())
        return;
    m_selfClose = tickerFactory() ? tickerFactory()() : std::make_unique<TimerTicker>();
    m_selfClose->start(selfCloseDelay, [this] {
        // Acted on from the event loop: the ticker is not stopped from inside its own tick.
        if (m_selfCloseDue)
            return;
        m_selfCloseDue = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_selfCloseDue = false;
                // Released before the check below, so that a countdown that ends without accepting
                // leaves room for a later refresh to start another.
                m_selfClose.reset();
                // Checked afresh because the delay leaves time for the dialog to be hidden or for
                // a refresh to find a blocking order again.
                if (isVisible() && !m_away && m_orders && m_orders->empty())
                    accept();
            },
            Qt::QueuedConnection);
    });
}

// An order at table number 7 reads "Table 7". An order without a table, or whose table id is not
// among the loaded tables, reads as takeaway.
QString OpenOrdersBlockDialog::placeOf(const LocalOrder &order) const
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    if (order.tableId) {
        if (const auto table = m_tables.find(*order.tableId); table != m_tables.end())
            return l10n.text(u"Table "_qs, u"طاولة "_qs) + QString::number(table->second.tableNumber);
    }
    return l10n.text(u"Takeaway"_qs, u"سفري"_qs);
}

QWidget *OpenOrdersBlockDialog::rowOf(const LocalOrder &order)
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    // Until the catalog has a value the amounts carry no symbol; the catalog's change signal then
    // redraws the rows.
    const QString symbol = m_catalog->current() ? m_catalog->current()->currencySymbol() : QString();
    auto *row = new QWidget;
    row->setObjectName(u"openOrder."_qs + order.name);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(4, 10, 4, 10);
    line->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new QLabel(ltr(order.name) + u"  ·  "_qs + placeOf(order));
    title->setObjectName(u"openOrder."_qs + order.name + u".title"_qs);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    alignStart(title);
    texts->addWidget(title);
    auto *subtitle = new QLabel(order.employeeName + u"  ·  "_qs + moneyText(order.amountTotal, symbol));
    subtitle->setProperty("kind", u"hint"_qs);
    alignStart(subtitle);
    texts->addWidget(subtitle);
    line->addLayout(texts, 1);
    QPushButton *open =
        makeButton(ButtonKind::tonal, u"openOrder."_qs + order.name + u".open"_qs, l10n.text(u"Open"_qs, u"فتح"_qs));
    QPushButton *remove = makeButton(ButtonKind::danger, u"openOrder."_qs + order.name + u".delete"_qs,
                                     l10n.text(u"Delete"_qs, u"حذف"_qs));
    for (QPushButton *button : {open, remove}) {
        button->setAutoDefault(false);
        // The state is fixed when the row is built, so a change of m_busy shows only after a
        // redraw.
        button->setEnabled(!m_busy);
        line->addWidget(button);
    }
    keepRowOutOfFocus(row);
    // Enter or Space on the list's current row opens its order, Delete deletes it.
    bindRowKeys(open, {RowKey::act});
    bindRowKeys(remove, {RowKey::remove});
    // The handlers keep their own copy of the order: refresh replaces m_orders, and the row itself
    // may be gone while the action is still running.
    connect(open, &QPushButton::clicked, this, [this, order] { startAction(this, openOrder(order)); });
    connect(remove, &QPushButton::clicked, this, [this, order] {
        if (!m_busy)
            startAction(this, deleteOrder(order));
    });
    return row;
}

// Rebuilds the page from m_orders without reading the database. An unset m_orders means nothing
// has been read yet, while an empty one means no order blocks the close.
void OpenOrdersBlockDialog::redraw()
{
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Taking an item out of the layout leaves its widget a visible child of the box, so it
            // is hidden at once. Deletion waits for the event loop, which lets a handler still
            // running on one of the row's buttons finish.
            widget->hide();
            widget->deleteLater();
        }
        // The layout gives up ownership in takeAt, and the trailing stretch has no widget, so the
        // item is deleted in either case.
        delete item;
    }
    if (!m_orders) {
        m_pages->setCurrentIndex(0);
        return;
    }
    if (m_orders->empty()) {
        m_done->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(goodColor().name()));
        m_pages->setCurrentIndex(1);
        return;
    }
    bool first = true;
    for (const LocalOrder &order : *m_orders) {
        // Dividers go between rows only: three orders get two.
        if (!first)
            m_rows->addWidget(dividerLine());
        first = false;
        m_rows->addWidget(rowOf(order));
    }
    // Takes up the spare height, so a short list stays at the top.
    m_rows->addStretch(1);
    m_pages->setCurrentIndex(2);
}

// Hides the dialog for as long as the order's screens run, then shows it over a new reading of the
// orders. If the order was paid or emptied and was the last one blocking, that reading starts the
// self-close.
QCoro::Task<> OpenOrdersBlockDialog::openOrder(LocalOrder order)
{
    QPointer<OpenOrdersBlockDialog> self(this);
    QPointer<QWidget> screen(parentWidget());
    // Worked out before the wait, while the dialog and its table list are at hand.
    const QString place = placeOf(order);
    // The order's screens take the window; the dialog waits out of sight and comes back over a fresh list.
    m_away = true;
    hide();
    QCoro::Task<> opened = till_links::openOrder(this, order, place);
    co_await std::move(opened);
    if (!self)
        co_return;
    // Cleared before refresh, which would otherwise skip the self-close for an empty list.
    m_away = false;
    // With the close-session screen no longer shown there is nothing to come back to, so the
    // dialog ends as rejected instead of reappearing.
    if (!stillShown(screen)) {
        reject();
        co_return;
    }
    show();
    refresh();
}

// Goes through confirmation, approval, the kitchen and the discard in that order, and nothing is
// changed before the first two have both said yes. The dialog is checked after each wait, since it
// can disappear during any of them.
QCoro::Task<> OpenOrdersBlockDialog::deleteOrder(LocalOrder order)
{
    QPointer<OpenOrdersBlockDialog> self(this);
    QPointer<QWidget> screen(parentWidget());
    const AppLocalizations &l10n = AppLocalizations::of(this);
    // Taken at the start, so the kitchen ticket keeps the language of the press even if the till's
    // language changes during the questions.
    const QString language = l10n.localeName();
    const QString failedPrefix = l10n.text(u"Printing failed: "_qs, u"فشلت الطباعة: "_qs);

    // Asked before the approval, so that keeping the order leaves no cancellation record.
    QPointer<QDialog> confirm = makeConfirmDialog(
        this, u"openOrders.confirm"_qs,
        [name = order.name](const AppLocalizations &texts) {
            return ConfirmTexts{texts.text(u"Cancel this order?"_qs, u"إلغاء هذا الطلب؟"_qs),
                                texts.text(u"Order "_qs, u"سيُحذف الطلب "_qs) + ltr(name) +
                                    texts.text(u" and its items will be removed. Items already sent get a cancellation "
                                               u"ticket in the kitchen."_qs,
                                               u" وأصنافه، وتُطبع للمطبخ تذكرة إلغاء للأصناف المرسلة."_qs),
                                texts.text(u"Cancel order"_qs, u"إلغاء الطلب"_qs),
                                texts.text(u"Keep the order"_qs, u"إبقاء الطلب"_qs)};
        },
        true);
    QCoro::Task<std::optional<int>> asking = awaitDialog(confirm);
    const std::optional<int> answer = co_await std::move(asking);
    if (confirm)
        confirm->deleteLater();
    // Closing the question without a choice counts as keeping the order.
    if (answer != QDialog::Accepted || !stillShown(self))
        co_return;

    AuthorizeOptions options;
    options.orderName = order.name;
    QCoro::Task<bool> approval = authorize(this, PosAction::cancelOrder, std::move(options));
    const bool approved = co_await std::move(approval);
    if (!approved || !stillShown(self))
        co_return;

    // Set before the redraw, which builds the rows anew with their buttons disabled until the
    // attempt is over.
    m_busy = true;
    redraw();
    SellService &sell = m_scope.sellService();
    bool deleted = false;
    try {
        // An order with nothing sent skips the kitchen and goes straight to the discard.
        if (sell.hasSentItems(order.uuid)) {
            // The lines go before the send, so the kitchen is told about the order in its emptied
            // state.
            sell.clearLines(order.uuid);
            // Only a missing printer is absorbed here, and the discard still follows. Other
            // exceptions go to the outer handlers and skip it, so the draft is kept.
            try {
                QCoro::Task<PrintReport> sending = m_scope.printService().sendToKitchen(order.uuid, language);
                const PrintReport report = co_await std::move(sending);
                // Failures take precedence over the kitchen notes: two failed entries a and b show
                // as "Printing failed: a; b". Messages go on the screen because the dialog may be
                // gone by now.
                if (!report.failed.isEmpty() && screen)
                    showSnack(screen, failedPrefix + report.failed.join(u"; "_qs));
                else if (const QString notes = kitchenNotesText(l10n, report); !notes.isEmpty() && screen)
                    showSnack(screen, notes);
            } catch (const NoPrinterException &) {
                // No kitchen printer: nothing to tell the kitchen.
            }
        }
        if (!self)
            co_return;
        sell.discardDraft(order.uuid);
        // Reached only when the discard did not throw, so the ending below can tell a deleted
        // order from one that stayed.
        deleted = true;
    } catch (const KitchenNotSentException &failure) {
        // The order stays, emptied, with its kitchen record: deleting it again tells the kitchen.
        if (screen)
            showSnack(screen, errorText(l10n, failure));
    } catch (const std::exception &failure) {
        // The order was paid or changed meanwhile; the list stays until the next refresh.
        qCInfo(lcOpenOrders).noquote() << "Deleting a blocking order failed:" << failure.what();
    }
    // The handlers above lead here too, possibly without having passed the earlier check, so the
    // dialog is checked again before its members are used.
    if (!self)
        co_return;
    m_busy = false;
    // After a deletion the orders are read again, which starts the self-close if none is left.
    // Otherwise the held list is redrawn, mainly to enable its buttons again.
    if (deleted && stillShown(self))
        refresh();
    else
        redraw();
}

} // namespace zarvo
