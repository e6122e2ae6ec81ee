/*
 * Lays out the chips and buttons of an open session and turns the presses into actions. The
 * constructor stores the session and builds the widgets once; after that only texts change,
 * through refreshTexts, which runs on a new session value and on a change of shortcuts. Actions
 * that wait for something are QCoro tasks handed to run, which keeps their button disabled
 * meanwhile. The bar can go away during such a wait, so the actions hold it by QPointer and test
 * it before using members again. A change of cashier takes its employee from ChangeCashierDialog,
 * records the change, then locks the till.
 */
#include "ui/session/session_bar.h"

#include "l10n/app_localizations.h"
#include "look/shortcuts.h"
#include "printing/print_service.h"
#include "root/app_scope.h"
#include "sell/approval_codes.h"
#include "ui/approval/authorize.h"
#include "ui/payment/page_stack.h"
#include "ui/session/close_session_screen.h"
#include "ui/session/session_report.h"
#include "ui/session/till_links.h"
#include "ui/widgets/bidi_text.h"
#include "ui/widgets/common_controls.h"
#include "ui/widgets/dialog_flow.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/follow_language.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/screen_flow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zarvo {

namespace {

// Chips and buttons share one height, so that a row of them lines up.
constexpr int kItemHeight = 44;

// The layout makes the frame the parent of the icon and of the label passed in, so the caller may
// keep its pointer to the label and change the text later, for as long as the chip lives.
QFrame *chip(AppIcons icon, QLabel *text, const QString &key)
{
    auto *frame = new QFrame;
    frame->setProperty("kind", u"chip"_qs);
    frame->setObjectName(key);
    frame->setFixedHeight(kItemHeight);
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(10, 4, 14, 4);
    row->setSpacing(6);
    row->addWidget(new AppIcon(icon, 20));
    row->addWidget(text);
    return frame;
}

// The cash in / out dialog; whether it recorded a move is the dialog's own business.
QCoro::Task<> cashInOut(QWidget *context, QString sessionUuid)
{
    // Ignoring the bool turns this into the QCoro::Task<> that run accepts. The uuid is taken by
    // value, so it stays valid while the dialog is open.
    QCoro::Task<bool> shown = till_links::showCashMove(context, std::move(sessionUuid));
    co_await std::move(shown);
}

QIcon iconOf(AppIcons icon, const QWidget *widget)
{
    // The pixel ratio is read at the call, so the pixmap is made for the screen the widget is on
    // at that moment.
    return QIcon(appIconPixmap(icon, 20, widget->devicePixelRatioF()));
}

} // namespace

SessionBar::SessionBar(AppScope &scope, LocalSession session, bool isManager, std::function<void()> onNewSale,
                       bool retailMode, QWidget *parent)
    : QWidget(parent), m_scope(scope), m_session(std::move(session)), m_isManager(isManager),
      m_onNewSale(std::move(onNewSale)), m_retail(retailMode)
{
    setObjectName(QStringLiteral("sell.sessionBar"));
    build();
    // Connected after build, because refreshTexts writes to labels and a button that build
    // creates. The shortcut matters to the new sale button, whose text ends with the hint for its
    // key.
    connect(&scope.shortcuts(), &LiveBase::changed, this, &SessionBar::refreshTexts);
}

QString SessionBar::sessionText(const QWidget *context, const LocalSession &session)
{
    const AppLocalizations &l10n = AppLocalizations::of(context);
    // A name that is missing and a name that is empty are treated alike: both give way to the
    // general "Open session".
    const QString name = session.serverName && !session.serverName->isEmpty()
                             ? *session.serverName
                             : l10n.text(u"Open session"_qs, u"فتح الجلسة"_qs);
    // Hours and minutes, in 12 or 24 hours as the user's system writes times, with the Western digits of the
    // amounts on the same screen; the morning / afternoon mark is the active language's.
    const bool twelveHours = QLocale::system().timeFormat(QLocale::ShortFormat).contains(u"ap"_qs, Qt::CaseInsensitive);
    const QTime opened = session.openedAt.toLocal().toQDateTime().time();
    const QLocale english(QLocale::English);
    QString time = english.toString(opened, twelveHours ? u"h:mm"_qs : u"HH:mm"_qs);
    if (twelveHours) {
        const QLocale marks(l10n.isEnglish() ? QLocale::English : QLocale::Arabic);
        time += u' ' + (opened.hour() < 12 ? marks.amText() : marks.pmText());
    }
    // Each part keeps its own direction, so a Latin name does not reorder the parts around it.
    return isolated(name) + u" · "_qs + l10n.text(u"Opened by "_qs, u"فتحها "_qs) + isolated(session.openedBy) +
           u" · "_qs + numberText(time);
}

