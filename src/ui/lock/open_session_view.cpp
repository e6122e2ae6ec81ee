/*
 * Builds the form that opens a till session and carries the opening through. Pad keys change the
 * typed cash text, which refreshAmount() renders, while the employee box and the PIN field feed
 * open(), the one place that checks the PIN, starts the session and writes the approval record.
 * submit() enters it with the PIN still to be checked, the forgot-PIN coroutine after a sign-in of
 * its own. Changes of the catalog, the employee list or the signed-in cashier refresh the part of
 * the form that depends on them, and open() does nothing while m_busy or m_opened is set.
 */
#include "ui/lock/open_session_view.h"

#include "domain/money.h"
#include "l10n/app_localizations.h"
#include "look/error_text.h"
#include "root/app_scope.h"
#include "sell/approval_codes.h"
#include "sell/cashier.h"
#include "ui/approval/approval_services.h"
#include "ui/approval/forgot_pin_dialog.h"
#include "ui/widgets/amount_reader.h"
#include "ui/widgets/bidi_text.h"
#include "ui/widgets/common_controls.h"
#include "ui/widgets/scan_routing.h"
#include "ui/widgets/screen_flow.h"
#include "ui/widgets/snack_bar.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zarvo {

namespace {

// Lower than the pad's usual keys, so that the card shows whole, down to the notes, above the action on a 768-pixel
// window.
constexpr int kKeyHeight = 46;

// Lowers the pad's keys to `height`, keeping their width and the gaps between them.
NumPad *lowerKeys(NumPad *pad, int height)
{
    // The row of a key comes from where the pad put it: y divided by the key's height plus the
    // 8-pixel gap. A key 60 high at y 136 is in row 136 / 68 = 2 and, lowered to 46, moves to y 2
    // * 54 = 108. This relies on the keys being direct children of the pad and on that gap of 8.
    for (QPushButton *key : pad->findChildren<QPushButton *>(Qt::FindDirectChildrenOnly)) {
        const QRect cell = key->geometry();
        const int row = cell.y() / (cell.height() + 8);
        key->setGeometry(cell.x(), row * (height + 8), cell.width(), height);
    }
    // Four rows and the three gaps of 8 between them: 4 * 46 + 24 = 208 for keys 46 high.
    pad->setFixedSize(pad->width(), 4 * height + 24);
    return pad;
}

QLabel *caption()
{
    auto *label = new QLabel;
    label->setProperty("kind", QStringLiteral("hint"));
    return label;
}

} // namespace

