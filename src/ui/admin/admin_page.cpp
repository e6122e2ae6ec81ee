/*
 * Lays out the scrolling frame of an admin page and keeps edits from being lost without a
 * question. A guard object, living as a child of a form dialog, records the fields' contents as
 * text when the form first shows. On Escape or a window close it compares that record with the
 * present contents and asks if they differ. Code that fills a form after it opened does so inside
 * a scope object, which moves the record forward if the form was still untouched. The question is
 * a coroutine, so a caller can await the answer.
 */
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
    // The rule names this one widget, so the transparency does not spread to the page's children;
    // the dot is escaped to be read as part of the name.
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
    // Until this call the column belongs to no widget; joining the layout makes `content` the
    // parent of the children added above, so they are deleted with the page.
    layout->addLayout(m_column);
    layout->addStretch(1);
    setWidget(content);
}

// ---- Unsaved work -------------------------------------------------------------------------------------------

QCoro::Task<UnsavedChoice> askAboutUnsavedWork(QWidget *parent)
{
    // Must differ from QDialog::Rejected (0) and QDialog::Accepted (1), since all three come back
    // through the same result.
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
        // The right row is the one that holds "Stay": with that button at index 0, the new one
        // goes in at 1 and whatever followed moves up by one.
        if (const int at = row->indexOf(stay); at >= 0) {
            row->insertWidget(at + 1, discard);
            break;
        }
    }
    QObject::connect(discard, &QPushButton::clicked, dialog, [dialog = dialog.data()] { dialog->done(discarded); });
    followLanguage(dialog, [discard](const AppLocalizations &l10n) {
        setButtonText(discard, l10n.text(u"Discard"_qs, u"تجاهل"_qs));
    });
    // An empty result equals neither value tested below, so a question that ended without an
    // answer counts as staying.
    const std::optional<int> result = co_await awaitDialog(dialog);
    if (result == QDialog::Accepted)
        co_return UnsavedChoice::save;
    if (result == discarded)
        co_return UnsavedChoice::discard;
    co_return UnsavedChoice::stay;
}

namespace {

constexpr const char *kGuardName = "discardGuard";

// Whether the widget, or what holds it inside the form, was hidden (a chip on its way out); a widget only waiting
// to be shown with its new row is not.
bool hiddenIn(const QWidget *widget, const QWidget *form)
{
    // Qt also reports a child that was never shown as hidden; the attribute tells it from one that
    // was hidden by a call. The walk stops below the form, so the form's own visibility does not
    // count.
    for (; widget && widget != form; widget = widget->parentWidget())
        if (widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide))
            return true;
    return false;
}

// What a form's fields show now, field by field. Fields the form hid are left out.
QStringList formState(const QWidget *form)
{
    // A text box named `name` holding Tea gives `name=Tea`, a checked switch ends in `=1`, and a
    // choice gives its index. The lists are compared whole and in order, so a field that appears
    // or goes is a change as well.
    QStringList state;
    for (const QWidget *field : form->findChildren<QWidget *>()) {
        if (hiddenIn(field, form))
            continue;
        if (const QVariant value = field->property("formValue"); value.isValid())
            state << field->objectName() + u"~"_qs + value.toString();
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
        setObjectName(QString::fromLatin1(kGuardName));
        form->installEventFilter(this);
    }

    static DiscardGuard *of(QDialog *form)
    {
        // The cast goes by the object name alone, so no other direct child of a form may carry it.
        return form ? static_cast<DiscardGuard *>(
                          form->findChild<QObject *>(QString::fromLatin1(kGuardName), Qt::FindDirectChildrenOnly))
                    : nullptr;
    }

    // Whether the form shows what it started with (true before it opened).
    bool untouched() const { return !m_opened || formState(m_form) == m_start; }
    // What the form shows now is its start.
    void takeStart()
    {
        if (m_opened)
            m_start = formState(m_form);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_form)
            return false;
        if (event->type() == QEvent::Show && !m_opened) {
            // The form has filled itself in by now; what it fills in later goes through `FormFill`.
            m_opened = true;
            m_start = formState(m_form);
            return false;
        }
        const bool escape = event->type() == QEvent::KeyPress &&
                            static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape &&
                            static_cast<QKeyEvent *>(event)->modifiers() == Qt::NoModifier;
        // A close from the window system is spontaneous; a close() from code is not and passes
        // unasked.
        const bool closing = event->type() == QEvent::Close && event->spontaneous();
        if ((!escape && !closing) || untouched())
            return false;
        event->ignore();
        ask();
        return true;
    }

private:
    void ask()
    {
        if (m_asking)
            return;
        m_asking = true;
        // The lambda captures nothing and takes its pointers as parameters: these are copied into
        // the coroutine, while the lambda object itself is gone after the first suspension. Either
        // pointer may be null by the time the answer comes.
        startAction(m_form, [](QPointer<DiscardGuard> self, QPointer<QDialog> form) -> QCoro::Task<> {
            const UnsavedChoice choice = co_await askAboutUnsavedWork(form);
            if (!self || !form)
                co_return;
            // Cleared before the answer is acted on, so a form that stays open can ask again.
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

FormFill::FormFill(QDialog *form) : m_guard(DiscardGuard::of(form))
{
    // Read before the fill changes anything: if the person had already edited a field, the
    // destructor leaves the start alone and those edits still count. Without a guard on the form,
    // both ends do nothing.
    m_untouched = m_guard && static_cast<DiscardGuard *>(m_guard.data())->untouched();
}

FormFill::~FormFill()
{
    if (m_guard && m_untouched)
        static_cast<DiscardGuard *>(m_guard.data())->takeStart();
}

} // namespace zarvo
