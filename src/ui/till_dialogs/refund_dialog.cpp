/*
 * Takes goods back from a paid sale: a dialog picks the sale and the quantities, and a coroutine
 * carries the choice through approval and payment. The dialog has a page of sales and a page of
 * lines, and m_chosen decides which one redraw shows. Typed numbers, scans, clicked rows and a
 * preselected order all end in pick, which loads the lines; the step buttons then change
 * m_quantities, and the total is computed again before the redraw. Nothing is recorded by the
 * dialog itself: runRefund reads its choice, asks for approval, creates a draft refund, opens the
 * payment screen and discards the draft if it was not completed.
 */
#include "ui/till_dialogs/refund_dialog.h"

#include "domain/money.h"
#include "l10n/app_localizations.h"
#include "look/error_text.h"
#include "root/app_scope.h"
#include "sell/catalog.h"
#include "sell/sell_exception.h"
#include "sell/sell_service.h"
#include "ui/approval/approval_details.h"
#include "ui/approval/authorize.h"
#include "ui/approval/dialog_parts.h"
#include "ui/payment/payment_screen.h"
#include "ui/till_dialogs/dialog_bits.h"
#include "ui/till_dialogs/lazy_rows.h"
#include "ui/widgets/common_controls.h"
#include "ui/widgets/dialog_flow.h"
#include "ui/widgets/follow_language.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/row_cursor.h"
#include "ui/widgets/row_list.h"
#include "ui/widgets/scan_routing.h"
#include "ui/widgets/screen_flow.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace zarvo {

using namespace till_dialog_bits;

namespace {

// Quantities are sums of doubles: within this they are equal, as the sales engine counts them.
constexpr double kQtyTolerance = 1e-9;
constexpr int kOrderRowHeight = 58;

// The button's text is a bare sign, so the spoken name and the tooltip come from a separate word.
QPushButton *stepButton(const QString &key, const QString &text, const QString &name)
{
    QPushButton *button = makeButton(ButtonKind::tonal, key, text);
    button->setAccessibleName(name);
    button->setToolTip(name);
    button->setFixedWidth(52);
    dialog_parts::noDefault(button);
    return button;
}

} // namespace

// The controls of one line row that change with its chosen quantity.
struct RefundDialog::LineControls {
    // These pointers own nothing: the widgets belong to their row. redrawLines empties the list of
    // controls in the same pass that gives up the rows, so no pointer outlives its widget.
    QLabel *qty = nullptr;
    QPushButton *minus = nullptr;
    QPushButton *plus = nullptr;
};

