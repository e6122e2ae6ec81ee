#pragma once

#include "printing/spooler_api.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace zarvo::test {

// Spooler calls that follow a script and record every call, to check the order of the calls, the
// clean-up and the messages without a real spooler. The printers named in `printers` exist.
class ScriptedSpooler : public SpoolerApi {
public:
    QStringList printers{u"Receipt"_qs};
    std::uint32_t openError = 1801;
    bool startDocFails = false;
    bool startPageFails = false;
    bool writeFails = false;
    // The count WritePrinter reports; all the bytes when not set.
    std::optional<std::uint32_t> writeReports;
    bool enumFails = false;
    std::uint32_t enumError = 1722;

    // "OpenPrinterW(Receipt)", "StartDocPrinterW(1, Zarvo POS, RAW)", "WritePrinter(12)", ...
    QStringList calls;
    QByteArray written;

    bool openPrinter(const std::u16string &name, Handle *handle) override;
    std::uint32_t startDocPrinter(Handle handle, std::uint32_t level, const DocInfo &info) override;
    bool startPagePrinter(Handle handle) override;
    bool writePrinter(Handle handle, const void *data, std::uint32_t size, std::uint32_t *count) override;
    bool endPagePrinter(Handle handle) override;
    bool endDocPrinter(Handle handle) override;
    bool closePrinter(Handle handle) override;
    bool enumPrinters(std::uint32_t flags, std::uint32_t level, std::uint32_t bufferSize,
                      std::vector<std::u16string> *names, std::uint32_t *needed, std::uint32_t *returned) override;
    std::uint32_t lastError() override { return m_lastError; }

private:
    std::uint32_t m_lastError = 0;
    Handle m_open = 0;
};

} // namespace zarvo::test
