/*
 * Builds the row of buttons for one order (new bill, move table, split, cancel, guest count) and
 * carries out what each one asks. A click goes through start, which lets one action run at a time
 * under m_busy, to a coroutine that copies the watched order and asks its dialogs and approvals
 * before writing through run. run shows a known failure and tells the coroutine whether to go on.
 * Changes of the order or of retail mode come back through refresh, which decides what is visible
 * and enabled. Widgets can vanish during a wait, so guarded pointers are checked again after it.
 */
#include "ui/order/order_actions.h"

#include "data/store_exception.h"
#include "domain/money.h"
#include "l10n/app_localizations.h"
#include "look/error_text.h"
#include "printing/print_service.h"
#include "printing/receipt_template.h"
#include "root/app_scope.h"
#include "sell/pos_settings.h"
#include "sell/sell_exception.h"
#include "sync/api_exception.h"
#include "ui/approval/approval_details.h"
#include "ui/approval/authorize.h"
#include "ui/approval/dialog_parts.h"
#include "ui/floor/action_icons.h"
#include "ui/floor/floors_data.h"
#include "ui/floor/move_table_dialog.h"
#include "ui/floor/split_bill_dialog.h"
#include "ui/order/order_screen.h"
#include "ui/payment/page_stack.h"
#include "ui/payment/payment_screen.h"
#include "ui/widgets/app_style.h"
#include "ui/widgets/bidi_text.h"
#include "ui/widgets/common_controls.h"
#include "ui/widgets/dialog_flow.h"
#include "ui/widgets/follow_language.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/screen_flow.h"

#include <QDebug>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zarvo {

namespace parts = dialog_parts;

namespace {

// The cancel confirmation; accepted on "Cancel order".
QDialog *makeCancelDialog(QWidget *parent, const QString &orderName)
{
    // The parent owns the dialog, but cancelOrder deletes it as soon as it is answered, so dialogs
    // do not pile up on a long-lived screen.
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("order.cancelDialog"));
    dialog->setMinimumWidth(420);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(16);
    auto *heading = new QLabel;
    heading->setProperty("kind", QStringLiteral("sectionTitle"));
    column->addWidget(heading);
    QLabel *note = parts::note(QString());
    column->addWidget(note);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton *keep = makeButton(ButtonKind::text, QStringLiteral("order.cancel.keep"), QString());
    QPushButton *confirm = makeButton(ButtonKind::danger, QStringLiteral("order.cancel.confirm"), QString());
    parts::noDefault(keep);
    parts::noDefault(confirm);
    QObject::connect(keep, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    buttons->addWidget(keep);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    // The heading, note and buttons are made without text above, so this callback has to fill in
    // each of them. It captures by copy because it can run again after this function has returned.
    followLanguage(dialog, [=](const AppLocalizations &l10n) {
        const QString title = l10n.text(QStringLiteral("Cancel this order?"), QStringLiteral("إلغاء هذا الطلب؟"));
        dialog->setWindowTitle(title);
        dialog->setAccessibleName(title);
        heading->setText(title);
        // The name goes through ltr because the Arabic sentence around it runs right to left.
        note->setText(l10n.text(QStringLiteral("Order %1 and its items will be removed. Items already sent get a "
                                               "cancellation ticket in the kitchen."),
                                QStringLiteral("سيُحذف الطلب %1 وأصنافه، وتُطبع للمطبخ تذكرة إلغاء للأصناف المرسلة."))
                          .arg(ltr(orderName)));
        setButtonText(keep, l10n.text(QStringLiteral("Keep the order"), QStringLiteral("إبقاء الطلب")));
        setButtonText(confirm, l10n.text(QStringLiteral("Cancel order"), QStringLiteral("إلغاء الطلب")));
    });
    return dialog;
}

} // namespace

