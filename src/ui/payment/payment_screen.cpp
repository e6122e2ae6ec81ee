/*
 * Takes payments for one order and closes it. The constructor opens live watches on the order, its
 * payments, the catalogue, the session and the dishes the kitchen still lacks; build() lays the
 * widgets out once, and redraw() and showOwed() fill them again whenever a watch reports a change.
 * The keypad writes one shared entry, which becomes either a new payment or the amount of the
 * selected one. Direct changes pass through run(), which holds the busy flag, catches errors and
 * redraws, while steps that wait for a dialog or a printer are coroutines that check the screen
 * still exists before they go on. Validating comes last: it closes the order, starts the upload
 * and the receipt print, and puts the receipt page in this page's place.
 */
#include "ui/payment/payment_screen.h"

#include "data/master_tables.h"
#include "domain/money.h"
#include "l10n/app_localizations.h"
#include "look/error_text.h"
#include "printing/print_service.h"
#include "root/app_scope.h"
#include "ui/approval/dialog_parts.h"
#include "ui/payment/customer_picker.h"
#include "ui/payment/page_stack.h"
#include "ui/payment/receipt_screen.h"
#include "ui/widgets/amount_reader.h"
#include "ui/widgets/app_style.h"
#include "ui/widgets/back_button.h"
#include "ui/widgets/bidi_text.h"
#include "ui/widgets/common_controls.h"
#include "ui/widgets/dialog_flow.h"
#include "ui/widgets/follow_language.h"
#include "ui/widgets/money_guard.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/pos_shortcuts.h"
#include "ui/widgets/row_cursor.h"
#include "ui/widgets/row_list.h"
#include "ui/widgets/screen_flow.h"
#include "ui/widgets/snack_bar.h"

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStringList>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zarvo {

namespace parts = dialog_parts;

namespace {

// Whole currency units that the chips add to the entry rather than replace it with: 12 typed and
// then +5 makes 17.
constexpr int kQuickAmounts[] = {5, 10, 20, 50, 100};
// Bounds of the split dialog's counter. The screen itself also knows a count of 1, which means no
// split.
constexpr int kMinPeople = 2;
constexpr int kMaxPeople = 30;
// The split dialog answers with this plus the number of people.
constexpr int kPeopleResult = 1000;
// No payment's row is lower than this.
constexpr int kLowestLine = 52;

// A payment's row is known by its method.
QString lineKey(const LocalPayment &payment)
{
    // Two payments by the same method share this key, so a row's parts are looked up inside that
    // row and never across the list; the payment's uuid tells the rows apart.
    return QStringLiteral("pay.line.%1").arg(payment.paymentMethodId);
}

// The configuration's methods as the loaded master data lists them, read again after every write to it (a new
// master-data load), so a method added at the back office is offered and a removed one is not. A failed read
// counts as no methods.
LivePtr<PaymentScreen::OfferedMethods> watchOfferedMethods(AppScope &scope, std::int64_t configId)
{
    return scope.database().watchComputed<PaymentScreen::OfferedMethods>(
        {MasterRecord::table().name(), PaymentMethod::table().name()}, [&scope, configId] {
            // Runs again whenever one of the two tables changes, so the lambda keeps only the
            // scope and the configuration's id and touches nothing of the screen.
            PaymentScreen::OfferedMethods offered;
            offered.methods = scope.sellService().paymentMethods(configId);
            // Caught apart from the methods: when the account method can't be read, the methods
            // already found are still offered and only the account button is left out.
            try {
                offered.credit = scope.sellService().creditMethod(configId);
            } catch (const std::exception &failure) {
                qWarning().noquote() << "Customer-account method failed:" << failure.what();
            }
            return offered;
        });
}

QLabel *boldLabel(const QString &text, int pointDelta = 0)
{
    // Has no parent until a layout takes it in, so the caller must add it to one. The delta is in
    // points on top of the default font size.
    auto *label = new QLabel(text);
    QFont font = label->font();
    font.setBold(true);
    if (pointDelta)
        font.setPointSizeF(font.pointSizeF() + pointDelta);
    label->setFont(font);
    return label;
}

// The two looks come from different places: the bad one from the application's style through the
// "kind" property, the good one from the label's own style sheet. Each branch clears what the
// other sets, otherwise the colour of the earlier state would stay.
void setTone(QLabel *label, bool bad)
{
    if (bad) {
        label->setProperty("kind", QStringLiteral("error"));
        label->setStyleSheet(QString());
    } else {
        label->setProperty("kind", QVariant());
        label->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(goodColor().name()));
    }
    // Qt doesn't look at property selectors again when a dynamic property changes; taking the
    // style off and putting it back makes it do so.
    label->style()->unpolish(label);
    label->style()->polish(label);
}

// A notice's look: "notice", or "noticeFailed" once its attempt failed; its labels follow.
void setNoticeKind(QWidget *notice, bool failed)
{
    const QString kind = failed ? u"noticeFailed"_qs : u"notice"_qs;
    // showOwed() runs at the end of each full redraw, thus at every key press; without this check
    // the whole notice would be restyled each time.
    if (notice->property("kind").toString() == kind)
        return;
    notice->setProperty("kind", kind);
    for (QWidget *widget : notice->findChildren<QWidget *>()) {
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
    }
    notice->style()->unpolish(notice);
    notice->style()->polish(notice);
}

// A dish counts whole: half a portion is still a plate the kitchen makes.
int dishCount(const std::vector<KitchenItem> &dishes)
{
    // Each line is rounded up on its own and counts at least one: 0.5 gives 1, 1.5 gives 2, and
    // the two lines together give 3. The 1e-9 keeps a quantity such as 2.0000000001, left by
    // floating-point sums, from becoming 3.
    int count = 0;
    for (const KitchenItem &dish : dishes)
        count += std::max(1, int(std::ceil(dish.qty - 1e-9)));
    return count;
}

QString dishText(const KitchenItem &dish)
{
    // Gives for example "2 × Soup (no salt)". Name and note are isolated so that a Latin name
    // inside an Arabic line, or the reverse, doesn't reorder the quantity and the brackets around
    // it.
    QString text = qtyText(dish.qty) + u" × "_qs + isolated(dish.name);
    if (dish.note && !dish.note->isEmpty())
        text += u" ("_qs + isolated(*dish.note) + u')';
    return text;
}

} // namespace

QString PaymentScreen::owedSentence(int dishes, bool english)
{
    // English needs two forms; Arabic needs a singular, a dual, and three more forms chosen by
    // number.
    if (english)
        return dishes == 1 ? u"1 dish has not reached the kitchen"_qs
                           : u"%1 dishes have not reached the kitchen"_qs.arg(dishes);
    if (dishes == 1)
        return u"طبق واحد لم يصل إلى المطبخ"_qs;
    if (dishes == 2)
        return u"طبقان لم يصلا إلى المطبخ"_qs;
    // Arabic picks the noun's form by the last two digits. 3 to 10 take the plural, 11 to 99 the
    // accusative singular, and what remains, 00 to 02, the plain singular: 103 leaves 3 and reads
    // like 3, 111 leaves 11 and reads like 11, while 100 falls through to the last line.
    const int tens = dishes % 100;
    if (tens >= 3 && tens <= 10)
        return u"%1 أطباق لم تصل إلى المطبخ"_qs.arg(dishes);
    if (tens >= 11)
        return u"%1 طبقًا لم يصل إلى المطبخ"_qs.arg(dishes);
    return u"%1 طبق لم يصل إلى المطبخ"_qs.arg(dishes);
}

