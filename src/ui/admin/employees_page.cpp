/*
 * Shows the employees as a card of clickable rows under a "New employee" button. rebuild() is the
 * one place that fills the page: it runs at construction, when the live list changes and on a
 * language or palette change, and it replaces the whole body each time. Rows and the button open
 * the same dialog and share m_dialogOpen, so one dialog at most is open from this page. The dialog
 * hands nothing back; a saved change appears once the live list reports it.
 */
#include "ui/admin/employees_page.h"

#include "l10n/app_localizations.h"
#include "look/app_theme.h"
#include "root/app_scope.h"
#include "ui/admin/admin_page.h"
#include "ui/admin/employee_dialog.h"
#include "ui/admin/staff_rows.h"
#include "ui/widgets/app_style.h"
#include "ui/widgets/screen_flow.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zarvo {

using namespace staff_rows;

namespace {

// Colours are written into the style sheet as fixed values, so a chip does not follow a theme
// change by itself; rebuild() makes a new one. Mouse events pass through it to the row button
// below.
QLabel *roleChip(const QString &key, const QString &text, bool supervisor)
{
    auto *chip = new QLabel(text);
    chip->setObjectName(key);
    chip->setAttribute(Qt::WA_TransparentForMouseEvents);
    const ColorScheme &colors = appThemeInForce().colors;
    // A theme may leave primaryContainer unset; the supervisor chip then falls back to the primary
    // colour. Other roles get no fill, only an outline.
    const QColor fill = supervisor ? (colors.primaryContainer.isValid() ? colors.primaryContainer : colors.primary)
                                   : QColor(Qt::transparent);
    const QColor text_ = supervisor ? colors.onPrimaryContainer : colors.onSurface;
    // The fill and border need the form with alpha: transparent becomes #00000000, while the plain
    // name() would give #000000 and paint the chip black. A supervisor's border takes the fill
    // colour and so does not stand out.
    chip->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
                                       " padding: 4px 12px; font-weight: 600; }")
                            .arg(fill.name(QColor::HexArgb), text_.name(),
                                 (supervisor ? fill : colors.outlineVariant).name(QColor::HexArgb)));
    return chip;
}

} // namespace

EmployeesPage::EmployeesPage(AppScope &scope, QWidget *parent)
    : QWidget(parent), m_scope(scope), m_employees(scope.employees())
{
    setObjectName(QStringLiteral("employees"));
    m_new = makeButton(ButtonKind::filled, QStringLiteral("employees.new"), QString());
    m_new->setMinimumHeight(46);
    connect(m_new, &QPushButton::clicked, this, [this] {
        // The flag is set before the dialog starts and cleared in the finished callback, so a
        // second click in between is ignored.
        if (m_dialogOpen)
            return;
        m_dialogOpen = true;
        startAction(this, showEmployeeDialog(this, m_scope, std::nullopt),
                    {.showError = {}, .finished = [this] { m_dialogOpen = false; }});
    });
    m_body = new QWidget;
    m_bodyColumn = new QVBoxLayout(m_body);
    m_bodyColumn->setContentsMargins(0, 0, 0, 0);
    m_bodyColumn->setSpacing(14);
    m_page = new AdminPage(AppIcons::chef, QString(), {m_body}, m_new);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page);
    // The signal only tells of changes, so the first rebuild() is called by hand to fill the page
    // at once.
    connect(m_employees.get(), &LiveBase::changed, this, &EmployeesPage::rebuild);
    rebuild();
}

// Texts and colours are fixed when the widgets are made, so either event needs a full rebuild, not
// just a repaint.
void EmployeesPage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        rebuild();
    QWidget::changeEvent(event);
}

// Returns a copy, so the loop in rebuild() does not depend on the live list staying as it is.
std::vector<Employee> EmployeesPage::employees() const
{
    // A list that is loading or failed counts as empty.
    if (m_employees->hasError() || !m_employees->current())
        return {};
    return *m_employees->current();
}

