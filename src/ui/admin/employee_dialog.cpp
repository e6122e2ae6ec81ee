/*
 * Builds the editor window for one employee and carries a save from the form to the back office
 * and back. The constructor lays out the fields and hands their texts to language callbacks;
 * submit() checks the form, blocks the buttons and starts send(), which awaits the answer and
 * touches the dialog again only while it exists. m_busy covers that whole stretch, so a dialog has
 * one save under way at a time. showEmployeeDialog() creates the window, waits for it to close and
 * deletes it.
 */
#include "ui/admin/employee_dialog.h"

#include "admin/save_employee.h"
#include "l10n/app_localizations.h"
#include "root/app_scope.h"
#include "sync/api_exception.h"
#include "ui/admin/admin_page.h"
#include "ui/approval/dialog_parts.h"
#include "ui/widgets/bidi_text.h"
#include "ui/widgets/common_controls.h"
#include "ui/widgets/dialog_fit.h"
#include "ui/widgets/dialog_flow.h"
#include "ui/widgets/follow_language.h"
#include "ui/widgets/screen_flow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zarvo {

namespace {

// The code is what the employee record holds, the two texts are what people read. Plain UTF-16
// literals let the table be constexpr; they become a QString where they are used.
struct RoleChoice {
    const char16_t *code;
    const char16_t *english;
    const char16_t *arabic;
    AppIcons icon;
};

// The three roles in the order the editor offers them, each with its picture.
constexpr RoleChoice kRoles[] = {
    {u"cashier", u"Cashier", u"كاشير", AppIcons::user},
    {u"waiter", u"Waiter", u"نادل", AppIcons::tables},
    {u"manager", u"Supervisor", u"مشرف", AppIcons::check},
};

} // namespace

// The context widget only supplies the language, and the result is a plain string: a caller that
// shows it has to ask again after a language change. "manager" gives "Supervisor", so the label
// must not be used as the code.
QString roleLabel(const QWidget *context, const QString &role)
{
    const AppLocalizations &l10n = AppLocalizations::of(context);
    for (const RoleChoice &choice : kRoles)
        if (role == QStringView(choice.code))
            return l10n.text(QString::fromUtf16(choice.english), QString::fromUtf16(choice.arabic));
    return l10n.text(QStringLiteral("Cashier"), QStringLiteral("كاشير"));
}

