/*
 * Plays a printer spooler for tests: calls are logged as text in `calls` and answered from the
 * public fields a test sets beforehand. Opening a listed printer gives out one fixed handle, and
 * starting a document or closing throws when handed another, so a wrong order stops the test at
 * once. Starting a page, writing and ending ignore their handle, so for them the order shows only
 * in `calls`.
 */
#include "support/scripted_spooler.h"

#include <stdexcept>

namespace zarvo::test {

namespace {

constexpr std::uint32_t errorNotSupported = 50;
constexpr std::uint32_t errorInsufficientBuffer = 122;

} // namespace

bool ScriptedSpooler::openPrinter(const std::u16string &name, Handle *handle)
{
    const QString printer = QString::fromStdU16String(name);
    calls << u"OpenPrinterW("_qs + printer + u")"_qs;
    if (!printers.contains(printer)) {
        // The attempt is already in `calls` by now, so a refused opening is recorded as well.
        m_lastError = openError;
        *handle = 0;
        return false;
    }
    m_open = 0x5150;
    *handle = m_open;
    m_lastError = 0;
    return true;
}

std::uint32_t ScriptedSpooler::startDocPrinter(Handle handle, std::uint32_t level, const DocInfo &info)
{
    if (handle != m_open)
        throw std::logic_error("StartDocPrinterW on a handle that is not open");
    calls << u"StartDocPrinterW(%1, %2, %3%4)"_qs.arg(level).arg(QString::fromStdU16String(info.documentName),
                                                                 QString::fromStdU16String(info.dataType),
                                                                 info.outputFile ? u", to a file"_qs : QString());
    m_lastError = startDocFails ? errorNotSupported : 0;
    return startDocFails ? 0 : 42;
}

bool ScriptedSpooler::startPagePrinter(Handle)
{
    calls << u"StartPagePrinter"_qs;
    return !startPageFails;
}

bool ScriptedSpooler::writePrinter(Handle, const void *data, std::uint32_t size, std::uint32_t *count)
{
    calls << u"WritePrinter(%1)"_qs.arg(size);
    *count = writeReports.value_or(writeFails ? 0 : size);
    // The count and the result are scripted apart: for 12 bytes with `writeReports` at 5 the call
    // succeeds, reports 5 and keeps the first 5. Taking the smaller number keeps a larger report
    // from reading past the data.
    written.append(static_cast<const char *>(data), qsizetype(std::min(*count, size)));
    return !writeFails;
}

bool ScriptedSpooler::endPagePrinter(Handle)
{
    calls << u"EndPagePrinter"_qs;
    return true;
}

bool ScriptedSpooler::endDocPrinter(Handle)
{
    calls << u"EndDocPrinter"_qs;
    return true;
}

bool ScriptedSpooler::closePrinter(Handle handle)
{
    if (handle != m_open)
        throw std::logic_error("ClosePrinter on a handle that is not open");
    calls << u"ClosePrinter"_qs;
    m_open = 0;
    return true;
}

bool ScriptedSpooler::enumPrinters(std::uint32_t flags, std::uint32_t level, std::uint32_t bufferSize,
                                   std::vector<std::u16string> *names, std::uint32_t *needed, std::uint32_t *returned)
{
    calls << u"EnumPrintersW(%1, %2, %3)"_qs.arg(flags).arg(level).arg(bufferSize);
    std::uint32_t bytes = 0;
    // The name counts with its closing zero, two bytes a unit: "Receipt" gives 16 + 8 * 2 = 32.
    for (const QString &printer : printers)
        bytes += std::uint32_t(16 + (printer.size() + 1) * 2);
    *needed = bytes;
    *returned = 0;
    if (!names) {
        // As the real call: asking for the size "fails" when there is something to list.
        m_lastError = bytes ? errorInsufficientBuffer : 0;
        return bytes == 0;
    }
    // Acts on the filling call only; the size query before it still answers normally.
    if (enumFails) {
        m_lastError = enumError;
        return false;
    }
    for (const QString &printer : printers)
        names->push_back(printer.toStdU16String());
    *returned = std::uint32_t(printers.size());
    m_lastError = 0;
    return true;
}

} // namespace zarvo::test
