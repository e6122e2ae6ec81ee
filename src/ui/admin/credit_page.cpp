/*
 * Shows which customers owe money, shows one chosen customer's balance and unpaid orders, and lets
 * the cashier take a payment or print a statement. Data moves in two steps: a reload reads the
 * ledger into members, and a rebuild turns those members into fresh cards, so a language change or
 * a late currency symbol costs no new read. Choosing a customer and recording a payment both end
 * in a reload. Picking, receiving and printing are coroutines that can outlive the page, so after
 * each wait they check that it still exists before touching it. The payment dialog merely collects
 * a method and an amount; the page does the recording.
 */
#include "ui/admin/credit_page.h"

#include "domain/money.h"
#include "domain/pricing.h"
#include "l10n/app_localizations.h"
#include "look/error_text.h"
#include "printing/print_service.h"
#include "root/app_scope.h"
#include "sell/catalog.h"
#include "sell/sell_service.h"
#include "ui/admin/admin_page.h"
#include "ui/widgets/amount_reader.h"
#include "ui/widgets/bidi_text.h"
#include "ui/widgets/common_controls.h"
#include "ui/widgets/dialog_flow.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/follow_language.h"
#include "ui/widgets/money_guard.h"
#include "ui/widgets/screen_flow.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zarvo {

namespace {

// AlignAbsolute stops Qt from mirroring the alignment a second time; the side is worked out here
// from the application's direction, at the moment the label is made.
Qt::Alignment startSide()
{
    return Qt::AlignVCenter | Qt::AlignAbsolute |
           (QGuiApplication::layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
}

// A pixel size of 0 keeps the font's default size and changes the weight alone.
QLabel *textLabel(const QString &text, int pixelSize = 0, int weight = QFont::Normal)
{
    auto *label = new QLabel(text);
    QFont font = label->font();
    if (pixelSize)
        font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    label->setAlignment(startSide());
    return label;
}

QLabel *hintLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setProperty("kind", QStringLiteral("hint"));
    label->setAlignment(startSide());
    return label;
}

// The pixmap is drawn for the button's device pixel ratio, so that it stays sharp on scaled
// screens, while the icon size remains in logical pixels.
void setIconOf(QPushButton *button, AppIcons icon, int size = 20)
{
    button->setIcon(QIcon(appIconPixmap(icon, size, button->devicePixelRatioF())));
    button->setIconSize(QSize(size, size));
}

// A round button with an icon alone; its tooltip is its name.
QPushButton *iconButton(const QString &key, AppIcons icon, const QString &tip)
{
    auto *button = new QPushButton;
    button->setObjectName(key);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(40, 40);
    // Without this, padding from an application-wide style could squeeze the icon inside the fixed
    // 40-pixel square.
    button->setStyleSheet(QStringLiteral("QPushButton { padding: 0; }"));
    setIconOf(button, icon);
    return button;
}

QWidget *cardOf(QWidget *inner, const QString &key)
{
    auto *card = new GlassCard(inner, 16);
    card->setObjectName(key);
    // Ignored lets the row's stretch factors alone decide the card's width, whatever its content
    // would like; Maximum keeps it from growing taller than its content.
    card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Maximum);
    return card;
}

} // namespace

// ---- Page --------------------------------------------------------------------------------------------------