// m_role reads m_employee, not the parameter, which has been moved from by then. This relies on
// m_employee being declared before m_role in the class. No employee means a new one, which starts
// as a cashier.
EmployeeDialog::EmployeeDialog(AppScope &scope, std::optional<Employee> employee, QWidget *parent)
    : QDialog(parent), m_scope(scope), m_employee(std::move(employee)),
      m_role(m_employee ? m_employee->role : QStringLiteral("cashier"))
{
    setObjectName(QStringLiteral("employee"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 18);
    column->setSpacing(8);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(12);
    heading->addWidget(new AppIcon(AppIcons::chef, 34));
    auto *titleLabel = new QLabel;
    titleLabel->setObjectName(QStringLiteral("employee.title"));
    titleLabel->setProperty("kind", QStringLiteral("sectionTitle"));
    heading->addWidget(titleLabel, 1);
    column->addLayout(heading);
    column->addSpacing(6);

    auto *content = new QWidget;
    content->setFixedWidth(440);
    auto *form = new QVBoxLayout(content);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(6);

    auto *nameCaption = new QLabel;
    form->addWidget(nameCaption);
    m_name = new QLineEdit(m_employee ? m_employee->name : QString());
    m_name->setObjectName(QStringLiteral("employee.name"));
    m_name->setMinimumHeight(40);
    form->addWidget(m_name);
    form->addSpacing(6);

    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    for (const RoleChoice &choice : kRoles) {
        const QString code = QString::fromUtf16(choice.code);
        QPushButton *button = dialog_parts::choice(QStringLiteral("employee.role.") + code, QString());
        // The button and the table entry are captured by value, because the callback runs again
        // long after this loop has ended.
        followLanguage(this, [button, choice](const AppLocalizations &l10n) {
            setButtonText(button, l10n.text(QString::fromUtf16(choice.english), QString::fromUtf16(choice.arabic)));
        });
        button->setIcon(QIcon(appIconPixmap(choice.icon, 18)));
        button->setIconSize(QSize(18, 18));
        connect(button, &QPushButton::clicked, this, [this, code] { chooseRole(code); });
        segments->addWidget(button, 1);
        m_roles.emplace_back(code, button);
    }
    form->addLayout(segments);
    form->addSpacing(6);

    // Nothing of the stored PIN is put into the field. For an existing employee an empty field
    // means the PIN stays, which the hint below says.
    m_pin = dialog_parts::field(form, QStringLiteral("employee.pin"), QString(), true, true);
    m_pin->setMinimumHeight(40);
    auto *pinHint = new QLabel;
    pinHint->setObjectName(QStringLiteral("employee.pin.hint"));
    pinHint->setProperty("kind", QStringLiteral("hint"));
    form->addWidget(pinHint);

    m_badge = dialog_parts::field(form, QStringLiteral("employee.badge"), QString(), false, false);
    m_badge->setMinimumHeight(40);
    // Stays null unless the employee already has a badge, as there is otherwise nothing to keep.
    // The language callback tests it before use.
    QLabel *badgeHint = nullptr;
    if (m_employee && m_employee->barcodeHash) {
        badgeHint = new QLabel;
        badgeHint->setObjectName(QStringLiteral("employee.badge.hint"));
        badgeHint->setProperty("kind", QStringLiteral("hint"));
        form->addWidget(badgeHint);
    }
    m_error = dialog_parts::errorLine(QStringLiteral("employee.error"));
    form->addWidget(m_error);
    // The form scrolls inside the window when it is low; the actions stay below it.
    auto *body = new DialogBody(content);
    body->setObjectName(QStringLiteral("employee.body"));
    column->addWidget(body, 1);
    column->addSpacing(10);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    // Only a stored employee can be archived. For a new one m_archive keeps its null default, so
    // every use of it is guarded.
    if (m_employee) {
        m_archive = makeButton(ButtonKind::text, QStringLiteral("employee.archive"), QString());
        dialog_parts::noDefault(m_archive);
        connect(m_archive, &QPushButton::clicked, this, [this] { submit(true); });
        actions->addWidget(m_archive);
    }
    QPushButton *cancel = makeButton(ButtonKind::text, QStringLiteral("employee.cancel"), QString());
    dialog_parts::noDefault(cancel);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    actions->addWidget(cancel);
    m_save = makeButton(ButtonKind::filled, QStringLiteral("employee.save"), QString());
    dialog_parts::noDefault(m_save);
    connect(m_save, &QPushButton::clicked, this, [this] { submit(false); });
    actions->addWidget(m_save);
    column->addLayout(actions);

    // Copies the local widget pointers as they are now, so it has to come after all of them are
    // created, badgeHint included. The title uses the stored name and does not follow what is
    // typed into the name field.
    followLanguage(this, [=, this](const AppLocalizations &l10n) {
        const QString title = m_employee ? m_employee->name : l10n.text(u"New employee"_qs, u"موظف جديد"_qs);
        setWindowTitle(title);
        setAccessibleName(title);
        // A name keeps its own script's direction and stands beside the icon, in either language.
        titleLabel->setText(lineInReadingOrder(!l10n.isEnglish(), isolated(title)));
        nameCaption->setText(l10n.text(u"Name"_qs, u"الاسم"_qs));
        m_name->setAccessibleName(nameCaption->text());
        dialog_parts::setFieldCaption(m_pin, l10n.text(u"PIN"_qs, u"الرمز السري"_qs));
        const QString keep = l10n.text(u"Leave empty to keep the current one"_qs, u"اتركه فارغًا للإبقاء على الحالي"_qs);
        pinHint->setText(m_employee ? keep : l10n.text(u"4 to 8 digits"_qs, u"من 4 إلى 8 أرقام"_qs));
        dialog_parts::setFieldCaption(m_badge, l10n.text(u"Badge"_qs, u"البطاقة"_qs));
        if (badgeHint)
            badgeHint->setText(keep);
        if (m_archive)
            setButtonText(m_archive, l10n.text(u"Archive"_qs, u"أرشفة"_qs));
        setButtonText(cancel, l10n.text(u"Cancel"_qs, u"إلغاء"_qs));
        setButtonText(m_save, l10n.text(u"Save"_qs, u"حفظ"_qs));
    });
    // Needs the role buttons in m_roles, hence after the loop. A role outside the three marks no
    // button and stays in m_role until one is clicked.
    chooseRole(m_role);
    fitDialogToWindow(this);
    askBeforeDiscarding(this, m_save);
}

// Goes over every button, so choosing one also clears the one chosen before. The constructor
// passes m_role itself, which makes the assignment a harmless self-assignment.
void EmployeeDialog::chooseRole(const QString &role)
{
    m_role = role;
    for (const auto &[code, button] : m_roles)
        dialog_parts::setChosen(button, code == role);
}

// Cancel stays enabled on purpose: the person may leave while the save goes on without the dialog.
void EmployeeDialog::setBusy(bool busy)
{
    m_busy = busy;
    m_save->setEnabled(!busy);
    if (m_archive)
        m_archive->setEnabled(!busy);
}

void EmployeeDialog::setError(const QString &text)
{
    dialog_parts::setErrorLine(m_error, text);
}

// Save and Archive share this path and send the same form; the flag reaches both the check and the
// values. A refused form returns before the dialog turns busy, so the buttons stay usable.
void EmployeeDialog::submit(bool archive)
{
    if (m_busy)
        return;
    const EmployeeForm form{m_name->text(), m_role, m_pin->text(), m_badge->text()};
    const QString problem = employeeFormError(AppLocalizations::of(this), form, archive);
    if (!problem.isEmpty()) {
        setError(problem);
        return;
    }
    // Busy is set and the old error cleared before send() is called, because a QCoro task runs at
    // once up to its first suspension. An early end there would otherwise have its setBusy(false)
    // and its message overwritten here.
    setBusy(true);
    setError({});
    // An edited employee keeps its own id. For a new one the first save has no id; if the answer
    // carries id 42 but did not take the PIN, the next save passes 42 instead of creating a second
    // employee.
    const std::optional<std::int64_t> id = m_employee ? std::optional(m_employee->id) : m_savedId;
    startAction(this, send(QPointer(this), m_scope, employeeValues(form, archive), id),
                {.showError = {}, .finished = {}});
}

// A free coroutine over a guarded pointer: the save goes on when the dialog is cancelled meanwhile, and what the
// back office answers is stored all the same.
QCoro::Task<> EmployeeDialog::send(QPointer<EmployeeDialog> dialog, AppScope &scope, Json values,
                                   std::optional<std::int64_t> id)
{
    std::optional<QString> failure;
    bool saved = false;
    std::optional<std::int64_t> savedId;
    try {
        // The coroutine owns its copies of the values and the id, so they outlast submit(). The
        // scope is only a reference and has to outlive the save.
        QCoro::Task<Json> saving = scope.masterEdit().saveEmployee(values, id);
        const Json employee = co_await std::move(saving);
        saved = pinTaken(values, employee);
        if (!saved) {
            // An answer without an integer id leaves savedId empty, so the conversion below never
            // meets another type.
            if (const auto answeredId = employee.find("id");
                answeredId != employee.end() && answeredId->is_number_integer())
                savedId = answeredId->get<std::int64_t>();
            // The dialog may have been deleted during the await, so the pointer is tested again
            // before its language is read.
            if (dialog)
                failure = pinNotTakenText(AppLocalizations::of(dialog));
        }
    } catch (const ApiException &error) {
        if (dialog)
            failure = dialog_parts::accountCheckFailure(dialog, error);
    } catch (const std::exception &error) {
        // Not the back office's answer: nothing to tell the person, the buttons come back.
        qWarning().noquote() << "Employee save failed:" << error.what();
    }
    // A dialog that still exists but is no longer shown only gets its buttons back; the result is
    // not reported in it.
    if (!stillShown(dialog.data())) {
        if (dialog)
            dialog->setBusy(false);
        co_return;
    }
    // There is no suspension from the check above to the end, so the pointer needs no further
    // test.
    dialog->setBusy(false);
    if (savedId)
        dialog->m_savedId = savedId;
    if (saved) {
        dialog->accept();
        co_return;
    }
    // Empty after a failure other than an ApiException: the dialog then stays open with no
    // message.
    if (failure)
        dialog->setError(*failure);
}

// The context is used only before the await, to find the window that becomes the parent. If that
// window is destroyed first, it takes the dialog with it and the guarded pointer turns null, which
// makes the delete below do nothing.
QCoro::Task<> showEmployeeDialog(QWidget *context, AppScope &scope, std::optional<Employee> employee)
{
    QPointer<EmployeeDialog> dialog = new EmployeeDialog(scope, std::move(employee), context->window());
    co_await awaitDialog(dialog);
    // Gone already when its window closed meanwhile.
    delete dialog.data();
}

} // namespace zarvo