// Makes the widgets without words and leaves the captions, the amount and the employee list to
// retranslate() at the end. The scope is kept by reference, so it has to outlive the view.
OpenSessionView::OpenSessionView(AppScope &scope, QWidget *parent) : QWidget(parent), m_scope(scope)
{
    setObjectName(QStringLiteral("open"));
    setFocusPolicy(Qt::ClickFocus);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto *heading = new QHBoxLayout;
    heading->setSpacing(12);
    heading->addWidget(new AppIcon(AppIcons::register_, 34));
    m_title = new QLabel;
    m_title->setProperty("kind", QStringLiteral("sectionTitle"));
    heading->addWidget(m_title, 1);
    column->addLayout(heading);
    column->addSpacing(4);

    m_cashCaption = caption();
    m_cashCaption->setAlignment(Qt::AlignCenter);
    column->addWidget(m_cashCaption);
    m_amount = new QLabel;
    m_amount->setObjectName(QStringLiteral("open.amount"));
    m_amount->setAlignment(Qt::AlignCenter);
    // An amount reads left to right in every language.
    m_amount->setLayoutDirection(Qt::LeftToRight);
    QFont amountFont = m_amount->font();
    amountFont.setPixelSize(34);
    amountFont.setBold(true);
    m_amount->setFont(amountFont);
    column->addWidget(m_amount);
    // Pad keys go to padKey() and not to a focused field, so the cash can change while the
    // keyboard stays with the PIN.
    column->addWidget(lowerKeys(new NumPad([this](const QString &key) { padKey(key); }, true, 84), kKeyHeight), 0,
                      Qt::AlignHCenter);

    m_cashierCaption = caption();
    column->addWidget(m_cashierCaption);
    m_cashier = new QComboBox;
    m_cashier->setObjectName(QStringLiteral("open.cashier"));
    m_cashierCaption->setBuddy(m_cashier);
    // The activated signal comes from a pick by the user, not from setCurrentIndex(), so m_chosen
    // holds a deliberate choice and a refill of the box can't set it. The id is looked up in the
    // current list; if it is no longer there, m_chosen stays as it was.
    connect(m_cashier, &QComboBox::activated, this, [this](int index) {
        const std::int64_t id = m_cashier->itemData(index).toLongLong();
        for (const Employee &employee : employees()) {
            if (employee.id == id)
                m_chosen = employee;
        }
    });
    column->addWidget(m_cashier);

    // "Forgot PIN?" goes at the end of the PIN's caption line, beside what it is about.
    m_pinCaption = caption();
    auto *pinLine = new QHBoxLayout;
    pinLine->setContentsMargins(0, 0, 0, 0);
    pinLine->addWidget(m_pinCaption, 1);
    m_forgot = makeButton(ButtonKind::text, QStringLiteral("open.forgotPin"), QString());
    connect(m_forgot, &QPushButton::clicked, this, &OpenSessionView::forgotPin);
    // No taller than the caption's line, and flush with the field's end.
    m_forgot->setFixedHeight(26);
    m_forgot->setStyleSheet(QStringLiteral("padding: 0 2px;"));
    pinLine->addWidget(m_forgot);
    column->addLayout(pinLine);
    m_pin = new QLineEdit;
    m_pin->setObjectName(QStringLiteral("open.pin"));
    // A PIN is digits: left to right in every language, shown as "•".
    m_pin->setLayoutDirection(Qt::LeftToRight);
    m_pin->setEchoMode(QLineEdit::Password);
    m_pin->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
    m_pin->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData | Qt::ImhHiddenText);
    m_pinCaption->setBuddy(m_pin);
    // Enter reaches submit() without passing through the button, so a disabled button alone would
    // not stop a second opening; the test of m_busy and m_opened in open() does.
    connect(m_pin, &QLineEdit::returnPressed, this, &OpenSessionView::submit);
    keepScansOut(m_pin);
    column->addWidget(m_pin);
    m_errorLine = new QLabel;
    m_errorLine->setObjectName(QStringLiteral("open.error"));
    m_errorLine->setProperty("kind", QStringLiteral("error"));
    m_errorLine->setWordWrap(true);
    m_errorLine->hide();
    column->addWidget(m_errorLine);

    m_notesCaption = caption();
    column->addWidget(m_notesCaption);
    m_notes = new QLineEdit;
    m_notes->setObjectName(QStringLiteral("open.notes"));
    m_notesCaption->setBuddy(m_notes);
    column->addWidget(m_notes);

    // The action stays in view under the card, which scrolls when the window is short.
    auto *actions = new QWidget;
    actions->setFixedWidth(360);
    auto *actionColumn = new QVBoxLayout(actions);
    actionColumn->setContentsMargins(0, 6, 0, 6);
    actionColumn->setSpacing(6);
    m_submit = makeButton(ButtonKind::filled, QStringLiteral("open.submit"), QString());
    m_submit->setIcon(QIcon(appIconPixmap(AppIcons::register_, 20, devicePixelRatioF())));
    connect(m_submit, &QPushButton::clicked, this, &OpenSessionView::submit);
    actionColumn->addWidget(m_submit);

    auto *card = new GlassCard(content, 20);
    card->setFixedWidth(360);
    auto *centre = new QWidget;
    auto *centreLayout = new QVBoxLayout(centre);
    centreLayout->setContentsMargins(12, 6, 12, 6);
    centreLayout->addWidget(card, 0, Qt::AlignCenter);
    auto *scroll = new QScrollArea;
    scroll->setWidget(centre);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The card floats on whatever the host draws behind the view.
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget(), which turns the background filling of its widget on; set earlier,
    // it would be undone and the centre would cover what lies behind the card.
    centre->setAutoFillBackground(false);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A tap on the pad or the card leaves the keyboard with the field typed in last (the PIN's at first): the
    // scroll area takes none, the view hands it on.
    scroll->setFocusPolicy(Qt::NoFocus);
    setFocusProxy(m_pin);
    for (QWidget *field : std::initializer_list<QWidget *>{m_pin, m_notes})
        field->installEventFilter(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll, 1);
    layout->addWidget(actions, 0, Qt::AlignHCenter);
    // A message (the report of the close before) stands beside the card, not over it or its action.
    keepClearOfMessages(card);
    keepClearOfMessages(actions);

    // The currency symbol comes from the catalog, so the amount is written again when the catalog
    // arrives or changes.
    connect(m_scope.catalog().get(), &LiveBase::changed, this, &OpenSessionView::refreshAmount);
    // The list and the signed-in cashier share one refresh because who() depends on both: without
    // a pick it looks the cashier's employee up in the list.
    connect(m_scope.tillEmployees().get(), &LiveBase::changed, this, &OpenSessionView::refreshEmployees);
    connect(&m_scope.cashier(), &LiveBase::changed, this, &OpenSessionView::refreshEmployees);
    retranslate();
}