// Members are initialised in the order the class declares them, so m_scope and m_orderUuid must be
// declared before m_order. The watch reads m_orderUuid and not the parameter, which has been moved
// from by then.
OrderActions::OrderActions(AppScope &scope, QWidget *screen, QString orderUuid, QString title, ScreenFactory makeScreen,
                           QWidget *parent)
    : QWidget(parent), m_scope(scope), m_screen(screen), m_orderUuid(std::move(orderUuid)), m_title(std::move(title)),
      m_makeScreen(std::move(makeScreen)), m_order(scope.sellService().watchOrder(m_orderUuid)),
      m_retail(scope.retailMode())
{
    setObjectName(QStringLiteral("order.actions.row"));
    // Building comes before the connections, as refresh writes to the widgets that build makes.
    // build ends with a refresh of its own, so the row shows the current order without waiting for
    // a change.
    build();
    connect(m_order.get(), &LiveBase::changed, this, &OrderActions::refresh);
    connect(m_retail.get(), &LiveBase::changed, this, &OrderActions::refresh);
}

// Makes the whole row anew, at construction and at each language change. The live connections stay
// in the constructor, so a rebuild does not double them.
void OrderActions::build()
{
    const AppLocalizations &l10n =
        AppLocalizations::of(m_screen ? static_cast<QObject *>(m_screen.data()) : static_cast<QObject *>(&m_scope));
    // The old layout has to go first, since a widget that still has a layout does not accept
    // another. Deleting a layout leaves its widgets alive, so the direct children are deleted
    // separately; the member pointers to them dangle until they are set again below.
    delete layout();
    qDeleteAll(findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);

    m_newBill = makeButton(ButtonKind::text, QStringLiteral("order.newBill"),
                           l10n.text(QStringLiteral("New bill"), QStringLiteral("فاتورة جديدة")));
    connect(m_newBill, &QPushButton::clicked, this, [this] { start([this] { return newBill(); }); });
    row->addWidget(m_newBill);

    m_moveTable = makeButton(ButtonKind::text, QStringLiteral("order.moveTable"),
                             l10n.text(QStringLiteral("Move table"), QStringLiteral("نقل الطاولة")));
    connect(m_moveTable, &QPushButton::clicked, this, [this] { start([this] { return moveTable(); }); });
    row->addWidget(m_moveTable);

    m_split = makeButton(ButtonKind::text, QStringLiteral("order.split"),
                         l10n.text(QStringLiteral("Split bill"), QStringLiteral("تقسيم الفاتورة")));
    connect(m_split, &QPushButton::clicked, this, [this] { start([this] { return split(); }); });
    row->addWidget(m_split);

    const QString cancelText = l10n.text(QStringLiteral("Cancel order"), QStringLiteral("إلغاء الطلب"));
    // This button carries only an icon, so its wording goes into the tooltip and the accessible
    // name. That is also why setCompact leaves it out.
    m_cancel = makeButton(ButtonKind::text, QStringLiteral("order.cancel"), QString());
    m_cancel->setToolTip(cancelText);
    m_cancel->setAccessibleName(cancelText);
    connect(m_cancel, &QPushButton::clicked, this, [this] { start([this] { return cancelOrder(); }); });
    row->addWidget(m_cancel);

    // The icon, count and both guest buttons share one container, so refresh shows or hides them
    // with a single call.
    m_guests = new QWidget;
    auto *guests = new QHBoxLayout(m_guests);
    guests->setContentsMargins(8, 0, 0, 0);
    guests->setSpacing(2);
    guests->addWidget(new AppIcon(AppIcons::user, 22));
    m_fewer = makeButton(ButtonKind::text, QStringLiteral("order.guests.remove"), QString());
    m_fewer->setAccessibleName(l10n.text(QStringLiteral("Fewer guests"), QStringLiteral("ضيوف أقل")));
    m_fewer->setToolTip(m_fewer->accessibleName());
    connect(m_fewer, &QPushButton::clicked, this, [this] { start([this] { return changeGuests(-1); }); });
    guests->addWidget(m_fewer);
    m_guestCount = new QLabel;
    m_guestCount->setObjectName(QStringLiteral("order.guests"));
    QFont bold = m_guestCount->font();
    bold.setBold(true);
    m_guestCount->setFont(bold);
    guests->addWidget(m_guestCount);
    m_more = makeButton(ButtonKind::text, QStringLiteral("order.guests.add"), QString());
    m_more->setAccessibleName(l10n.text(QStringLiteral("More guests"), QStringLiteral("ضيوف أكثر")));
    m_more->setToolTip(m_more->accessibleName());
    connect(m_more, &QPushButton::clicked, this, [this] { start([this] { return changeGuests(1); }); });
    guests->addWidget(m_more);
    row->addWidget(m_guests);
    for (QPushButton *button : {m_newBill, m_moveTable, m_split, m_cancel, m_fewer, m_more}) {
        parts::noDefault(button);
        button->setIconSize(QSize(22, 22));
    }
    paintIcons();
    // The new buttons start with their full text, so the last chosen compact state is applied
    // again. m_busy also outlives a rebuild, and the refresh below disables the new buttons if an
    // action is still running.
    setCompact(m_compact);
    refresh();
}

