#include "ui/approval/dialog_parts.h"

#include "l10n/app_localizations.h"
#include "look/error_text.h"
#include "sync/api_exception.h"
#include "ui/widgets/scan_routing.h"

#include <QBoxLayout>
#include <QStyle>

namespace zarvo::dialog_parts {

namespace {

void repolish(QWidget *widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

} // namespace

QWidget *titleRow(const QString &title)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new AppIcon(AppIcons::lock, 28));
    auto *heading = new QLabel(title);
    heading->setProperty("kind", QStringLiteral("sectionTitle"));
    heading->setWordWrap(true);
    layout->addWidget(heading, 1);
    return row;
}

QLabel *titleOf(QWidget *titleRow)
{
    // The icon beside it is a label too.
    for (QLabel *label : titleRow->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (label->property("kind").toString() == QLatin1String("sectionTitle"))
            return label;
    }
    return nullptr;
}

void setFieldCaption(QWidget *field, const QString &caption)
{
    field->setAccessibleName(caption);
    if (!field->parentWidget())
        return;
    for (QLabel *label : field->parentWidget()->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (label->buddy() == field)
            label->setText(caption);
    }
}

QLineEdit *field(QBoxLayout *column, const QString &key, const QString &caption, bool secret, bool digits)
{
    auto *label = new QLabel(caption);
    auto *edit = new QLineEdit;
    edit->setObjectName(key);
    edit->setAccessibleName(caption);
    label->setBuddy(edit);
    // Typed codes and account names are Latin text: they read left to right whatever the language.
    edit->setLayoutDirection(Qt::LeftToRight);
    Qt::InputMethodHints hints = Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
    if (digits)
        hints |= Qt::ImhDigitsOnly;
    if (secret) {
        edit->setEchoMode(QLineEdit::Password);
        // "•" whatever the style would choose.
        edit->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
        hints |= Qt::ImhSensitiveData | Qt::ImhHiddenText;
    }
    // A PIN is typed: a badge scanned over it is the dialog's, never the field's.
    if (secret && digits)
        keepScansOut(edit);
    edit->setInputMethodHints(hints);
    column->addWidget(label);
    column->addWidget(edit);
    return edit;
}

QLabel *errorLine(const QString &key)
{
    auto *line = new QLabel;
    line->setObjectName(key);
    line->setProperty("kind", QStringLiteral("error"));
    line->setWordWrap(true);
    line->hide();
    return line;
}

QString accountCheckFailure(const QWidget *context, const ApiException &failure)
{
    const AppLocalizations &l10n = AppLocalizations::of(context);
    return failure.isNetwork()
               ? l10n.text(u"Saving needs a connection to the server."_qs, u"الحفظ يحتاج اتصالًا بالخادم."_qs)
               : errorText(l10n, failure);
}

void setErrorLine(QLabel *line, const QString &text)
{
    line->setText(text);
    line->setAccessibleName(text);
    line->setVisible(!text.isEmpty());
}

QLabel *note(const QString &text)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

QPushButton *choice(const QString &key, const QString &text)
{
    QPushButton *button = makeButton(ButtonKind::outlined, key, text);
    button->setCheckable(true);
    noDefault(button);
    return button;
}

void setChosen(QPushButton *choice, bool chosen)
{
    choice->setChecked(chosen);
    // The chosen one filled in the accent colour, the others outlined: the two read apart in every theme.
    const QString kind = chosen ? QStringLiteral("chosen") : QStringLiteral("outlined");
    if (choice->property("kind").toString() != kind) {
        choice->setProperty("kind", kind);
        repolish(choice);
        // What the choice holds (a payment's name and amount) takes the colours of its new kind too.
        for (QWidget *part : choice->findChildren<QWidget *>())
            repolish(part);
    }
}

void noDefault(QPushButton *button)
{
    button->setAutoDefault(false);
    button->setDefault(false);
}

} // namespace zarvo::dialog_parts