// The typed text is the one source of the amount. NumPad::apply() gives the text after the key,
// and the figure is parsed from it again, so there is no second value to keep in step.
void OpenSessionView::padKey(const QString &key)
{
    m_cash = NumPad::apply(m_cash, key);
    refreshAmount();
}

// Makes the PIN or notes field the view's focus proxy as it gains the focus, so a later click on
// the view returns to it. The event is watched and not consumed, so the field still handles its
// own FocusIn.
bool OpenSessionView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn && (watched == m_pin || watched == m_notes))
        setFocusProxy(static_cast<QWidget *>(watched));
    return QWidget::eventFilter(watched, event);
}

void OpenSessionView::showEvent(QShowEvent *event)
{
    // A field of this view that already has the window's focus keeps it. When the window has no
    // focus widget, isAncestorOf() answers false and the PIN field takes the keyboard.
    QWidget::showEvent(event);
    // The opening cash comes from the pad alone: what the keyboard types goes to the PIN field.
    if (!isAncestorOf(window()->focusWidget()))
        m_pin->setFocus(Qt::OtherFocusReason);
}

// Answers a reference even before the list has loaded, which is why the empty vector is static.
// Callers can't tell "not loaded" from "no employees": both hide the employee box and lead open()
// to the device PIN.
const std::vector<Employee> &OpenSessionView::employees() const
{
    static const std::vector<Employee> none;
    const auto &list = m_scope.tillEmployees()->current();
    return list ? *list : none;
}

// Empty when nothing was picked and the signed-in cashier has no employee id, or has one that is
// not in the list.
std::optional<Employee> OpenSessionView::who() const
{
    if (m_chosen)
        return m_chosen;
    const std::optional<Cashier> &cashier = m_scope.cashier().state();
    if (!cashier || !cashier->employeeId)
        return std::nullopt;
    for (const Employee &employee : employees()) {
        if (employee.id == *cashier->employeeId)
            return employee;
    }
    return std::nullopt;
}