std::optional<double> PaymentScreen::shareOf(double amountTotal, int people)
{
    // No share for a single person, nor for a total of zero or below. Written as "not greater
    // than" so that a NaN total gives no share either.
    if (people <= 1 || !(amountTotal > 0))
        return std::nullopt;
    // In whole cents, halves away from zero.
    const long long cents = std::llround(amountTotal * 100.0);
    // Adding half the divisor before the integer division rounds to the nearest cent. 20.00 among
    // 3: cents is 2000, (4000 + 3) / 6 is 667, so the share is 6.67. Three such shares make 20.01,
    // which is why pressAmount() lets the last person pay what is due instead.
    const long long share = (2 * cents + people) / (2LL * people);
    return double(share) / 100.0;
}

PaymentScreen::PaymentScreen(AppScope &scope, QString orderUuid, QWidget *parent)
    : QWidget(parent), m_scope(scope), m_orderUuid(std::move(orderUuid))
{
    setObjectName(QStringLiteral("pay"));
    SellService &sell = m_scope.sellService();
    // The watches must exist before build() and the connections below, since redraw() reads their
    // current values without checking the pointers.
    m_order = sell.watchOrder(m_orderUuid);
    m_payments = sell.watchPayments(m_orderUuid);
    m_catalog = m_scope.catalog();
    m_session = m_scope.openSession();
    m_retail = m_scope.retailMode();
    // The computation keeps the print service and its own copy of the order's uuid, not the
    // screen. The tables named with it are those whose changes make it run again.
    PrintService *print = &m_scope.printService();
    m_owed = m_scope.database().watchComputed<OwedKitchen>(
        {LocalOrderLine::table().name(), KitchenSentData::table().name(), LocalPrinter::table().name(),
         Product::table().name()},
        [print, uuid = m_orderUuid] { return print->owedToKitchen(uuid); });
    build();
    for (LiveBase *watched :
         std::initializer_list<LiveBase *>{m_order.get(), m_payments.get(), m_catalog.get(), m_session.get()})
        connect(watched, &LiveBase::changed, this, &PaymentScreen::redraw);
    // These two affect the kitchen notice alone, so they skip the full redraw. The order matters
    // to the notice as well, and reaches it through the call at the end of redraw().
    for (LiveBase *watched : std::initializer_list<LiveBase *>{m_owed.get(), m_retail.get()})
        connect(watched, &LiveBase::changed, this, &PaymentScreen::showOwed);
    // First fill from whatever the watches already hold; while the order isn't there yet this
    // shows the progress page.
    redraw();
}

PaymentScreen::Derived PaymentScreen::derive(const LocalOrder &order) const
{
    // Money is signed: a refund has a negative total, and its due stays negative until the money
    // is given back. With a due of -20 on a refund, toGiveBack is 20, there is something to pay
    // and validating is barred; at 0 both turn round.
    Derived d;
    d.refund = order.amountTotal < 0;
    d.due = m_scope.sellService().due(order).toDouble();
    d.toGiveBack = d.refund ? -d.due : 0.0;
    d.somethingToPay = d.refund ? d.toGiveBack > 0.004 : d.due > 0;
    // A sale may be validated when overpaid, as the surplus is the change. A refund must come out
    // even in both directions, to within half a cent, because giving back too much is no better
    // than too little. The tolerances absorb floating-point remainders below one cent.
    d.canValidate = d.refund ? std::abs(d.due) < 0.005 : d.due <= 0;
    d.share = d.refund ? std::nullopt : shareOf(order.amountTotal, m_people);
    return d;
}

QString PaymentScreen::amountText(double amount) const
{
    // Until the catalogue has loaded, amounts are shown without a currency symbol; its arrival
    // triggers a redraw that adds it.
    const std::optional<Catalog> &catalog = m_catalog->current();
    return moneyText(amount, catalog ? catalog->currencySymbol() : QString());
}