// Remembers the choice even when there are no buttons yet; build applies it once they exist.
void OrderActions::setCompact(bool compact)
{
    m_compact = compact;
    if (!m_newBill)
        return;
    for (QPushButton *button : {m_newBill, m_moveTable, m_split}) {
        // The accessible name keeps the wording while the visible text is empty, so leaving
        // compact mode can restore it. A button without an accessible name would stay blank.
        const QString name = button->accessibleName();
        button->setText(compact ? QString() : name);
        button->setToolTip(compact ? name : QString());
    }
}

void OrderActions::paintIcons()
{
    // In the theme's colours in force, again whenever the theme moves.
    const QColor ink = appThemeInForce().accentText;
    m_newBill->setIcon(actionIcon(ActionIcon::addNote, ink));
    m_moveTable->setIcon(actionIcon(ActionIcon::swap, ink));
    m_split->setIcon(actionIcon(ActionIcon::split, ink));
    m_cancel->setIcon(actionIcon(ActionIcon::remove, appThemeInForce().colors.error, 24));
    m_fewer->setIcon(actionIcon(ActionIcon::minus, ink));
    m_more->setIcon(actionIcon(ActionIcon::plus, ink));
}

void OrderActions::refresh()
{
    const std::optional<LocalOrder> &order = m_order->current();
    // Each flag narrows the one before: a draft refund offers only the cancel button, a draft sale
    // without a table adds the split, and a draft sale at a table shows all four. Without an order
    // all of them are hidden.
    const bool draft = order && order->state == QStringLiteral("draft");
    const bool sale = draft && !order->refundOfUuid;
    const bool table = sale && order->tableId.has_value();
    // Until the retail setting is known it counts as a restaurant, so the guest count shows.
    // Unlike the other buttons it is not tied to the draft state.
    const bool restaurant = !m_retail->current().value_or(false);
    m_newBill->setVisible(table);
    m_moveTable->setVisible(table);
    m_split->setVisible(sale);
    m_cancel->setVisible(draft);
    m_guests->setVisible(restaurant && order.has_value());
    // m_fewer is left out here because it also depends on the guest count and is set below.
    for (QPushButton *button : {m_newBill, m_moveTable, m_split, m_cancel, m_more})
        button->setEnabled(!m_busy);
    if (order) {
        const AppLocalizations &l10n = AppLocalizations::of(this);
        const QString count =
            l10n.text(QStringLiteral("Guests: "), QStringLiteral("الضيوف: ")) + QString::number(order->customerCount);
        m_guestCount->setText(count);
        m_guestCount->setAccessibleName(count);
        // With 2 guests one can still be taken away, leaving 1; at 1 the button is disabled,
        // matching the lower limit in changeGuests.
        m_fewer->setEnabled(!m_busy && order->customerCount >= 2);
    }
}

// Runs one action and blocks the row until it ends. It takes a function and not a finished task,
// so a refused click starts nothing.
void OrderActions::start(const std::function<QCoro::Task<>()> &action)
{
    // A task runs from its call on: it is made only once the busy flag allows it.
    if (m_busy)
        return;
    // The flag is set before action() is called, because the task already runs during that call
    // and may change the order or open a dialog.
    m_busy = true;
    refresh();
    // The row can be destroyed while the action runs, for instance when its page is replaced, so
    // the closing callback holds a guarded pointer and not this.
    QPointer<OrderActions> self(this);
    startAction(m_screen ? m_screen.data() : this, action(), {{}, [self] {
                                                                  if (!self)
                                                                      return;
                                                                  self->m_busy = false;
                                                                  self->refresh();
                                                              }});
}

