/*
 * Builds a dialog of line edits from a list of field specs, checks and collects what was typed,
 * and closes itself once the record is stored. The constructor files each editor under its field
 * key, and `save` later reads the same editors back through that map. `save` raises the saving
 * flag and hands the values to the coroutine `runSave`, which waits for the answer and then either
 * accepts the dialog or shows the sentence it got. `showMasterForm` wraps all this for callers
 * that just want to wait until the form is closed.
 */
#include "ui/admin/master_form_dialog.h"

#include "admin/save_master.h"
#include "l10n/app_localizations.h"
#include "root/app_scope.h"
#include "ui/admin/admin_page.h"
#include "ui/approval/dialog_parts.h"
#include "ui/widgets/bidi_text.h"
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

#include <charconv>

namespace zarvo {

QString MasterFormDialog::initialText(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_number_integer())
        return QString::number(value.get<std::int64_t>());
    if (value.is_number_unsigned())
        return QString::number(value.get<std::uint64_t>());
    // `to_chars` ignores the locale and writes the shortest text that reads back as the same
    // double, so 2.5 gives "2.5" and 5.0 gives "5", with no trailing zeros.
    if (value.is_number_float()) {
        char buffer[400];
        const auto written = std::to_chars(buffer, buffer + sizeof buffer, value.get<double>());
        if (written.ec == std::errc())
            return QString::fromLatin1(buffer, int(written.ptr - buffer));
    }
    // False ends up here as blank text, which mirrors `save`: an empty field is sent as false and
    // so comes back empty.
    return {};
}