CreditPage::CreditPage(AppScope &scope, QWidget *parent) : QWidget(parent), m_scope(scope), m_catalog(scope.catalog())
{
    setObjectName(QStringLiteral("credit"));
    const AppLocalizations &l10n = AppLocalizations::of(&scope);

    auto *actions = new QWidget;
    auto *actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(8);
    // Created without text, like the print button below; the rebuild sets both texts in the active
    // language.
    m_pick = makeButton(ButtonKind::tonal, QStringLiteral("credit.pick"), QString());
    setIconOf(m_pick, AppIcons::user);
    connect(m_pick, &QPushButton::clicked, this, [this] { startAction(this, pick()); });
    actionRow->addWidget(m_pick);
    m_printAll = makeButton(ButtonKind::outlined, QStringLiteral("credit.printAll"), QString());
    setIconOf(m_printAll, AppIcons::printer);
    // No partner id means the statement covers all balances instead of one customer.
    connect(m_printAll, &QPushButton::clicked, this, [this] { startAction(this, print(std::nullopt)); });
    actionRow->addWidget(m_printAll);

    m_cards = new QWidget;
    m_cardsRow = new QHBoxLayout(m_cards);
    m_cardsRow->setContentsMargins(0, 0, 0, 0);
    m_cardsRow->setSpacing(16);

    m_page = new AdminPage(AppIcons::payments,
                           l10n.text(QStringLiteral("Customer accounts"), QStringLiteral("حسابات العملاء")), {m_cards},
                           actions);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page);

    // The symbol arrives once the catalogue has loaded; the amounts are shown again, not read again.
    connect(m_catalog.get(), &LiveBase::changed, this, &CreditPage::rebuild);
    // Reads the ledger and builds the first cards, so it must follow the creation of the widgets
    // that the rebuild fills.
    reload();
}

// The text that the payment field starts with. A customer who owes 0, or has a credit of 5 (-5),
// gets an empty field rather than a zero or negative amount.
QString CreditPage::prefill(double suggested)
{
    return suggested > 0 ? qty(suggested) : QString();
}

// Text that cannot be read as an amount becomes 0.0.
double CreditPage::typedAmount(const QString &text)
{
    const std::optional<Decimal> amount = readAmount(text);
    return amount ? amount->toDouble() : 0.0;
}

QString CreditPage::symbol() const
{
    // Until the catalogue has loaded, or if loading failed, amounts are formatted with an empty
    // symbol.
    if (m_catalog->hasError() || !m_catalog->current())
        return {};
    return m_catalog->current()->currencySymbol();
}

void CreditPage::reload()
{
    // A card whose reading fails shows what it shows before it has been read.
    CreditLedger ledger(m_scope.database());
    try {
        m_balances = ledger.balances();
    } catch (const std::exception &failure) {
        qWarning().noquote() << "Customer balances failed:" << failure.what();
        m_balances.clear();
    }
    // Cleared before reading, so that a failure cannot leave the previous customer's figures under
    // the new name.
    m_balance = 0;
    m_openOrders.clear();
    if (m_chosen) {
        try {
            // Both values are read into locals first and stored together: if reading the orders
            // fails, the balance is not shown without them.
            const double balance = ledger.balance(m_chosen->id);
            std::vector<OpenCreditOrder> open = ledger.openOrders(m_chosen->id);
            m_balance = balance;
            m_openOrders = std::move(open);
        } catch (const std::exception &failure) {
            qWarning().noquote() << "Customer account failed:" << failure.what();
        }
    }
    // Runs whether the reads succeeded or not, so the cards match what the members now hold.
    rebuild();
}

// Uses the members as they stand and does not touch the database, which makes it cheap enough for
// language and catalogue changes.
void CreditPage::rebuild()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    m_page->sectionTitle()->titleLabel()->setText(
        l10n.text(QStringLiteral("Customer accounts"), QStringLiteral("حسابات العملاء")));
    m_pick->setText(l10n.text(QStringLiteral("Choose a customer"), QStringLiteral("اختر العميل")));
    m_pick->setAccessibleName(m_pick->text());
    m_printAll->setText(l10n.text(QStringLiteral("Print all balances"), QStringLiteral("طباعة كشف بكل الأرصدة")));
    m_printAll->setAccessibleName(m_printAll->text());

    // The widgets must be deleted later, not here: tapping a customer's row leads through choose
    // and reload to this loop, and the tapped button is still in the middle of its own clicked
    // signal.
    while (QLayoutItem *item = m_cardsRow->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // Both cards get a stretch of 1 and so share the width equally. With no customer chosen, an
    // empty stretch takes the second half, and the balances card keeps its width when the detail
    // appears.
    m_cardsRow->addWidget(makeBalances(), 1, Qt::AlignTop);
    if (m_chosen)
        m_cardsRow->addWidget(makeDetail(), 1, Qt::AlignTop);
    else
        m_cardsRow->addStretch(1);
}

