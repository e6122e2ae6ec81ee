/*
 * Builds a modal dialog that ends with the identity of whoever approved an action. The employee
 * list read at construction fixes the layout: supervisor chips with a PIN field, or login and
 * password fields when no manager has a PIN. PIN, badge and account checks all end in finishWith,
 * which stores the approver and accepts the dialog; failures go to the shared error line and leave
 * it open. The account check is a coroutine that waits on the network, so it must confirm the
 * dialog is still shown before touching it again.
 */
#include "ui/approval/supervisor_approval_dialog.h"

#include "base/sha1.h"
#include "l10n/app_localizations.h"
#include "look/error_text.h"
#include "sell/cashier.h"
#include "sync/api_exception.h"
#include "ui/approval/approval_details.h"
#include "ui/approval/dialog_parts.h"
#include "ui/widgets/dialog_flow.h"
#include "ui/widgets/follow_language.h"
#include "ui/widgets/scan_routing.h"
#include "ui/widgets/screen_flow.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace zarvo {

namespace parts = dialog_parts;

namespace {

const QString kManager = QStringLiteral("manager");

// The PIN hash is part of the test because the chips lead to the PIN field. A manager without one
// gets no chip, yet can still approve with a badge.
bool isSupervisor(const Employee &employee)
{
    return employee.role == kManager && employee.pinHash.has_value();
}

// The approver an account check names: the user's name (the login typed when the answer has none) and the
// employee the account is linked to.
Approver accountApprover(const Json &answer, const QString &login)
{
    // The typed login stands until a non-empty string replaces it: for login "sam", an answer with
    // user name "" keeps "sam", while "Samira" takes its place.
    Approver approver{login, std::nullopt};
    if (const auto user = answer.find("user"); user != answer.end() && user->is_object()) {
        if (const auto name = user->find("name");
            name != user->end() && name->is_string() && !name->get<std::string>().empty())
            approver.name = QString::fromStdString(name->get<std::string>());
    }
    // The type is tested before the read, so a missing, null or false employee_id leaves the
    // approver without an employee instead of failing the approval.
    if (const auto id = answer.find("employee_id"); id != answer.end() && id->is_number_integer())
        approver.employeeId = id->get<std::int64_t>();
    return approver;
}

} // namespace

