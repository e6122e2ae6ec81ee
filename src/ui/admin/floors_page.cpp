/*
 * Runs the floor designer: it shows the tables of one floor, takes edits from the canvas and the
 * inspector, and saves them. Snapshots arrive in onSnapshot, and rebuild makes drafts from one
 * only when there are none, so pending edits outlast a reload. Edits change the drafts first, and
 * the refresh methods then bring the canvas and the inspector up to date. saveLayout sends the
 * pending writes one after another and drops the drafts when it succeeds. Code after a wait first
 * checks that the page still exists and is still shown.
 */
#include "ui/admin/floors_page.h"

#include "admin/save_master.h"
#include "l10n/app_localizations.h"
#include "root/app_scope.h"
#include "sell/sell_service.h"
#include "ui/admin/admin_page.h"
#include "ui/admin/floors_canvas.h"
#include "ui/admin/floors_inspector.h"
#include "ui/admin/printer_dialog.h"
#include "ui/approval/dialog_parts.h"
#include "ui/loader/busy_spinner.h"
#include "ui/widgets/app_style.h"
#include "ui/widgets/common_controls.h"
#include "ui/widgets/dialog_flow.h"
#include "ui/widgets/follow_language.h"
#include "ui/widgets/screen_flow.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace zarvo {