QWidget *CreditPage::makeBalances()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    const QString currency = symbol();
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // With nobody owing, the card holds a single line and is returned here, without a total.
    if (m_balances.empty()) {
        QLabel *none = hintLabel(
            l10n.text(QStringLiteral("No customer owes anything."), QStringLiteral("لا يوجد عميل عليه مبالغ.")));
        none->setObjectName(QStringLiteral("credit.none"));
        none->setMinimumHeight(48);
        column->addWidget(none);
        return cardOf(inner, QStringLiteral("credit.balances"));
    }
    const QString printTip = l10n.text(QStringLiteral("Print statement"), QStringLiteral("طباعة كشف حساب"));
    const QString payTip = l10n.text(QStringLiteral("Receive payment"), QStringLiteral("سداد"));
    // Summed as Decimal because adding doubles gathers rounding errors: 0.1 + 0.2 as doubles is
    // slightly more than 0.3. The sum goes back to double just for display.
    Decimal total;
    for (const CustomerBalance &entry : m_balances) {
        total = total + Pricing::dec(entry.balance);
        // The handlers below keep copies of this customer and of the balance, since a reload
        // replaces m_balances while old rows may still be waiting for deletion.
        const CustomerRef customer{entry.partnerId, entry.name, entry.phone};
        // Prefix for the object names in this row; partner 7 gives "credit.customer.7", then
        // "credit.customer.7.pay" and so on.
        const QString key = QStringLiteral("credit.customer.%1").arg(entry.partnerId);
        auto *row = new QPushButton;
        row->setObjectName(key);
        row->setAccessibleName(entry.name);
        row->setCursor(Qt::PointingHandCursor);
        // The chosen customer's row is shown selected.
        const bool selected = m_chosen && m_chosen->id == entry.partnerId;
        row->setProperty("kind", selected ? QStringLiteral("tonal") : QString());
        row->setProperty("selected", selected);
        // Only the row itself: its buttons keep their own size.
        row->setProperty("creditRow", true);
        row->setStyleSheet(QStringLiteral("QPushButton[creditRow=\"true\"] { border-radius: 12px; padding: 0;"
                                          " min-height: %1px; }")
                               .arg(entry.phone ? 60 : 48));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(12, 4, 6, 4);
        line->setSpacing(10);
        auto *icon = new AppIcon(AppIcons::user, 24);
        // The icon and labels let clicks through to the row. The two small buttons further down do
        // not, so they handle their own taps without also choosing the customer.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(icon);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        QLabel *name = textLabel(entry.name, 0, QFont::DemiBold);
        name->setObjectName(key + QStringLiteral(".name"));
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(name);
        if (entry.phone) {
            // Phone numbers read left to right in Arabic too.
            QLabel *phone = hintLabel(ltr(*entry.phone));
            phone->setObjectName(key + QStringLiteral(".phone"));
            phone->setAttribute(Qt::WA_TransparentForMouseEvents);
            texts->addWidget(phone);
        }
        line->addLayout(texts, 1);
        QLabel *amount = textLabel(moneyText(entry.balance, currency), 0, QFont::ExtraBold);
        amount->setObjectName(key + QStringLiteral(".balance"));
        amount->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(amount);
        QPushButton *printButton = iconButton(key + QStringLiteral(".print"), AppIcons::printer, printTip);
        connect(printButton, &QPushButton::clicked, this,
                [this, id = entry.partnerId] { startAction(this, print(id)); });
        line->addWidget(printButton);
        QPushButton *payButton = iconButton(key + QStringLiteral(".pay"), AppIcons::payments, payTip);
        // The entry's own balance is suggested as the amount, so a payment can be taken from here
        // without choosing the customer first.
        connect(payButton, &QPushButton::clicked, this,
                [this, customer, balance = entry.balance] { startAction(this, receive(customer, balance)); });
        line->addWidget(payButton);
        connect(row, &QPushButton::clicked, this, [this, customer] { choose(customer); });
        column->addWidget(row);
    }
    column->addSpacing(4);
    column->addWidget(dividerLine());
    auto *totalRow = new QHBoxLayout;
    totalRow->setContentsMargins(12, 6, 12, 0);
    totalRow->addWidget(textLabel(l10n.text(QStringLiteral("Total"), QStringLiteral("الإجمالي")), 0, QFont::Black), 1);
    QLabel *sum = textLabel(moneyText(total.toDouble(), currency), 0, QFont::Black);
    sum->setObjectName(QStringLiteral("credit.total"));
    totalRow->addWidget(sum);
    column->addLayout(totalRow);
    return cardOf(inner, QStringLiteral("credit.balances"));
}

