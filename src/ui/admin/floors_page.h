#pragma once

#include "admin/admin_data.h"
#include "base/json.h"
#include "data/live.h"
#include "ui/admin/admin_page.h"
#include "ui/admin/floors_drafts.h"

#include <QCoroTask>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedLayout;

namespace zarvo {

class AppScope;
class FloorsCanvas;
class FloorsInspector;

// The floors and tables designer of the admin panel: the floors as choices, the chosen floor's tables on a canvas
// scaled to fit, and an inspector for the selected table. Table changes stay drafts on the page until "Save layout"
// writes them to the back office one table at a time; "Add floor" writes the new floor at once and keeps the table
// changes. Leaving the page with table changes not yet saved asks first (`UnsavedWork`).
class FloorsPage : public QWidget, public UnsavedWork {
    Q_OBJECT

public:
    explicit FloorsPage(AppScope &scope, QWidget *parent = nullptr);
    ~FloorsPage() override;

    // The drafts (none before the first snapshot and right after they were dropped).
    const std::optional<FloorDrafts> &drafts() const { return m_drafts; }
    std::optional<std::int64_t> selectedFloor() const { return m_selectedFloor; }
    const TableDraft *selectedTable() const;
    bool isSaving() const { return m_saving; }
    FloorsCanvas *canvas() const { return m_canvas; }

    bool hasUnsavedWork() const override;
    QCoro::Task<bool> saveUnsavedWork() override;

Q_SIGNALS:
    // A save pass ended (saved or not), after its snack bar.
    void saveFinished();
    // "Add floor" ended, whatever its outcome.
    void addFloorFinished();

protected:
    void changeEvent(QEvent *event) override;

private:
    void onSnapshot();
    void rebuild();
    void rebuildChoices();
    void refreshCanvas();
    void refreshInspector();
    void retranslate();
    void dropDrafts();
    // Brings back every removed table that still has an open bill, and gives the sentence naming the first such
    // bill; none when no removal holds one back.
    std::optional<QString> keepTablesWithOpenBills();
    void selectFloor(std::int64_t floor);
    void addTable();
    void editSelected(const std::function<void(TableDraft &)> &edit);
    QCoro::Task<> saveLayout();
    QCoro::Task<> addFloor();
    // The page's one write to the back office: the sentence to show, or none when the record was saved (then
    // `record` holds it as the back office returned it).
    QCoro::Task<std::optional<QString>> writeRecord(QString model, Json values, std::optional<std::int64_t> id,
                                                    std::shared_ptr<Json> record);

    AppScope &m_scope;
    LivePtr<AdminData> m_data;
    std::optional<AdminData> m_shown;
    std::optional<FloorDrafts> m_drafts;
    // Counts the times the drafts were dropped, so a pass stops writing into drafts made after it started.
    std::uint64_t m_draftsGeneration = 0;
    std::optional<std::int64_t> m_selectedFloor;
    std::optional<std::int64_t> m_selectedKey;
    bool m_saving = false;

    QStackedLayout *m_stack;
    QWidget *m_loading;
    QLabel *m_failure;
    AdminPage *m_page;
    QPushButton *m_addFloor;
    QPushButton *m_save;
    QWidget *m_choices;
    QHBoxLayout *m_choicesLayout;
    FloorsCanvas *m_canvas;
    FloorsInspector *m_inspector;
    QWidget *m_inspectorCard;
};

} // namespace zarvo