void PaymentScreen::build()
{
    // Runs inside the constructor, where the screen may have no parent to find the language
    // through; the scope stands in then. Both branches are cast because the conditional needs one
    // common pointer type.
    const AppLocalizations &l10n = AppLocalizations::of(parentWidget() ? static_cast<QObject *>(parentWidget())
                                                                       : static_cast<QObject *>(&m_scope));
    // redraw() switches by index, so the order of adding counts: 0 is the progress page, 1 the
    // payment page.
    m_pages = new QStackedWidget;
    auto *loading = new QWidget;
    auto *loadingColumn = new QVBoxLayout(loading);
    auto *progress = new QProgressBar;
    progress->setObjectName(QStringLiteral("pay.progress"));
    // An empty range makes Qt draw a busy bar with no percentage.
    progress->setRange(0, 0);
    progress->setFixedWidth(240);
    loadingColumn->addWidget(progress, 0, Qt::AlignCenter);
    m_pages->addWidget(loading);

    auto *content = new QWidget;
    auto *page = new QVBoxLayout(content);
    page->setContentsMargins(24, 16, 24, 16);
    page->setSpacing(16);

    // The bar: back, title, customer and split. Leaving by the back arrow (or the keyboard's back action) leaves
    // the order a draft with the payments recorded so far; whoever pushed the screen decides what follows.
    auto *bar = new QHBoxLayout;
    bar->setSpacing(12);
    auto *back = new BackButton(QStringLiteral("pay.back"));
    connect(back, &QPushButton::clicked, this, [this] { Navigator::leave(this); });
    addBackKeys(this, [this] { Navigator::leave(this); });
    bar->addWidget(back);
    m_title = boldLabel(QString(), 6);
    m_title->setObjectName(QStringLiteral("pay.title"));
    bar->addWidget(m_title, 1);
    m_customer = makeButton(ButtonKind::tonal, QStringLiteral("pay.customer"), QString());
    m_customer->setIcon(appIconOf(AppIcons::user));
    connect(m_customer, &QPushButton::clicked, this, [this] { startAction(this, chooseCustomer()); });
    bar->addWidget(m_customer);
    m_split = makeButton(ButtonKind::tonal, QStringLiteral("pay.splitEqually"), QString());
    m_split->setIcon(appIconOf(AppIcons::tables));
    connect(m_split, &QPushButton::clicked, this, [this] { startAction(this, splitEqually()); });
    bar->addWidget(m_split);
    page->addLayout(bar);

    auto *body = new QHBoxLayout;
    body->setSpacing(24);

    // The methods.
    auto *methods = new QWidget;
    methods->setFixedWidth(220);
    m_methodColumn = new QVBoxLayout(methods);
    m_methodColumn->setContentsMargins(0, 0, 0, 0);
    m_methodColumn->setSpacing(10);
    // The stretch goes in first and stays last: rebuildMethods() inserts its buttons from index 0,
    // in front of it, which keeps them at the top of the column.
    m_methodColumn->addStretch(1);
    body->addWidget(methods);

    // The centre: total, split row, payments, amount line, error, Validate.
    auto *centreBox = new QWidget;
    auto *centre = new QVBoxLayout(centreBox);
    centre->setContentsMargins(20, 16, 20, 16);
    centre->setSpacing(10);
    auto *totalRow = new QHBoxLayout;
    totalRow->addWidget(boldLabel(l10n.text(u"Total"_qs, u"الإجمالي"_qs), 4), 1);
    m_total = boldLabel(QString(), 10);
    m_total->setObjectName(QStringLiteral("pay.total"));
    totalRow->addWidget(m_total);
    centre->addLayout(totalRow);

    m_splitRow = new QWidget;
    auto *splitLine = new QHBoxLayout(m_splitRow);
    splitLine->setContentsMargins(0, 0, 0, 0);
    m_person = boldLabel(QString());
    m_person->setObjectName(QStringLiteral("pay.person"));
    m_share = new QLabel;
    m_share->setObjectName(QStringLiteral("pay.share"));
    splitLine->addWidget(m_person, 1);
    splitLine->addWidget(m_share);
    centre->addWidget(m_splitRow);

    // The list asks for a row by uuid only, and the payment is then taken from m_shownPayments.
    // showLines() must therefore fill that map before it hands the items over, or the row would be
    // built from an empty payment.
    m_lines = new RowList(kLowestLine, [this](const QString &paymentUuid, QWidget *) {
        return makeLine(m_shownPayments.value(paymentUuid));
    });
    m_lines->setSpacing(6);
    centre->addWidget(m_lines, 1);

    // What the kitchen has not had, between the payments (which give it room) and what is left to pay: when it
    // comes, neither the amount nor Validate moves. Its button stands away from where the bill's Pay was.
    auto *owed = new QFrame;
    owed->setObjectName(QStringLiteral("pay.owed"));
    owed->setProperty("kind", QStringLiteral("notice"));
    auto *owedColumn = new QVBoxLayout(owed);
    owedColumn->setContentsMargins(14, 10, 14, 10);
    owedColumn->setSpacing(4);
    m_owedTitle = boldLabel(QString(), 2);
    m_owedTitle->setObjectName(QStringLiteral("pay.owed.title"));
    m_owedTitle->setWordWrap(true);
    owedColumn->addWidget(m_owedTitle);
    m_owedDishes = new QLabel;
    m_owedDishes->setObjectName(QStringLiteral("pay.owed.dishes"));
    m_owedDishes->setWordWrap(true);
    owedColumn->addWidget(m_owedDishes);
    m_owedNote = new QLabel;
    m_owedNote->setObjectName(QStringLiteral("pay.owed.note"));
    m_owedNote->setWordWrap(true);
    owedColumn->addWidget(m_owedNote);
    auto *owedAction = new QHBoxLayout;
    owedAction->addStretch(1);
    m_owedButton = makeButton(ButtonKind::filled, QStringLiteral("pay.owed.send"), QString());
    m_owedButton->setIcon(appIconOf(AppIcons::chef));
    // Once all dishes have arrived the button is hidden but keeps its space, so the notice doesn't
    // shrink and shift what stands around it.
    QSizePolicy kept = m_owedButton->sizePolicy();
    kept.setRetainSizeWhenHidden(true);
    m_owedButton->setSizePolicy(kept);
    // The state is checked here as well as through the disabled button, so that one send can't
    // start on top of another.
    connect(m_owedButton, &QPushButton::clicked, this, [this] {
        if (m_owedSend != OwedSend::sending)
            startAction(this, sendOwed());
    });
    owedAction->addWidget(m_owedButton);
    owedColumn->addLayout(owedAction);
    m_owedBox = owed;
    m_owedBox->hide();
    centre->addWidget(m_owedBox);

    auto *amountRow = new QHBoxLayout;
    m_amountCaption = boldLabel(QString(), 4);
    m_amountLine = boldLabel(QString(), 8);
    amountRow->addWidget(m_amountCaption, 1);
    amountRow->addWidget(m_amountLine);
    centre->addLayout(amountRow);

    m_errorLine = parts::errorLine(QStringLiteral("pay.error"));
    centre->addWidget(m_errorLine);

    m_validate = makeButton(ButtonKind::filled, QStringLiteral("pay.validate"), QString());
    m_validate->setMinimumHeight(60);
    connect(m_validate, &QPushButton::clicked, this, &PaymentScreen::validate);
    centre->addWidget(m_validate);
    // What is left to pay (or to give back) and the way to validate stay in sight under any message.
    for (QWidget *needed : std::initializer_list<QWidget *>{m_owedBox, m_amountCaption, m_amountLine, m_validate})
        keepClearOfMessages(needed);
    body->addWidget(new GlassCard(centreBox, 0), 1);

    // The keypad side.
    auto *keypadSide = new QWidget;
    auto *keypad = new QVBoxLayout(keypadSide);
    keypad->setContentsMargins(0, 0, 0, 0);
    keypad->setSpacing(12);
    m_entryDisplay = boldLabel(QString(), 12);
    m_entryDisplay->setObjectName(QStringLiteral("pay.entry"));
    m_entryDisplay->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Figures are typed and read from left to right in Arabic too, so the entry doesn't follow the
    // language's direction.
    m_entryDisplay->setLayoutDirection(Qt::LeftToRight);
    m_entryDisplay->setMinimumHeight(56);
    keypad->addWidget(m_entryDisplay);
    // NumPad::apply turns the old entry and the pressed key into the new entry text. Keypad and
    // chips both end in setEntry(), the one place where a selected payment follows what is typed.
    auto *pad = new NumPad([this](const QString &key) { setEntry(NumPad::apply(m_entry, key)); }, true, 64);
    keypad->addWidget(pad, 0, Qt::AlignHCenter);
    m_quick = new QWidget;
    m_quick->setLayoutDirection(Qt::LeftToRight);
    auto *chips = new QHBoxLayout(m_quick);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(6);
    for (const int value : kQuickAmounts) {
        // The sign stays before the figure in Arabic too: the text is isolated where it is drawn.
        const QString plus = QStringLiteral("+%1").arg(value);
        QPushButton *chip =
            makeButton(ButtonKind::outlined, QStringLiteral("pay.quick.%1").arg(value), numberText(plus));
        chip->setAccessibleName(plus);
        chip->setMinimumWidth(44);
        connect(chip, &QPushButton::clicked, this, [this, value] {
            // An empty or unreadable entry counts as 0. The sum goes to the nearest whole unit,
            // halves up: 12.40 and +5 give 17, 12.50 and +5 give 18. The 'f' format with no
            // decimals keeps large values from being written with an exponent.
            const double typed = readAmount(m_entry).value_or(Decimal()).toDouble();
            setEntry(QString::number(std::floor(typed + value + 0.5), 'f', 0));
        });
        chips->addWidget(chip);
    }
    keypad->addWidget(m_quick);
    keypad->addStretch(1);
    body->addWidget(keypadSide);
    page->addLayout(body, 1);

    // The shortcut calls validate() directly and so passes by the button; asking whether the
    // button is enabled holds the key to the same condition as a click.
    auto *shortcuts = new PosShortcuts(m_scope.shortcuts(),
                                       {{ShortcutAction::validatePayment,
                                         [this] {
                                             if (m_validate->isEnabled())
                                                 validate();
                                         }}},
                                       content);
    m_pages->addWidget(shortcuts);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_pages);
}