namespace {

// The designer's band keeps this height in pixels; the canvas scales the plan to the room it gets.
constexpr int kBandHeight = 520;
constexpr int kInspectorWidth = 260;

QString floorsTitle(const AppLocalizations &l10n)
{
    return l10n.text(u"Floors & tables"_qs, u"الطوابق والطاولات"_qs);
}

QString addFloorText(const AppLocalizations &l10n)
{
    return l10n.text(u"Add floor"_qs, u"إضافة طابق"_qs);
}

// Sets both together, so the spoken name cannot fall behind the visible text after a language
// change.
void setButtonText(QPushButton *button, const QString &text)
{
    button->setText(text);
    button->setAccessibleName(text);
}

// The save picture of "Save layout": a floppy disc drawn in the given colour.
QIcon saveIcon(const QColor &color, qreal ratio)
{
    // The pixmap holds 18 by 18 logical pixels at the screen's ratio, 36 by 36 device pixels at a
    // ratio of 2, and the ratio is set before the painter opens so the drawing below can use
    // logical coordinates.
    QPixmap pixmap(QSize(18, 18) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath body;
    body.moveTo(2.5, 2.5);
    body.lineTo(12.5, 2.5);
    body.lineTo(15.5, 5.5);
    body.lineTo(15.5, 15.5);
    body.lineTo(2.5, 15.5);
    body.closeSubpath();
    painter.drawPath(body);
    painter.drawRect(QRectF(5.5, 2.5, 6, 4));
    painter.drawRect(QRectF(5, 10, 8, 5.5));
    return QIcon(pixmap);
}

// The values of a new floor.
Json floorValues(const QString &name)
{
    Json values = Json::object();
    values["name"] = name.toStdString();
    return values;
}

// Fits the saved-record callback of saveMaster. The slot is a shared pointer taken by value, so it
// stays alive for this coroutine even if the caller that made it has ended.
QCoro::Task<> keepRecord(std::shared_ptr<Json> slot, Json record)
{
    *slot = std::move(record);
    co_return;
}

} // namespace

FloorsPage::FloorsPage(AppScope &scope, QWidget *parent)
    : QWidget(parent), m_scope(scope), m_data(adminDataProvider(scope).data())
{
    setObjectName(u"floors"_qs);
    m_stack = new QStackedLayout(this);
    m_loading = new QWidget;
    auto *loadingLayout = new QVBoxLayout(m_loading);
    loadingLayout->addWidget(new BusySpinner(36), 0, Qt::AlignCenter);
    m_stack->addWidget(m_loading);
    m_failure = new QLabel;
    m_failure->setObjectName(u"admin.failure"_qs);
    m_failure->setAlignment(Qt::AlignCenter);
    m_failure->setWordWrap(true);
    m_stack->addWidget(m_failure);

    auto *trailing = new QWidget;
    auto *actions = new QHBoxLayout(trailing);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(10);
    m_addFloor = makeButton(ButtonKind::outlined, u"floors.addFloor"_qs, QString());
    m_save = makeButton(ButtonKind::filled, u"floors.save"_qs, QString());
    for (QPushButton *button : {m_addFloor, m_save}) {
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        actions->addWidget(button);
    }
    connect(m_addFloor, &QPushButton::clicked, this,
            [this] { startAction(this, addFloor(), {.finished = [this] { Q_EMIT addFloorFinished(); }}); });
    connect(m_save, &QPushButton::clicked, this, [this] {
        // Set until the action has finished, so a second press cannot start another pass beside
        // the first.
        if (m_saving)
            return;
        m_saving = true;
        m_save->setEnabled(false);
        startAction(this, saveLayout(), {.finished = [this] {
                        m_saving = false;
                        m_save->setEnabled(true);
                        Q_EMIT saveFinished();
                    }});
    });

    m_choices = new QWidget;
    m_choices->setObjectName(u"floors.choices"_qs);
    m_choicesLayout = new QHBoxLayout(m_choices);
    m_choicesLayout->setContentsMargins(0, 0, 0, 0);
    m_choicesLayout->setSpacing(8);

    m_canvas = new FloorsCanvas(
        [this](std::int64_t key) {
            // The inspector follows the press at once, so the table is already the selected one
            // when a drag begins.
            m_selectedKey = key;
            refreshCanvas();
            refreshInspector();
        },
        [this](std::int64_t key, double dx, double dy) {
            // Found by key on each movement, as the drafts may have been dropped since the press;
            // then the movement has no effect.
            if (TableDraft *table = m_drafts ? m_drafts->find(key) : nullptr) {
                FloorDrafts::move(*table, dx, dy);
                // The inspector is left alone here, since it shows no position.
                refreshCanvas();
            }
        });
    auto *canvasCard = new GlassCard(m_canvas, 12);
    canvasCard->setObjectName(u"designer.canvasCard"_qs);

    m_inspector = new FloorsInspector(
        {.step = [this](TableStepper stepper,
                        bool plus) { editSelected([&](TableDraft &t) { FloorDrafts::step(t, stepper, plus); }); },
         .shape =
             [this](const QString &shape) { editSelected([&](TableDraft &t) { FloorDrafts::setShape(t, shape); }); },
         .color =
             [this](const QString &color) { editSelected([&](TableDraft &t) { FloorDrafts::setColor(t, color); }); },
         .remove =
             [this] {
                 // editSelected refreshes while the table is still selected, and a removed draft
                 // can still be found by its key. Only clearing the key and refreshing again hides
                 // the inspector.
                 editSelected([](TableDraft &t) { FloorDrafts::remove(t); });
                 m_selectedKey.reset();
                 refreshCanvas();
                 refreshInspector();
             }});
    auto *inspectorCard = new GlassCard(m_inspector, 16);
    inspectorCard->setObjectName(u"designer.inspectorCard"_qs);
    inspectorCard->setFixedWidth(kInspectorWidth);
    // Its room stays while no table is chosen, so choosing one (the press that starts a drag) leaves the plan's
    // scale as it was.
    QSizePolicy keepsRoom = inspectorCard->sizePolicy();
    keepsRoom.setRetainSizeWhenHidden(true);
    inspectorCard->setSizePolicy(keepsRoom);
    m_inspectorCard = inspectorCard;

    auto *band = new QWidget;
    band->setObjectName(u"designer.band"_qs);
    band->setFixedHeight(kBandHeight);
    auto *bandLayout = new QHBoxLayout(band);
    bandLayout->setContentsMargins(0, 0, 0, 0);
    bandLayout->setSpacing(14);
    bandLayout->addWidget(canvasCard, 1);
    bandLayout->addWidget(inspectorCard);

    auto *gap = new QWidget;
    gap->setFixedHeight(4);
    m_page = new AdminPage(AppIcons::tables, QString(), {m_choices, gap, band}, trailing);
    m_stack->addWidget(m_page);
    // Needs the page, the inspector and the row of floors, so it runs after all of them have been
    // built.
    retranslate();

    connect(m_data.get(), &LiveBase::changed, this, &FloorsPage::onSnapshot);
    // The data may already be there and then sends no change signal, so its present state is taken
    // up directly.
    onSnapshot();
}

FloorsPage::~FloorsPage() = default;

const TableDraft *FloorsPage::selectedTable() const
{
    // Null without drafts, without a selection, or when the key has no draft any more.
    return m_drafts && m_selectedKey ? m_drafts->find(*m_selectedKey) : nullptr;
}

void FloorsPage::onSnapshot()
{
    // An error replaces the designer even when an earlier snapshot was on screen. The drafts are
    // not touched and show again with the next good snapshot.
    if (m_data->hasError()) {
        m_failure->setText(m_data->errorText());
        m_stack->setCurrentWidget(m_failure);
        return;
    }
    if (!m_data->current()) {
        // While it loads again, the snapshot before stays on screen.
        if (!m_shown)
            m_stack->setCurrentWidget(m_loading);
        return;
    }
    m_shown = *m_data->current();
    rebuild();
    m_stack->setCurrentWidget(m_page);
}

void FloorsPage::rebuild()
{
    if (!m_shown)
        return;
    // The drafts are made from a snapshot once; later snapshots leave them alone until they are dropped.
    if (!m_drafts)
        m_drafts = FloorDrafts::fromSnapshot(*m_shown);
    // The first floor is chosen only while none is; a later snapshot does not move the user to
    // another floor.
    if (!m_selectedFloor && !m_shown->floors.empty())
        m_selectedFloor = m_shown->floors.front().id;
    // The selected draft may have left the lists, for instance after its removal was saved.
    if (!selectedTable())
        m_selectedKey.reset();
    rebuildChoices();
    refreshCanvas();
    refreshInspector();
}

void FloorsPage::rebuildChoices()
{
    // Takes out the spacing and stretch items as well as the buttons, so repeated calls do not
    // pile them up.
    while (QLayoutItem *item = m_choicesLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Hidden at once but deleted later: selectFloor gets here from the click of one of
            // these very buttons, which must not be destroyed during its own signal.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    if (!m_shown)
        return;
    const AppLocalizations &l10n = AppLocalizations::of(this);
    bool selectedListed = false;
    for (const RestaurantFloor &floor : m_shown->floors) {
        QPushButton *choice = dialog_parts::choice(u"floors.floor.%1"_qs.arg(floor.id), floor.name);
        choice->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        const bool chosen = m_selectedFloor == floor.id;
        selectedListed = selectedListed || chosen;
        dialog_parts::setChosen(choice, chosen);
        // Copied for the click handler, because the floor belongs to m_shown, which the next
        // snapshot replaces.
        const std::int64_t id = floor.id;
        connect(choice, &QPushButton::clicked, this, [this, id] { selectFloor(id); });
        m_choicesLayout->addWidget(choice);
    }
    // "Add table" needs a floor that the snapshot lists; if the selected one is gone, the button
    // is left out.
    if (selectedListed) {
        auto *add = makeButton(ButtonKind::text, u"floors.addTable"_qs, l10n.text(u"Add table"_qs, u"إضافة طاولة"_qs));
        add->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setLineGlyph(add, LineGlyph::plus, 18);
        connect(add, &QPushButton::clicked, this, &FloorsPage::addTable);
        m_choicesLayout->addSpacing(6);
        m_choicesLayout->addWidget(add);
    }
    m_choicesLayout->addStretch(1);
}

void FloorsPage::refreshCanvas()
{
    // These point into the drafts' own lists and are collected afresh for each refresh, since
    // adding or erasing a table can move its neighbours.
    std::vector<const TableDraft *> tables;
    if (m_drafts && m_selectedFloor) {
        const std::vector<TableDraft> &list = m_drafts->tablesOf(*m_selectedFloor);
        tables.reserve(list.size());
        for (const TableDraft &table : list)
            if (!table.removed)
                tables.push_back(&table);
    }
    // Without drafts or a floor the list is empty, which clears the canvas.
    m_canvas->setTables(tables, m_selectedKey);
}

void FloorsPage::refreshInspector()
{
    const TableDraft *table = selectedTable();
    // Filled before it is made visible, so it does not appear with the values of the table before.
    if (table)
        m_inspector->setTable(*table);
    m_inspectorCard->setVisible(table != nullptr);
}

void FloorsPage::retranslate()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    m_page->sectionTitle()->titleLabel()->setText(floorsTitle(l10n));
    setButtonText(m_addFloor, addFloorText(l10n));
    setLineGlyph(m_addFloor, LineGlyph::plus, 18);
    setButtonText(m_save, l10n.text(u"Save layout"_qs, u"حفظ المخطط"_qs));
    m_save->setIcon(saveIcon(appThemeInForce().colors.onPrimary, devicePixelRatioF()));
    m_save->setIconSize(QSize(18, 18));
    m_inspector->retranslate();
    // The floor row has no texts of its own to update in place; rebuilding it makes "Add table" in
    // the new language.
    rebuildChoices();
}

void FloorsPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The event can arrive while the constructor is still at work, before there is a page to
    // translate.
    if (event->type() == QEvent::LanguageChange && m_page)
        retranslate();
}