RefundDialog::RefundDialog(AppScope &scope, LocalSession session, std::optional<LocalOrder> order, QWidget *parent)
    : QDialog(parent), m_scope(scope), m_session(std::move(session)), m_preselect(std::move(order))
{
    setObjectName(QStringLiteral("refund"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    column->addWidget(titleRow(AppIcons::sync, QString(), &m_title));
    m_title->setObjectName(QStringLiteral("refund.title"));

    m_pages = new QStackedWidget;
    m_pages->setFixedSize(620, 460);

    // The search page: the number field and the session's paid sales.
    auto *searchPage = new QWidget;
    auto *searchColumn = new QVBoxLayout(searchPage);
    searchColumn->setContentsMargins(0, 0, 0, 0);
    searchColumn->setSpacing(10);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("refund.search"));
    m_search->setClearButtonEnabled(true);
    m_search->setMinimumHeight(40);
    connect(m_search, &QLineEdit::returnPressed, this, [this] { find(m_search->text()); });
    searchColumn->addWidget(m_search);
    m_orders = new LazyRowList(kOrderRowHeight);
    m_orders->setObjectName(QStringLiteral("refund.orders"));
    searchColumn->addWidget(m_orders, 1);
    // The order of the two addWidget calls is fixed by redraw, which selects the pages by number:
    // 0 is the list of sales, 1 the lines.
    m_pages->addWidget(searchPage);

    // The lines page: Back and Refund all, then one row per line of the chosen sale.
    auto *linesPage = new QWidget;
    auto *linesColumn = new QVBoxLayout(linesPage);
    linesColumn->setContentsMargins(0, 0, 0, 0);
    linesColumn->setSpacing(6);
    auto *actions = new QHBoxLayout;
    QPushButton *backButton = makeButton(ButtonKind::text, QStringLiteral("refund.back"), QString());
    dialog_parts::noDefault(backButton);
    connect(backButton, &QPushButton::clicked, this, &RefundDialog::back);
    actions->addWidget(backButton);
    actions->addStretch(1);
    QPushButton *all = makeButton(ButtonKind::tonal, QStringLiteral("refund.all"), QString());
    dialog_parts::noDefault(all);
    connect(all, &QPushButton::clicked, this, &RefundDialog::refundAll);
    actions->addWidget(all);
    linesColumn->addLayout(actions);
    linesColumn->addWidget(dividerLine());
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("refund.lines"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *lineList = new QWidget;
    m_lineRows = new QVBoxLayout(lineList);
    m_lineRows->setContentsMargins(0, 0, 0, 0);
    m_lineRows->setSpacing(2);
    scroll->setWidget(lineList);
    // The prefix is the start of the object names redrawLines gives its rows, so the two must be
    // changed together.
    RowCursor::forColumn(scroll, m_lineRows, u"refund.line."_qs);
    linesColumn->addWidget(scroll, 1);
    m_pages->addWidget(linesPage);
    column->addWidget(m_pages, 1);

    m_error = dialog_parts::errorLine(QStringLiteral("refund.error"));
    column->addWidget(m_error);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton *cancel = makeButton(ButtonKind::text, QStringLiteral("refund.cancel"), QString());
    dialog_parts::noDefault(cancel);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    m_confirm = makeButton(ButtonKind::filled, QStringLiteral("refund.confirm"), QString());
    dialog_parts::noDefault(m_confirm);
    connect(m_confirm, &QPushButton::clicked, this, &RefundDialog::confirm);
    // Hidden on the list of sales, its room stays: the dialog keeps one size between the list and the lines.
    QSizePolicy keepRoom = m_confirm->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    m_confirm->setSizePolicy(keepRoom);
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);

    // A scan goes the same way as a typed number. find does not ask which page is showing, so a
    // code that arrives on the lines page replaces the chosen sale and its quantities.
    m_scans = std::make_unique<ScanListener>(this, [this](const QString &code) { find(code); });
    // Amounts follow the catalogue's currency symbol once it has loaded.
    connect(m_scope.catalog().get(), &LiveBase::changed, this, [this] {
        // The unit prices are written into the rows when these are built, so a new symbol needs
        // new rows. redraw must come second, since it puts the quantities into the fresh labels.
        if (m_chosen)
            redrawLines();
        redraw();
    });

    followLanguage(this, [this, backButton, all, cancel](const AppLocalizations &l10n) {
        const QString title = l10n.text(u"Refund"_qs, u"مرتجع"_qs);
        setWindowTitle(title);
        setAccessibleName(title);
        const QString hint = l10n.text(u"Order number, or scan the receipt"_qs, u"رقم الطلب، أو امسح الإيصال"_qs);
        m_search->setPlaceholderText(hint);
        m_search->setAccessibleName(hint);
        const QString backText = l10n.text(u"Back"_qs, u"رجوع"_qs);
        // The arrow points to where the layout's start is: right in a right-to-left language, left
        // otherwise. The accessible name below leaves the arrow out.
        backButton->setText((layoutDirection() == Qt::RightToLeft ? u"→  "_qs : u"←  "_qs) + backText);
        backButton->setAccessibleName(backText);
        setButtonText(all, l10n.text(u"Refund all"_qs, u"إرجاع الكل"_qs));
        setButtonText(cancel, l10n.text(u"Cancel"_qs, u"إلغاء"_qs));
        if (m_chosen)
            redrawLines();
        redraw();
    });
    m_search->setFocus();
}

RefundDialog::~RefundDialog() = default;

void RefundDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A window can be shown more than once, for example after being minimised. Without the flag,
    // each time would pick the order again and throw away the quantities chosen so far.
    if (m_preselect && !m_preselected) {
        m_preselected = true;
        pick(*m_preselect);
    }
}

