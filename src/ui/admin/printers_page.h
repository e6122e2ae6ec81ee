#pragma once

#include "admin/admin_data.h"
#include "data/device_tables.h"
#include "data/live.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace zarvo {

class AdminPage;
class AppLocalizations;
class AppScope;

// The admin page of this till's printers: every stored printer (kitchen printers first, then by name), each with
// a test print, the printer dialog to edit it, the raw bytes of its last job saved to a file, and deletion after a
// confirmation. Follows the printer list and the admin snapshot's categories; printers stay on this computer.
class PrintersPage : public QWidget {
    Q_OBJECT

public:
    explicit PrintersPage(AppScope &scope, QWidget *parent = nullptr);

    // The card's line under the printer's name: role, place, paper, automatic printing and the kitchen's
    // categories, the empty parts left out, joined by "  ·  ".
    static QString summaryLine(const AppLocalizations &l10n, const LocalPrinter &printer,
                               const std::vector<PosCategory> &categories);
    // The suggested name of the diagnostics file: "zarvo-pos-<name>-last-job.bin", where each character that a
    // file name must not hold (/ \ : * ? " < > | and control characters) becomes "_".
    static QString lastJobFileName(const QString &printerName);

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    QWidget *card(const LocalPrinter &printer, const std::vector<PosCategory> &categories);
    std::vector<PosCategory> categories() const;
    void showMenu(const LocalPrinter &printer, QWidget *button);
    QCoro::Task<> edit(std::optional<LocalPrinter> printer);
    QCoro::Task<> testPrint(LocalPrinter printer);
    QCoro::Task<> saveLastJob(LocalPrinter printer);
    QCoro::Task<> remove(LocalPrinter printer);

    AppScope &m_scope;
    LivePtr<std::vector<LocalPrinter>> m_printers;
    LivePtr<AdminData> m_data;
    AdminPage *m_page;
    QLabel *m_note;
    QWidget *m_list;
    QVBoxLayout *m_listLayout;
};

} // namespace zarvo
