// A console program for Windows that checks the spooler calls behind `SpoolerApi` against the real winspool:
// the printer list, a printer that does not exist, and a raw document to a printer the caller names. Exits 0
// when every check passes. scripts/windows-self-test.sh runs it under Wine.
//
//   spooler_self_test.exe                             the list and the unknown printer
//   spooler_self_test.exe --raw-job PRINTER FILE      also sends a raw document to PRINTER through the spooler
//                                                     and writes the bytes it sent to FILE, for the caller to
//                                                     compare with what reached the printer
#include "printing/spooler_api.h"
#include "support/windows_checks.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using zarvo::SpoolerApi;

using namespace zarvo::wincheck;

std::string utf8(const std::u16string &text)
{
    if (text.empty())
        return {};
    const auto *wide = reinterpret_cast<const wchar_t *>(text.data());
    const int units = static_cast<int>(text.size());
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, units, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, units, out.data(), bytes, nullptr, nullptr);
    return out;
}

std::u16string utf16(const wchar_t *text)
{
    std::u16string out;
    for (; *text; ++text)
        out.push_back(char16_t(*text));
    return out;
}

// The printers the spooler lists, as the till asks for them: the size first, then the records.
std::vector<std::u16string> checkPrinterList(SpoolerApi &api)
{
    const std::uint32_t flags = SpoolerApi::enumLocal | SpoolerApi::enumConnections;
    std::uint32_t needed = 0;
    std::uint32_t returned = 0;
    api.enumPrinters(flags, 4, 0, nullptr, &needed, &returned);
    std::vector<std::u16string> names;
    if (needed == 0) {
        std::printf("info printers: none listed\n");
        return names;
    }
    const bool listed = api.enumPrinters(flags, 4, needed, &names, &needed, &returned);
    check(listed, "printer list (error " + std::to_string(listed ? 0 : api.lastError()) + ")");
    check(names.size() == returned, "printer list: " + std::to_string(returned) + " records, as many names");
    for (const std::u16string &name : names)
        std::printf("info printer: %s\n", utf8(name).c_str());
    return names;
}

void checkUnknownPrinter(SpoolerApi &api, const std::u16string &name)
{
    SpoolerApi::Handle handle = 1;
    const bool opened = api.openPrinter(name, &handle);
    const std::uint32_t error = api.lastError();
    // The till turns this answer into its message.
    const std::string message = "Printer \"" + utf8(name) + "\" not found (error " + std::to_string(error) + ").";
    check(!opened && handle == 0 && error == ERROR_INVALID_PRINTER_NAME,
          "open \"" + utf8(name) + "\" refused with ERROR_INVALID_PRINTER_NAME: " + message);
    if (opened)
        api.closePrinter(handle);
}

// Every byte value once, then a receipt's kind of bytes: initialise, text, a cut.
std::vector<unsigned char> rawDocument()
{
    std::vector<unsigned char> bytes;
    for (int value = 0; value < 256; ++value)
        bytes.push_back(static_cast<unsigned char>(value));
    static const char receipt[] = "\x1b@Zarvo POS\r\n\x00\x1a\n\x1dV\x42\x00";
    bytes.insert(bytes.end(), receipt, receipt + sizeof receipt - 1);
    return bytes;
}

void checkRawJob(SpoolerApi &api, const std::u16string &printer, const std::wstring &sentFile)
{
    const std::string name = utf8(printer);
    const std::vector<unsigned char> bytes = rawDocument();
    SpoolerApi::Handle handle = 0;
    const bool opened = api.openPrinter(printer, &handle);
    check(opened, "raw job: open \"" + name + "\" (error " + std::to_string(opened ? 0 : api.lastError()) + ")");
    if (!opened)
        return;
    const SpoolerApi::DocInfo info{u"Zarvo POS", std::nullopt, u"RAW"};
    const std::uint32_t job = api.startDocPrinter(handle, 1, info);
    check(job != 0, "raw job: document started (job " + std::to_string(job) + ")");
    if (job == 0) {
        api.closePrinter(handle);
        return;
    }
    check(api.startPagePrinter(handle), "raw job: page started");
    std::uint32_t written = 0;
    const bool wrote = api.writePrinter(handle, bytes.data(), std::uint32_t(bytes.size()), &written);
    check(wrote && written == bytes.size(),
          "raw job: " + std::to_string(written) + " of " + std::to_string(bytes.size()) + " bytes written");
    check(api.endPagePrinter(handle), "raw job: page ended");
    check(api.endDocPrinter(handle), "raw job: document ended");
    check(api.closePrinter(handle), "raw job: printer closed");

    HANDLE file =
        CreateFileW(sentFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD saved = 0;
    const bool kept = file != INVALID_HANDLE_VALUE &&
                      WriteFile(file, bytes.data(), DWORD(bytes.size()), &saved, nullptr) && saved == bytes.size();
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    check(kept, "raw job: the bytes sent kept for comparison");
}

} // namespace

int main()
{
    int count = 0;
    wchar_t **arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::wstring> options;
    for (int i = 1; arguments && i < count; ++i)
        options.emplace_back(arguments[i]);
    LocalFree(arguments);
    const bool rawJob = !options.empty() && options[0] == L"--raw-job";
    if (!(options.empty() || (rawJob && options.size() == 3))) {
        std::printf("usage: spooler_self_test.exe [--raw-job PRINTER FILE]\n");
        return 2;
    }

    SpoolerApi &api = zarvo::systemSpoolerApi();
    const std::vector<std::u16string> printers = checkPrinterList(api);
    checkUnknownPrinter(api, u"Zarvo POS no such printer");
    checkUnknownPrinter(api, u"");
    if (rawJob) {
        const std::u16string printer = utf16(options[1].c_str());
        bool listed = false;
        for (const std::u16string &name : printers)
            listed = listed || name == printer;
        check(listed, "printer list holds \"" + utf8(printer) + "\"");
        checkRawJob(api, printer, options[2]);
    } else {
        std::printf("info raw job: not sent, no printer that writes to a file or to a CUPS queue was named\n");
    }
    return finish();
}
