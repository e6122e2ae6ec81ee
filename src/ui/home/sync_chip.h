#pragma once

#include "data/live.h"
#include "sync/pending_uploads.h"
#include "ui/home/home_timer.h"

#include <QCoroTask>
#include <QDialog>
#include <QPushButton>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QStackedLayout;
class QVBoxLayout;

namespace zarvo {

class AppLocalizations;
class AppScope;

namespace pending_text {
QString kindLabel(const AppLocalizations &l10n, PendingKind kind);
QString reasonText(const AppLocalizations &l10n, const PendingItem &item);
// "Error" for an item the server refused, "Waiting" otherwise.
QString stateText(const AppLocalizations &l10n, const PendingItem &item);
// The list as plain text for "Copy details": a heading line, then one line per item.
QString detailsText(const AppLocalizations &l10n, const std::vector<PendingItem> &items, const QString &symbol);
} // namespace pending_text

// The app bar's upload state: "<n> to upload" or "All uploaded" (and a text of its own while the count cannot be
// read). A tap starts an upload pass; for a manager a long press, or the pointer resting on it for 5 seconds,
// opens the pending-uploads dialog (one at a time).
class SyncChip : public QPushButton {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds hoverWait{5};

    explicit SyncChip(AppScope &scope, HomeTickers tickers = {}, QWidget *parent = nullptr);
    ~SyncChip() override;

    bool detailsShowing() const { return m_showing; }
    bool hoverWaiting() const { return m_hover.isActive(); }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    QCoro::Task<> details();

    AppScope &m_scope;
    LivePtr<int> m_count;
    OneShot m_hover;
    OneShot m_longPress;
    bool m_longPressed = false;
    bool m_showing = false;
};

// Every record the back office does not hold yet, with why it waits; "Copy details" and "Sync now".
class PendingUploadsDialog : public QDialog {
    Q_OBJECT
public:
    explicit PendingUploadsDialog(AppScope &scope, QWidget *parent = nullptr);

    // The list shown, once loaded.
    const std::optional<std::vector<PendingItem>> &items() const { return m_items; }
    bool syncing() const { return m_syncing; }

Q_SIGNALS:
    void loaded();

private:
    QCoro::Task<> load();
    QCoro::Task<> syncNow();
    void showList();
    void copyDetails();
    QString symbol() const;

    AppScope &m_scope;
    std::optional<std::vector<PendingItem>> m_items;
    bool m_syncing = false;
    int m_loads = 0;
    QLabel *m_title;
    // Why the last upload pass stopped, when it was not the back office's refusal.
    QLabel *m_failure;
    QStackedLayout *m_pages;
    QVBoxLayout *m_rows;
    QWidget *m_rowsHost;
    QLabel *m_empty;
    QPushButton *m_copy;
    QPushButton *m_sync;
};

} // namespace zarvo
