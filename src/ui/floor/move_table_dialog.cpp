/*
 * Asks the user for the table a bill should move to and hands the choice back through a coroutine.
 * The dialog follows two live values: a change of the floor plan runs showFloorPlan, which settles
 * the floor, its chips and its tables, and a change of the drafts runs refreshCounts, which
 * recolours and recaptions the tiles. The plan view calls back into colorOf, captionOf and tapped,
 * so the bill counts must be up to date before it is filled or refreshed. A tap on another table
 * stores it and accepts; ask then reads it and deletes the dialog.
 */
#include "ui/floor/move_table_dialog.h"

#include "l10n/app_localizations.h"
#include "root/app_scope.h"
#include "ui/approval/dialog_parts.h"
#include "ui/floor/action_icons.h"
#include "ui/floor/floor_plan_view.h"
#include "ui/widgets/app_style.h"
#include "ui/widgets/common_controls.h"
#include "ui/widgets/dialog_flow.h"
#include "ui/widgets/follow_language.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace zarvo {

namespace parts = dialog_parts;

namespace {

// A fixed space keeps the dialog's size the same from floor to floor, as the plan scales its
// tables to fit. Tables reaching to 1120 by 460 are drawn at min(560/1120, 460/460) = 0.5.
const QSize kPlanSize(560, 460);

} // namespace

// The drafts are looked up with the member, because the parameter has already been moved from;
// m_sessionUuid must therefore be declared before m_drafts.
MoveTableDialog::MoveTableDialog(AppScope &scope, QString sessionUuid, std::optional<std::int64_t> currentTableId,
                                 QWidget *parent)
    : QDialog(parent), m_scope(scope), m_sessionUuid(std::move(sessionUuid)), m_currentTableId(currentTableId),
      m_floors(floorsProvider(scope)), m_drafts(draftsProvider(scope, m_sessionUuid))
{
    setObjectName(QStringLiteral("moveTable"));
    build();
    connect(m_floors.get(), &LiveBase::changed, this, &MoveTableDialog::showFloorPlan);
    connect(m_drafts.get(), &LiveBase::changed, this, &MoveTableDialog::refreshCounts);
    // Runs before the plan exists, so this first call only fills the counts. The plan asks for
    // colours and captions while it is being constructed, and would show busy tables as free if
    // the order were turned round.
    refreshCounts();
    showFloorPlan();
}

// Yields the chosen table, or nothing when the dialog is cancelled or destroyed. The context is
// used only before the wait, since it may be gone afterwards. Being a coroutine, it delivers the
// exception for a missing scope through the task, when the caller awaits it.
QCoro::Task<std::optional<RestaurantTable>> MoveTableDialog::ask(QWidget *context, QString sessionUuid,
                                                                 std::optional<std::int64_t> currentTableId)
{
    AppScope *scope = AppScope::of(context);
    if (!scope)
        throw std::logic_error("MoveTableDialog: the screen is outside a till's window");
    // The context owns the dialog and may delete it during the wait; the guarded pointer then
    // turns null, and neither the read nor the delete below happens.
    QPointer<MoveTableDialog> dialog = new MoveTableDialog(*scope, std::move(sessionUuid), currentTableId, context);
    QCoro::Task<std::optional<int>> waiting = awaitDialog(dialog);
    const std::optional<int> result = co_await std::move(waiting);
    std::optional<RestaurantTable> chosen;
    if (dialog) {
        // An empty result does not equal Accepted, so it counts as no choice.
        if (result == QDialog::Accepted)
            chosen = dialog->chosenTable();
        delete dialog.data();
    }
    co_return chosen;
}

