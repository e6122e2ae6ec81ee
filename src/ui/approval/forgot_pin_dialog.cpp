/*
 * Lets a cashier in without their own PIN, either by a manager's PIN or by an account password
 * that the back office verifies. Both pages are built at once and `setMode` shows one; `submit`
 * follows `m_mode` to `submitApproval`, which finishes within the call, or to the coroutine
 * `checkPassword`, during which `m_busy` holds off a second submit. Either way the cashier
 * notifier is unlocked before the dialog accepts, so `ask` only reports whether that happened.
 */
#include "ui/approval/forgot_pin_dialog.h"

#include "l10n/app_localizations.h"
#include "look/error_text.h"
#include "sell/cashier.h"
#include "sync/api_exception.h"
#include "ui/approval/dialog_parts.h"
#include "ui/widgets/dialog_flow.h"
#include "ui/widgets/follow_language.h"
#include "ui/widgets/screen_flow.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace zarvo {

namespace parts = dialog_parts;

namespace {

// The name to unlock under: {"user": {"name": "Sara"}} gives "Sara", while a missing, empty or
// non-text name gives the login as typed.
QString userName(const Json &answer, const QString &login)
{
    if (const auto user = answer.find("user"); user != answer.end() && user->is_object()) {
        if (const auto name = user->find("name");
            name != user->end() && name->is_string() && !name->get<std::string>().empty())
            return QString::fromStdString(name->get<std::string>());
    }
    return login;
}

// An id that is absent or no JSON integer, such as false or "7", counts as no employee.
std::optional<std::int64_t> employeeIdOf(const Json &answer)
{
    if (const auto id = answer.find("employee_id"); id != answer.end() && id->is_number_integer())
        return id->get<std::int64_t>();
    return std::nullopt;
}

// The label is made the box's buddy and sits under the same parent, which is how
// parts::setFieldCaption finds it when the language changes.
QComboBox *dropDown(QVBoxLayout *column, const QString &key, const QString &caption)
{
    auto *label = new QLabel(caption);
    auto *box = new QComboBox;
    box->setObjectName(key);
    box->setAccessibleName(caption);
    label->setBuddy(box);
    column->addWidget(label);
    column->addWidget(box);
    return box;
}

} // namespace