// Needs a chosen customer, as it reads m_chosen without checking; the rebuild calls it under that
// condition.
QWidget *CreditPage::makeDetail()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    const QString currency = symbol();
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    QLabel *name = textLabel(m_chosen->name, 20, QFont::Bold);
    name->setObjectName(QStringLiteral("credit.name"));
    name->setWordWrap(true);
    column->addWidget(name);

    auto *balanceRow = new QHBoxLayout;
    balanceRow->addWidget(textLabel(l10n.text(QStringLiteral("Balance"), QStringLiteral("الرصيد"))), 1);
    QLabel *balance = textLabel(moneyText(m_balance, currency), 26, QFont::Black);
    balance->setObjectName(QStringLiteral("credit.balance"));
    balanceRow->addWidget(balance);
    column->addLayout(balanceRow);
    column->addWidget(dividerLine());
    column->addWidget(
        textLabel(l10n.text(QStringLiteral("Unpaid orders"), QStringLiteral("طلبات غير مسددة")), 0, QFont::Bold));
    for (const OpenCreditOrder &open : m_openOrders) {
        const QString key = QStringLiteral("credit.open.") + open.order.name;
        auto *row = new QWidget;
        row->setObjectName(key);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 2, 0, 2);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(textLabel(open.order.name));
        // An order is dated by when it was paid, or by when it was created if it has no payment
        // time.
        const DateTime when = open.order.paidAt.value_or(open.order.createdAt);
        texts->addWidget(hintLabel(ltr(when.toQDateTime().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")))));
        line->addLayout(texts, 1);
        QLabel *amount = textLabel(moneyText(open.openAmount, currency));
        amount->setObjectName(key + QStringLiteral(".amount"));
        line->addWidget(amount);
        column->addWidget(row);
    }
    column->addSpacing(8);
    // The two actions wrap onto two rows where the card is too narrow for both side by side.
    auto *actions = new QWidget;
    actions->setObjectName(QStringLiteral("credit.actions"));
    auto *buttons = new FlowLayout(actions, 8);
    QPushButton *receiveButton = makeButton(ButtonKind::tonal, QStringLiteral("credit.receive"),
                                            l10n.text(QStringLiteral("Receive payment"), QStringLiteral("سداد")));
    setIconOf(receiveButton, AppIcons::payments);
    // The customer and balance are read when the button is tapped, not when it is made, hence the
    // fresh check that someone is still chosen.
    connect(receiveButton, &QPushButton::clicked, this, [this] {
        if (m_chosen)
            startAction(this, receive(*m_chosen, m_balance));
    });
    buttons->addWidget(receiveButton);
    QPushButton *printButton =
        makeButton(ButtonKind::outlined, QStringLiteral("credit.print"),
                   l10n.text(QStringLiteral("Print statement"), QStringLiteral("طباعة كشف حساب")));
    setIconOf(printButton, AppIcons::printer);
    connect(printButton, &QPushButton::clicked, this, [this] {
        if (m_chosen)
            startAction(this, print(m_chosen->id));
    });
    buttons->addWidget(printButton);
    column->addWidget(actions);
    return cardOf(inner, QStringLiteral("credit.detail"));
}

void CreditPage::choose(const CustomerRef &customer)
{
    // The choice is stored first because the reload reads the balance and orders of whoever
    // m_chosen names. The customer need not be in the balances list: one picked through the dialog
    // gets a detail card even if no row is there to be marked selected.
    m_chosen = customer;
    reload();
}

QCoro::Task<> CreditPage::pick()
{
    // The page can be destroyed while the picker is open. The guard turns null in that case, and
    // neither a cancelled picker nor a page no longer shown goes on to change the choice.
    QPointer<CreditPage> guard(this);
    const std::optional<CustomerRef> customer = co_await pickCustomer(this, m_scope.database());
    if (!customer || !stillShown(guard))
        co_return;
    choose(*customer);
}

// The parameters are taken by value so that they live in the coroutine's own frame; a reference
// into the tapped row's handler would dangle once a rebuild deletes that row.
QCoro::Task<> CreditPage::receive(CustomerRef customer, double suggested)
{
    // One payment at a time: further taps are ignored while a payment dialog is open.
    if (m_busy)
        co_return;
    QPointer<CreditPage> guard(this);
    const AppLocalizations &l10n = AppLocalizations::of(this);
    // A session that has not loaded yet and a session that is not open both come out as empty
    // here.
    const std::optional<LocalSession> session = m_scope.openSession()->current().value_or(std::nullopt);
    const std::optional<Cashier> cashier = m_scope.cashier().state();
    // Both are needed further down: the session supplies the till configuration and the uuid to
    // record under, and the cashier is the one the payment is recorded for.
    if (!session || !cashier) {
        toast(l10n.text(QStringLiteral("Open a session first."), QStringLiteral("افتح جلسة أولًا.")));
        co_return;
    }
    std::vector<PaymentMethod> methods = m_scope.sellService().paymentMethods(session->configId);
    // The dialog needs at least one method, because its method() has nothing to return from an
    // empty list.
    if (methods.empty())
        co_return;

    // Set after the last early return, so none of the exits above can leave the page locked.
    m_busy = true;
    // The dialog is a child of this page and is destroyed with it, so it is held through a pointer
    // that turns null when that happens.
    QPointer<ReceivePaymentDialog> dialog =
        new ReceivePaymentDialog(customer.name, std::move(methods), prefill(suggested), this);
    const std::optional<int> result = co_await awaitDialog(dialog);
    // The flag is a member, so it may be touched just while the page exists. It is cleared for a
    // cancelled dialog too.
    if (guard)
        m_busy = false;
    // Filled from an accepted dialog alone; an empty method afterwards stands for a cancelled or
    // vanished one.
    std::optional<PaymentMethod> method;
    QString text;
    if (dialog) {
        if (result && *result == QDialog::Accepted) {
            method = dialog->method();
            text = dialog->amountText();
        }
        // The method and the text have been copied out above, so nothing refers to the dialog once
        // it is gone.
        dialog->deleteLater();
    }
    if (!method || !stillShown(guard))
        co_return;

    QString failure;
    // The error is turned into text inside the handler and shown after it. A failed payment ends
    // there, without a sync or a reload.
    try {
        m_scope.sellService().settleCredit(*cashier, session->uuid, customer.id, *method, typedAmount(text));
    } catch (const std::exception &error) {
        failure = errorText(AppLocalizations::of(this), error);
    }
    if (!failure.isEmpty()) {
        toast(failure);
        co_return;
    }
    // The upload goes on by itself; its failure stays on the recorded order.
    m_scope.syncWorker().run();
    ++m_reloads;
    // Reads the ledger again, so that the balances, the total and the open orders take the new
    // payment into account.
    reload();
    // The localisation is looked up again, since the language may have changed while the dialog
    // was open.
    toast(AppLocalizations::of(this).text(QStringLiteral("Payment recorded."), QStringLiteral("تم تسجيل السداد.")));
}

QCoro::Task<> CreditPage::print(std::optional<std::int64_t> partnerId)
{
    // One statement at a time: taps while one prints are ignored.
    if (m_printing)
        co_return;
    // Set before the first wait, so a second tap arriving while the printer works already finds
    // it.
    m_printing = true;
    QPointer<CreditPage> guard(this);
    const AppLocalizations &l10n = AppLocalizations::of(this);
    // The language is settled here once, so the statement and the message about it agree even if
    // the user switches during printing.
    const bool english = l10n.isEnglish();
    const QString failed = english ? QStringLiteral("Printing failed: ") : QStringLiteral("فشلت الطباعة: ");
    QString message;
    try {
        const PrintReport report = co_await m_scope.printService().printStatement(partnerId, l10n.localeName());
        // The report can name several failures, and they are joined into one message: two entries
        // A and B read "Printing failed: A; B".
        if (!report.failed.isEmpty())
            message = failed + report.failed.join(QStringLiteral("; "));
        else
            message = english ? QStringLiteral("Printed") : QStringLiteral("تمت الطباعة");
    } catch (const NoPrinterException &) {
        // Having no printer at all gets its own explanation of what to set up, in place of the
        // exception's raw text.
        message = failed + (english ? QStringLiteral("No printers yet. Add this computer's receipt printer and "
                                                     "your kitchen printers.")
                                    : QStringLiteral("لا توجد طابعات بعد. أضف طابعة الإيصالات لهذا الجهاز وطابعات "
                                                     "المطبخ."));
    } catch (const std::exception &error) {
        message = failed + QString::fromUtf8(error.what());
    }
    // Comes before any use of a member, because the page may have been destroyed during the wait.
    if (!guard)
        co_return;
    // Cleared even when the page is hidden, as otherwise printing would stay blocked on its
    // return; the message itself is shown just if the page is still on screen.
    m_printing = false;
    if (stillShown(guard))
        toast(message);
}

void CreditPage::toast(const QString &text)
{
    // The previous message is removed first, so the new one takes its place at once.
    hideSnack(this);
    showSnack(this, text);
}

void CreditPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The cards are made again from the members already read; the ledger is not queried.
    if (event->type() == QEvent::LanguageChange)
        rebuild();
}