void SessionBar::build()
{
    // The casts are needed: QWidget and AppScope pointers have no common type for the conditional
    // without them. The scope stands in when the bar is built without a parent.
    const AppLocalizations &l10n = AppLocalizations::of(parentWidget() ? static_cast<QObject *>(parentWidget())
                                                                       : static_cast<QObject *>(&m_scope));
    auto *flow = new FlowLayout(this, 8, true);
    flow->setContentsMargins(0, 0, 0, 0);

    // Both labels start empty and are kept as members; refreshTexts at the end of build gives them
    // their first text.
    m_sessionChip = new QLabel;
    flow->addWidget(chip(AppIcons::register_, m_sessionChip, u"sell.session"_qs));
    m_cashierText = new QLabel;
    m_cashierText->setObjectName(u"sell.sessionCashier.text"_qs);
    // The whole chip is kept besides its label, so that refreshTexts can hide the frame and icon
    // too when the session has no cashier name.
    m_cashierChip = chip(AppIcons::user, m_cashierText, u"sell.sessionCashier"_qs);
    flow->addWidget(m_cashierChip);

    // Makes a button in the shared style, appends it to the flow and returns it for its own
    // connection. The order of the calls below is therefore the order on screen. Capturing by
    // reference is enough, as the lambda is used only within build.
    const auto add = [&](ButtonKind kind, const QString &key, const QString &text, AppIcons icon) {
        QPushButton *button = makeButton(kind, key, text);
        button->setIcon(iconOf(icon, this));
        button->setFixedHeight(kItemHeight);
        flow->addWidget(button);
        return button;
    };
    // The text is left empty here because it depends on the shortcut as well as on the mode;
    // refreshTexts sets it.
    m_newSale = add(ButtonKind::filled, u"sell.takeaway"_qs, QString(), m_retail ? AppIcons::shop : AppIcons::chef);
    connect(m_newSale, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a bar created without a callback ignores the
        // press.
        if (m_onNewSale)
            m_onNewSale();
    });
    QPushButton *orders =
        add(ButtonKind::tonal, u"sell.orders"_qs, l10n.text(u"Orders"_qs, u"الطلبات"_qs), AppIcons::register_);
    // The lambda reads m_session when pressed, not when connected, so after setSession the same
    // button works on the newer value.
    connect(orders, &QPushButton::clicked, this,
            [this, orders] { run(orders, till_links::showOrders(this, m_session.uuid)); });
    QPushButton *refund =
        add(ButtonKind::tonal, u"sell.refund"_qs, l10n.text(u"Refund"_qs, u"مرتجع"_qs), AppIcons::payments);
    connect(refund, &QPushButton::clicked, this, [this, refund] { run(refund, this->refund()); });
    QPushButton *lock =
        add(ButtonKind::tonal, u"sell.lockSession"_qs, l10n.text(u"Lock"_qs, u"قفل"_qs), AppIcons::lock);
    // Locking waits for nothing here, so it is called directly and does not go through run.
    connect(lock, &QPushButton::clicked, this, [this] { m_scope.cashier().lock(); });
    QPushButton *cash = add(ButtonKind::tonal, u"sell.cash"_qs, l10n.text(u"Cash in / out"_qs, u"إيداع / سحب نقدي"_qs),
                            AppIcons::payments);
    connect(cash, &QPushButton::clicked, this, [this, cash] { run(cash, cashInOut(this, m_session.uuid)); });
    QPushButton *drawer =
        add(ButtonKind::tonal, u"sell.noSale"_qs, l10n.text(u"Open drawer"_qs, u"فتح الدرج"_qs), AppIcons::payments);
    connect(drawer, &QPushButton::clicked, this, [this, drawer] { run(drawer, openDrawer()); });
    QPushButton *x =
        add(ButtonKind::tonal, u"sell.xreport"_qs, l10n.text(u"X report"_qs, u"تقرير X"_qs), AppIcons::printer);
    connect(x, &QPushButton::clicked, this, [this, x] { run(x, xReport()); });
    QPushButton *kitchen = add(ButtonKind::tonal, u"sell.consumption"_qs,
                               l10n.text(u"Kitchen consumption"_qs, u"استهلاك المطبخ"_qs), AppIcons::chef);
    connect(kitchen, &QPushButton::clicked, this, [this, kitchen] { run(kitchen, consumption()); });
    // The role is looked at only while building. setSession does not add or remove this button, so
    // a different role needs a new bar.
    if (m_isManager) {
        QPushButton *change = add(ButtonKind::tonal, u"sell.changeCashier"_qs,
                                  l10n.text(u"Change cashier"_qs, u"تغيير الكاشير"_qs), AppIcons::user);
        connect(change, &QPushButton::clicked, this, [this, change] { run(change, changeCashier()); });
    }
    QPushButton *close = add(ButtonKind::outlined, u"sell.close"_qs, l10n.text(u"Close session"_qs, u"إغلاق الجلسة"_qs),
                             AppIcons::logout);
    connect(close, &QPushButton::clicked, this, [this, close] { run(close, closeSession()); });
    refreshTexts();
}

