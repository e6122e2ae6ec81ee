#pragma once

#include "support/fake_credential_store.h"
#include "support/manual_ticker.h"
#include "support/scoped_time_zone.h"
#include "support/sell_fixture.h"
#include "support/temp_platform.h"
#include "support/temp_store.h"

#include "data/device_tables.h"
#include "data/master_tables.h"
#include "printing/printer_repository.h"
#include "printing/printer_transport.h"
#include "root/app_scope.h"

#include <QByteArray>

#include <map>
#include <memory>
#include <vector>

namespace zarvo::test {

// What the scope's printers were sent, one entry per job and printer.
struct PrintedJobs {
    std::vector<QByteArray> sent;
    // Every send fails like a printer that is switched off.
    bool failing = false;
};

// Each printer gets its own transport, but they share one PrintedJobs, so the jobs of all printers
// stand in one list in the order sent, and the list outlives the transports.
class RecordingTransport : public PrinterTransport {
public:
    explicit RecordingTransport(std::shared_ptr<PrintedJobs> jobs) : m_jobs(std::move(jobs)) {}
    QCoro::Task<> send(QByteArray bytes) override
    {
        // Checked before recording, so a failed send leaves no entry.
        if (m_jobs->failing)
            throw NetworkPrintException(QStringLiteral("Printer 127.0.0.1:9100: connection refused"));
        m_jobs->sent.push_back(bytes);
        co_return;
    }

private:
    std::shared_ptr<PrintedJobs> m_jobs;
};

// The root over the sales fixture's store (profile, configuration, products, a table), with every timer a manual
// ticker, a clock that stands still, fixed machine facts and recording printers.
class RootFixture : public SellFixture {
protected:
    static inline const QString kAssetDir = QStringLiteral(ZARVO_TEST_DATA_DIR "/assets");

    RootFixture()
    {
        db().insertOrReplace(MasterRecordsCompanion::insert(QStringLiteral("res.company"), 1,
                                                            QStringLiteral(R"({"id": 1, "name": "Café Nour"})")));
        db().insert(MasterRecordsCompanion::insert(QStringLiteral("res.currency"), 1,
                                                   QStringLiteral(R"({"id": 1, "name": "SAR", "symbol": "SR"})")));
        // Built after the rows above are stored, so the scope finds them from its start.
        m_scope = std::make_unique<AppScope>(m_platform, db(), overrides());
    }

    AppScope::Overrides overrides()
    {
        AppScope::Overrides o;
        o.credentialStore = [this] {
            auto store = std::make_unique<FakeCredentialStore>();
            // Taken before ownership goes to the caller; the pointer does not own the store and
            // holds only as long as the store lives.
            m_credentials = store.get();
            return store;
        };
        // Reads m_now at each call, so a test moves the clock by assigning m_now.
        o.clock = [this] { return m_now; };
        o.uuids = [this] { return QStringLiteral("root-uuid-%1").arg(++m_rootUuids); };
        o.tickers = [this](ScopeTimer role) {
            auto ticker = std::make_unique<ManualTicker>();
            // The state is shared with the ticker, so it can be driven after the ticker is given
            // away. A second ticker for the same role replaces the first one's entry.
            m_tickers[role] = ticker->state();
            return ticker;
        };
        o.assetDir = kAssetDir;
        o.hostName = [] { return QStringLiteral("till-front"); };
        o.ipv4Addresses = [] { return QStringList{QStringLiteral("192.168.1.20"), QStringLiteral("10.0.0.5")}; };
        o.appVersion = [] { return QStringLiteral("1.4.2+17"); };
        o.osDescription = [] { return QStringLiteral("linux Debian GNU/Linux 12 (bookworm)"); };
        o.waiterAddress = QHostAddress(QHostAddress::LocalHost);
        o.printerTransports = [jobs = m_jobs](const LocalPrinter &) {
            return std::make_unique<RecordingTransport>(jobs);
        };
        return o;
    }

    AppScope &scope() { return *m_scope; }
    // Writes the present columns into the stored profile.
    void updateProfile(const ServerProfilesCompanion &change)
    {
        db().update(change, Query().eq(QStringLiteral("id"), std::int64_t(1)));
    }
    // Throws std::out_of_range for a role whose ticker was not requested; hasTicker tells
    // beforehand.
    ManualTicker::State &ticker(ScopeTimer role) { return *m_tickers.at(role); }
    bool hasTicker(ScopeTimer role) const { return m_tickers.count(role) > 0; }

    void addReceiptPrinter()
    {
        PrinterRepository(db()).save(LocalPrintersCompanion::insert(
            QStringLiteral("Front"), {}, QStringLiteral("receipt"), QStringLiteral("network"),
            std::optional(QStringLiteral("127.0.0.1")), std::int64_t(9100), std::nullopt, std::int64_t(80),
            QStringLiteral("text"), false, QStringLiteral("[]"), true, false));
    }

    ScopedTimeZone m_zone{"UTC"};
    // Must stay below m_zone: members are initialised in the order declared, so toLocal() runs
    // with UTC set and 13:05Z stays 13:05.
    DateTime m_now = DateTime::fromStoredText(QStringLiteral("2026-03-01T13:05:00.000Z")).toLocal();
    std::shared_ptr<TempPlatform> m_platform = std::make_shared<TempPlatform>();
    std::shared_ptr<PrintedJobs> m_jobs = std::make_shared<PrintedJobs>();
    std::map<ScopeTimer, std::shared_ptr<ManualTicker::State>> m_tickers;
    FakeCredentialStore *m_credentials = nullptr;
    int m_rootUuids = 0;
    // Declared last so that it is destroyed first, while the members its callbacks reach through
    // this still exist.
    std::unique_ptr<AppScope> m_scope;
};

} // namespace zarvo::test