void MoveTableDialog::build()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 12);
    column->setSpacing(14);
    m_pages = new QStackedLayout;
    column->addLayout(m_pages, 1);

    m_loading = new QWidget;
    auto *loadingColumn = new QVBoxLayout(m_loading);
    auto *progress = new QProgressBar;
    progress->setObjectName(QStringLiteral("moveTable.progress"));
    // An equal minimum and maximum of 0 makes Qt show a busy indicator instead of a percentage.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    loadingColumn->addStretch(1);
    loadingColumn->addWidget(progress);
    loadingColumn->addStretch(1);
    m_loading->setMinimumSize(kPlanSize.width(), 120);
    m_pages->addWidget(m_loading);

    m_content = new QWidget;
    auto *content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(12);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(10);
    auto *icon = new QLabel;
    icon->setPixmap(actionPixmap(ActionIcon::swap, appThemeInForce().accentText, 28, devicePixelRatioF()));
    heading->addWidget(icon);
    auto *titleLabel = new QLabel;
    titleLabel->setProperty("kind", QStringLiteral("sectionTitle"));
    titleLabel->setObjectName(QStringLiteral("moveTable.title"));
    heading->addWidget(titleLabel, 1);
    content->addLayout(heading);
    QLabel *note = parts::note(QString());
    content->addWidget(note);
    m_chipRow = new QWidget;
    m_chips = new QHBoxLayout(m_chipRow);
    m_chips->setContentsMargins(0, 0, 0, 0);
    m_chips->setSpacing(8);
    content->addWidget(m_chipRow);

    auto *planArea = new QWidget;
    planArea->setFixedSize(kPlanSize);
    m_planBox = new QVBoxLayout(planArea);
    m_planBox->setContentsMargins(0, 0, 0, 0);
    m_noTables = new QLabel;
    m_noTables->setObjectName(QStringLiteral("moveTable.noTables"));
    m_noTables->setAlignment(Qt::AlignCenter);
    m_noTables->setWordWrap(true);
    // The message shares the box with the plan, which showTables adds later; it shows one and
    // hides the other.
    m_planBox->addWidget(m_noTables);
    content->addWidget(planArea, 0, Qt::AlignHCenter);
    m_pages->addWidget(m_content);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton *cancel = makeButton(ButtonKind::text, QStringLiteral("moveTable.cancel"), QString());
    parts::noDefault(cancel);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    column->addLayout(buttons);
    // The widgets above are built without text; their wording is set here alone, so a new text
    // belongs in this callback to follow the language.
    followLanguage(this, [this, titleLabel, note, cancel](const AppLocalizations &l10n) {
        const QString title =
            l10n.text(QStringLiteral("Move the bill to another table"), QStringLiteral("نقل الفاتورة إلى طاولة أخرى"));
        setWindowTitle(title);
        setAccessibleName(title);
        titleLabel->setText(title);
        note->setText(l10n.text(
            QStringLiteral("Pick a destination table. If it already has a bill, this one joins as a separate bill."),
            QStringLiteral("اختر الطاولة الوجهة. إذا كان لديها فاتورة مفتوحة، تُضاف هذه كفاتورة مستقلة.")));
        m_noTables->setText(l10n.text(QStringLiteral("That table is not on this floor plan."),
                                      QStringLiteral("هذه الطاولة ليست في مخطط الصالة.")));
        setButtonText(cancel, l10n.text(QStringLiteral("Cancel"), QStringLiteral("إلغاء")));
    });
}

// Runs once at construction and again on each change of the floor plan, so it must cope with
// widgets that are already filled. Until there is data, the loading page stays in front.
void MoveTableDialog::showFloorPlan()
{
    const std::optional<FloorsData> &floors = m_floors->current();
    if (!floors) {
        m_pages->setCurrentWidget(m_loading);
        return;
    }
    // Settled once, with the first data, so that a later reload does not undo the floor the user
    // picked. A bill without a table, or with one not in the list, leaves the floor empty for the
    // fallback.
    if (!m_floorChosen) {
        // The floor of the bill's own table, else the first floor.
        m_floorChosen = true;
        for (const RestaurantTable &table : floors->tables)
            if (m_currentTableId && table.id == *m_currentTableId)
                m_floorId = table.floorId;
        if (!m_floorId && !floors->floors.empty())
            m_floorId = floors->floors.front().id;
    }

    // The chips are made again only when the floors change: a chip is never deleted from its own click.
    if (floors->floors != m_chipFloors) {
        m_chipFloors = floors->floors;
        // Cleared along with the chips, so no pointer to a deleted button remains for setChosen.
        m_chipButtons.clear();
        // Taking an item out of the layout passes on the item but does not delete its widget, so
        // both are released here. The trailing stretch has no widget.
        while (QLayoutItem *item = m_chips->takeAt(0)) {
            if (item->widget())
                item->widget()->deleteLater();
            delete item;
        }
        if (floors->floors.size() > 1) {
            for (const RestaurantFloor &floor : floors->floors) {
                QPushButton *chip =
                    parts::choice(QStringLiteral("moveTable.floor.") + QString::number(floor.id), floor.name);
                // The click handler needs its own copy, as the reference to the floor ends with
                // the loop.
                const std::int64_t id = floor.id;
                connect(chip, &QPushButton::clicked, this, [this, id] { pickFloor(id); });
                m_chips->addWidget(chip);
                m_chipButtons.emplace_back(id, chip);
            }
            m_chips->addStretch(1);
        }
    }
    m_chipRow->setVisible(floors->floors.size() > 1);
    for (const auto &[id, chip] : m_chipButtons)
        parts::setChosen(chip, m_floorId == id);
    m_pages->setCurrentWidget(m_content);
    showTables();
}

