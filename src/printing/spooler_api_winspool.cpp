// The spooler calls on Windows, straight onto winspool. Elsewhere this file compiles to nothing.
#ifdef _WIN32

#include "printing/spooler_api.h"

#include <windows.h>
#include <winspool.h>

#include <string>
#include <vector>

namespace zarvo {

namespace {

// winspool takes mutable, NUL-terminated UTF-16 strings; wchar_t is 16 bits wide on Windows.
std::vector<wchar_t> wide(const std::u16string &text)
{
    // Copies one UTF-16 unit to one wchar_t and adds the terminator, so "AB" becomes three
    // elements. An empty text still gives one, which keeps data() pointing at a valid empty
    // string.
    std::vector<wchar_t> out(text.begin(), text.end());
    out.push_back(L'\0');
    return out;
}

HANDLE native(SpoolerApi::Handle handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

class WinspoolApi final : public SpoolerApi {
public:
    bool openPrinter(const std::u16string &name, Handle *handle) override
    {
        // An empty name would open the local print server itself rather than fail as an unknown printer.
        if (name.empty()) {
            *handle = 0;
            m_lastError = ERROR_INVALID_PRINTER_NAME;
            return false;
        }
        std::vector<wchar_t> printer = wide(name);
        HANDLE opened = nullptr;
        const BOOL ok = OpenPrinterW(printer.data(), &opened, nullptr);
        // Read straight after the call, before any other Windows call can replace the thread's
        // error code. On failure `opened` is still null, so the caller gets handle 0.
        m_lastError = ok ? 0 : GetLastError();
        *handle = reinterpret_cast<Handle>(opened);
        return ok != FALSE;
    }

    std::uint32_t startDocPrinter(Handle handle, std::uint32_t level, const DocInfo &info) override
    {
        // `doc` holds only pointers into these three buffers, so they have to stay alive until
        // StartDocPrinterW returns.
        std::vector<wchar_t> document = wide(info.documentName);
        std::vector<wchar_t> output = info.outputFile ? wide(*info.outputFile) : std::vector<wchar_t>();
        std::vector<wchar_t> dataType = wide(info.dataType);
        DOC_INFO_1W doc{};
        doc.pDocName = document.data();
        // Null means no output file, so the document goes to the printer; a pointer to an empty
        // string would not say the same.
        doc.pOutputFile = info.outputFile ? output.data() : nullptr;
        doc.pDatatype = dataType.data();
        // The structure is DOC_INFO_1W whatever `level` says, so callers must pass level 1.
        const DWORD job = StartDocPrinterW(native(handle), level, reinterpret_cast<LPBYTE>(&doc));
        m_lastError = job ? 0 : GetLastError();
        return job;
    }

    bool startPagePrinter(Handle handle) override { return record(StartPagePrinter(native(handle))); }

    bool writePrinter(Handle handle, const void *data, std::uint32_t size, std::uint32_t *written) override
    {
        DWORD count = 0;
        // WritePrinter takes a mutable pointer but only reads the data. The count is handed on
        // even when the call fails, so the caller can report how much went through.
        const BOOL ok = WritePrinter(native(handle), const_cast<void *>(data), size, &count);
        *written = count;
        return record(ok);
    }

    bool endPagePrinter(Handle handle) override { return record(EndPagePrinter(native(handle))); }
    bool endDocPrinter(Handle handle) override { return record(EndDocPrinter(native(handle))); }
    bool closePrinter(Handle handle) override { return record(ClosePrinter(native(handle))); }

    bool enumPrinters(std::uint32_t flags, std::uint32_t level, std::uint32_t bufferSize,
                      std::vector<std::u16string> *names, std::uint32_t *needed, std::uint32_t *returned) override
    {
        DWORD neededBytes = 0;
        DWORD count = 0;
        if (!names) {
            // With no buffer this fails as soon as there is a printer to list, yet still fills in
            // the size. The caller has to go by `needed`, not by the result.
            const BOOL ok = EnumPrintersW(flags, nullptr, level, nullptr, 0, &neededBytes, &count);
            *needed = neededBytes;
            *returned = count;
            return record(ok);
        }
        // The records and the strings they point at share this one buffer, released on return.
        std::vector<BYTE> buffer(bufferSize);
        // If printers were added since the size was asked for, the buffer is too small: the call
        // fails, `needed` holds the new size and `names` stays untouched.
        const BOOL ok = EnumPrintersW(flags, nullptr, level, buffer.data(), bufferSize, &neededBytes, &count);
        *needed = neededBytes;
        *returned = ok ? count : 0;
        if (!record(ok))
            return false;
        // This cast is right for level 4 only; another level lays its records out differently.
        const auto *records = reinterpret_cast<const PRINTER_INFO_4W *>(buffer.data());
        for (DWORD i = 0; i < count; ++i) {
            const wchar_t *name = records[i].pPrinterName;
            std::u16string text;
            // A null name becomes an empty text instead of being skipped, so the names appended
            // match `returned`.
            for (; name && *name; ++name)
                text.push_back(char16_t(*name));
            names->push_back(std::move(text));
        }
        return true;
    }

    std::uint32_t lastError() override { return m_lastError; }

private:
    bool record(BOOL ok)
    {
        // Takes the result of a winspool call just made; no other Windows call may come between
        // the two, or the cause is lost.
        m_lastError = ok ? 0 : GetLastError();
        return ok != FALSE;
    }

    // Overwritten by each call, successful ones included, so a cause must be fetched before the
    // handle is closed.
    std::uint32_t m_lastError = 0;
};

} // namespace

SpoolerApi &systemSpoolerApi()
{
    static WinspoolApi api;
    return api;
}

} // namespace zarvo

#endif
