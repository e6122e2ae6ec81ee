#pragma once

#include "data/device_tables.h"
#include "data/live.h"

#include <QString>
#include <QWidget>

#include <vector>

class QVBoxLayout;

namespace zarvo {

class AdminPage;
class AppLocalizations;
class AppScope;

// The approvals section of the admin panel: the newest 200 approval records, newest first, with who approved for
// whom and whether each has reached the back office. Follows the store live.
class ApprovalsPage : public QWidget {
    Q_OBJECT

public:
    explicit ApprovalsPage(AppScope &scope, QWidget *parent = nullptr);

    // The row's title: the action's text, and the order name when there is one.
    static QString title(const AppLocalizations &l10n, const ApprovalLog &record);
    // The row's subtitle: the local time, the detail when there is one, and the approver (for the requester).
    static QString subtitle(const AppLocalizations &l10n, const ApprovalLog &record);

protected:
    void changeEvent(QEvent *event) override;

private:
    void rebuild();

    LivePtr<std::vector<ApprovalLog>> m_records;
    AdminPage *m_page;
    QWidget *m_body;
    QVBoxLayout *m_bodyColumn;
};

} // namespace zarvo