void OpenSessionView::retranslate()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    const QString open = l10n.text(u"Open session"_qs, u"فتح الجلسة"_qs);
    m_title->setText(open);
    m_submit->setText(open);
    m_submit->setAccessibleName(open);
    m_cashCaption->setText(l10n.text(u"Opening cash"_qs, u"نقد الافتتاح"_qs));
    const QString cashier = l10n.text(u"Cashier"_qs, u"الكاشير"_qs);
    m_cashierCaption->setText(cashier);
    m_cashier->setAccessibleName(cashier);
    const QString pin = l10n.text(u"PIN"_qs, u"الرمز السري"_qs);
    m_pinCaption->setText(pin);
    m_pin->setAccessibleName(pin);
    const QString notes = l10n.text(u"Notes"_qs, u"ملاحظات"_qs);
    m_notesCaption->setText(notes);
    m_notes->setAccessibleName(notes);
    const QString forgot = l10n.text(u"Forgot PIN?"_qs, u"نسيت الرمز السري؟"_qs);
    m_forgot->setText(forgot);
    m_forgot->setAccessibleName(forgot);
    // Follows the captions, because the amount's accessible name begins with the cash caption's
    // text, which must already be in the new language.
    refreshAmount();
    refreshEmployees();
}

// Text that readAmount() can't read shows as 0, the same fallback that open() passes to the
// session, so the figure on the screen is the one the session starts with. Until the catalog has
// loaded, the symbol is empty.
void OpenSessionView::refreshAmount()
{
    const auto &catalog = m_scope.catalog()->current();
    const QString symbol = catalog ? catalog->currencySymbol() : QString();
    const std::optional<Decimal> amount = readAmount(m_cash);
    const QString text = money(amount ? amount->toDouble() : 0.0, symbol);
    m_amount->setText(numberText(text));
    m_amount->setAccessibleName(m_cashCaption->text() + u' ' + text);
}

void OpenSessionView::refreshEmployees()
{
    const std::vector<Employee> &list = employees();
    // The picked employee is replaced by the list's present entry of that id, so a changed name,
    // role or PIN counts from now on. If the id has left the list, m_chosen becomes empty and
    // who() falls back to the signed-in cashier.
    if (m_chosen) {
        std::optional<Employee> current;
        for (const Employee &employee : list) {
            if (employee.id == m_chosen->id)
                current = employee;
        }
        m_chosen = current;
    }
    m_cashierCaption->setVisible(!list.empty());
    m_cashier->setVisible(!list.empty());
    // clear() and the first addItem() move the current index; the blocker keeps these passing
    // values from listeners.
    const QSignalBlocker quiet(m_cashier);
    m_cashier->clear();
    for (const Employee &employee : list)
        m_cashier->addItem(employee.name, QVariant::fromValue(employee.id));
    const std::optional<Employee> forWhom = who();
    // Filling an empty box selects its first entry by itself, so the index is set even when who()
    // is empty: -1 leaves the box blank, which matches open() asking for a cashier.
    m_cashier->setCurrentIndex(forWhom ? m_cashier->findData(QVariant::fromValue(forWhom->id)) : -1);
}

void OpenSessionView::setBusy(bool busy)
{
    m_busy = busy;
    m_submit->setEnabled(!busy);
    m_forgot->setEnabled(!busy);
}

void OpenSessionView::setError(const QString &text)
{
    m_error = text;
    m_errorLine->setText(text);
    m_errorLine->setAccessibleName(text);
    m_errorLine->setVisible(!text.isEmpty());
}

void OpenSessionView::submit()
{
    open(false);
}

