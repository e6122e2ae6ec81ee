#pragma once

#include "base/json.h"
#include "ui/widgets/common_controls.h"

#include <QCoroTask>
#include <QDialog>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zarvo {

class AppScope;

// One text field of a record form: the back office's field name (also the key of the value sent), its label and
// whether it must be filled.
// A field of the form: its key and its caption in English and in Arabic.
struct FieldSpec {
    QString key;
    QString english;
    QString arabic;
    bool required = false;
};
// The form's title in a language: a record's own name, or "New …" for a new one.
using FormTitle = std::function<QString(const AppLocalizations &)>;

// A small form for one back-office record, one single-line field per spec. Save sends every field through
// `saveMaster`, trimmed, an empty one as false; the dialog closes itself once saved and otherwise shows the
// sentence under the fields.
class MasterFormDialog : public QDialog {
public:
    MasterFormDialog(AppScope &scope, QString model, FormTitle title, AppIcons icon, std::vector<FieldSpec> fields,
                     std::optional<std::int64_t> id, const Json &initialValues, QWidget *parent = nullptr);

    // A field's first text for an initial value: a text unchanged, a number as its decimal text, anything else
    // (none, false, a list) empty.
    static QString initialText(const Json &value);

    QLineEdit *field(const QString &key) const;
    bool saving() const { return m_saving; }

private:
    void save();
    QCoro::Task<> runSave(Json values);
    void setSaving(bool saving);
    void setError(const QString &text);

    AppScope &m_scope;
    QString m_model;
    std::vector<FieldSpec> m_fields;
    std::optional<std::int64_t> m_id;
    std::map<QString, QLineEdit *> m_controllers;
    bool m_saving = false;
    QLabel *m_error;
    QPushButton *m_save;
};

// Shows the form over `context` and waits until it closes.
QCoro::Task<> showMasterForm(AppScope &scope, QWidget *context, QString model, FormTitle title, AppIcons icon,
                             std::vector<FieldSpec> fields, std::optional<std::int64_t> id, Json initialValues);

} // namespace zarvo
