/*
 * Builds a till in the test database and lets tests attach printers that are really loopback
 * listeners. The constructor stores the company and currency rows and opens a session, then a test
 * adds printers by name and prints through the service. Printer rows carry the fake's port, so a
 * job sent to a stored printer ends up in the fake that the test holds. Time comes from a fixed
 * clock in UTC, which keeps printed dates repeatable.
 */
#pragma once

#include "support/fake_network_printer.h"
#include "support/printed_page.h"
#include "support/run_task.h"
#include "support/scoped_time_zone.h"
#include "support/sell_payments_fixture.h"

#include "data/catalog_tables.h"
#include "data/device_tables.h"
#include "data/master_tables.h"
#include "printing/print_service.h"
#include "printing/printer_repository.h"
#include "printing/template_repository.h"

#include <memory>

namespace zarvo::test {

inline const QString kAssetDir = QStringLiteral(ZARVO_TEST_DATA_DIR "/assets");

// A till with a company, a currency, an open session and a print service whose printers are fake network
// printers on loopback.
class PrintServiceFixture : public SellPaymentsFixture {
protected:
    struct PrinterSetup {
        QString role = QStringLiteral("receipt");
        bool cashDrawer = false;
        bool autoPrint = false;
        QString categories = QStringLiteral("[]");
        QString mode = QStringLiteral("raster");
        int paper = 80;
        bool active = true;
    };

    // The members are initialised before this body runs, so the print service already exists when
    // the company and currency rows are written.
    explicit PrintServiceFixture(const QString &folder = {}) : SellPaymentsFixture(folder)
    {
        db().insertOrReplace(MasterRecordsCompanion::insert(
            QStringLiteral("res.company"), 1,
            QStringLiteral(R"({"id": 1, "name": "Café Nour", "vat": "300000000000003"})")));
        db().insert(MasterRecordsCompanion::insert(QStringLiteral("res.currency"), 1,
                                                   QStringLiteral(R"({"id": 1, "name": "SAR", "symbol": "SR"})")));
        m_session = openTill();
    }

    PrintService &print() { return m_print; }
    TemplateRepository &templates() { return m_templates; }

    // A printer on a new fake network printer; gives the fake.
    FakeNetworkPrinter &addPrinter(const QString &name, const PrinterSetup &setup)
    {
        // Each fake is held by pointer, so the returned reference stays valid when later printers
        // make the vector grow.
        m_fakes.push_back(std::make_unique<FakeNetworkPrinter>());
        FakeNetworkPrinter &fake = *m_fakes.back();
        m_ids[name] = addPrinterAt(name, fake.port(), setup);
        return fake;
    }
    // The new id is only returned, not stored under the name, so printerId and movePrinter work
    // just for printers added through addPrinter.
    std::int64_t addPrinterAt(const QString &name, quint16 port, const PrinterSetup &setup)
    {
        return PrinterRepository(db()).save(LocalPrintersCompanion::insert(
            name, {}, setup.role, QStringLiteral("network"), std::optional(QStringLiteral("127.0.0.1")),
            std::int64_t(port), std::nullopt, std::int64_t(setup.paper), setup.mode, setup.cashDrawer, setup.categories,
            setup.active, setup.autoPrint));
    }
    // Throws std::out_of_range for a name that was never added.
    std::int64_t printerId(const QString &name) const { return m_ids.at(name); }
    // Changes the stored port alone; the fake created with the printer keeps its own port.
    void movePrinter(const QString &name, quint16 port)
    {
        LocalPrintersCompanion change;
        change.port = std::int64_t(port);
        db().update(change, Query().eq(QStringLiteral("id"), printerId(name)));
    }
    void setCategories(std::int64_t productId, const QString &json)
    {
        ProductsCompanion change;
        change.posCategIds = json;
        db().update(change, Query().eq(QStringLiteral("id"), productId));
    }

    DateTime now() const { return m_now; }

    // Must stay above m_now, whose toLocal() depends on the zone: 13:05Z stays 13:05 local.
    ScopedTimeZone m_zone{"UTC"};
    DateTime m_now = DateTime::fromStoredText(QStringLiteral("2026-03-01T13:05:00Z")).toLocal();
    TemplateRepository m_templates{db(), assetFileLoader(QStringLiteral(ZARVO_TEST_DATA_DIR))};
    // The clock reads m_now on each call, so a test that assigns m_now moves the service's time
    // too.
    PrintService m_print{db(), m_templates, kAssetDir, {}, [this] { return m_now; }};
    LocalSession m_session;
    std::vector<std::unique_ptr<FakeNetworkPrinter>> m_fakes;
    std::map<QString, std::int64_t> m_ids;
};

} // namespace zarvo::test