void PaymentScreen::redraw()
{
    // Can be called at any time and as often as needed: it works from the current values alone.
    // Without an order, or after a failed read, only the progress page shows and nothing below
    // runs.
    const std::optional<LocalOrder> &current = m_order->current();
    if (!current || m_order->hasError()) {
        m_pages->setCurrentIndex(0);
        return;
    }
    m_pages->setCurrentIndex(1);
    const LocalOrder &order = *current;
    const AppLocalizations &l10n = AppLocalizations::of(this);
    const Derived d = derive(order);

    // The session's methods, watched per configuration.
    const std::optional<LocalSession> session =
        m_session->current() ? *m_session->current() : std::optional<LocalSession>();
    // A new watch is opened only when the configuration changes. Without this comparison each
    // redraw would open another one and connect it again. When the session ends both members are
    // cleared, so the next session starts afresh even with the same configuration.
    if (session && m_methodsFor != session->configId) {
        m_offered = watchOfferedMethods(m_scope, session->configId);
        connect(m_offered.get(), &LiveBase::changed, this, &PaymentScreen::redraw);
        m_methodsFor = session->configId;
    } else if (!session) {
        m_offered.reset();
        m_methodsFor.reset();
    }
    // Copied out of the watch. Until it has its first value there are no methods, which also
    // removes the buttons of an earlier configuration.
    if (m_offered && m_offered->current()) {
        m_methods = m_offered->current()->methods;
        m_credit = m_offered->current()->credit;
    } else {
        m_methods.clear();
        m_credit.reset();
    }
    // Looked up once per screen and kept, since the payments of the refunded sale are read
    // directly from the store and redraw() runs at every key. A failed read is logged and kept as
    // "no", which leaves the account button out.
    if (d.refund && !m_refundsAccount && m_credit && order.refundOfUuid) {
        // A sale paid on the customer account is paid back to it, so that its debt goes down.
        try {
            const std::vector<LocalPayment> paid = m_scope.sellService().paymentsOf(*order.refundOfUuid);
            m_refundsAccount = std::any_of(paid.begin(), paid.end(), [this](const LocalPayment &payment) {
                return payment.paymentMethodId == m_credit->id;
            });
        } catch (const std::exception &failure) {
            qWarning().noquote() << "Refunded sale's payments failed:" << failure.what();
            m_refundsAccount = false;
        }
    }
    // A text of everything the method buttons depend on. Configuration 3, a sale, account method 7
    // called "Account" and one cash method 1 give "3|0|7|Account|0|1:1:Cash". Buttons are rebuilt
    // only when it differs from the last one, so ordinary redraws leave them in place under the
    // finger. Whatever else rebuildMethods() comes to depend on must be added here too.
    QString methodsKey = QStringLiteral("%1|%2|%3|%4|%5")
                             .arg(m_methodsFor.value_or(-1))
                             .arg(d.refund)
                             .arg(m_credit ? m_credit->id : -1)
                             .arg(m_credit ? m_credit->name : QString())
                             .arg(m_refundsAccount.value_or(false));
    for (const PaymentMethod &method : m_methods)
        methodsKey += QStringLiteral("|%1:%2:%3").arg(method.id).arg(method.isCashCount).arg(method.name);
    if (methodsKey != m_methodsShownFor) {
        rebuildMethods(d.refund);
        m_methodsShownFor = methodsKey;
    }

    const QString title = (d.refund ? l10n.text(u"Refund"_qs, u"مرتجع"_qs) : l10n.text(u"Payment"_qs, u"الدفع"_qs)) +
                          u"  ·  "_qs + ltr(order.name);
    m_title->setText(title);
    m_title->setAccessibleName(title);

    m_customer->setVisible(!d.refund);
    m_split->setVisible(!d.refund);
    // The order holds only the partner's id, so a name is known just when the customer was chosen
    // on this screen; otherwise the id is shown, and with no partner the plain caption.
    QString customerText = l10n.text(u"Customer"_qs, u"العميل"_qs);
    if (m_customerName)
        customerText = *m_customerName;
    else if (order.partnerId)
        customerText = l10n.text(u"Customer #%1"_qs, u"العميل #%1"_qs).arg(*order.partnerId);
    m_customer->setText(customerText);
    m_customer->setAccessibleName(customerText);
    const QString splitText = m_people > 1
                                  ? l10n.text(u"Split equally (%1)"_qs, u"تقسيم بالتساوي (%1)"_qs).arg(m_people)
                                  : l10n.text(u"Split equally"_qs, u"تقسيم بالتساوي"_qs);
    m_split->setText(splitText);
    m_split->setAccessibleName(splitText);

    // Any button works while something is open. Past that, a typed entry enables the ordinary
    // methods, so a customer may hand over more than is due. The account button gets this only on
    // a refund: with a settled sale and 10 typed, cash is enabled and the account isn't.
    for (auto &[button, account] : m_methodButtons) {
        const bool enabled = !m_busy && (d.somethingToPay || (!account && !m_entry.isEmpty()) ||
                                         (account && d.refund && !m_entry.isEmpty()));
        button->setEnabled(enabled);
    }

    m_total->setText(amountText(order.amountTotal));
    m_splitRow->setVisible(bool(d.share));
    if (d.share) {
        // The person now paying is one more than the payments recorded, capped at the number of
        // people: with 3 people, one payment shows person 2, and five payments still show person
        // 3.
        const int paidCount = int(m_payments->current() ? m_payments->current()->size() : 0);
        const int person = std::clamp(paidCount + 1, 1, m_people);
        m_person->setText(l10n.text(u"Person %1 of %2"_qs, u"الشخص %1 من %2"_qs).arg(person).arg(m_people));
        m_share->setText(l10n.text(u"Per person: "_qs, u"لكل شخص: "_qs) + amountText(*d.share));
        // Holds the label at its full text width, so that a long person caption beside it can't
        // cut the amount.
        m_share->setMinimumWidth(m_share->sizeHint().width());
    }

    showLines(m_payments->current() ? *m_payments->current() : std::vector<LocalPayment>());

    // One caption and one label serve three states, and the object name changes along with the
    // state. Change is the due with its sign turned: a due of -3.50 shows as 3.50.
    if (d.refund) {
        m_amountCaption->setText(l10n.text(u"To give back"_qs, u"المبلغ المسترد"_qs));
        m_amountLine->setObjectName(QStringLiteral("pay.toRefund"));
        m_amountLine->setText(amountText(d.toGiveBack));
        setTone(m_amountLine, d.toGiveBack > 0.004);
    } else if (d.due > 0) {
        m_amountCaption->setText(l10n.text(u"Remaining"_qs, u"المتبقي"_qs));
        m_amountLine->setObjectName(QStringLiteral("pay.remaining"));
        m_amountLine->setText(amountText(d.due));
        setTone(m_amountLine, true);
    } else {
        m_amountCaption->setText(l10n.text(u"Change"_qs, u"الباقي"_qs));
        m_amountLine->setObjectName(QStringLiteral("pay.change"));
        m_amountLine->setText(amountText(-d.due));
        setTone(m_amountLine, false);
    }
    m_amountLine->setAccessibleName(m_amountCaption->text() + u" "_qs + m_amountLine->text());

    parts::setErrorLine(m_errorLine, m_error);

    const QString validateText = l10n.text(u"Validate"_qs, u"تأكيد"_qs) +
                                 shortcutHint(m_scope.shortcuts().state(), ShortcutAction::validatePayment);
    m_validate->setText(validateText);
    m_validate->setAccessibleName(validateText);
    m_validate->setEnabled(d.canValidate && !m_busy);

    const std::optional<Catalog> &catalog = m_catalog->current();
    // A typed entry is shown exactly as typed, with just the symbol in front, since money
    // formatting would alter a half-typed figure. With nothing typed, the disabled look marks the
    // figure as what is open and not as input.
    if (!m_entry.isEmpty()) {
        m_entryDisplay->setText((catalog ? catalog->currencySymbol() : QString()) + m_entry);
        m_entryDisplay->setEnabled(true);
    } else {
        const double shown = d.refund ? d.toGiveBack : (d.due > 0 ? d.due : 0.0);
        m_entryDisplay->setText(moneyText(shown, catalog ? catalog->currencySymbol() : QString()));
        m_entryDisplay->setEnabled(false);
    }
    m_entryDisplay->setAccessibleName(m_entryDisplay->text());

    // The chips stand for cash handed over, so they need a cash method among those offered, and a
    // refund has no use for them.
    const bool hasCash =
        std::any_of(m_methods.begin(), m_methods.end(), [](const PaymentMethod &method) { return method.isCashCount; });
    m_quick->setVisible(!d.refund && hasCash);
    showOwed();
}

