#pragma once

// Free of Qt on purpose: the Windows implementation also builds with a bare cross compiler, so it is
// compiled on every run of the tests even where no Windows Qt exists.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zarvo {

// The print spooler's calls, one for one with their winspool namesakes, so that `WindowsSpooler` can
// own the order of the calls, the clean-up and the messages on every platform. The operating system's
// implementation is `systemSpoolerApi()`: winspool on Windows, the CUPS scheduler elsewhere. Tests
// script their own.
class SpoolerApi {
public:
    using Handle = std::uintptr_t;

    struct DocInfo {
        std::u16string documentName;
        std::optional<std::u16string> outputFile;
        std::u16string dataType;
    };

    // EnumPrinters flags.
    static constexpr std::uint32_t enumLocal = 2;
    static constexpr std::uint32_t enumConnections = 4;

    virtual ~SpoolerApi() = default;

    // Each call reports failure as its namesake does (false, or 0 for StartDocPrinter); lastError()
    // right after it gives the cause.
    virtual bool openPrinter(const std::u16string &name, Handle *handle) = 0;
    // The print job's id, 0 when the document was refused.
    virtual std::uint32_t startDocPrinter(Handle handle, std::uint32_t level, const DocInfo &info) = 0;
    virtual bool startPagePrinter(Handle handle) = 0;
    virtual bool writePrinter(Handle handle, const void *data, std::uint32_t size, std::uint32_t *written) = 0;
    virtual bool endPagePrinter(Handle handle) = 0;
    virtual bool endDocPrinter(Handle handle) = 0;
    virtual bool closePrinter(Handle handle) = 0;
    // EnumPrinters. With `names` null it only reports in `needed` the bytes a listing takes (and may
    // fail doing so); otherwise it lists into a buffer of `bufferSize` bytes and hands out the
    // printer names of the `returned` records, in the spooler's order.
    virtual bool enumPrinters(std::uint32_t flags, std::uint32_t level, std::uint32_t bufferSize,
                              std::vector<std::u16string> *names, std::uint32_t *needed, std::uint32_t *returned) = 0;
    // The failure code of the last call: GetLastError() on Windows, the IPP status under CUPS.
    virtual std::uint32_t lastError() = 0;
};

// The spooler of the operating system the program was built for.
SpoolerApi &systemSpoolerApi();

} // namespace zarvo