// Settles who can approve and who is preselected before making widgets, since the buttons, the
// lists and the first mode depend on it. Texts start empty and are filled by the followLanguage
// callback.
ForgotPinDialog::ForgotPinDialog(ApprovalServices services, std::optional<Employee> employee,
                                 std::vector<Employee> employees, bool sessionOwned, QWidget *parent)
    : QDialog(parent), m_services(std::move(services)), m_employee(std::move(employee)),
      m_employees(std::move(employees)), m_sessionOwned(sessionOwned)
{
    setObjectName(QStringLiteral("forgot"));
    setFixedWidth(440);

    // An approver needs a stored PIN as well as the manager role, because the approval page asks
    // for that PIN.
    for (const Employee &candidate : m_employees) {
        if (candidate.role == QLatin1String("manager") && candidate.pinHash)
            m_approvers.push_back(candidate);
    }
    m_mode = m_approvers.empty() ? Mode::password : Mode::approval;
    // Preselects the employee passed in, else the first of the list, or nobody when both are
    // missing.
    const std::optional<Employee> who =
        m_employee ? m_employee : (m_employees.empty() ? std::nullopt : std::optional(m_employees.front()));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(10);
    QWidget *titleRow = parts::titleRow(QString());
    column->addWidget(titleRow);

    auto *segments = new QHBoxLayout;
    segments->setSpacing(8);
    // Without approvers this button is not made, so later code tests `m_approvalChoice` before
    // using it.
    if (!m_approvers.empty()) {
        m_approvalChoice = parts::choice(QStringLiteral("forgot.mode.approval"), QString());
        connect(m_approvalChoice, &QPushButton::clicked, this, [this] { setMode(Mode::approval); });
        segments->addWidget(m_approvalChoice, 1);
    }
    m_passwordChoice = parts::choice(QStringLiteral("forgot.mode.password"), QString());
    connect(m_passwordChoice, &QPushButton::clicked, this, [this] { setMode(Mode::password); });
    segments->addWidget(m_passwordChoice, 1);
    column->addLayout(segments);

    // The approval way.
    auto *approvalPage = new QWidget;
    approvalPage->setObjectName(QStringLiteral("forgot.approvalPage"));
    auto *approvalColumn = new QVBoxLayout(approvalPage);
    approvalColumn->setContentsMargins(0, 6, 0, 0);
    approvalColumn->setSpacing(8);
    QLabel *approvalNote = parts::note(QString());
    approvalColumn->addWidget(approvalNote);
    m_who = dropDown(approvalColumn, QStringLiteral("forgot.who"), QString());
    // An owned session offers a single person, and the box is disabled below. Otherwise the whole
    // list is offered, and a preselected employee missing from it goes first: with 3 and 5 in the
    // list and 9 passed in, the rows are 9, 3, 5.
    if (m_sessionOwned && who) {
        m_whoChoices.push_back(*who);
    } else {
        m_whoChoices = m_employees;
        if (who && std::none_of(m_whoChoices.begin(), m_whoChoices.end(),
                                [&who](const Employee &e) { return e.id == who->id; }))
            m_whoChoices.insert(m_whoChoices.begin(), *who);
    }
    // Rows are added in the order of `m_whoChoices`, and those of the manager box in the order of
    // `m_approvers`. `submitApproval` uses the row number as an index into these vectors, so
    // sorting or filtering a box alone would pick the wrong person.
    for (const Employee &choice : m_whoChoices)
        m_who->addItem(choice.name, QVariant::fromValue(choice.id));
    if (who)
        m_who->setCurrentIndex(m_who->findData(QVariant::fromValue(who->id)));
    m_who->setEnabled(!m_sessionOwned);
    m_manager = dropDown(approvalColumn, QStringLiteral("forgot.manager"), QString());
    for (const Employee &approver : m_approvers)
        m_manager->addItem(approver.name, QVariant::fromValue(approver.id));
    m_managerPin = parts::field(approvalColumn, QStringLiteral("forgot.managerPin"), QString(), true, true);
    // Neither button is a default button, so Enter in the PIN field submits through this
    // connection.
    connect(m_managerPin, &QLineEdit::returnPressed, this, &ForgotPinDialog::submit);
    column->addWidget(approvalPage);

    // The password way.
    auto *passwordPage = new QWidget;
    passwordPage->setObjectName(QStringLiteral("forgot.passwordPage"));
    auto *passwordColumn = new QVBoxLayout(passwordPage);
    passwordColumn->setContentsMargins(0, 6, 0, 0);
    passwordColumn->setSpacing(8);
    QLabel *passwordNote = parts::note(QString());
    passwordColumn->addWidget(passwordNote);
    m_login = parts::field(passwordColumn, QStringLiteral("forgot.login"), QString(), false, false);
    m_password = parts::field(passwordColumn, QStringLiteral("forgot.password"), QString(), true, false);
    connect(m_password, &QLineEdit::returnPressed, this, &ForgotPinDialog::submit);
    column->addWidget(passwordPage);

    m_error = parts::errorLine(QStringLiteral("forgot.error"));
    column->addWidget(m_error);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton *cancel = makeButton(ButtonKind::text, QStringLiteral("forgot.cancel"), QString());
    m_submit = makeButton(ButtonKind::filled, QStringLiteral("forgot.submit"), QString());
    m_submit->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    parts::noDefault(cancel);
    parts::noDefault(m_submit);
    buttons->addWidget(cancel);
    buttons->addWidget(m_submit);
    column->addSpacing(6);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_submit, &QPushButton::clicked, this, &ForgotPinDialog::submit);

    // The callback outlives the constructor, so the local widget pointers are captured by value.
    // They point to children of the dialog, which live as long as it does.
    followLanguage(this, [=, this](const AppLocalizations &l10n) {
        const QString title = l10n.text(u"Forgot PIN?"_qs, u"نسيت الرمز السري؟"_qs);
        setWindowTitle(title);
        setAccessibleName(title);
        parts::titleOf(titleRow)->setText(title);
        if (m_approvalChoice)
            setButtonText(m_approvalChoice, l10n.text(u"Manager approval"_qs, u"موافقة المدير"_qs));
        setButtonText(m_passwordChoice, l10n.text(u"Account password"_qs, u"كلمة مرور الحساب"_qs));
        approvalNote->setText(
            l10n.text(u"A manager confirms who you are with their own PIN."_qs, u"يؤكد المدير هويتك برمزه السري."_qs));
        parts::setFieldCaption(m_who, l10n.text(u"Cashier"_qs, u"الكاشير"_qs));
        parts::setFieldCaption(m_manager, l10n.text(u"Manager"_qs, u"المدير"_qs));
        parts::setFieldCaption(m_managerPin, l10n.text(u"Manager PIN"_qs, u"الرمز السري للمدير"_qs));
        passwordNote->setText(l10n.text(u"Sign in with your account username and password (needs a connection)."_qs,
                                        u"سجّل الدخول باسم المستخدم وكلمة المرور لحسابك (يحتاج اتصالًا)."_qs));
        parts::setFieldCaption(m_login, l10n.text(u"Username"_qs, u"اسم المستخدم"_qs));
        parts::setFieldCaption(m_password, l10n.text(u"Password"_qs, u"كلمة المرور"_qs));
        setButtonText(cancel, l10n.text(u"Cancel"_qs, u"إلغاء"_qs));
        // The submit text depends on the mode as well as the language, so it has its own method,
        // shared with `setMode`.
        showSubmitText();
    });
    // Has to come last: it looks up both pages by object name and uses the submit button, the
    // error line and the input fields.
    setMode(m_mode);
}