void PaymentScreen::showOwed()
{
    // Passes through one of four outcomes: hidden, printing now, all delivered, or dishes still
    // owed. Retail mode and refunds owe the kitchen nothing, and a missing or failed reading can't
    // make the notice appear.
    const std::optional<LocalOrder> &order = m_order->current();
    const bool retail = m_retail->current().value_or(false);
    const std::optional<OwedKitchen> owed = m_owed->hasError() ? std::nullopt : m_owed->current();
    const bool owing = owed && !owed->dishes.empty() && !retail && order && order->amountTotal >= 0;
    if (!owing && !m_owedShown) {
        m_owedBox->hide();
        return;
    }
    // Set once and never cleared: after the notice has appeared it stays for the life of the
    // screen, so the layout doesn't jump when the last dish goes out.
    m_owedShown = true;
    m_owedBox->show();
    const AppLocalizations &l10n = AppLocalizations::of(this);
    // Writes only on a real change, which spares a new layout and a repeated accessibility event
    // on each redraw.
    const auto setText = [](QLabel *label, const QString &text) {
        if (label->text() != text) {
            label->setText(text);
            label->setAccessibleName(text);
        }
    };
    if (m_scope.printService().kitchenBusy(m_orderUuid)) {
        // A send of the bill is printing (this screen's, the till's own or the order screen's): its dishes count as
        // told until a failed printer's are put back, so the notice says what it said, and that they are on their way.
        // The end of a send that printed everything writes nothing watched here: the notice looks again shortly.
        setText(m_owedNote, l10n.text(u"Sending to the kitchen…"_qs, u"جارٍ الإرسال إلى المطبخ…"_qs));
        setNoticeKind(m_owedBox, false);
        m_owedButton->setEnabled(false);
        // The flag allows one pending look at a time; otherwise each redraw during a print would
        // start its own chain of timers. The chain goes on every 200 ms until the service is no
        // longer busy, and ends with the screen because the timer is bound to it.
        if (!m_owedLookAgain) {
            m_owedLookAgain = true;
            QTimer::singleShot(std::chrono::milliseconds(200), this, [this] {
                m_owedLookAgain = false;
                showOwed();
            });
        }
        return;
    }
    if (!owing) {
        // Every dish reached the kitchen (this screen's send, the till's own or the order screen's): the notice keeps
        // its place and says so.
        setText(m_owedTitle, l10n.text(u"Every dish has reached the kitchen"_qs, u"وصلت كل الأطباق إلى المطبخ"_qs));
        setText(m_owedDishes, QString());
        setText(m_owedNote, QString());
        m_owedButton->hide();
        // An old failure is dropped here, so dishes added later start with the plain request to
        // send and not with a message about an earlier attempt.
        if (m_owedSend == OwedSend::failed)
            m_owedSend = OwedSend::idle;
        setNoticeKind(m_owedBox, false);
        return;
    }
    // The same count drives the title and the note, which keeps singular, dual and plural in
    // agreement between the two sentences.
    const int count = dishCount(owed->dishes);
    setText(m_owedTitle, owedSentence(count, l10n.isEnglish()));
    QStringList dishes;
    for (const KitchenItem &dish : owed->dishes)
        dishes << dishText(dish);
    // The names keep their own direction; the line reads in the language's.
    setText(m_owedDishes, (l10n.isEnglish() ? QString() : QString(QChar(0x200F))) + dishes.join(u"  ·  "_qs));
    QString note;
    switch (m_owedSend) {
    case OwedSend::idle:
        note = count == 1   ? l10n.text(u"Send it to the kitchen before paying, or pay anyway."_qs,
                                        u"أرسله إلى المطبخ قبل الدفع، أو ادفع على أي حال."_qs)
               : count == 2 ? l10n.text(u"Send them to the kitchen before paying, or pay anyway."_qs,
                                        u"أرسلهما إلى المطبخ قبل الدفع، أو ادفع على أي حال."_qs)
                            : l10n.text(u"Send them to the kitchen before paying, or pay anyway."_qs,
                                        u"أرسلها إلى المطبخ قبل الدفع، أو ادفع على أي حال."_qs);
        break;
    case OwedSend::sending:
        note = l10n.text(u"Sending to the kitchen…"_qs, u"جارٍ الإرسال إلى المطبخ…"_qs);
        break;
    case OwedSend::failed:
        note = m_owedFailure + u'\n' +
               (count == 1   ? l10n.text(u"It did not reach the kitchen: send it again, or pay anyway."_qs,
                                         u"لم يصل إلى المطبخ: أرسله مرة أخرى، أو ادفع على أي حال."_qs)
                : count == 2 ? l10n.text(u"They did not reach the kitchen: send them again, or pay anyway."_qs,
                                         u"لم يصلا إلى المطبخ: أرسلهما مرة أخرى، أو ادفع على أي حال."_qs)
                             : l10n.text(u"They did not reach the kitchen: send them again, or pay anyway."_qs,
                                         u"لم تصل إلى المطبخ: أرسلها مرة أخرى، أو ادفع على أي حال."_qs));
        break;
    }
    setText(m_owedNote, note);
    setNoticeKind(m_owedBox, m_owedSend == OwedSend::failed);
    const QString send = m_owedSend == OwedSend::failed ? l10n.text(u"Send again"_qs, u"إرسال مرة أخرى"_qs)
                                                        : l10n.text(u"Send to kitchen"_qs, u"إرسال للمطبخ"_qs);
    m_owedButton->setText(send);
    m_owedButton->setAccessibleName(send);
    m_owedButton->setEnabled(m_owedSend != OwedSend::sending);
    m_owedButton->show();
}

QCoro::Task<> PaymentScreen::sendOwed()
{
    // The screen can be closed while the printers work. After the wait no member may be touched
    // until this pointer has been checked.
    const QPointer<PaymentScreen> self(this);
    const AppLocalizations &l10n = AppLocalizations::of(this);
    const QString printingFailed = l10n.text(u"Printing failed: "_qs, u"فشلت الطباعة: "_qs);
    // Set before the print call: a QCoro task starts running as soon as it is called, and a click
    // during the wait must already find the sending state.
    m_owedSend = OwedSend::sending;
    showOwed();
    QString failure;
    try {
        QCoro::Task<PrintReport> sending = m_scope.printService().sendToKitchen(
            m_orderUuid, l10n.isEnglish() ? QStringLiteral("en") : QStringLiteral("ar"));
        const PrintReport report = co_await std::move(sending);
        // An empty failure text means success, and it decides the state at the end. Printers that
        // failed are listed first; with none, the text comes from the report's notes for the
        // kitchen, which may be empty.
        if (!report.failed.isEmpty())
            failure = printingFailed + report.failed.join(u"; "_qs);
        else
            failure = kitchenNotesText(l10n, report);
    } catch (const NoPrinterException &) {
        // No kitchen printer any more: nobody is owed anything.
    } catch (const KitchenNotSentException &notSent) {
        failure = errorText(l10n, notSent);
    } catch (const std::logic_error &) {
        // Errors in the program's logic go on to the caller and aren't shown as a printer problem.
        // This handler has to stand before the general one, which would otherwise catch them, as
        // std::logic_error is a std::exception.
        throw;
    } catch (const std::exception &other) {
        failure = printingFailed + QString::fromUtf8(other.what());
    }
    if (!self)
        co_return;
    m_owedFailure = failure;
    m_owedSend = failure.isEmpty() ? OwedSend::idle : OwedSend::failed;
    showOwed();
}

