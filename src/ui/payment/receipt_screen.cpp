/*
 * Shows the receipt of an order once it has been paid, and prints it again on request. The screen
 * is built once, in its constructor, from a snapshot of the order, its lines and its payments.
 * That snapshot is cached per order under the scope, so showing the same order again costs no new
 * reads. The print button and the print shortcut both end in a coroutine that asks for approval,
 * prints, and reports the result in the window, even when the screen itself has gone by then.
 * Leaving returns to the first page of the stack.
 */
#include "ui/payment/receipt_screen.h"

#include "base/json.h"
#include "data/master_tables.h"
#include "domain/money.h"
#include "l10n/app_localizations.h"
#include "root/app_scope.h"
#include "ui/approval/authorize.h"
#include "ui/payment/page_stack.h"
#include "ui/widgets/bidi_text.h"
#include "ui/widgets/common_controls.h"
#include "ui/widgets/pos_shortcuts.h"
#include "ui/widgets/screen_flow.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <map>

namespace zarvo {

namespace {

// The receipt data of the orders shown so far; a child of the scope, so it lives as long as the till.
class ReceiptCache : public QObject {
public:
    // The object name is what `cacheOf` searches for, so the two strings must stay the same;
    // otherwise each call would create another cache.
    explicit ReceiptCache(QObject *parent) : QObject(parent) { setObjectName(QStringLiteral("receiptCache")); }
    // Keyed by order uuid. The data is shared and const, so screens can hold the same snapshot
    // without copying it or changing it for each other.
    std::map<QString, std::shared_ptr<const ReceiptData>> entries;
};

// Finds the cache among the scope's direct children and creates it on first use. The scope owns it
// as its parent, so callers keep the reference without deleting anything.
ReceiptCache &cacheOf(AppScope &scope)
{
    if (auto *cache = scope.findChild<ReceiptCache *>(QStringLiteral("receiptCache"), Qt::FindDirectChildrenOnly))
        return *cache;
    return *new ReceiptCache(&scope);
}

// Reads the name from the JSON of the first company record. A missing record, unreadable JSON, or
// an absent or null name gives an empty string, so the receipt can still be shown.
QString companyName(AppDatabase &database)
{
    const std::vector<MasterRecord> records =
        database.select<MasterRecord>(Query().eq(QStringLiteral("model"), QStringLiteral("res.company")));
    if (records.empty())
        return {};
    const std::optional<Json> json = parseJson(records.front().data);
    if (!json || !json->is_object())
        return {};
    const auto name = json->find("name");
    if (name == json->end() || name->is_null())
        return {};
    // A name that is not a JSON string is shown as its JSON text, so a number 12 becomes "12".
    return name->is_string() ? QString::fromStdString(name->get<std::string>()) : QString::fromStdString(name->dump());
}

// `pointDelta` is relative to the label's default font size, so 6 means six points larger and -1
// one point smaller. Wrapping is off here; callers with long texts turn it on themselves.
QLabel *label(const QString &text, int pointDelta = 0, bool bold = false)
{
    auto *shown = new QLabel(text);
    QFont font = shown->font();
    if (pointDelta)
        font.setPointSizeF(font.pointSizeF() + pointDelta);
    font.setBold(bold);
    shown->setFont(font);
    shown->setWordWrap(false);
    return shown;
}

// A row with a text at the start and an amount at the end.
QWidget *amountRow(const QString &text, const QString &amount, bool bold = false, const QString &key = {})
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    QLabel *caption = label(text, 0, bold);
    caption->setWordWrap(true);
    alignStart(caption);
    // The caption takes the spare width and wraps, while the amount keeps its natural width.
    // Aligned to the top, the amount stays level with the first line of a wrapped caption.
    line->addWidget(caption, 1);
    QLabel *value = label(amount, 0, bold);
    if (!key.isEmpty())
        value->setObjectName(key);
    line->addWidget(value, 0, Qt::AlignTop);
    return row;
}

QLabel *smallNote(const QString &text)
{
    QLabel *note = label(text, -1);
    // Disabling the label has no effect on input here; it makes the style draw the text in its
    // muted, disabled colour.
    note->setEnabled(false);
    note->setWordWrap(true);
    alignStart(note);
    return note;
}

} // namespace