void SessionBar::setSession(LocalSession session)
{
    // Tasks already under way keep the uuid or session copy they were given; only later reads see
    // the new value.
    m_session = std::move(session);
    refreshTexts();
}

void SessionBar::refreshTexts()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    m_sessionChip->setText(sessionText(this, m_session));
    m_cashierText->setText(l10n.text(u"Cashier: "_qs, u"الكاشير: "_qs) + m_session.cashierName);
    m_cashierChip->setVisible(!m_session.cashierName.isEmpty());
    m_newSale->setText((m_retail ? l10n.text(u"New sale"_qs, u"بيع جديد"_qs) : l10n.text(u"Takeaway"_qs, u"سفري"_qs)) +
                       shortcutHint(m_scope.shortcuts().state(), ShortcutAction::newSale));
    // Follows setText, since it copies the finished text, shortcut hint included.
    m_newSale->setAccessibleName(m_newSale->text());
}

// A QCoro task starts as soon as it is created, so the action has already run to its first wait
// when it arrives here. The button is still disabled within the same press handler, before the
// event loop can deliver another click.
void SessionBar::run(QPushButton *button, QCoro::Task<> action)
{
    // A second press while the first one's dialog or approval is under way does nothing.
    button->setEnabled(false);
    // The button may be destroyed with the bar before the action ends; the guard is then null and
    // there is nothing to enable.
    QPointer<QPushButton> guard(button);
    startAction(this, std::move(action), {{}, [guard] {
                                              if (guard)
                                                  guard->setEnabled(true);
                                          }});
}

// The dialog gets a copy of the session. After the wait, the test of self stands before m_retail
// and m_onNewSale in the condition, so those members are read only when the bar is still there. A
// refund that was not paid back, or one outside retail mode, ends here with nothing further.
QCoro::Task<> SessionBar::refund()
{
    QPointer<SessionBar> self(this);
    QCoro::Task<bool> shown = till_links::showRefund(this, m_session);
    const bool paid = co_await std::move(shown);
    // The refund's receipt screen is in front now; its "New sale" brings the till home back, and with it the next
    // sale.
    if (paid && stillShown(self) && m_retail && m_onNewSale)
        whenInFrontAgain(this, m_onNewSale);
}

QCoro::Task<> SessionBar::openDrawer()
{
    QPointer<SessionBar> self(this);
    // The result is shown in the window, not in the bar, so it can still appear when the bar has
    // been replaced during printing.
    QPointer<QWidget> window(this->window());
    const AppLocalizations &l10n = AppLocalizations::of(this);
    // All texts are fetched before the first wait, while the bar is certain to exist. After the
    // print task is awaited no member is used, only these copies and the window pointer.
    const QString noPrinter = l10n.text(u"No receipt printer with a cash drawer (Admin panel › Printers)."_qs,
                                        u"لا توجد طابعة إيصالات بدرج نقود (لوحة الإدارة › الطابعات)."_qs);
    const QString failedPrefix = l10n.text(u"Printing failed: "_qs, u"فشلت الطباعة: "_qs);
    const QString opened = l10n.text(u"Cash drawer opened."_qs, u"تم فتح درج النقود."_qs);
    QCoro::Task<bool> approval = authorize(this, PosAction::noSale);
    // The approval is awaited first and self tested second, so self reflects the state after the
    // wait. The m_scope used below needs a live bar.
    if (!co_await std::move(approval) || !self)
        co_return;
    QString message;
    try {
        QCoro::Task<PrintReport> pulse = m_scope.printService().openDrawer();
        const PrintReport report = co_await std::move(pulse);
        // A failure outranks a success: if one printer opened its drawer and two failed, the
        // message lists the two failures, joined by "; ". When both lists are empty no printer
        // took part, which reads the same as NoPrinterException.
        if (!report.failed.isEmpty())
            message = failedPrefix + report.failed.join(u"; "_qs);
        else if (!report.printed.isEmpty())
            message = opened;
        else
            message = noPrinter;
    } catch (const NoPrinterException &) {
        message = noPrinter;
    }
    if (window)
        showSnack(window, message);
}

QCoro::Task<> SessionBar::xReport()
{
    QPointer<SessionBar> self(this);
    QCoro::Task<bool> approval = authorize(this, PosAction::xReport);
    if (!co_await std::move(approval) || !stillShown(self))
        co_return;
    // The false asks for the X report, not the Z report.
    QCoro::Task<> report = printSessionReport(this, m_session.uuid, false);
    co_await std::move(report);
}