// Only moves the mark and swaps the tables; the chips stay, so the one whose click is being
// handled survives.
void MoveTableDialog::pickFloor(std::int64_t floorId)
{
    m_floorId = floorId;
    for (const auto &[id, chip] : m_chipButtons)
        parts::setChosen(chip, m_floorId == id);
    showTables();
}

// The plan view is made at the first floor that has tables and then reused, so after a reload the
// tiles of remaining tables are kept and their colours can move. On an empty floor it is hidden,
// not deleted.
void MoveTableDialog::showTables()
{
    const std::optional<FloorsData> &floors = m_floors->current();
    std::vector<RestaurantTable> tables =
        floors && m_floorId ? floors->tablesOf(*m_floorId) : std::vector<RestaurantTable>();
    m_noTables->setVisible(tables.empty());
    if (tables.empty()) {
        if (m_plan)
            m_plan->hide();
        return;
    }
    if (!m_plan) {
        m_plan = new FloorPlanView(
            std::move(tables), [this](const RestaurantTable &table) { tapped(table); },
            [this](const RestaurantTable &table) { return std::optional<QColor>(colorOf(table)); },
            [this](const RestaurantTable &table) { return captionOf(table); }, 18);
        m_plan->setObjectName(QStringLiteral("moveTable.plan"));
        m_planBox->addWidget(m_plan);
    } else {
        m_plan->setTables(std::move(tables));
    }
    m_plan->show();
}

// The bill's own table comes first, even if it has bills. With current table 5 and bills on 5 and
// 8, table 5 gets the current colour, 8 busy and 9 free.
QColor MoveTableDialog::colorOf(const RestaurantTable &table) const
{
    if (m_currentTableId && table.id == *m_currentTableId)
        return floor_colors::current;
    return m_bills.contains(table.id) ? floor_colors::busy : floor_colors::free;
}

std::optional<QString> MoveTableDialog::captionOf(const RestaurantTable &table) const
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    if (m_currentTableId && table.id == *m_currentTableId)
        return l10n.text(QStringLiteral("This is the current table."), QStringLiteral("هذه هي الطاولة الحالية."));
    const auto found = m_bills.find(table.id);
    // Without a caption the tile shows its number alone.
    if (found == m_bills.end())
        return std::nullopt;
    return billsText(l10n, found->second.count);
}

// A tap on the bill's own table leaves the dialog open. The choice must be stored before accept,
// because ask reads it once the dialog reports acceptance.
void MoveTableDialog::tapped(const RestaurantTable &table)
{
    if (m_currentTableId && table.id == *m_currentTableId)
        return;
    m_chosen = table;
    accept();
}

void MoveTableDialog::refreshCounts()
{
    // Drafts that have not arrived count as no bills, so tables other than the current one show as
    // free until they do. The map is replaced before the refresh, which asks colorOf and captionOf
    // again for the tables already shown.
    m_bills = m_drafts->current() ? openBillsByTable(*m_drafts->current()) : std::map<std::int64_t, TableBills>();
    if (m_plan)
        m_plan->refresh();
}

} // namespace zarvo