// Rethrows the stored exception to sort it by type. The kinds listed here are shown as a toast and
// give true; anything else gives false, and the caller has to pass it on.
bool OrderActions::showFailure(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const SellException &error) {
        toast(errorText(AppLocalizations::of(this), error));
    } catch (const ApiException &error) {
        toast(errorText(AppLocalizations::of(this), error));
    } catch (const StoreException &error) {
        toast(errorText(AppLocalizations::of(this), error));
    } catch (const TemplateException &error) {
        toast(errorText(AppLocalizations::of(this), error));
    } catch (...) {
        return false;
    }
    return true;
}

// Carries out one write and returns true only when it went through. After false the user has
// already been told, so callers just stop.
bool OrderActions::run(const std::function<void()> &write)
{
    // On the order screen its own runner shows refusals as all its writes do.
    if (auto *orderScreen = qobject_cast<OrderScreen *>(m_screen.data()))
        return orderScreen->run(write);
    try {
        write();
        return true;
    } catch (...) {
        // The handlers inside showFailure have ended by this point, so the bare throw passes on
        // the exception that came from write, with its type intact.
        if (!showFailure(std::current_exception()))
            throw;
    }
    return false;
}

// Shows a short message on the screen the row belongs to, through the order screen's own toast
// where there is one. When that screen is no longer shown, the message is dropped.
void OrderActions::toast(const QString &text)
{
    if (auto *orderScreen = qobject_cast<OrderScreen *>(m_screen.data())) {
        if (stillShown(orderScreen))
            orderScreen->toast(text);
        return;
    }
    if (stillShown(m_screen))
        showSnack(m_screen, text, kToastMilliseconds);
}

// Opens another draft for the same table and session, then puts its page in place of the current
// one. It needs a signed-in cashier and an order with a table, and otherwise does nothing.
QCoro::Task<> OrderActions::newBill()
{
    QPointer<OrderActions> self(this);
    const std::optional<LocalOrder> order = m_order->current();
    const std::optional<Cashier> cashier = m_scope.cashier().state();
    if (!order || !cashier || !order->tableId)
        co_return;
    std::optional<LocalOrder> created;
    // The write fills created from inside the lambda, so both the result of run and the value are
    // checked before the page is replaced.
    const bool done = run([&] {
        DraftOptions options;
        options.tableId = order->tableId;
        options.newBill = true;
        created = m_scope.sellService().draftFor(*cashier, order->sessionUuid, options);
    });
    if (!done || !created || !stillShown(m_screen) || !m_makeScreen)
        co_return;
    replacePage(m_screen, m_makeScreen(created->uuid, m_title));
}

// Asks for a table, then for approval, and only then moves the order. Cancelling either step
// leaves the order where it was.
QCoro::Task<> OrderActions::moveTable()
{
    QPointer<OrderActions> self(this);
    // A local copy of the guarded pointer lives in the coroutine itself, so it can be checked even
    // after this object, and m_screen with it, is gone.
    QPointer<QWidget> screen = m_screen;
    // This is a copy, not a reference: the watched order can change during the waits below, while
    // the uuid and name used later stay those the action began with.
    const std::optional<LocalOrder> order = m_order->current();
    if (!order || !screen)
        co_return;
    QCoro::Task<std::optional<RestaurantTable>> picking =
        MoveTableDialog::ask(screen, order->sessionUuid, order->tableId);
    const std::optional<RestaurantTable> table = co_await std::move(picking);
    if (!table || !self || !stillShown(screen))
        co_return;
    const AppLocalizations &l10n = AppLocalizations::of(screen);
    const QString where = tableText(l10n, table->tableNumber);
    AuthorizeOptions options;
    options.detail = order->name + QStringLiteral(" → ") + where;
    options.orderName = order->name;
    QCoro::Task<bool> asking = authorize(screen, PosAction::moveTable, std::move(options));
    const bool approved = co_await std::move(asking);
    // Both pointers are checked again because the approval was a second wait, and run and m_scope
    // below need this object alive.
    if (!approved || !self || !stillShown(screen))
        co_return;
    if (run([&] { m_scope.sellService().moveOrderToTable(order->uuid, table->id); }))
        toast(l10n.text(QStringLiteral("Moved to %1."), QStringLiteral("تم النقل إلى %1.")).arg(where));
}