void FloorsPage::dropDrafts()
{
    m_drafts.reset();
    // Keys start again at 1 in each set of drafts, so an old key could point to a different table
    // in the next set.
    m_selectedKey.reset();
    // A save pass compares this count with the one it started from and stops once its drafts are
    // gone.
    ++m_draftsGeneration;
}

void FloorsPage::selectFloor(std::int64_t floor)
{
    m_selectedFloor = floor;
    // Only the selection is dropped; the drafts of the floor left behind keep their edits, and a
    // save covers every floor.
    m_selectedKey.reset();
    rebuildChoices();
    refreshCanvas();
    refreshInspector();
}

void FloorsPage::addTable()
{
    if (!m_drafts || !m_selectedFloor)
        return;
    // The key is read from the returned reference at once, since a later addition may move the
    // draft. The new table is selected, so the inspector opens on it.
    m_selectedKey = m_drafts->addTable(*m_selectedFloor).key;
    refreshCanvas();
    refreshInspector();
}

// The one way in for the inspector's edits: without a selected draft nothing happens, otherwise
// the canvas and the inspector both show the result.
void FloorsPage::editSelected(const std::function<void(TableDraft &)> &edit)
{
    TableDraft *table = m_drafts && m_selectedKey ? m_drafts->find(*m_selectedKey) : nullptr;
    if (!table)
        return;
    edit(*table);
    refreshCanvas();
    refreshInspector();
}