void EmployeesPage::rebuild()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    m_page->sectionTitle()->titleLabel()->setText(l10n.text(u"Employees"_qs, u"الموظفون"_qs));
    const QString newText = l10n.text(u"New employee"_qs, u"موظف جديد"_qs);
    m_new->setText(u"+  "_qs + newText);
    m_new->setAccessibleName(newText);

    // takeAt() hands over the layout item but not its widget, so each is disposed of separately.
    // The widget is hidden first because deleteLater() waits for the event loop and the old row
    // would stay visible until then; deferring also allows a rebuild while one of these widgets is
    // still handling an event.
    while (QLayoutItem *item = m_bodyColumn->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    m_bodyColumn->addWidget(intro(l10n.text(
        u"Who can work on this POS. Supervisors open the Admin panel and approve; cashiers sell. Changes are saved on the server."_qs,
        u"من يمكنه العمل على نقطة البيع هذه. المشرفون يفتحون لوحة الإدارة ويوافقون، والكاشيرية يبيعون. تُحفظ التغييرات على الخادم."_qs)));
    QVBoxLayout *column = nullptr;
    GlassCard *card = listCard(QStringLiteral("employees.list"), column);
    const std::vector<Employee> list = employees();
    if (list.empty())
        column->addWidget(
            emptyLine(QStringLiteral("employees.none"), l10n.text(u"No employees: the till uses the device PIN."_qs,
                                                                  u"لا يوجد موظفون: يستخدم الجهاز رمز الجهاز."_qs)));
    for (const Employee &employee : list) {
        // The employee id keeps object names unique and steady across rebuilds: id 7 gives
        // "employee.7", with ".name", ".state" and ".role" added for its labels.
        const QString key = QStringLiteral("employee.%1").arg(employee.id);
        auto *row = new QPushButton;
        row->setObjectName(key);
        row->setAccessibleName(employee.name);
        row->setCursor(Qt::PointingHandCursor);
        row->setProperty("staffRow", true);
        row->setStyleSheet(QStringLiteral("QPushButton[staffRow=\"true\"] { border: none; border-radius: 12px;"
                                          " padding: 0; min-height: 60px; background: transparent; }"
                                          " QPushButton[staffRow=\"true\"]:hover { background: %1; }")
                               .arg(appThemeInForce().colors.surfaceContainerHigh.name()));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(12, 6, 12, 6);
        line->setSpacing(14);
        auto *icon = new AppIcon(employee.role == u"manager" ? AppIcons::chef : AppIcons::user, 34);
        // Without this the icon would take the press and a click on it might not reach the row.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(icon);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        QLabel *name = boldTitle(employee.name);
        name->setObjectName(key + u".name");
        texts->addWidget(name);
        // The PIN is mentioned either way, a badge only when there is one. With both set the line
        // is "PIN set", the separator, then "Badge set"; with neither it is just "No PIN".
        QString state =
            employee.pinHash ? l10n.text(u"PIN set"_qs, u"الرمز مضبوط"_qs) : l10n.text(u"No PIN"_qs, u"بدون رمز"_qs);
        if (employee.barcodeHash)
            state += separator() + l10n.text(u"Badge set"_qs, u"البطاقة مضبوطة"_qs);
        QLabel *subtitleLabel = subtitle(state);
        subtitleLabel->setObjectName(key + u".state");
        texts->addWidget(subtitleLabel);
        line->addLayout(texts, 1);
        line->addWidget(roleChip(key + u".role", roleLabel(this, employee.role), employee.role == u"manager"));
        // The employee is captured by value, since the list is local and the row outlives this
        // call. The dialog therefore opens with the data of the last rebuild, and a change in the
        // store brings new rows with new copies.
        connect(row, &QPushButton::clicked, this, [this, employee] {
            if (m_dialogOpen)
                return;
            m_dialogOpen = true;
            startAction(this, showEmployeeDialog(this, m_scope, employee),
                        {.showError = {}, .finished = [this] { m_dialogOpen = false; }});
        });
        column->addWidget(row);
    }
    m_bodyColumn->addWidget(card);
}

} // namespace zarvo