// ---- Payment dialog ----------------------------------------------------------------------------------------

ReceivePaymentDialog::ReceivePaymentDialog(const QString &customerName, std::vector<PaymentMethod> methods,
                                           const QString &amount, QWidget *parent)
    : QDialog(parent), m_methods(std::move(methods))
{
    setObjectName(QStringLiteral("credit.payment"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 12);
    column->setSpacing(8);
    // The heading, labels and buttons start without text; the language handler at the end of the
    // constructor supplies it.
    QLabel *heading = textLabel(QString(), 20, QFont::Bold);
    heading->setObjectName(QStringLiteral("credit.payment.title"));
    heading->setWordWrap(true);
    heading->setFixedWidth(360);
    column->addWidget(heading);
    column->addSpacing(6);

    QLabel *amountLabel = hintLabel(QString());
    column->addWidget(amountLabel);
    m_amount = new QLineEdit(amount);
    m_amount->setObjectName(QStringLiteral("credit.amount"));
    m_amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // The guard returns a companion widget for the field, which is placed directly beneath it in
    // the column.
    QWidget *amountNote = guardMoneyField(m_amount);
    // Amounts read left to right in Arabic too.
    m_amount->setLayoutDirection(Qt::LeftToRight);
    m_amount->setFixedWidth(360);
    m_amount->setMinimumHeight(40);
    column->addWidget(m_amount);
    amountNote->setFixedWidth(360);
    column->addWidget(amountNote);

    column->addSpacing(4);
    QLabel *methodLabel = hintLabel(QString());
    column->addWidget(methodLabel);
    m_method = new QComboBox;
    m_method->setObjectName(QStringLiteral("credit.method"));
    m_method->setFixedWidth(360);
    m_method->setMinimumHeight(40);
    // Preselects the first cash method, or the first entry if there is none. Card, Cash, Cash 2
    // gives 1; Cash, Card gives 0, because a leading cash method blocks the search; Card, Bank
    // also gives 0.
    int preselected = 0;
    for (std::size_t i = 0; i < m_methods.size(); ++i) {
        // Items are added in the order of m_methods, so a combo index is also an index into that
        // list; method() relies on this.
        m_method->addItem(m_methods[i].name);
        if (m_methods[i].isCashCount && preselected == 0 && !m_methods[0].isCashCount)
            preselected = int(i);
    }
    m_method->setCurrentIndex(preselected);
    column->addWidget(m_method);

    column->addSpacing(8);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    QPushButton *cancel = makeButton(ButtonKind::text, QStringLiteral("credit.receive.cancel"), QString());
    // Qt makes buttons in a dialog react to Enter by default. Turning this off on both buttons
    // keeps Enter in the amount field from pressing one of them.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    QPushButton *confirm = makeButton(ButtonKind::tonal, QStringLiteral("credit.receive.confirm"), QString());
    confirm->setAutoDefault(false);
    connect(confirm, &QPushButton::clicked, this, [this] {
        // Accepts at once when the amounts are ready. Otherwise the dialog stays open, and the
        // same accept step has been handed over as a callback.
        if (amountsReadyToSave(this, [this] { accept(); }))
            accept();
    });
    buttons->addWidget(confirm);
    column->addLayout(buttons);

    // Captures by value because the handler outlives the constructor: the widget pointers are
    // locals and the customer's name is a reference parameter.
    followLanguage(this, [=, this](const AppLocalizations &l10n) {
        const QString receiveText = l10n.text(QStringLiteral("Receive payment"), QStringLiteral("سداد"));
        // The window title and accessible name use the plain text; the visible heading further
        // down isolates the customer's name, so that a name in the other script does not upset the
        // order of the line.
        const QString title = receiveText + QStringLiteral(" · ") + customerName;
        setWindowTitle(title);
        setAccessibleName(title);
        heading->setText(
            lineInReadingOrder(!l10n.isEnglish(), receiveText + QStringLiteral(" · ") + isolated(customerName)));
        amountLabel->setText(l10n.text(QStringLiteral("Amount"), QStringLiteral("المبلغ")));
        m_amount->setAccessibleName(amountLabel->text());
        methodLabel->setText(l10n.text(QStringLiteral("Payment method"), QStringLiteral("طريقة الدفع")));
        m_method->setAccessibleName(methodLabel->text());
        setButtonText(cancel, l10n.text(QStringLiteral("Cancel"), QStringLiteral("إلغاء")));
        setButtonText(confirm, receiveText);
    });
    m_amount->setFocus();
}

QString ReceivePaymentDialog::amountText() const
{
    return m_amount->text();
}

// An index of -1, meaning nothing selected, falls back to the first method. The list must not be
// empty, or at() throws. The reference points into the dialog's own list, so callers copy the
// method before the dialog is destroyed.
const PaymentMethod &ReceivePaymentDialog::method() const
{
    return m_methods.at(std::size_t(std::max(0, m_method->currentIndex())));
}

} // namespace zarvo