SupervisorApprovalDialog::SupervisorApprovalDialog(ApprovalServices services, const QString &actionLabel,
                                                   const QString &detail, QWidget *parent)
    : QDialog(parent), m_services(std::move(services))
{
    // A dialog without a parent takes its language from the application object. The cast gives
    // both branches of the conditional one pointer type.
    const AppLocalizations &l10n = AppLocalizations::of(parent ? static_cast<QObject *>(parent) : qApp);
    setObjectName(QStringLiteral("approve"));
    setFixedWidth(440);

    // This copy decides the layout for the dialog's whole life; employees changed later do not
    // alter the chips or the PINs compared here.
    for (const Employee &employee : m_services.employees()) {
        if (isSupervisor(employee))
            m_supervisors.push_back(employee);
    }
    // A lone supervisor is chosen at once, so the PIN can be typed straight away. With two or
    // more, nobody is chosen and no PIN is accepted until a chip is clicked.
    if (m_supervisors.size() == 1)
        m_chosen = m_supervisors.front().id;

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(10);
    QWidget *titleRow = parts::titleRow(QString());
    column->addWidget(titleRow);

    // In Arabic the lines read right to left even when they start with Latin text (an order name, a product).
    const QString paragraph = l10n.isEnglish() ? QString() : QString(QChar(0x200F));
    auto *action = new QLabel(paragraph + actionLabel);
    action->setObjectName(QStringLiteral("approve.action"));
    action->setWordWrap(true);
    QFont bold = action->font();
    bold.setBold(true);
    action->setFont(bold);
    column->addSpacing(4);
    column->addWidget(action);
    if (!detail.isEmpty()) {
        auto *detailLine = parts::note(paragraph + approval_details::shown(detail));
        detailLine->setObjectName(QStringLiteral("approve.detail"));
        column->addWidget(detailLine);
    }
    column->addSpacing(6);

    if (!m_supervisors.empty()) {
        auto *chips = new QHBoxLayout;
        chips->setSpacing(8);
        for (const Employee &supervisor : m_supervisors) {
            QPushButton *chip =
                parts::choice(QStringLiteral("approve.supervisor.%1").arg(supervisor.id), supervisor.name);
            // Clicking a chip must not take the keyboard away from the PIN field.
            chip->setFocusPolicy(Qt::NoFocus);
            parts::setChosen(chip, m_chosen == supervisor.id);
            connect(chip, &QPushButton::clicked, this, [this, id = supervisor.id] { choose(id); });
            m_chips.emplace(supervisor.id, chip);
            chips->addWidget(chip);
        }
        chips->addStretch(1);
        column->addLayout(chips);
        // m_pin is created only in this branch, m_login and m_password only in the other. The
        // approve methods use the null pointers to tell that their way is not on offer.
        m_pin = parts::field(column, QStringLiteral("approve.pin"), l10n.text(u"Supervisor PIN"_qs, u"رمز المشرف"_qs),
                             true, true);
        auto *hint = new QLabel;
        hint->setProperty("kind", QStringLiteral("hint"));
        column->addWidget(hint);
        followLanguage(this, [this, hint](const AppLocalizations &l10n) {
            parts::setFieldCaption(m_pin, l10n.text(u"Supervisor PIN"_qs, u"رمز المشرف"_qs));
            hint->setText(l10n.text(u"Or scan the supervisor's badge"_qs, u"أو امسح بطاقة المشرف"_qs));
        });
        connect(m_pin, &QLineEdit::returnPressed, this, &SupervisorApprovalDialog::approveWithPin);
        m_pin->setFocus();
    } else {
        QLabel *none = parts::note(QString());
        column->addWidget(none);
        m_login = parts::field(column, QStringLiteral("approve.login"), l10n.text(u"Username"_qs, u"اسم المستخدم"_qs),
                               false, false);
        m_password = parts::field(column, QStringLiteral("approve.password"),
                                  l10n.text(u"Password"_qs, u"كلمة المرور"_qs), true, false);
        followLanguage(this, [this, none](const AppLocalizations &l10n) {
            none->setText(
                l10n.text(u"No supervisor with a PIN works on this POS. A manager can approve with their account "
                          "(needs a connection)."_qs,
                          u"لا يوجد مشرف له رمز في نقطة البيع هذه. يمكن للمدير الموافقة بحسابه (يتطلب اتصالًا)."_qs));
            parts::setFieldCaption(m_login, l10n.text(u"Username"_qs, u"اسم المستخدم"_qs));
            parts::setFieldCaption(m_password, l10n.text(u"Password"_qs, u"كلمة المرور"_qs));
        });
        connect(m_password, &QLineEdit::returnPressed, this, &SupervisorApprovalDialog::approveWithAccount);
        m_login->setFocus();
    }

    m_error = parts::errorLine(QStringLiteral("approve.error"));
    column->addWidget(m_error);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton *cancel = makeButton(ButtonKind::text, QStringLiteral("approve.cancel"), QString());
    m_submit = makeButton(ButtonKind::filled, QStringLiteral("approve.submit"), QString());
    m_submit->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    parts::noDefault(cancel);
    parts::noDefault(m_submit);
    buttons->addWidget(cancel);
    buttons->addWidget(m_submit);
    column->addSpacing(6);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Uses the same test that picked the layout, so the method called always finds its fields.
    // m_supervisors must therefore not change after construction.
    connect(m_submit, &QPushButton::clicked, this, [this] {
        if (m_supervisors.empty())
            approveWithAccount();
        else
            approveWithPin();
    });

    followLanguage(this, [this, titleRow, cancel](const AppLocalizations &l10n) {
        const QString title = l10n.text(u"Supervisor approval"_qs, u"موافقة المشرف"_qs);
        setWindowTitle(title);
        setAccessibleName(title);
        parts::titleOf(titleRow)->setText(title);
        setButtonText(cancel, l10n.text(u"Cancel"_qs, u"إلغاء"_qs));
        setButtonText(m_submit, l10n.text(u"Approve"_qs, u"موافقة"_qs));
    });

    // A complete scan approves with a badge, whichever way the dialog offers.
    ScanListener::forBadges(this, [this](const QString &code) { return approveWithBadge(code); });
}

QCoro::Task<std::optional<Approver>> SupervisorApprovalDialog::ask(QWidget *parent, ApprovalServices services,
                                                                   QString actionLabel, QString detail)
{
    // The dialog can be destroyed along with its parent while this coroutine waits. The guarded
    // pointer then turns null and the answer is no approver.
    QPointer<SupervisorApprovalDialog> dialog =
        new SupervisorApprovalDialog(std::move(services), actionLabel, detail, parent);
    QCoro::Task<std::optional<int>> showing = awaitDialog(dialog);
    const std::optional<int> result = co_await std::move(showing);
    std::optional<Approver> approver;
    if (dialog) {
        // An empty result never equals Accepted, so only a dialog closed through accept() yields
        // an approver. It is copied out before the dialog is scheduled for deletion.
        if (result == QDialog::Accepted)
            approver = dialog->approver();
        dialog->deleteLater();
    }
    co_return approver;
}