QCoro::Task<bool> ForgotPinDialog::ask(QWidget *parent, ApprovalServices services, std::optional<Employee> employee,
                                       std::vector<Employee> employees, bool sessionOwned)
{
    // The dialog may be destroyed during the wait, for instance together with its parent, so it is
    // held by a QPointer and tested before deletion.
    QPointer<ForgotPinDialog> dialog =
        new ForgotPinDialog(std::move(services), std::move(employee), std::move(employees), sessionOwned, parent);
    QCoro::Task<std::optional<int>> showing = awaitDialog(dialog);
    const std::optional<int> result = co_await std::move(showing);
    if (dialog)
        dialog->deleteLater();
    // An empty result compares unequal to Accepted, so a dialog that ended without a result
    // answers false.
    co_return result == QDialog::Accepted;
}

void ForgotPinDialog::setMode(Mode mode)
{
    // With no approvers the manager list is empty and its button does not exist, so the dialog
    // stays on the password page.
    if (mode == Mode::approval && m_approvers.empty())
        return;
    m_mode = mode;
    const bool approval = mode == Mode::approval;
    if (m_approvalChoice)
        parts::setChosen(m_approvalChoice, approval);
    parts::setChosen(m_passwordChoice, !approval);
    findChild<QWidget *>(QStringLiteral("forgot.approvalPage"))->setVisible(approval);
    findChild<QWidget *>(QStringLiteral("forgot.passwordPage"))->setVisible(!approval);
    showSubmitText();
    // An error from the other page would make no sense on this one.
    setError({});
    (approval ? m_managerPin : m_login)->setFocus();
    // The two pages differ in height, while the width is fixed.
    adjustSize();
}

void ForgotPinDialog::showSubmitText()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    setButtonText(m_submit, m_mode == Mode::approval ? l10n.text(u"Approve"_qs, u"موافقة"_qs)
                                                     : l10n.text(u"Sign in"_qs, u"تسجيل الدخول"_qs));
}

void ForgotPinDialog::submit()
{
    // Disabling the button is not enough: Enter in the password field calls this method directly.
    if (m_busy)
        return;
    if (m_mode == Mode::approval) {
        submitApproval();
        return;
    }
    setBusy(true);
    setError({});
    // The snack bar goes to the parent because the dialog itself may be gone by then; the QPointer
    // turns null if the parent goes too.
    const QPointer<QWidget> below(parentWidget());
    // The login is trimmed but the password is passed exactly as typed, since spaces can belong to
    // it.
    startAction(this, checkPassword(m_login->text().trimmed(), m_password->text()),
                ActionHooks{// A failure other than the back office's is not the dialog's to show.
                            [below](const QString &sentence) { showSnack(below, sentence); },
                            [this] {
                                if (stillShown(this))
                                    setBusy(false);
                            }});
}