// Returns the cached snapshot when there is one, so changes made to an order after its first
// showing do not appear in it. Otherwise it reads the company name, order, lines and payments, and
// lets any exception reach the caller.
std::shared_ptr<const ReceiptData> receiptData(AppScope &scope, const QString &orderUuid)
{
    ReceiptCache &cache = cacheOf(scope);
    if (const auto found = cache.entries.find(orderUuid); found != cache.entries.end())
        return found->second;
    SellService &sell = scope.sellService();
    auto data = std::make_shared<ReceiptData>();
    data->companyName = companyName(scope.database());
    data->order = sell.order(orderUuid);
    data->lines = sell.linesOf(orderUuid);
    data->payments = sell.paymentsOf(orderUuid);
    // Stored last, once every read has succeeded: a read that throws leaves no half-filled entry,
    // and the next call tries again.
    cache.entries.emplace(orderUuid, data);
    return data;
}

// Takes the uuid by value because the coroutine goes on after its caller has returned. The
// language is also read before the first wait, since the screen may no longer exist after it.
QCoro::Task<> reprintReceipt(QWidget *screen, QString orderUuid)
{
    QPointer<QWidget> guard(screen);
    const AppLocalizations &l10n = AppLocalizations::of(screen);
    const bool english = l10n.isEnglish();
    const QString language = l10n.localeName();
    // The snack bar goes to the window the screen is in now, whatever shows there by the end.
    QPointer<QWidget> window(screen->window());
    AppScope *scope = AppScope::of(screen);
    if (!scope)
        throw std::logic_error("reprintReceipt: the screen is outside a till's window");
    const LocalOrder order = scope->sellService().order(orderUuid);
    if (!stillShown(guard))
        co_return;
    AuthorizeOptions options;
    options.orderName = order.name;
    // A refusal, or a screen no longer shown once the answer comes, ends the action without
    // printing and without a message.
    const bool approved = co_await authorize(screen, PosAction::reprint, std::move(options));
    if (!approved || !stillShown(guard))
        co_return;
    const PrintReport report = co_await scope->printService().printReceipt(orderUuid, false, language);
    // From here on only the window matters: the receipt was already sent to print, so its result
    // is reported even if the cashier has moved on to another screen.
    if (!window)
        co_return;
    QString message;
    // Having no printer is checked before failures, so it gets its own advice instead of being
    // announced as printed.
    if (report.nothingToPrint())
        message = english ? u"No printers yet. Add this computer's receipt printer and your kitchen printers."_qs
                          : u"لا توجد طابعات بعد. أضف طابعة الإيصالات لهذا الجهاز وطابعات المطبخ."_qs;
    else if (!report.failed.isEmpty())
        message = (english ? u"Printing failed: "_qs : u"فشلت الطباعة: "_qs) + report.failed.join(u"; "_qs);
    else
        message = english ? u"Printed"_qs : u"تمت الطباعة"_qs;
    showSnack(window, message);
}

ReceiptScreen::ReceiptScreen(AppScope &scope, QString orderUuid, QWidget *parent)
    : QWidget(parent), m_scope(scope), m_orderUuid(std::move(orderUuid))
{
    setObjectName(QStringLiteral("receipt"));
    build();
}