// A line that was never touched has no entry and counts as 0; looking it up adds none.
double RefundDialog::chosenQty(const QString &lineUuid) const
{
    const auto found = m_quantities.find(lineUuid);
    return found == m_quantities.end() ? 0.0 : found->second;
}

// Names the lines with a quantity above zero, in the order of the sale. With 2 chosen of the first
// line, 0 of the second and no entry for the third, the text names the first alone.
QString RefundDialog::summaryOf(const std::vector<RefundableLine> &lines, const std::map<QString, double> &quantities)
{
    QStringList parts;
    for (const RefundableLine &line : lines) {
        const auto found = quantities.find(line.line.uuid);
        if (found != quantities.end() && found->second > 0)
            parts << approval_details::refundLine(found->second, line.line.productName);
    }
    return parts.join(u", "_qs);
}

// Looks a sale up by its number and opens it. Empty input changes nothing, not even the message on
// show. When nothing fits, the typed text stays in the field to be corrected; it is cleared once a
// sale is found.
void RefundDialog::find(const QString &text)
{
    const QString trimmed = text.trimmed();

    if (trimmed.isEmpty())
        return;
    const std::optional<LocalOrder> found = m_scope.sellService().findPaidOrder(trimmed);
    // A refund is a paid order too, but it points to the sale it came from, and that keeps it from
    // being refunded in turn.
    if (!found || found->refundOfUuid) {
        const AppLocalizations &l10n = AppLocalizations::of(this);
        setMessage(l10n.isEnglish() ? u"No paid order "_qs + trimmed + u" on this till."_qs
                                    : u"لا يوجد طلب مدفوع "_qs + ltr(trimmed) + u" على هذا الجهاز."_qs);
        redraw();
        return;
    }
    m_search->clear();
    pick(*found);
}

void RefundDialog::pick(const LocalOrder &order)
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    try {
        // Fetched before anything else changes: if this throws, m_lines, the chosen sale and its
        // quantities stay as they were, and the message is the one difference.
        m_lines = m_scope.sellService().refundableLines(order.uuid);
    } catch (const SellException &failure) {
        // An order that takes no refunds at all (a customer-account settlement).
        setMessage(errorText(l10n, failure));
        return;
    }
    m_chosen = order;
    m_quantities.clear();
    m_total = 0;
    // Remainders up to the tolerance count as nothing, so a leftover of 1e-10 from adding doubles
    // still gives the message. A sale without lines gets it as well, since none_of is true for an
    // empty range. The lines page opens in either case.
    const bool nothingLeft = std::none_of(
        m_lines.begin(), m_lines.end(), [](const RefundableLine &line) { return line.refundableQty > kQtyTolerance; });
    setMessage(nothingLeft ? std::optional(l10n.text(u"Everything in this order was already refunded."_qs,
                                                     u"تم إرجاع كل ما في هذا الطلب من قبل."_qs))
                           : std::nullopt);
    // redraw needs the rows built here and the m_chosen set above; the other way round, the new
    // quantity labels would stay blank.
    redrawLines();
    redraw();
}

void RefundDialog::set(const RefundableLine &line, double quantity)
{
    // Steps are whole units but a limit may be a fraction: with 2.5 refundable, a step up from 2
    // asks for 3 and gives 2.5, and steps down then give 1.5, 0.5 and 0. The inner max keeps the
    // upper bound from falling below 0, where std::clamp has no defined result.
    m_quantities[line.line.uuid] = std::clamp(quantity, 0.0, std::max(0.0, line.refundableQty));
    updateTotal();
    redraw();
}

// Sets every line to its full remainder, replacing what was chosen by hand. The floor at 0 is the
// same one set uses.
void RefundDialog::refundAll()
{
    for (const RefundableLine &line : m_lines)
        m_quantities[line.line.uuid] = std::max(0.0, line.refundableQty);
    updateTotal();
    redraw();
}