// Checks that the bill can be split, lets the user choose the lines, waits for the kitchen if
// needed, splits, and opens payment for the new bill.
QCoro::Task<> OrderActions::split()
{
    QPointer<OrderActions> self(this);
    QPointer<QWidget> screen = m_screen;
    const std::optional<LocalOrder> order = m_order->current();
    if (!order || !screen)
        co_return;
    // Filled inside run, so a refusal of the check and a failure to read the settings or lines are
    // shown the same way. The service charge product is passed along to movableLines for its
    // selection.
    std::vector<LocalOrderLine> movable;
    if (!run([&] {
            // A bill with payments is refused before anything is chosen.
            m_scope.sellService().checkSplittable(order->uuid);
            const PosSettings settings = PosSettings::load(m_scope.database());
            movable = SplitBillDialog::movableLines(m_scope.sellService().linesOf(order->uuid),
                                                    settings.serviceChargeProductId);
        }))
        co_return;
    // With nothing to move, the action ends without opening the dialog.
    if (movable.empty() || !stillShown(screen))
        co_return;
    QCoro::Task<std::optional<SellService::SplitRequest>> choosing = SplitBillDialog::ask(screen, std::move(movable));
    const std::optional<SellService::SplitRequest> choice = co_await std::move(choosing);
    if (!choice || !self || !stillShown(screen))
        co_return;
    // A kitchen send of the bill still printing (a phone order's, or one a slow printer holds) takes back what a
    // failed printer had once it answers: the split waits for that answer, so what moves to the new bill is what
    // the kitchen was told.
    PrintService &print = m_scope.printService();
    if (print.kitchenBusy(order->uuid)) {
        const AppLocalizations &l10n = AppLocalizations::of(screen);
        toast(l10n.text(QStringLiteral("The kitchen is still printing this bill; it is split once the printer "
                                       "answers."),
                        QStringLiteral("ما زال المطبخ يطبع هذه الفاتورة؛ ستُقسَّم حين تجيب الطابعة.")));
        QCoro::Task<> settling = print.kitchenSettled(order->uuid);
        co_await std::move(settling);
        // Split as the cashier asked, also when another page covers the bill meanwhile.
        if (!self)
            co_return;
    }
    // From here to the split nothing waits, so no send comes between.
    const std::optional<Cashier> cashier = m_scope.cashier().state();
    if (!cashier)
        co_return;
    std::optional<LocalOrder> created;
    // The earlier check may be out of date after the waits, so a refusal by splitOrder itself is
    // shown and ends the action here too.
    if (!run([&] { created = m_scope.sellService().splitOrder(order->uuid, *choice, *cashier); }) || !created)
        co_return;
    // The split is already written at this point; if the screen is no longer shown, only the step
    // to payment is left out.
    if (!stillShown(screen))
        co_return;
    if (Navigator *pages = Navigator::of(screen))
        pages->push(new PaymentScreen(m_scope, created->uuid));
}