// Settles whose session it is, then starts it. The chosen employee's PIN signs that employee in,
// the signed-in manager's PIN leaves the sign-in as it is, and the device PIN serves when the
// employee list is empty. With `verified` these checks are skipped and the session goes to the
// cashier the notifier holds, whatever name the box shows.
void OpenSessionView::open(bool verified)
{
    if (m_busy || m_opened)
        return;
    const AppLocalizations &l10n = AppLocalizations::of(this);
    // The outer optional is empty until the profile has loaded, the inner one when there is no
    // profile. Without a configuration id there is nothing to open a session for.
    const auto &profile = m_scope.profile()->current();
    if (!profile || !*profile || !(*profile)->configId)
        return;
    const std::int64_t configId = *(*profile)->configId;
    const QString userName = (*profile)->userName;
    CashierNotifier &cashiers = m_scope.cashier();
    const std::optional<Cashier> signedIn = cashiers.state();
    if (!signedIn)
        return;

    std::optional<Cashier> sessionFor;
    std::optional<Employee> approver;
    const QPointer<OpenSessionView> self(this);
    if (!verified) {
        const QString pin = m_pin->text().trimmed();
        // A copy, so that the entries used below stay put whatever a sign-in sets off.
        const std::vector<Employee> list = employees();
        if (!list.empty()) {
            const std::optional<Employee> forWhom = who();
            if (!forWhom) {
                setError(l10n.text(u"Choose the cashier."_qs, u"اختر الكاشير."_qs));
                return;
            }
            std::optional<Employee> candidate;
            // The manager has to be one in the sign-in and in the current list as well, so a role
            // taken away since then approves nothing. A sign-in without an employee id gives no
            // candidate.
            if (signedIn->isManager && signedIn->employeeId) {
                for (const Employee &employee : list) {
                    if (employee.id == *signedIn->employeeId && employee.isManager()) {
                        candidate = employee;
                        break;
                    }
                }
            }
            // Say manager 1 is signed in and employee 7 is chosen. The PIN of 7 signs 7 in; the
            // PIN of 1 makes the session 7's, with 1 as approver and still signed in. A manager
            // who chose their own name can only match here, so no approval is recorded. An
            // approver also needs a stored PIN hash.
            if (pinMatches(*forWhom, pin)) {
                cashiers.set(*forWhom);
            } else if (candidate && candidate->id != forWhom->id && candidate->pinHash && pinMatches(*candidate, pin)) {
                sessionFor = Cashier{forWhom->id, forWhom->name, forWhom->isManager()};
                approver = candidate;
            } else {
                setError(l10n.text(u"Wrong PIN"_qs, u"رمز سري خاطئ"_qs));
                return;
            }
        } else {
            const bool manager = m_scope.isManager()->current().value_or(false);
            if (!cashiers.unlockDevice(pin, manager, userName)) {
                if (self)
                    setError(l10n.text(u"Wrong PIN"_qs, u"رمز سري خاطئ"_qs));
                return;
            }
        }
    }
    // Already set when a manager opens for someone else. Otherwise the session belongs to the
    // cashier signed in just above or by the forgot-PIN dialog.
    if (!sessionFor)
        sessionFor = cashiers.state();
    if (!sessionFor)
        return;

    const QString notes = m_notes->text();
    const std::optional<Decimal> amount = readAmount(m_cash);
    if (self)
        setBusy(true);
    try {
        SellService &sell = m_scope.sellService();
        const LocalSession session =
            sell.startSession(*sessionFor, configId, notes.isEmpty() ? std::nullopt : std::optional(notes),
                              amount ? amount->toDouble() : 0.0);
        // Set before the record and the sync: should one of them throw, the session exists
        // already, and another press must not start a second one.
        m_opened = true;
        if (approver)
            sell.logApproval(ApprovalCode::openOverride, approver->name, approver->id, sessionFor->name, approver->name,
                             session.uuid);
        // The opening goes to the back office in the background.
        (void)m_scope.syncWorker().run();
    } catch (const std::exception &failure) {
        if (stillShown(self))
            showSnack(this, errorText(l10n, failure));
    }
    if (stillShown(self))
        setBusy(false);
}

void OpenSessionView::forgotPin()
{
    if (m_busy || m_opened)
        return;
    startAction(this, askForgotPin());
}

// Opens nothing when the dialog signed nobody in or the view has gone meanwhile. open() tests
// m_busy and m_opened again, since they may have changed while the dialog was up.
QCoro::Task<> OpenSessionView::askForgotPin()
{
    const QPointer<OpenSessionView> self(this);
    QCoro::Task<bool> asking =
        ForgotPinDialog::ask(this, ApprovalServices::of(m_scope), who(), employees(), /*sessionOwned=*/false);
    const bool signedIn = co_await std::move(asking);
    if (signedIn && stillShown(self))
        open(true);
}

void OpenSessionView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

} // namespace zarvo
