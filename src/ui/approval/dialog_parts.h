#pragma once

#include "ui/widgets/common_controls.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

class QBoxLayout;

namespace zarvo {
class ApiException;
}

namespace zarvo::dialog_parts {

// The heading of a sign-in or approval dialog: the lock icon and the title.
QWidget *titleRow(const QString &title);
// A field with its caption above it; the caption is also the field's accessible name. Secret fields show "•".
// Latin text fields (PINs, user names, passwords) read left to right in Arabic too.
QLineEdit *field(QBoxLayout *column, const QString &key, const QString &caption, bool secret, bool digits);
// A new caption for a field made by `field`, or any field with its caption as buddy (after a change of language).
void setFieldCaption(QWidget *field, const QString &caption);
// The heading label of a row made by `titleRow`.
QLabel *titleOf(QWidget *titleRow);
// The error line: the theme's error colour, bold, hidden while empty.
QLabel *errorLine(const QString &key);
void setErrorLine(QLabel *line, const QString &text);
// The sentence for a failed back-office account check: no connection, or the back office's own refusal.
QString accountCheckFailure(const QWidget *context, const ApiException &failure);
// A wrapped explanatory text.
QLabel *note(const QString &text);
// A choice that looks selected (tonal) or not (outlined).
QPushButton *choice(const QString &key, const QString &text);
void setChosen(QPushButton *choice, bool chosen);
// Buttons of a dialog never take Enter for themselves: Enter belongs to the field that has the focus.
void noDefault(QPushButton *button);

} // namespace zarvo::dialog_parts
