#include "ui/admin/admin_page.h"

#include "l10n/app_localizations.h"
#include "ui/widgets/dialog_flow.h"
#include "ui/widgets/follow_language.h"
#include "ui/widgets/screen_flow.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>

namespace zarvo {

AdminPage::AdminPage(AppIcons icon, const QString &title, std::vector<QWidget *> children, QWidget *trailing,
                     QWidget *parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("admin.page"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The panel's background shows through.
    setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    viewport()->setAutoFillBackground(false);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("admin.pageContent"));
    content->setStyleSheet(QStringLiteral("QWidget#admin\\.pageContent { background: transparent; }"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(28, 24, 28, 28);
    layout->setSpacing(0);
    m_title = new SectionTitle(icon, title, trailing);
    layout->addWidget(m_title);
    layout->addSpacing(18);
    m_column = new QVBoxLayout;
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    for (QWidget *child : children)
        m_column->addWidget(child);
    layout->addLayout(m_column);
    layout->addStretch(1);
    setWidget(content);
}

// ---- Unsaved work -------------------------------------------------------------------------------------------

QCoro::Task<UnsavedChoice> askAboutUnsavedWork(QWidget *parent)
{
    constexpr int discarded = 2;
    QPointer<QDialog> dialog = makeConfirmDialog(parent, QStringLiteral("unsaved"), [](const AppLocalizations &l10n) {
        return ConfirmTexts{
            l10n.text(u"Unsaved changes"_qs, u"تغييرات غير محفوظة"_qs),
            l10n.text(u"Save your changes before leaving?"_qs, u"هل تريد حفظ التغييرات قبل المغادرة؟"_qs),
            l10n.text(u"Save"_qs, u"حفظ"_qs), l10n.text(u"Stay"_qs, u"البقاء"_qs)};
    });
    // "Discard" stands between "Stay" and "Save".
    QPushButton *discard = makeButton(ButtonKind::text, QStringLiteral("unsaved.discard"), QString());
    auto *stay = dialog->findChild<QPushButton *>(QStringLiteral("unsaved.cancel"));
    for (QBoxLayout *row : dialog->findChildren<QBoxLayout *>()) {
        if (const int at = row->indexOf(stay); at >= 0) {
            row->insertWidget(at + 1, discard);
            break;
        }
    }
    QObject::connect(discard, &QPushButton::clicked, dialog, [dialog = dialog.data()] { dialog->done(discarded); });
    followLanguage(dialog, [discard](const AppLocalizations &l10n) {
        setButtonText(discard, l10n.text(u"Discard"_qs, u"تجاهل"_qs));
    });
    const std::optional<int> result = co_await awaitDialog(dialog);
    if (result == QDialog::Accepted)
        co_return UnsavedChoice::save;
    if (result == discarded)
        co_return UnsavedChoice::discard;
    co_return UnsavedChoice::stay;
}

namespace {

// What a form's fields show now, field by field.
QStringList formState(const QWidget *form)
{
    QStringList state;
    for (const QWidget *field : form->findChildren<QWidget *>()) {
        if (const auto *line = qobject_cast<const QLineEdit *>(field))
            state << field->objectName() + u'=' + line->text();
        else if (const auto *text = qobject_cast<const QPlainTextEdit *>(field))
            state << field->objectName() + u'=' + text->toPlainText();
        else if (const auto *box = qobject_cast<const QComboBox *>(field))
            state << field->objectName() + u'=' + QString::number(box->currentIndex());
        else if (const auto *button = qobject_cast<const QAbstractButton *>(field); button && button->isCheckable())
            state << field->objectName() + (button->isChecked() ? u"=1"_qs : u"=0"_qs);
    }
    return state;
}

class DiscardGuard : public QObject {
public:
    DiscardGuard(QDialog *form, QPushButton *save) : QObject(form), m_form(form), m_save(save)
    {
        form->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_form)
            return false;
        if (event->type() == QEvent::Show && !m_opened) {
            m_opened = true;
            // What the form shows once it has filled itself in.
            QTimer::singleShot(0, this, [this] { m_start = formState(m_form); });
            return false;
        }
        const bool escape = event->type() == QEvent::KeyPress &&
                            static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape &&
                            static_cast<QKeyEvent *>(event)->modifiers() == Qt::NoModifier;
        const bool closing = event->type() == QEvent::Close && event->spontaneous();
        if ((!escape && !closing) || !changed())
            return false;
        event->ignore();
        ask();
        return true;
    }

private:
    bool changed() const { return m_opened && !m_start.isEmpty() && formState(m_form) != m_start; }

    void ask()
    {
        if (m_asking)
            return;
        m_asking = true;
        startAction(m_form, [](QPointer<DiscardGuard> self, QPointer<QDialog> form) -> QCoro::Task<> {
            const UnsavedChoice choice = co_await askAboutUnsavedWork(form);
            if (!self || !form)
                co_return;
            self->m_asking = false;
            if (choice == UnsavedChoice::discard)
                form->reject();
            else if (choice == UnsavedChoice::save && self->m_save && self->m_save->isEnabled())
                self->m_save->click();
        }(this, m_form));
    }

    QDialog *m_form;
    QPointer<QPushButton> m_save;
    QStringList m_start;
    bool m_opened = false;
    bool m_asking = false;
};

} // namespace

void askBeforeDiscarding(QDialog *form, QPushButton *save)
{
    new DiscardGuard(form, save);
}

} // namespace zarvo