QCoro::Task<> FloorsPage::saveLayout()
{
    QPointer<FloorsPage> self(this);
    // Remembered so that the pass never reports a write to a newer set of drafts.
    const std::uint64_t generation = m_draftsGeneration;
    std::optional<QString> failure;
    // The pass goes on until no draft needs a write: a table added or edited during the pass is written by it too,
    // so a pass that succeeds loses nothing when it drops the drafts. Each write is awaited before the next.
    while (m_drafts && generation == m_draftsGeneration) {
        // A table whose bill is still open stays: its bill would leave the floor plan with it. Asked before each
        // write, so a refusal at the start sends nothing, and a table removed during the pass is caught too.
        if (const std::optional<QString> kept = keepTablesWithOpenBills()) {
            failure = kept;
            break;
        }
        // A copy that outlives the wait. It carries the revision that was sent, which written
        // compares with the draft's revision by then.
        const std::optional<FloorDrafts::Write> write = m_drafts->nextWrite();
        if (!write)
            break;
        auto record = std::make_shared<Json>();
        std::optional<QString> answer = co_await writeRecord(u"restaurant.table"_qs, write->values, write->id, record);
        // The page can be destroyed during the wait, so this check comes before any member is
        // used.
        if (!self || !stillShown(self.data()))
            co_return;
        // The pass ends at the first failed write. Tables already written are no longer pending,
        // and the failed one keeps its changes, so the next pass starts with it.
        if (answer) {
            failure = std::move(answer);
            break;
        }
        // Written: the draft keeps the id the back office gave it and is no longer pending, so a later pass
        // never writes it again (a creation least of all).
        if (m_drafts && generation == m_draftsGeneration)
            m_drafts->written(*write, *record);
    }
    const AppLocalizations &l10n = AppLocalizations::of(this);
    if (failure) {
        showSnack(this, *failure);
        co_return;
    }
    // Rebuilt from a snapshot read after the last write.
    adminDataProvider(m_scope).invalidate();
    // The drafts have to go before onSnapshot: rebuild makes new ones only when there are none, so
    // kept drafts would hide the new snapshot.
    dropDrafts();
    onSnapshot();
    showSnack(this, l10n.text(u"Layout saved"_qs, u"حُفظ المخطط"_qs));
}

// Takes back the removal of tables that hold an open bill and returns the text to show, or nothing
// when no removal was refused.
std::optional<QString> FloorsPage::keepTablesWithOpenBills()
{
    if (!m_drafts)
        return std::nullopt;
    std::optional<QString> refusal;
    std::vector<TableDraft *> kept;
    for (const auto &[floor, tables] : m_drafts->floors()) {
        for (const TableDraft &table : tables) {
            // A table that was never stored has no id to look up a bill by.
            if (!table.removed || !table.id)
                continue;
            const std::optional<LocalOrder> bill = m_scope.sellService().openBillAt(*table.id);
            if (!bill)
                continue;
            // The drafts are only read in this loop, so the pointers hold until the flags are
            // reset below.
            kept.push_back(m_drafts->find(table.key));
            // The message names the first table only, but all are kept: with bills on tables 4 and
            // 9 it speaks of 4, and both return.
            if (!refusal) {
                const AppLocalizations &l10n = AppLocalizations::of(this);
                const QString number = QString::number(table.number);
                // Number and bill name go in with one call, so a "%1" inside the bill's name would
                // not be taken for a placeholder.
                refusal = l10n.text(u"Table %1 holds the open bill %2, so it stays on the floor plan. Pay, move or "
                                    u"cancel that bill before removing the table."_qs,
                                    u"على الطاولة %1 الفاتورة المفتوحة %2، لذا تبقى في المخطط. ادفع تلك الفاتورة أو "
                                    u"انقلها أو ألغها قبل إزالة الطاولة."_qs)
                              .arg(number, bill->name);
            }
        }
    }
    // Back on the canvas, so the rest of the layout can be saved without them.
    for (TableDraft *table : kept)
        table->removed = false;
    // The returned tables still count as changed from their removal, so the next pass writes their
    // values.
    if (!kept.empty()) {
        refreshCanvas();
        refreshInspector();
    }
    return refusal;
}