void SupervisorApprovalDialog::choose(std::int64_t employeeId)
{
    // Digits already typed stay in the field and are checked against the newly chosen supervisor;
    // only the old error is cleared.
    m_chosen = employeeId;
    for (const auto &[id, chip] : m_chips)
        parts::setChosen(chip, id == employeeId);
    setError({});
    if (m_pin)
        m_pin->setFocus();
}

void SupervisorApprovalDialog::approveWithPin()
{
    if (m_busy || !m_pin)
        return;
    const QString pin = m_pin->text().trimmed();
    // Only the chosen supervisor's PIN counts. With supervisors 4 and 7 and 7 chosen, the PIN of 4
    // is refused; with nobody chosen, the loop matches no one and the same error appears.
    for (const Employee &supervisor : m_supervisors) {
        if (m_chosen == supervisor.id && pinMatches(supervisor, pin)) {
            finishWith(Approver{supervisor.name, supervisor.id});
            return;
        }
    }
    const AppLocalizations &l10n = AppLocalizations::of(this);
    setError(l10n.text(u"Wrong PIN"_qs, u"رمز سري خاطئ"_qs));
    m_pin->clear();
}

bool SupervisorApprovalDialog::approveWithBadge(const QString &code)
{
    // A badge scanned again after approval is reported as matched without accepting the dialog a
    // second time.
    if (m_approver)
        return true;
    // Employees carry a hash of the badge code, not the code itself, so the scan is trimmed and
    // hashed before comparing. m_busy is not consulted: a badge can approve while an account check
    // is still waiting.
    const QString digest = sha1Hex(code.trimmed());
    // The list as stored now: a manager without a PIN approves with the badge as well.
    for (const Employee &employee : m_services.employees()) {
        if (employee.role == kManager && employee.barcodeHash == digest) {
            finishWith(Approver{employee.name, employee.id});
            return true;
        }
    }
    setError(AppLocalizations::of(this).text(u"Wrong PIN"_qs, u"رمز سري خاطئ"_qs));
    return false;
}

void SupervisorApprovalDialog::approveWithAccount()
{
    if (m_busy || !m_login)
        return;
    // Set before the check starts, so a second Return or click during the wait is ignored. The
    // last hook lifts it again, provided the dialog is still shown.
    setBusy(true);
    setError({});
    startAction(this, checkAccount(m_login->text().trimmed(), m_password->text()),
                ActionHooks{[this](const QString &sentence) { setError(sentence); },
                            [this] {
                                if (stillShown(this))
                                    setBusy(false);
                            }});
}

QCoro::Task<> SupervisorApprovalDialog::checkAccount(QString login, QString password)
{
    // Everything needed across the waits lives in the coroutine itself: login and password are
    // taken by value, and the client source is copied because m_services goes away with the
    // dialog.
    const QPointer<SupervisorApprovalDialog> self(this);
    const ClientSource client = m_services.client;
    try {
        QCoro::Task<std::optional<OdooApi>> signingIn = client();
        const std::optional<OdooApi> api = co_await std::move(signingIn);
        // Having no client is raised as an ApiException so that it reaches the user through the
        // same catch block as a failed request.
        if (!api)
            throw ApiException(QStringLiteral("invalid_token"), QStringLiteral("Not signed in"));
        QCoro::Task<Json> verifying = api->verifyPassword(login, password);
        const Json answer = co_await std::move(verifying);
        // The dialog may have been closed or destroyed during the waits, so this test has to come
        // before any use of its members.
        if (!stillShown(self))
            co_return;
        const auto isManager = answer.find("is_manager");
        // A correct password is not enough: a missing is_manager counts as false, and the dialog
        // stays open for another account.
        if (isManager == answer.end() || *isManager != true) {
            setError(
                AppLocalizations::of(this).text(u"This account is not a supervisor."_qs, u"هذا الحساب ليس مشرفًا."_qs));
            co_return;
        }
        finishWith(accountApprover(answer, login));
    } catch (const ApiException &failure) {
        // The failure can also arrive after the dialog has gone. Exceptions of other types are not
        // caught here and pass on to startAction.
        if (!stillShown(self))
            co_return;
        setError(dialog_parts::accountCheckFailure(this, failure));
    }
}

void SupervisorApprovalDialog::setError(const QString &text)
{
    dialog_parts::setErrorLine(m_error, text);
    // The error line changes the height the layout needs, so the dialog is refitted whenever the
    // text is set or cleared; the width stays fixed.
    adjustSize();
}

void SupervisorApprovalDialog::setBusy(bool busy)
{
    m_busy = busy;
    // Disabling the button does not stop Return in the password field, which is why
    // approveWithAccount tests m_busy as well.
    m_submit->setEnabled(!busy);
}

void SupervisorApprovalDialog::finishWith(Approver approver)
{
    // The order matters: accept() ends the wait in ask(), which then reads the approver.
    m_approver = std::move(approver);
    accept();
}

} // namespace zarvo