void RefundDialog::back()
{
    // Clearing m_chosen is what makes redraw return to the list. The old lines and quantities stay
    // behind unused until pick replaces them.
    m_chosen.reset();
    setMessage(std::nullopt);
    redraw();
    m_search->setFocus();
}

void RefundDialog::confirm()
{
    if (!m_chosen)
        return;
    RefundChoice choice;
    choice.order = *m_chosen;
    // Every line goes into the choice, also those at 0, while the summary leaves the zero ones
    // out.
    for (const RefundableLine &line : m_lines)
        choice.quantities.emplace_back(line.line.uuid, chosenQty(line.line.uuid));
    choice.summary = summaryOf(m_lines, m_quantities);
    // Stored before accept, because runRefund reads the choice once the dialog has closed. Cancel
    // never comes through here, so it leaves no choice.
    m_choice = std::move(choice);
    accept();
}

// Leaves the arithmetic to the sales service, so discounts and taxes are not worked out again
// here. Call it after a change of m_quantities and before redraw, which prints m_total on the
// button.
void RefundDialog::updateTotal()
{
    LineQuantities quantities;
    for (const RefundableLine &line : m_lines)
        quantities.emplace_back(line.line.uuid, chosenQty(line.line.uuid));
    m_total = m_scope.sellService().refundAmount(m_lines, quantities);
}

void RefundDialog::setMessage(std::optional<QString> message)
{
    m_message = std::move(message);
    dialog_parts::setErrorLine(m_error, m_message.value_or(QString()));
}

// Brings the dialog in line with its state. On the lines page it changes the existing widgets and
// builds none, so the plus or minus button whose click led here is still there afterwards. On the
// page of sales it also fetches the list again.
void RefundDialog::redraw()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    const QString title = l10n.text(u"Refund"_qs, u"مرتجع"_qs);
    const QString symbol = currencySymbol(m_scope);
    if (m_chosen) {
        m_title->setText(title + u" · "_qs + ltr(m_chosen->name));
        m_pages->setCurrentIndex(1);
        m_confirm->show();
        m_confirm->setText(title + u"  "_qs + moneyText(m_total, symbol));
        m_confirm->setAccessibleName(m_confirm->text());
        // Quantities can all be 0, and an empty refund must not be confirmed.
        m_confirm->setEnabled(
            std::any_of(m_quantities.begin(), m_quantities.end(), [](const auto &entry) { return entry.second > 0; }));
        // Lines and controls are paired by position, which holds because redrawLines adds one set
        // of controls per line in the same order.
        for (std::size_t index = 0; index < m_lines.size() && index < m_lineControls.size(); ++index) {
            const RefundableLine &line = m_lines[index];
            const LineControls &controls = m_lineControls[index];
            const double chosen = chosenQty(line.line.uuid);
            controls.qty->setText(qtyText(chosen));
            controls.minus->setEnabled(chosen > 0);
            // Without the tolerance, a choice of 2.9999999999 out of 3 would leave the button
            // enabled for a step of practically nothing; with it, 3.0000000009 is not below 3 and
            // the button goes off.
            controls.plus->setEnabled(chosen + kQtyTolerance < line.refundableQty);
        }
    } else {
        m_title->setText(title);
        m_pages->setCurrentIndex(0);
        m_confirm->hide();
        redrawList();
    }
}