QCoro::Task<> FloorsPage::addFloor()
{
    auto *dialog = new QDialog(window());
    dialog->setObjectName(u"floor"_qs);
    dialog->setFixedWidth(400);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    auto *heading = new QLabel;
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPixelSize(20);
    heading->setFont(bold);
    column->addWidget(heading);
    QLineEdit *name = dialog_parts::field(column, u"floor.name"_qs, QString(), false, false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton *cancel = makeButton(ButtonKind::text, u"floor.cancel"_qs, QString());
    QPushButton *save = makeButton(ButtonKind::filled, u"floor.save"_qs, QString());
    dialog_parts::noDefault(cancel);
    dialog_parts::noDefault(save);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(save, &QPushButton::clicked, dialog, &QDialog::accept);
    // Return accepts the dialog just as "Save" does. An empty name can be accepted too; it is
    // sorted out after the dialog closes.
    connect(name, &QLineEdit::returnPressed, dialog, &QDialog::accept);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    column->addLayout(buttons);
    // The controls were made without texts, and this function gives them their wording. It copies
    // the pointers rather than referring to this method's variables.
    followLanguage(dialog, [=](const AppLocalizations &l10n) {
        const QString title = addFloorText(l10n);
        dialog->setWindowTitle(title);
        dialog->setAccessibleName(title);
        heading->setText(title);
        dialog_parts::setFieldCaption(name, l10n.text(u"Name"_qs, u"الاسم"_qs));
        setButtonText(cancel, l10n.text(u"Cancel"_qs, u"إلغاء"_qs));
        setButtonText(save, l10n.text(u"Save"_qs, u"حفظ"_qs));
    });
    // The focus is set once the event loop runs again, with the dialog open. As the timer's
    // context, the field cancels the call if it is destroyed first.
    QTimer::singleShot(0, name, [name] { name->setFocus(); });

    QPointer<FloorsPage> self(this);
    const std::optional<int> result = co_await awaitDialog(dialog);
    // Read before the dialog is deleted, as the field belongs to it. A name of blanks alone
    // becomes empty and counts as no name.
    const QString floorName = name->text().trimmed();
    delete dialog;
    // Cancelling, an empty name, or a page that is gone or no longer shown ends here with nothing
    // written.
    if (result != QDialog::Accepted || floorName.isEmpty() || !self || !stillShown(self.data()))
        co_return;

    auto record = std::make_shared<Json>();
    const std::optional<QString> failure =
        co_await writeRecord(u"restaurant.floor"_qs, floorValues(floorName), std::nullopt, record);
    if (!self || !stillShown(self.data()))
        co_return;
    if (failure)
        showSnack(this, *failure);
    // The table changes stay drafts: the new floor joins them with the next snapshot.
    onSnapshot();
}

bool FloorsPage::hasUnsavedWork() const
{
    // Asks the same question as the save pass, so a table added and removed again before saving
    // does not count, while a value stepped up and back down does.
    return m_drafts && m_drafts->nextWrite().has_value();
}

QCoro::Task<bool> FloorsPage::saveUnsavedWork()
{
    QPointer<FloorsPage> self(this);
    co_await saveLayout();
    // True only when the page still exists and nothing is pending. A failed or refused write
    // leaves its draft pending and so gives false.
    co_return self && !self->hasUnsavedWork();
}

// Creates a record without an id and updates the one with the given id. The answer is empty on
// success and otherwise the text to show; the saved record arrives in the shared slot, which the
// callback keeps alive.
QCoro::Task<std::optional<QString>> FloorsPage::writeRecord(QString model, Json values, std::optional<std::int64_t> id,
                                                            std::shared_ptr<Json> record)
{
    return saveMaster(m_scope, this, std::move(model), std::move(values), id,
                      [record](Json saved) { return keepRecord(record, std::move(saved)); });
}

} // namespace zarvo