void ReceiptScreen::build()
{
    const AppLocalizations &l10n = AppLocalizations::of(parentWidget() ? static_cast<QObject *>(parentWidget())
                                                                       : static_cast<QObject *>(&m_scope));
    // Read once while building, with false standing in until the mode is known; the button text
    // below does not follow a later change.
    const bool retail = m_scope.retailMode()->current().value_or(false);
    const QString symbol = m_scope.catalog()->current() ? m_scope.catalog()->current()->currencySymbol() : QString();
    const ShortcutSettings &keys = m_scope.shortcuts().state();
    auto amount = [&symbol](double value) { return moneyText(value, symbol); };

    auto *content = new QWidget;
    auto *page = new QVBoxLayout(content);
    page->setContentsMargins(24, 16, 24, 24);
    page->setSpacing(16);
    QLabel *title = label(l10n.text(u"Receipt"_qs, u"الإيصال"_qs), 6, true);
    title->setObjectName(QStringLiteral("receipt.title"));
    page->addWidget(title);

    std::shared_ptr<const ReceiptData> data;
    // A failure is logged and leaves `data` null, which selects the progress branch below instead
    // of letting the exception escape the constructor.
    try {
        data = receiptData(m_scope, m_orderUuid);
    } catch (const std::exception &failure) {
        qWarning().noquote() << "Receipt data failed:" << failure.what();
    }

    auto *body = new QHBoxLayout;
    body->setSpacing(32);
    body->addStretch(1);
    if (!data) {
        auto *progress = new QProgressBar;
        progress->setObjectName(QStringLiteral("receipt.progress"));
        // An equal minimum and maximum turns the bar into a busy indicator without a percentage.
        progress->setRange(0, 0);
        progress->setFixedWidth(240);
        body->addWidget(progress, 0, Qt::AlignCenter);
    } else {
        const LocalOrder &order = data->order;
        auto *preview = new QWidget;
        preview->setObjectName(QStringLiteral("receipt.preview"));
        auto *rows = new QVBoxLayout(preview);
        rows->setContentsMargins(20, 20, 20, 20);
        rows->setSpacing(6);
        rows->addWidget(new AppIcon(AppIcons::logo, 48), 0, Qt::AlignHCenter);
        QLabel *company = label(data->companyName, 2, true);
        company->setObjectName(QStringLiteral("receipt.company"));
        company->setAlignment(Qt::AlignHCenter);
        rows->addWidget(company);
        QLabel *name = label(ltr(order.name));
        name->setAlignment(Qt::AlignHCenter);
        rows->addWidget(name);
        // The time of payment is preferred; an order without one shows when it was created.
        const DateTime when = order.paidAt ? *order.paidAt : order.createdAt;
        QLabel *time = label(ltr(when.toLocal().toQDateTime().toString(u"yyyy-MM-dd HH:mm"_qs)));
        time->setAlignment(Qt::AlignHCenter);
        rows->addWidget(time);
        if (!order.employeeName.isEmpty()) {
            QLabel *employee = label(order.employeeName);
            employee->setObjectName(QStringLiteral("receipt.employee"));
            employee->setAlignment(Qt::AlignHCenter);
            rows->addWidget(employee);
        }
        rows->addWidget(dividerLine());
        for (const LocalOrderLine &line : data->lines) {
            rows->addWidget(amountRow(qtyText(line.qty) + u" × "_qs + line.productName, amount(line.subtotalIncl)));
            // The discount is a percentage, written with a true minus sign: 10 gives "−10%" under
            // its line.
            if (line.discount > 0)
                rows->addWidget(smallNote(u"   "_qs + numberText(QChar(0x2212) + qty(line.discount) + u"%"_qs)));
            if (line.note && !line.note->isEmpty())
                rows->addWidget(smallNote(u"   ✎ "_qs + *line.note));
        }
        rows->addWidget(dividerLine());
        // The subtotal is derived rather than stored: a total of 115 with 15 tax gives 100.
        rows->addWidget(
            amountRow(l10n.text(u"Subtotal"_qs, u"المجموع"_qs), amount(order.amountTotal - order.amountTax)));
        rows->addWidget(amountRow(l10n.text(u"Taxes"_qs, u"الضرائب"_qs), amount(order.amountTax)));
        rows->addWidget(amountRow(l10n.text(u"Total"_qs, u"الإجمالي"_qs), amount(order.amountTotal), true,
                                  QStringLiteral("receipt.total")));
        rows->addWidget(dividerLine());
        for (const LocalPayment &payment : data->payments)
            rows->addWidget(amountRow(payment.methodName, amount(payment.amount)));
        if (order.amountReturn > 0)
            rows->addWidget(amountRow(l10n.text(u"Change"_qs, u"الباقي"_qs), amount(order.amountReturn), true,
                                      QStringLiteral("receipt.changeRow")));
        rows->addStretch(1);

        // Only the receipt scrolls, and only vertically; the buttons sit in their own column
        // outside it, so a long bill does not push them out of reach.
        auto *scroll = new QScrollArea;
        scroll->setWidget(preview);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setFixedWidth(360);
        // The card shows through the scroll area, and its whole outline runs around it.
        scroll->setAttribute(Qt::WA_TranslucentBackground);
        scroll->viewport()->setAutoFillBackground(false);
        preview->setAutoFillBackground(false);
        auto *card = new GlassCard(scroll, 10);
        card->setFixedWidth(380);
        body->addWidget(card);

        auto *side = new QWidget;
        side->setFixedWidth(280);
        auto *column = new QVBoxLayout(side);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(16);
        column->addStretch(1);
        column->addWidget(new AppIcon(AppIcons::check, 96), 0, Qt::AlignHCenter);
        // Uses the same test as the change row on the receipt, so the two agree: a return of 8
        // reads as change, and a return of 0 reads as paid.
        const QString changeText = order.amountReturn > 0
                                       ? l10n.text(u"Change: "_qs, u"الباقي: "_qs) + amount(order.amountReturn)
                                       : l10n.text(u"Paid"_qs, u"المدفوع"_qs);
        QLabel *change = label(changeText, 10, true);
        change->setObjectName(QStringLiteral("receipt.change"));
        change->setAccessibleName(changeText);
        change->setAlignment(Qt::AlignHCenter);
        change->setWordWrap(true);
        column->addWidget(change);
        // Set only when the receipt data was read. Otherwise it stays null, and `print` relies on
        // that to do nothing.
        m_print = makeButton(ButtonKind::outlined, QStringLiteral("receipt.print"),
                             l10n.text(u"Print"_qs, u"طباعة"_qs) + shortcutHint(keys, ShortcutAction::printReceipt));
        m_print->setMinimumHeight(48);
        connect(m_print, &QPushButton::clicked, this, &ReceiptScreen::print);
        column->addWidget(m_print);
        QPushButton *doneButton =
            makeButton(ButtonKind::filled, QStringLiteral("receipt.done"),
                       retail ? l10n.text(u"New sale"_qs, u"بيع جديد"_qs) + shortcutHint(keys, ShortcutAction::newSale)
                              : l10n.text(u"Back to floor"_qs, u"العودة إلى الصالة"_qs));
        doneButton->setMinimumHeight(56);
        connect(doneButton, &QPushButton::clicked, this, &ReceiptScreen::done);
        column->addWidget(doneButton);
        column->addStretch(1);
        body->addWidget(side);
    }
    body->addStretch(1);
    page->addLayout(body, 1);

    // Wraps the page in both branches, so the new-sale shortcut still leaves the screen when the
    // receipt could not be read. It works in both modes, though its hint is shown only in retail
    // mode.
    auto *shortcuts = new PosShortcuts(
        m_scope.shortcuts(),
        {{ShortcutAction::printReceipt, [this] { print(); }}, {ShortcutAction::newSale, [this] { done(); }}}, content);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(shortcuts);
}

void ReceiptScreen::print()
{
    // The shortcut calls this directly, without passing through the button, so disabling the
    // button is not enough to stop a second print from starting during the first.
    if (m_printing || !m_print)
        return;
    m_printing = true;
    m_print->setEnabled(false);
    QPointer<ReceiptScreen> self(this);
    // The callback makes printing possible again. It holds a guarded pointer because the screen
    // may be destroyed while approval or printing is still under way; `m_print` needs no test
    // there, as it was set when the action started.
    startAction(this, reprintReceipt(this, m_orderUuid), {{}, [self] {
                                                              if (!self)
                                                                  return;
                                                              self->m_printing = false;
                                                              self->m_print->setEnabled(true);
                                                          }});
}

void ReceiptScreen::done()
{
    popToFirstPage(this);
}

} // namespace zarvo
