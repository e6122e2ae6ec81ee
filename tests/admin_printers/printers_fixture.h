#pragma once

#include "admin/admin_fixture.h"
#include "support/gate.h"

#include "printing/printer_discovery_provider.h"
#include "ui/admin/printer_dialog.h"
#include "ui/admin/printers_page.h"

#include <QMenu>

#include <memory>
#include <stdexcept>

namespace zarvo::test {

// The admin fixture with the printers page at hand and a printer search that never leaves the test: its two
// look-ups answer the lists the test sets, wait on a gate while it is closed, or fail.
class PrintersFixture : public AdminFixture {
protected:
    static constexpr std::int64_t kCounterId = 1; // the fixture's receipt printer
    static constexpr std::int64_t kKitchenId = 2; // the fixture's kitchen printer

    PrintersFixture()
    {
        m_searchGate.open();
        printerDiscoveryProvider(scope()).set(
            {[this] { return lookUp(&foundNetwork); }, [this] { return lookUp(&foundWindows); }});
    }

    PrintersPage *openPage()
    {
        openPanel(AdminSection::printers);
        auto *page = qobject_cast<PrintersPage *>(panel()->page());
        EXPECT_NE(page, nullptr);
        return page;
    }

    // The page's "Add printer" (or a card's edit button), then the dialog it opens.
    PrinterDialog *openDialog(std::optional<std::int64_t> printerId = std::nullopt)
    {
        click(printerId ? QStringLiteral("printers.edit.%1").arg(*printerId) : QStringLiteral("printers.add"));
        return qobject_cast<PrinterDialog *>(waitForDialog(QStringLiteral("printer")));
    }

    // Chooses an entry of a card's menu as a person does: opens the menu, clicks the entry.
    void chooseFromMenu(std::int64_t printerId, const QString &entry)
    {
        click(QStringLiteral("printers.more.%1").arg(printerId));
        auto *menu = find<QMenu>(QStringLiteral("printers.menu.%1").arg(printerId));
        ASSERT_NE(menu, nullptr);
        auto *action = menu->findChild<QAction *>(QStringLiteral("printers.%1.%2").arg(entry).arg(printerId));
        ASSERT_NE(action, nullptr);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    }

    // Closes the dialog the page awaits and runs the turns of the event loop that the page's flow takes to go on
    // from there (the awaiting coroutine resumes on a queued call).
    bool waitForFlowAfter(const QString &dialogKey)
    {
        const bool gone = waitForDialogGone(dialogKey);
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
        return gone;
    }

    TempPlatform &platform() { return dynamic_cast<TempPlatform &>(scope().platform()); }

    std::optional<LocalPrinter> stored(std::int64_t id)
    {
        for (const LocalPrinter &printer : scope().printers().all())
            if (printer.id == id)
                return printer;
        return std::nullopt;
    }

    std::int64_t storePrinter(const QString &name, const QString &role, const QString &connection,
                              std::optional<QString> host, std::int64_t port, std::optional<QString> windowsName,
                              const QString &categories = QStringLiteral("[]"), bool autoPrint = true,
                              bool active = true, std::int64_t paper = 80)
    {
        return scope().printers().save(LocalPrintersCompanion::insert(name, {}, role, connection, host, port,
                                                                      windowsName, paper, QStringLiteral("raster"),
                                                                      false, categories, active, autoPrint));
    }

    // The search's answers.
    QStringList foundWindows;
    QStringList foundNetwork;
    // Set: both look-ups fail with it.
    std::optional<QString> searchFailure;
    Gate &searchGate() { return m_searchGate; }

private:
    QCoro::Task<QStringList> lookUp(const QStringList *answer)
    {
        co_await m_searchGate.passed();
        if (searchFailure)
            throw std::runtime_error(searchFailure->toStdString());
        co_return *answer;
    }

    Gate m_searchGate;
};

} // namespace zarvo::test