void RefundDialog::redrawList()
{
    // Replaced just before setRows, because the functions given to the list read m_listed by index
    // whenever they are called.
    m_listed = m_scope.sellService().refundableOrders(m_session.uuid);
    const QString symbol = currencySymbol(m_scope);
    m_orders->setRows(
        int(m_listed.size()),
        [this, symbol](int index) -> QWidget * {
            // A copy, which the click handler keeps: m_listed may have been replaced by the time
            // the row is clicked.
            const LocalOrder order = m_listed[std::size_t(index)];
            auto *row = new QPushButton;
            row->setObjectName(u"refund.order."_qs + order.name);
            row->setAccessibleName(order.name);
            row->setFlat(true);
            row->setCursor(Qt::PointingHandCursor);
            // Enter belongs to the number field, never to a row.
            dialog_parts::noDefault(row);
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(12, 4, 12, 4);
            line->setSpacing(12);
            QString detail = ltr(orderTime(order));
            if (!order.employeeName.isEmpty())
                detail += u"  ·  "_qs + order.employeeName;
            fillOrderRow(line, order, symbol, detail);
            // pick either fails without a redraw or moves to the lines page, so the list is not
            // rebuilt while this row is still handling its click.
            connect(row, &QPushButton::clicked, this, [this, order] { pick(order); });
            return row;
        },
        [this, symbol](int index) -> QString {
            const LocalOrder &order = m_listed[std::size_t(index)];
            return order.uuid + u'|' + QString::number(order.amountTotal, 'g', 17) + u'|' + symbol + u'|' +
                   order.employeeName;
        },
        [this](int index) { return m_listed[std::size_t(index)].uuid; });
}