void PaymentScreen::rebuildMethods(bool refund)
{
    // Hidden at once but deleted later, because a rebuild can be set off by a click on one of
    // these very buttons: pay() calls run(), which redraws. Deleting the button inside its own
    // click handler would crash.
    for (auto &[button, account] : m_methodButtons) {
        button->hide();
        button->deleteLater();
    }
    m_methodButtons.clear();
    int at = 0;
    for (const PaymentMethod &method : m_methods) {
        QPushButton *button =
            makeButton(ButtonKind::outlined, QStringLiteral("pay.method.%1").arg(method.id), method.name);
        button->setIcon(appIconOf(method.isCashCount ? AppIcons::payments : AppIcons::taxes));
        button->setMinimumHeight(60);
        // The handler needs its own copy, as redraw() replaces m_methods and a reference into it
        // would then dangle.
        const PaymentMethod chosen = method;
        connect(button, &QPushButton::clicked, this, [this, chosen] { pay(chosen); });
        m_methodColumn->insertWidget(at++, button);
        // The second value marks the account button, which redraw() enables by a different
        // condition.
        m_methodButtons.emplace_back(button, false);
    }
    // On a sale the account is offered whenever the configuration has one; on a refund only when
    // the refunded sale was paid on it.
    const bool offerAccount = m_credit && (!refund || m_refundsAccount.value_or(false));
    if (offerAccount) {
        QPushButton *button =
            makeButton(ButtonKind::outlined, QStringLiteral("pay.method.%1").arg(m_credit->id), m_credit->name);
        button->setIcon(appIconOf(AppIcons::register_));
        button->setMinimumHeight(60);
        if (refund) {
            // The refund of an account sale: the negative amount goes back on the account.
            const PaymentMethod credit = *m_credit;
            connect(button, &QPushButton::clicked, this, [this, credit] { pay(credit); });
        } else {
            // Both paths lead to the same action: at once when the entry needs no confirmation, or
            // later from the callback, after the person has agreed to a large amount.
            connect(button, &QPushButton::clicked, this, [this] {
                if (entryConfirmed([this] { startGuarded(onAccount()); }))
                    startGuarded(onAccount());
            });
        }
        m_methodColumn->insertWidget(at++, button);
        m_methodButtons.emplace_back(button, true);
    }
}

void PaymentScreen::showLines(const std::vector<LocalPayment> &payments)
{
    // The map must be complete before setItems() below, which may call makeLine() for new uuids.
    // Rows that already exist are updated in place, so focus and scroll position aren't lost.
    m_shownPayments.clear();
    std::vector<RowList::Item> items;
    for (const LocalPayment &payment : payments) {
        m_shownPayments.insert(payment.uuid, payment);
        items.push_back({payment.uuid});
        auto *line = static_cast<QPushButton *>(m_lines->row(payment.uuid));
        if (!line)
            continue;
        // A row is known by its method: a payment moved to another method is shown by a new row.
        if (line->objectName() != lineKey(payment))
            m_lines->letGo(payment.uuid);
        else
            showLine(line, payment);
    }
    m_lines->setItems(items);
    // The payment just added may not have a row yet, as the watch can report it later. The request
    // is kept until the list manages to reveal it, then dropped so that later redraws don't
    // scroll.
    if (m_followed && m_lines->reveal(*m_followed))
        m_followed.reset();
}

QPushButton *PaymentScreen::makeLine(const LocalPayment &payment)
{
    // Children are named from this key because showLine() finds them again by name; the two must
    // use the same suffixes.
    const QString key = lineKey(payment);
    QPushButton *line = parts::choice(key, QString());
    line->setMinimumHeight(kLowestLine);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(12, 4, 6, 4);
    row->setSpacing(10);
    auto *icon = new AppIcon(payment.isCash ? AppIcons::payments : AppIcons::taxes, 24);
    // Icon and labels let the pointer through, so a tap anywhere on them reaches the row's button.
    // The remove button doesn't, and so takes its own clicks.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(icon);
    auto *name = new QLabel;
    name->setObjectName(key + u".name"_qs);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(name, 1);
    QLabel *amount = boldLabel(QString(), 2);
    amount->setObjectName(key + u".amount"_qs);
    amount->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(amount);
    QPushButton *remove = makeButton(ButtonKind::text, key + u".remove"_qs, u"×"_qs);
    remove->setFixedWidth(44);
    // The handlers keep the uuid and not the payment: the amount can change while the row lives,
    // the uuid can't.
    const QString uuid = payment.uuid;
    connect(remove, &QPushButton::clicked, this, [this, uuid] { removeLine(uuid); });
    // Delete on the list's current row removes its payment; Enter selects it, as a tap does.
    bindRowKeys(remove, {RowKey::remove});
    row->addWidget(remove);
    connect(line, &QPushButton::clicked, this, [this, uuid] { tapLine(uuid); });
    // A new row gets its texts from the same method that updates old ones, so both look alike.
    showLine(line, payment);
    return line;
}

void PaymentScreen::showLine(QPushButton *line, const LocalPayment &payment)
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    // The row must have been made for this payment's method, since the children are looked up by
    // this key and used without a null check. showLines() ensures it by letting go of a row whose
    // name differs.
    const QString key = lineKey(payment);
    parts::setChosen(line, m_selected == payment.uuid);
    const QString amountText = this->amountText(payment.amount);
    const QString name = payment.methodName + u" "_qs + amountText;
    if (line->accessibleName() != name)
        line->setAccessibleName(name);
    auto *amount = line->findChild<QLabel *>(key + u".amount"_qs);
    if (amount->text() != amountText)
        amount->setText(amountText);
    auto *methodName = line->findChild<QLabel *>(key + u".name"_qs);
    if (methodName->text() != payment.methodName)
        methodName->setText(payment.methodName);
    // A Latin method name keeps to the start side in Arabic too.
    const Qt::Alignment side = Qt::AlignVCenter | Qt::AlignAbsolute |
                               (QGuiApplication::layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    if (methodName->alignment() != side)
        methodName->setAlignment(side);
    auto *remove = line->findChild<QPushButton *>(key + u".remove"_qs);
    const QString removeName = l10n.text(u"Remove"_qs, u"إزالة"_qs);
    if (remove->accessibleName() != removeName) {
        remove->setAccessibleName(removeName);
        remove->setToolTip(removeName);
    }
    remove->setEnabled(!m_busy);
}