void ForgotPinDialog::submitApproval()
{
    const int whoIndex = m_who->currentIndex();
    const int managerIndex = m_manager->currentIndex();
    // currentIndex is -1 when a box has no selection. The range test stands first in the condition
    // below, so the vectors are not indexed with such a value.
    const bool chosen = whoIndex >= 0 && whoIndex < int(m_whoChoices.size()) && managerIndex >= 0 &&
                        managerIndex < int(m_approvers.size());
    // The call both checks the PIN and unlocks the till, so on success only closing the dialog is
    // left.
    if (chosen && m_services.cashier->unlockWithApproval(m_whoChoices[whoIndex], m_approvers[managerIndex],
                                                         m_managerPin->text().trimmed())) {
        accept();
        return;
    }
    setError(AppLocalizations::of(this).text(u"Wrong PIN"_qs, u"رمز سري خاطئ"_qs));
}

// Login and password are taken by value, so they stay in the coroutine's frame while it waits.
QCoro::Task<> ForgotPinDialog::checkPassword(QString login, QString password)
{
    // Between the two waits the code uses only locals and parameters, so it can go on even if the
    // dialog has been destroyed. Members are touched again only after `stillShown(self)`, so a
    // dialog closed in the meantime unlocks nobody.
    const QPointer<ForgotPinDialog> self(this);
    const ClientSource client = m_services.client;
    try {
        QCoro::Task<std::optional<OdooApi>> signingIn = client();
        const std::optional<OdooApi> api = co_await std::move(signingIn);
        // Being signed out is thrown as an ApiException, so it reaches the error line through the
        // same handler as a refusal by the back office.
        if (!api)
            throw ApiException(QStringLiteral("invalid_token"), QStringLiteral("Not signed in"));
        QCoro::Task<Json> verifying = api->verifyPassword(login, password);
        const Json answer = co_await std::move(verifying);
        if (!stillShown(self))
            co_return;
        const std::optional<std::int64_t> employeeId = employeeIdOf(answer);
        const auto managerFlag = answer.find("is_manager");
        // A missing flag or a value other than true means the account is no manager.
        const bool isManager = managerFlag != answer.end() && *managerFlag == true;
        // An owned session admits its owner or a manager. With owner 7, an answer of 7 passes, 9
        // passes only with the manager flag, and an answer without an employee id is refused like
        // 9, because an empty id differs from 7.
        if (m_sessionOwned && m_employee && employeeId != m_employee->id && !isManager) {
            setError(AppLocalizations::of(this).text(u"This session belongs to another cashier."_qs,
                                                     u"هذه الجلسة لكاشير آخر."_qs));
            co_return;
        }
        // Stays empty when the account has no employee id or the id is not in the list; the unlock
        // then rests on the manager flag and the name.
        std::optional<Employee> employee;
        for (const Employee &candidate : m_employees) {
            if (employeeId == candidate.id)
                employee = candidate;
        }
        m_services.cashier->unlockVerifiedUser(employee, isManager, userName(answer, login));
        accept();
    } catch (const ApiException &failure) {
        // A failure that arrives after the dialog was closed is dropped. Exceptions of other types
        // are not caught here and go on to the action started in `submit`.
        if (!stillShown(self))
            co_return;
        setError(parts::accountCheckFailure(this, failure));
    }
}

void ForgotPinDialog::setError(const QString &text)
{
    parts::setErrorLine(m_error, text);
    // The error line is hidden while empty, so the height changes with the text.
    adjustSize();
}

void ForgotPinDialog::setBusy(bool busy)
{
    m_busy = busy;
    // Only the submit button is disabled; Cancel keeps working during the wait.
    m_submit->setEnabled(!busy);
}

} // namespace zarvo