// Rebuilds the rows of the lines page from m_lines. It leaves the quantity labels empty and the
// buttons as they are made, so every caller follows it with redraw.
void RefundDialog::redrawLines()
{
    // Taking an item out of the layout does not remove its widget, which would stay visible in its
    // old place until deleteLater takes effect; hence the hide. The item itself belongs to the
    // caller and is deleted at once. The stretch at the end is an item without a widget.
    while (QLayoutItem *item = m_lineRows->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const AppLocalizations &l10n = AppLocalizations::of(this);
    const QString symbol = currencySymbol(m_scope);
    m_lineControls.clear();
    for (const RefundableLine &line : m_lines) {
        const QString id = QString::number(line.line.productId);
        auto *row = new QFrame;
        row->setObjectName(u"refund.line."_qs + id);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(8, 6, 8, 6);
        layout->setSpacing(10);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(startLabel(line.line.productName, true));
        // The line's unit price as the bill and the receipt show it ("1 × SR6.50"): what the price itself holds of
        // the taxes; the discount and the added taxes are in the Refund button's total.
        QLabel *detail = startLabel(l10n.text(u"Sold"_qs, u"المباع"_qs) + u": "_qs + qtyText(line.line.qty) +
                                    u" · "_qs + l10n.text(u"Can refund"_qs, u"قابل للإرجاع"_qs) + u": "_qs +
                                    qtyText(line.refundableQty) + u"  ·  "_qs + moneyText(line.line.priceUnit, symbol));
        // A disabled label is drawn in the muted colour, which sets this line apart from the
        // product's name.
        detail->setEnabled(false);
        texts->addWidget(detail);
        layout->addLayout(texts, 1);

        LineControls controls;
        controls.minus = stepButton(u"refund.remove."_qs + id, u"−"_qs, l10n.text(u"Less"_qs, u"أقل"_qs));
        controls.qty = new QLabel;
        controls.qty->setObjectName(u"refund.qty."_qs + id);
        QFont bold = controls.qty->font();
        bold.setBold(true);
        controls.qty->setFont(bold);
        controls.qty->setMinimumWidth(44);
        controls.qty->setAlignment(Qt::AlignCenter);
        controls.plus = stepButton(u"refund.add."_qs + id, u"+"_qs, l10n.text(u"More"_qs, u"أكثر"_qs));
        const QString uuid = line.line.uuid;
        // The step finds its line again by uuid instead of holding a reference into m_lines, which
        // pick replaces. set runs inside this loop, so nothing it calls may change m_lines.
        auto step = [this, uuid](double by) {
            for (const RefundableLine &each : m_lines)
                if (each.line.uuid == uuid)
                    set(each, chosenQty(uuid) + by);
        };
        connect(controls.minus, &QPushButton::clicked, this, [step] { step(-1); });
        connect(controls.plus, &QPushButton::clicked, this, [step] { step(1); });
        layout->addWidget(controls.minus);
        layout->addWidget(controls.qty);
        layout->addWidget(controls.plus);
        // On the list's current row Enter, Space and "+" give one more back, "-" one less.
        bindRowKeys(controls.plus, {RowKey::act, RowKey::more});
        bindRowKeys(controls.minus, {RowKey::less});
        keepRowOutOfFocus(row);
        m_lineRows->addWidget(row);
        m_lineControls.push_back(controls);
    }
    // Takes up the spare height, so a few rows stay together at the top. The next rebuild removes
    // it with the rows.
    m_lineRows->addStretch(1);
}

// Runs the same refund for callers that have no use for whether it was paid.
QCoro::Task<> showRefundDialog(QWidget *context, LocalSession session, std::optional<LocalOrder> order)
{
    QCoro::Task<bool> refund = runRefund(context, std::move(session), std::move(order));
    co_await std::move(refund);
}

// Returns true only when the refund ended up paid. Each wait hands control back to the event loop,
// where the screen, the till's scope or the page stack may go away, so they are held by QPointer
// and checked again after a wait before they are used.
QCoro::Task<bool> runRefund(QWidget *context, LocalSession session, std::optional<LocalOrder> order)
{
    QPointer<QWidget> guard(context);
    QPointer<AppScope> scope = AppScope::of(context);
    if (!scope)
        throw std::logic_error("runRefund: the screen is outside a till's window");

    // The session is copied, not moved, because its uuid is needed again when the refund is
    // created.
    QPointer<RefundDialog> dialog = new RefundDialog(*scope, session, std::move(order), context);
    const std::optional<int> result = co_await awaitDialog(dialog);
    std::optional<RefundChoice> choice;
    if (dialog) {
        // The choice is copied out before the dialog is given up; a cancelled or already deleted
        // dialog leaves it empty and the refund ends below.
        if (result && *result == QDialog::Accepted)
            choice = dialog->choice();
        dialog->deleteLater();
    }
    if (!choice || !stillShown(guard) || !scope)
        co_return false;
    // The money goes back on the payment screen, pushed on the caller's page stack: without one nothing is asked
    // or recorded.
    QPointer<Navigator> navigator = Navigator::of(context);
    if (!navigator) {
        qWarning().noquote() << "Refund: the screen has no page stack to pay the refund back on";
        co_return false;
    }

    // The approver gets to see the products with their quantities and the number of the original
    // sale.
    AuthorizeOptions options;
    options.detail = choice->summary;
    options.orderName = choice->order.name;
    const bool approved = co_await authorize(context, PosAction::refund, std::move(options));
    if (!approved || !stillShown(guard) || !scope || !navigator)
        co_return false;

    // A lock between the approval and here leaves nobody to make the refund for.
    const std::optional<Cashier> cashier = scope->cashier().state();
    if (!cashier)
        co_return false;
    // This reference is used only up to the next wait; after the payment screen the service is
    // fetched again through the checked scope.
    SellService &sell = scope->sellService();
    LocalOrder refund;
    try {
        // The quantities were chosen before the approval, so the service may refuse them now. The
        // reason is shown if the screen is still there, and no payment screen opens.
        refund = sell.createRefund(*cashier, session.uuid, choice->order.uuid, choice->quantities);
    } catch (const SellException &failure) {
        if (stillShown(guard))
            showSnack(context, errorText(AppLocalizations::of(context), failure));
        co_return false;
    }

    co_await navigator->pushAndWait(new PaymentScreen(*scope, refund.uuid));
    if (!scope)
        co_return false;
    // Left without validating (or closed by a lock): the draft goes, so its lines no longer hold the sale back.
    const std::vector<LocalOrder> now =
        scope->database().select<LocalOrder>(Query().eq(QStringLiteral("uuid"), refund.uuid));
    // The state is read from the database because the refund variable holds the order as it was
    // before payment. A draft is discarded and gives false, a paid order gives true, and a missing
    // order or any other state gives false.
    if (!now.empty() && now.front().state == u"draft") {
        scope->sellService().discardDraft(refund.uuid);
        co_return false;
    }
    co_return !now.empty() && now.front().state == u"paid";
}

} // namespace zarvo