bool PaymentScreen::run(const std::function<void()> &call)
{
    // The call writes to the store, and what follows from that may close this screen, so members
    // are touched again only after this pointer has been checked.
    QPointer<PaymentScreen> self(this);
    // Put back instead of simply cleared, so that a call made within a longer busy step doesn't
    // unlock the screen early. While the call runs the flag is set, and redraws caused by its
    // writes show the buttons disabled.
    const bool wasBusy = m_busy;
    m_busy = true;
    bool ok = true;
    try {
        call();
        // Success wipes the message of an earlier failure; an exception becomes the new message
        // and isn't passed on. Callers learn the outcome only from the returned value.
        if (self)
            m_error.clear();
    } catch (const std::exception &failure) {
        ok = false;
        if (self)
            m_error = errorText(AppLocalizations::of(this), failure);
    }
    if (self) {
        m_busy = wasBusy;
        redraw();
    }
    return ok;
}

std::optional<double> PaymentScreen::typedAmount() const
{
    // With a payment selected the entry belongs to that payment, so it isn't an amount for a new
    // one. No value means "take what is due", whereas text that can't be read counts as a typed 0.
    if (m_selected || m_entry.isEmpty())
        return std::nullopt;
    const std::optional<Decimal> typed = readAmount(m_entry);
    return typed ? std::optional(typed->toDouble()) : std::optional<double>(0.0);
}

double PaymentScreen::pressAmount(const LocalOrder &order) const
{
    // In a split a press takes one share while more than a share is open, otherwise the rest.
    // 20.00 among 3 has a share of 6.67: two presses take 13.34, and the third finds 6.66 due and
    // takes exactly that. On a refund there is no share, and the due is already negative as the
    // payment must be.
    const Derived d = derive(order);
    if (d.share && d.due > *d.share + 0.004)
        return *d.share;
    return d.due;
}

void PaymentScreen::setEntry(const QString &text)
{
    m_entry = text;
    // A zero or empty entry never reaches the selected payment, so wiping the field to type a new
    // figure doesn't set that payment to 0 on the way.
    const std::optional<Decimal> amount = readAmount(text);
    // A selected payment takes the entry at every key: a large one only once the person confirms it.
    if (m_selected && amount && amount->toDouble() != 0.0 && !entryConfirmed([this, text] { setEntry(text); })) {
        redraw();
        return;
    }
    if (m_selected && amount && amount->toDouble() != 0.0) {
        // People type a refund without a sign; the store wants it negative, so 15 typed becomes
        // -15.
        const bool refund = m_order->current() && m_order->current()->amountTotal < 0;
        const double value = refund ? -amount->toDouble() : amount->toDouble();
        // Copied because the write can cause redraws and other changes while it runs, and the call
        // shouldn't depend on m_selected meanwhile.
        const QString selected = *m_selected;
        run([&] { m_scope.sellService().setPaymentAmount(selected, value); });
        return;
    }
    redraw();
}

bool PaymentScreen::entryConfirmed(std::function<void()> then)
{
    // True means go ahead now. False means the person is being asked, and the action passed in
    // runs only if they agree. A confirmation holds for the exact text: after confirming 50000,
    // one more digit is a new entry and is checked again.
    const std::optional<Decimal> typed = readAmount(m_entry);
    if (!typed || !isLargeAmount(typed->toDouble()) || m_confirmedEntry == m_entry)
        return true;
    // A question already on screen is left alone, so repeated presses don't stack dialogs.
    if (!m_askingLarge || !m_askingLarge->isVisible()) {
        m_askingLarge = askLargeAmount(this, typed->toDouble(), this, [this, entry = m_entry, then = std::move(then)] {
            // The answer was given for the entry as it stood; if that has changed since, the
            // answer no longer applies and nothing runs.
            if (m_entry != entry)
                return;
            m_confirmedEntry = entry;
            // Queued so the action starts after the dialog's own handler has returned. It will
            // come back through this check and pass, as the entry is now recorded as confirmed.
            QMetaObject::invokeMethod(this, then, Qt::QueuedConnection);
        });
    }
    return false;
}

void PaymentScreen::pay(const PaymentMethod &method)
{
    if (m_busy || !m_order->current())
        return;
    // A copy, since adding the payment can renew the watched order during the call.
    const LocalOrder order = *m_order->current();
    const bool refund = order.amountTotal < 0;
    const std::optional<double> typed = typedAmount();
    // Only typed amounts are questioned; an amount taken from the due can't be a slip on the
    // keypad. Once confirmed, pay() starts over and computes everything from the order as it is
    // then.
    if (typed && !entryConfirmed([this, method] { pay(method); }))
        return;
    // pressAmount() already carries the refund's sign, while a typed figure has to be given it: 10
    // typed on a refund is recorded as -10.
    double amount = pressAmount(order);
    if (typed)
        amount = refund ? -*typed : *typed;
    QString uuid;
    if (run([&] { uuid = m_scope.sellService().addPayment(m_orderUuid, method, amount); })) {
        m_entry.clear();
        // An amount filled in from the due stays selected, so typing right away corrects it. After
        // a typed amount nothing is selected, and the next digits belong to a new payment.
        m_selected = typed ? std::nullopt : std::optional(uuid);
        // The person sees the payment they just added, however many came before it.
        m_followed = uuid;
        redraw();
    }
}

void PaymentScreen::tapLine(const QString &paymentUuid)
{
    // A second tap on the same row lets it go. The entry is emptied in both directions, so digits
    // meant for a new payment don't end up in the tapped one, or the other way round.
    m_selected = m_selected == paymentUuid ? std::nullopt : std::optional(paymentUuid);
    m_entry.clear();
    redraw();
}

void PaymentScreen::removeLine(const QString &paymentUuid)
{
    if (m_busy)
        return;
    // Let go before the removal, otherwise the next key would try to change a payment that no
    // longer exists.
    if (m_selected == paymentUuid)
        m_selected.reset();
    run([&] { m_scope.sellService().removePayment(paymentUuid); });
}

void PaymentScreen::startGuarded(QCoro::Task<> action)
{
    // onAccount() can return with the busy flag still set, for instance when no customer was
    // chosen; the closing step passed here clears it and redraws. The task has already run up to
    // its first wait when it arrives, as QCoro tasks start at the call.
    QPointer<PaymentScreen> self(this);
    startAction(this, std::move(action), {{}, [self] {
                                              if (!self)
                                                  return;
                                              self->m_busy = false;
                                              self->redraw();
                                          }});
}

QCoro::Task<> PaymentScreen::onAccount()
{
    if (m_busy || !m_order->current())
        co_return;
    // Locks the screen while the customer list is open, so no payment can be added or removed
    // underneath it.
    m_busy = true;
    redraw();
    QPointer<PaymentScreen> self(this);
    // A customer already on the order is used without asking; the list opens only when there is
    // none.
    std::optional<std::int64_t> partner = m_order->current()->partnerId;
    if (!partner) {
        const std::optional<CustomerRef> chosen = co_await pickCustomer(this, m_scope.database());
        if (!chosen || !stillShown(self))
            co_return;
        partner = chosen->id;
        m_customerName = chosen->name;
    }
    // Read again from the service after the wait, because the order may have changed while the
    // list was open. The amount is worked out from this reading. No sign is handled here, since
    // refunds to the account go through pay().
    const LocalOrder order = m_scope.sellService().order(m_orderUuid);
    const std::optional<double> typed = typedAmount();
    const double amount = typed ? *typed : pressAmount(order);
    QString uuid;
    // Cleared just before run(), which puts back the value it finds: left set, the flag would
    // still be up after the payment and the buttons would stay disabled.
    m_busy = false;
    const bool paid = run([&] { uuid = m_scope.sellService().payOnAccount(m_orderUuid, partner, amount); });
    if (paid)
        m_selected = typed ? std::nullopt : std::optional(uuid);
    m_entry.clear();
    if (paid)
        m_followed = uuid;
    redraw();
}