QCoro::Task<> SessionBar::consumption()
{
    QPointer<SessionBar> self(this);
    // Uses the same approval as the X report, so a rule set for that action governs this one too.
    QCoro::Task<bool> approval = authorize(this, PosAction::xReport);
    if (!co_await std::move(approval) || !stillShown(self))
        co_return;
    QCoro::Task<> shown = till_links::showConsumption(this, m_session.uuid);
    co_await std::move(shown);
}

QCoro::Task<> SessionBar::closeSession()
{
    QPointer<SessionBar> self(this);
    QCoro::Task<bool> approval = authorize(this, PosAction::closeSession);
    if (!co_await std::move(approval) || !stillShown(self))
        co_return;
    // Outside a navigator nothing happens. The task does not wait for the pushed screen, so it
    // ends, and the button comes back, while that screen is in front.
    if (Navigator *navigator = Navigator::of(this))
        navigator->push(new CloseSessionScreen(m_scope, m_session.uuid));
}

QCoro::Task<> SessionBar::changeCashier()
{
    QPointer<SessionBar> self(this);
    // When the list has no value the dialog gets an empty one and offers only Cancel.
    const std::optional<std::vector<Employee>> &employees = m_scope.tillEmployees()->current();
    // The dialog is a child of the bar and dies with it, so it is held by QPointer across the
    // wait.
    QPointer<ChangeCashierDialog> dialog =
        new ChangeCashierDialog(employees ? *employees : std::vector<Employee>{}, m_session.cashierEmployeeId, this);
    QCoro::Task<std::optional<int>> asking = awaitDialog(dialog);
    const std::optional<int> answer = co_await std::move(asking);
    std::optional<Employee> chosen;
    // The choice is copied out before the dialog is scheduled for deletion.
    if (dialog) {
        chosen = dialog->chosen();
        dialog->deleteLater();
    }
    // An answer without a value compares unequal to Accepted, so it counts as a cancel.
    if (answer != QDialog::Accepted || !chosen || !self)
        co_return;
    const std::optional<Cashier> signedIn = m_scope.cashier().state();
    if (!signedIn)
        co_return;
    SellService &sell = m_scope.sellService();
    // Copied before the change, because the changed session may come back through setSession and
    // overwrite the old name that the log entry needs.
    const QString previous = m_session.cashierName;
    // A closed session refuses here: nothing is recorded and the till stays unlocked.
    sell.changeCashier(m_session.uuid, Cashier{chosen->id, chosen->name, chosen->isManager()});
    // Logged only after the change went through, as an exception above skips it. From cashier A to
    // B the detail reads "A → B".
    sell.logApproval(ApprovalCode::changeCashier, signedIn->name, signedIn->employeeId,
                     previous + u" → "_qs + chosen->name, signedIn->name, m_session.uuid);
    m_scope.cashier().lock();
}

ChangeCashierDialog::ChangeCashierDialog(const std::vector<Employee> &employees, std::optional<std::int64_t> current,
                                         QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"cashier.pick"_qs);
    setMinimumWidth(360);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(8);
    auto *heading = new QLabel;
    heading->setProperty("kind", u"sectionTitle"_qs);
    column->addWidget(heading);
    column->addSpacing(8);
    for (const Employee &employee : employees) {
        // With current 7, employee 7 is left out; without a current cashier everyone is listed.
        if (current && employee.id == *current)
            continue;
        QPushButton *option =
            makeButton(ButtonKind::outlined, u"cashier.pick.%1"_qs.arg(employee.id), employee.name, this);
        option->setIcon(iconOf(employee.isManager() ? AppIcons::chef : AppIcons::user, this));
        option->setMinimumHeight(44);
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then
        // pick an employee nobody clicked.
        option->setAutoDefault(false);
        // The employee is captured by value: the list passed in may be a temporary that is gone
        // long before the click. The choice is stored before accept, so chosen() is already set
        // when the waiting code resumes.
        connect(option, &QPushButton::clicked, this, [this, employee] {
            m_chosen = employee;
            accept();
        });
        column->addWidget(option);
    }
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    QPushButton *cancel = makeButton(ButtonKind::text, u"cashier.pick.cancel"_qs, QString());
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    actions->addWidget(cancel);
    column->addSpacing(8);
    column->addLayout(actions);
    // The heading and the cancel button were made without text and receive it here, along with the
    // window title.
    followLanguage(this, [this, heading, cancel](const AppLocalizations &l10n) {
        const QString title = l10n.text(u"Change cashier"_qs, u"تغيير الكاشير"_qs);
        setWindowTitle(title);
        heading->setText(title);
        setButtonText(cancel, l10n.text(u"Cancel"_qs, u"إلغاء"_qs));
    });
}

} // namespace zarvo