MasterFormDialog::MasterFormDialog(AppScope &scope, QString model, FormTitle title, AppIcons icon,
                                   std::vector<FieldSpec> fields, std::optional<std::int64_t> id,
                                   const Json &initialValues, QWidget *parent)
    : QDialog(parent), m_scope(scope), m_model(std::move(model)), m_fields(std::move(fields)), m_id(id)
{
    setObjectName(QStringLiteral("form"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    auto *heading = new SectionTitle(icon, QString());
    column->addWidget(heading);

    auto *content = new QWidget;
    content->setFixedWidth(420);
    auto *fieldsColumn = new QVBoxLayout(content);
    fieldsColumn->setContentsMargins(0, 0, 0, 0);
    fieldsColumn->setSpacing(10);
    for (const FieldSpec &field : m_fields) {
        auto *box = new QVBoxLayout;
        box->setSpacing(4);
        auto *label = new QLabel;
        auto *edit = new QLineEdit;
        edit->setObjectName(QStringLiteral("form.") + field.key);
        // The lambda keeps its own copy of the spec, so a later language change does not depend on
        // the loop variable.
        followLanguage(this, [label, edit, field](const AppLocalizations &l10n) {
            label->setText(l10n.text(field.english, field.arabic));
            edit->setAccessibleName(label->text());
        });
        edit->setMinimumHeight(38);
        label->setBuddy(edit);
        // Initial values are optional: a key that is missing leaves its field blank, and a value
        // that is not an object leaves the whole form blank.
        if (initialValues.is_object()) {
            const auto value = initialValues.find(field.key.toStdString());
            if (value != initialValues.end())
                edit->setText(initialText(*value));
        }
        box->addWidget(label);
        box->addWidget(edit);
        fieldsColumn->addLayout(box);
        // Keys must be unique within a form. With two specs of one key the map would hold the
        // later editor, and `save` would read that one for both.
        m_controllers[field.key] = edit;
    }
    m_error = dialog_parts::errorLine(QStringLiteral("form.error"));
    fieldsColumn->addWidget(m_error);
    // A long form scrolls inside the window; the buttons stay below it.
    auto *body = new DialogBody(content);
    body->setObjectName(QStringLiteral("form.body"));
    column->addWidget(body, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton *cancel = makeButton(ButtonKind::text, QStringLiteral("form.cancel"), QString());
    dialog_parts::noDefault(cancel);
    m_save = makeButton(ButtonKind::filled, QStringLiteral("form.save"), QString());
    m_save->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    dialog_parts::noDefault(m_save);
    buttons->addWidget(cancel);
    buttons->addWidget(m_save);
    column->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &MasterFormDialog::save);
    // The title is kept as a function and asked again for each language, so a "New …" title is
    // translated while a record's name can stay as it is.
    followLanguage(this, [this, heading, cancel, title = std::move(title)](const AppLocalizations &l10n) {
        const QString shown = title(l10n);
        setWindowTitle(shown);
        setAccessibleName(shown);
        // A record's name keeps its own script's direction and stands beside the icon, in either language.
        heading->titleLabel()->setText(lineInReadingOrder(!l10n.isEnglish(), isolated(shown)));
        setButtonText(cancel, l10n.text(QStringLiteral("Cancel"), QStringLiteral("إلغاء")));
        setButtonText(m_save, l10n.text(QStringLiteral("Save"), QStringLiteral("حفظ")));
    });
    fitDialogToWindow(this);
    askBeforeDiscarding(this, m_save);
}

QLineEdit *MasterFormDialog::field(const QString &key) const
{
    // An unknown key gives null rather than an exception, so callers have to check the result.
    const auto found = m_controllers.find(key);
    return found == m_controllers.end() ? nullptr : found->second;
}

void MasterFormDialog::setError(const QString &text)
{
    dialog_parts::setErrorLine(m_error, text);
}

void MasterFormDialog::setSaving(bool saving)
{
    // The flag stops `save` from starting twice, while the disabled button shows the same state to
    // the user.
    m_saving = saving;
    m_save->setEnabled(!saving);
}

void MasterFormDialog::save()
{
    if (m_saving)
        return;
    // Required fields are checked before the saving flag goes up, so this early return has nothing
    // to undo. The check trims first: a field holding three spaces counts as empty, and the first
    // such field ends the check.
    for (const FieldSpec &field : m_fields) {
        if (field.required && m_controllers.at(field.key)->text().trimmed().isEmpty()) {
            setError(AppLocalizations::of(this).text(QStringLiteral("Required"), QStringLiteral("مطلوب")));
            return;
        }
    }
    setSaving(true);
    Json values = Json::object();
    // Every field is sent, changed or not. " Box " goes out as "Box", and a cleared field goes out
    // as false, which lets an edit erase an earlier value.
    for (const FieldSpec &field : m_fields) {
        const QString text = m_controllers.at(field.key)->text().trimmed();
        values[field.key.toStdString()] = text.isEmpty() ? Json(false) : Json(text);
    }
    startAction(this, runSave(std::move(values)),
                {.showError = [this](const QString &sentence) { setError(sentence); },
                 .finished = [this] { setSaving(false); }});
}

QCoro::Task<> MasterFormDialog::runSave(Json values)
{
    // The dialog can be destroyed while the coroutine waits, so after the `co_await` members are
    // reached through this pointer and not through `this`.
    QPointer<MasterFormDialog> self(this);
    QCoro::Task<std::optional<QString>> saving = saveMaster(m_scope, this, m_model, std::move(values), m_id);
    const std::optional<QString> answer = co_await std::move(saving);
    // A dialog that was closed in the meantime must not be accepted or written to, even though the
    // answer has arrived.
    if (!self || !self->isVisible())
        co_return;
    // No answer means success and a string is the sentence to show. Passing an empty string on
    // success clears an earlier error before the dialog closes.
    self->setSaving(false);
    self->setError(answer.value_or(QString()));
    if (!answer)
        self->accept();
}

QCoro::Task<> showMasterForm(AppScope &scope, QWidget *context, QString model, FormTitle title, AppIcons icon,
                             std::vector<FieldSpec> fields, std::optional<std::int64_t> id, Json initialValues)
{
    // The dialog is a child of `context` and may be deleted together with it during the wait,
    // hence the guarded pointer and the test before `deleteLater`. The dialog's result is dropped,
    // so callers cannot tell a save from a cancel here.
    QPointer<MasterFormDialog> dialog = new MasterFormDialog(scope, std::move(model), std::move(title), icon,
                                                             std::move(fields), id, initialValues, context);
    QCoro::Task<std::optional<int>> waiting = awaitDialog(dialog);
    co_await std::move(waiting);
    if (dialog)
        dialog->deleteLater();
}

} // namespace zarvo
