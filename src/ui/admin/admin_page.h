#pragma once

#include "ui/widgets/common_controls.h"

#include <QCoroTask>
#include <QPointer>
#include <QScrollArea>
#include <QString>

#include <vector>

class QDialog;
class QPushButton;
class QVBoxLayout;

namespace zarvo {

// The frame of every admin page: a vertically scrolling column holding the section's title row (icon, title and
// the trailing control at the end), an 18-pixel gap, then the page's children in their order.
class AdminPage : public QScrollArea {
    Q_OBJECT

public:
    AdminPage(AppIcons icon, const QString &title, std::vector<QWidget *> children, QWidget *trailing = nullptr,
              QWidget *parent = nullptr);

    SectionTitle *sectionTitle() const { return m_title; }
    // The column under the title; pages that change their content later add to it.
    QVBoxLayout *column() const { return m_column; }

private:
    SectionTitle *m_title;
    QVBoxLayout *m_column;
};

// Work on an admin page that leaving the page would lose (moved tables not yet saved, a port typed but not saved).
// The admin panel asks before such a page goes: by "Back to selling", Escape, Alt+Left or another section.
class UnsavedWork {
public:
    virtual ~UnsavedWork() = default;
    virtual bool hasUnsavedWork() const = 0;
    // Saves the work; true once it is saved. On false the page has said why and stays.
    virtual QCoro::Task<bool> saveUnsavedWork() = 0;
};

// The answers to the question about unsaved work.
enum class UnsavedChoice { save, discard, stay };

// Asks over `parent` whether to save unsaved changes before leaving: "Save", "Discard" or "Stay" (key "unsaved";
// Escape, closing it or the till's lock stay).
QCoro::Task<UnsavedChoice> askAboutUnsavedWork(QWidget *parent);

// Guards a form dialog's typed changes: Escape, or closing its window, while any field differs from what it showed
// when the form opened asks first; "Save" presses `save`, "Discard" closes the form, "Stay" keeps it. With nothing
// changed, Escape closes the form as before. Its "Cancel" button still closes it at once.
// The fields are the form's shown text boxes, choices and switches, and any widget that carries its value as the
// property "formValue" (a chosen or removed picture). The form's start is what they show as it opens; what the form
// fills in by itself later goes inside a `FormFill`.
void askBeforeDiscarding(QDialog *form, QPushButton *save);

// The form filling itself after it opened (data that came in later): while the person has changed nothing, what the
// fill changes becomes the form's start rather than a change to ask about.
class FormFill {
public:
    explicit FormFill(QDialog *form);
    ~FormFill();
    FormFill(const FormFill &) = delete;
    FormFill &operator=(const FormFill &) = delete;

private:
    QPointer<QObject> m_guard;
    bool m_untouched = false;
};

} // namespace zarvo