// Confirms, gets approval, takes sent items back from the kitchen and then discards the draft. The
// order of these steps matters: the kitchen works out its cancellation from the order, so the
// draft must still exist when the ticket is sent.
QCoro::Task<> OrderActions::cancelOrder()
{
    QPointer<OrderActions> self(this);
    QPointer<QWidget> screen = m_screen;
    const std::optional<LocalOrder> order = m_order->current();
    if (!order || !screen)
        co_return;
    // The dialog is a child of the screen and may be destroyed with it during the wait. The
    // guarded pointer is then null, and the delete below does nothing.
    QPointer<QDialog> dialog = makeCancelDialog(screen, order->name);
    QCoro::Task<std::optional<int>> confirming = awaitDialog(dialog);
    const std::optional<int> answer = co_await std::move(confirming);
    delete dialog.data();
    // An empty answer also differs from Accepted, so a dialog that ended without a result counts
    // as keeping the order.
    if (answer != QDialog::Accepted || !self || !stillShown(screen))
        co_return;
    // Whether anything was sent decides two things: which approval is asked for, and whether the
    // kitchen steps below run. An order with nothing sent is approved like removing a line.
    bool sent = false;
    if (!run([&] { sent = m_scope.sellService().hasSentItems(order->uuid); }) || !stillShown(screen))
        co_return;
    // Without a loaded catalog the amount is shown to the approver with an empty currency symbol.
    const QString symbol = m_scope.catalog()->current() ? m_scope.catalog()->current()->currencySymbol() : QString();
    AuthorizeOptions options;
    options.detail = approval_details::amount(order->amountTotal, symbol);
    options.orderName = order->name;
    QCoro::Task<bool> asking =
        authorize(screen, sent ? PosAction::cancelOrder : PosAction::removeLine, std::move(options));
    const bool approved = co_await std::move(asking);
    if (!approved || !self || !stillShown(screen))
        co_return;

    const AppLocalizations &l10n = AppLocalizations::of(screen);
    const QString language = l10n.localeName();
    if (sent) {
        if (!run([&] { m_scope.sellService().clearLines(order->uuid); }))
            co_return;
        // The kitchen now finds every sent item taken back: it prints the cancellation and records it.
        std::exception_ptr failure;
        try {
            QCoro::Task<PrintReport> sending = m_scope.printService().sendToKitchen(order->uuid, language);
            const PrintReport report = co_await std::move(sending);
            // Entries in report.failed are only shown, and the cancellation goes on to discard the
            // draft. A thrown failure is different: it ends the action further down and keeps the
            // order.
            if (!report.failed.isEmpty() && self)
                toast(l10n.text(QStringLiteral("Printing failed: "), QStringLiteral("فشلت الطباعة: ")) +
                      report.failed.join(QStringLiteral("; ")));
            else if (const QString notes = kitchenNotesText(l10n, report); !notes.isEmpty() && self)
                toast(notes);
        } catch (const NoPrinterException &) {
            // No kitchen printer: the cancellation goes on without a ticket.
        } catch (...) {
            failure = std::current_exception();
        }
        // With this object gone, or with a failure of an unlisted kind, nothing can be shown here,
        // so the exception leaves the coroutine for whoever runs the task.
        if (failure) {
            // The order stays, empty, and the failure is said.
            if (!self || !showFailure(failure))
                std::rethrow_exception(failure);
            co_return;
        }
        // The kitchen wait may have outlived the row, and run and m_scope belong to it.
        if (!self)
            co_return;
    }
    if (!run([&] { m_scope.sellService().discardDraft(order->uuid); }))
        co_return;
    if (!stillShown(screen))
        co_return;
    // Pops only while this screen is on top; otherwise the pop would close another page that was
    // opened over it during the waits.
    if (Navigator *pages = Navigator::of(screen); pages && pages->top() == screen)
        pages->pop();
}

// Adds step, which the buttons pass as -1 or 1, to the current guest count. The label is not
// touched here: refresh updates it when the watched order reports the change.
QCoro::Task<> OrderActions::changeGuests(int step)
{
    const std::optional<LocalOrder> order = m_order->current();
    if (!order)
        co_return;
    const std::int64_t guests = order->customerCount + step;
    // One guest is the minimum: 1 with a step of -1 gives 0 and nothing is written. The result of
    // run can be ignored below, as no step follows the write.
    if (guests < 1)
        co_return;
    run([&] { m_scope.sellService().setGuests(order->uuid, static_cast<int>(guests)); });
}

// A new language needs a full rebuild because the texts are set in build, while a palette or style
// change only needs new icons. Such events can arrive before the buttons exist, hence the check on
// m_newBill.
void OrderActions::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        build();
    else if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) && m_newBill)
        paintIcons();
}

} // namespace zarvo