QCoro::Task<> PaymentScreen::chooseCustomer()
{
    QPointer<PaymentScreen> self(this);
    const std::optional<CustomerRef> chosen = co_await pickCustomer(this, m_scope.database());
    if (!chosen || !stillShown(self))
        co_return;
    // The name is taken over only after the service has accepted the customer, so the button never
    // shows someone the order doesn't have.
    if (run([&] { m_scope.sellService().setCustomer(m_orderUuid, chosen->id); })) {
        m_customerName = chosen->name;
        redraw();
    }
}

QCoro::Task<> PaymentScreen::splitEqually()
{
    QPointer<PaymentScreen> self(this);
    auto *dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("split"));
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 12);
    column->setSpacing(14);
    auto *heading = new SectionTitle(AppIcons::tables, QString());
    column->addWidget(heading);
    auto *row = new QHBoxLayout;
    QLabel *people = boldLabel(QString(), 2);
    row->addWidget(people, 1);
    // Shared, because the minus, plus and confirm handlers are separate lambdas that must see one
    // count and outlive this block. It opens at the current split, or at 2 when there is none.
    auto count = std::make_shared<int>(m_people > 1 ? m_people : kMinPeople);
    QPushButton *minus = makeButton(ButtonKind::tonal, QStringLiteral("split.people.remove"), u"−"_qs);
    minus->setFixedWidth(52);
    QLabel *shown = boldLabel(QString::number(*count), 6);
    shown->setObjectName(QStringLiteral("split.people"));
    shown->setAlignment(Qt::AlignCenter);
    shown->setMinimumWidth(56);
    QPushButton *plus = makeButton(ButtonKind::tonal, QStringLiteral("split.people.add"), u"+"_qs);
    plus->setFixedWidth(52);
    // Used for the first display and after each press: it shows the count and disables the button
    // that would leave the allowed range.
    auto update = [count, minus, plus, shown] {
        shown->setText(QString::number(*count));
        shown->setAccessibleName(shown->text());
        minus->setEnabled(*count > kMinPeople);
        plus->setEnabled(*count < kMaxPeople);
    };
    update();
    connect(minus, &QPushButton::clicked, dialog, [count, update] {
        *count = std::max(kMinPeople, *count - 1);
        update();
    });
    connect(plus, &QPushButton::clicked, dialog, [count, update] {
        *count = std::min(kMaxPeople, *count + 1);
        update();
    });
    auto *counter = new QHBoxLayout;
    counter->setSpacing(8);
    counter->addWidget(minus);
    counter->addWidget(shown);
    counter->addWidget(plus);
    auto *counterBox = new QWidget;
    // Keeps minus on the left and plus on the right in Arabic as well.
    counterBox->setLayoutDirection(Qt::LeftToRight);
    counterBox->setLayout(counter);
    row->addWidget(counterBox);
    column->addLayout(row);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton *cancel = makeButton(ButtonKind::text, QStringLiteral("split.cancel"), QString());
    QPushButton *confirm = makeButton(ButtonKind::filled, QStringLiteral("split.equal.confirm"), QString());
    parts::noDefault(cancel);
    parts::noDefault(confirm);
    // Both buttons answer with a number of people. Confirming 4 gives 1004; Cancel gives 1001, one
    // person, which ends a split made earlier. Closing the dialog in another way gives Qt's
    // rejected result, 0, which lies below 1001 and leaves the split as it was.
    connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->done(kPeopleResult + 1); });
    connect(confirm, &QPushButton::clicked, dialog, [dialog, count] { dialog->done(kPeopleResult + *count); });
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    // The dialog's words are set here and nowhere else, which is why its buttons and labels are
    // created with empty texts.
    followLanguage(dialog, [=](const AppLocalizations &l10n) {
        const QString title = l10n.text(u"Split equally"_qs, u"تقسيم بالتساوي"_qs);
        dialog->setWindowTitle(title);
        dialog->setAccessibleName(title);
        heading->titleLabel()->setText(title);
        people->setText(l10n.text(u"People"_qs, u"الأشخاص"_qs));
        minus->setAccessibleName(l10n.text(u"Fewer people"_qs, u"أشخاص أقل"_qs));
        plus->setAccessibleName(l10n.text(u"More people"_qs, u"أشخاص أكثر"_qs));
        setButtonText(cancel, l10n.text(u"Cancel"_qs, u"إلغاء"_qs));
        setButtonText(confirm, title);
    });

    // The dialog is a child of the screen and disappears with it, so it may already be gone when
    // the wait ends.
    QPointer<QDialog> guard(dialog);
    const std::optional<int> result = co_await awaitDialog(dialog);
    if (guard)
        guard->deleteLater();
    if (!result || *result < kPeopleResult + 1 || !stillShown(self))
        co_return;
    // 1004 becomes 4 people and 1001 becomes 1, for which shareOf() gives no share and the split
    // row is hidden.
    m_people = std::clamp(*result - kPeopleResult, 1, kMaxPeople);
    redraw();
}

void PaymentScreen::validate()
{
    if (m_busy)
        return;
    LocalOrder paid;
    // On failure run() has already put the message on the screen, and the person stays here to try
    // again. Upload, printing and the receipt page come only after the order has been validated.
    if (!run([&] { paid = m_scope.sellService().validate(m_orderUuid); }))
        return;
    // The upload pass goes on by itself; its failure is recorded on the order.
    m_scope.syncWorker().run();
    // Validating can have consequences that take the screen away; from here on its language,
    // window and navigator are needed.
    if (!stillShown(this))
        return;
    const AppLocalizations &l10n = AppLocalizations::of(this);
    const bool english = l10n.isEnglish();
    // Printing never holds the sale back; its failures show over whatever is in front by then.
    QPointer<QWidget> window(this->window());
    // Everything the coroutine needs comes in as parameters, which are kept in its own frame.
    // Captures would live in the lambda object, and that is gone once validate() returns while the
    // print is still running.
    auto report = [](QPointer<QWidget> window, QCoro::Task<PrintReport> job, bool english) -> QCoro::Task<> {
        const QString prefix = english ? u"Printing failed: "_qs : u"فشلت الطباعة: "_qs;
        QString message;
        try {
            const PrintReport outcome = co_await std::move(job);
            if (!outcome.failed.isEmpty())
                message = prefix + outcome.failed.join(u"; "_qs);
        } catch (const std::exception &failure) {
            message = prefix + QString::fromUtf8(failure.what());
        }
        // The message needs a window to appear on, which may have been closed during the print.
        if (window && !message.isEmpty())
            showSnack(window, message);
    };
    // Tied to the window and not to this screen, because the screen is replaced in the next step
    // and the report has to outlast it.
    startAction(window,
                report(window, m_scope.printService().printReceipt(m_orderUuid, true, l10n.localeName()), english));
    // Comes last, since this page leaves the stack with it and nothing after it should rely on the
    // page.
    replacePage(this, new ReceiptScreen(m_scope, m_orderUuid));
}

} // namespace zarvo
