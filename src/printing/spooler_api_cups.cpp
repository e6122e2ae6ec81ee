// The spooler calls on Linux and other CUPS systems: the same calls mapped onto the CUPS scheduler, so
// a till there prints raw documents to its system printers. On Windows this file compiles to nothing.
#ifndef _WIN32

#include "printing/spooler_api.h"

#include <QDebug>
#include <QString>

#include <cups/cups.h>

#include <memory>
#include <string>

namespace zarvo {

namespace {

std::string utf8(const std::u16string &text)
{
    return QString::fromStdU16String(text).toStdString();
}

// One opened queue: its name, the job made by StartDocPrinter and whether the scheduler took the document.
struct CupsPrinter {
    std::string name;
    std::string document;
    int job = 0;
    bool accepted = false;
};

CupsPrinter &printerOf(SpoolerApi::Handle handle)
{
    return *reinterpret_cast<CupsPrinter *>(handle);
}

// An IPP request to the scheduler; the answer, or null with the failure left in cupsLastError().
std::unique_ptr<ipp_t, decltype(&ippDelete)> ask(ipp_t *request)
{
    return {cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"), &ippDelete};
}

bool succeeded(const std::unique_ptr<ipp_t, decltype(&ippDelete)> &answer)
{
    return answer && ippGetStatusCode(answer.get()) <= IPP_STATUS_OK_CONFLICTING;
}

class CupsApi final : public SpoolerApi {
public:
    bool openPrinter(const std::u16string &name, Handle *handle) override
    {
        *handle = 0;
        const std::string queue = utf8(name);
        // Asks the scheduler alone: looking a name up through the destination list would also browse
        // the local network for printers.
        char uri[HTTP_MAX_URI];
        httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                         queue.c_str());
        ipp_t *request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-name");
        const auto answer = ask(request);
        if (queue.empty() || !succeeded(answer)) {
            m_lastError = failure(answer ? ippGetStatusCode(answer.get()) : cupsLastError());
            return false;
        }
        *handle = reinterpret_cast<Handle>(new CupsPrinter{queue});
        m_lastError = 0;
        return true;
    }

    std::uint32_t startDocPrinter(Handle handle, std::uint32_t, const DocInfo &info) override
    {
        CupsPrinter &printer = printerOf(handle);
        printer.document = utf8(info.documentName);
        printer.job = cupsCreateJob(CUPS_HTTP_DEFAULT, printer.name.c_str(), printer.document.c_str(), 0, nullptr);
        m_lastError = printer.job > 0 ? 0 : failure(cupsLastError());
        return printer.job > 0 ? std::uint32_t(printer.job) : 0;
    }

    // A raw stream has no pages of its own.
    bool startPagePrinter(Handle) override { return ok(); }
    bool endPagePrinter(Handle) override { return ok(); }

    // The document goes to the scheduler whole: only the scheduler's answer after the last byte tells
    // whether it took the job, so the count written is all or nothing.
    bool writePrinter(Handle handle, const void *data, std::uint32_t size, std::uint32_t *written) override
    {
        CupsPrinter &printer = printerOf(handle);
        *written = 0;
        if (cupsStartDocument(CUPS_HTTP_DEFAULT, printer.name.c_str(), printer.job, printer.document.c_str(),
                              CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE) {
            m_lastError = failure(cupsLastError());
            return false;
        }
        const bool sent =
            cupsWriteRequestData(CUPS_HTTP_DEFAULT, static_cast<const char *>(data), size) == HTTP_STATUS_CONTINUE;
        const ipp_status_t status = cupsFinishDocument(CUPS_HTTP_DEFAULT, printer.name.c_str());
        printer.accepted = sent && status <= IPP_STATUS_OK_CONFLICTING;
        if (!printer.accepted) {
            m_lastError = failure(sent ? status : cupsLastError());
            return false;
        }
        *written = size;
        return ok();
    }

    // A job that never got its document would wait in the queue for ever: it is cancelled.
    bool endDocPrinter(Handle handle) override
    {
        CupsPrinter &printer = printerOf(handle);
        if (printer.job > 0 && !printer.accepted &&
            cupsCancelJob2(CUPS_HTTP_DEFAULT, printer.name.c_str(), printer.job, 0) > IPP_STATUS_OK_CONFLICTING) {
            m_lastError = failure(cupsLastError());
            return false;
        }
        return ok();
    }

    bool closePrinter(Handle handle) override
    {
        delete &printerOf(handle);
        return ok();
    }

    bool enumPrinters(std::uint32_t, std::uint32_t, std::uint32_t, std::vector<std::u16string> *names,
                      std::uint32_t *needed, std::uint32_t *returned) override
    {
        *needed = 0;
        *returned = 0;
        ipp_t *request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-name");
        const auto answer = ask(request);
        if (!succeeded(answer)) {
            // No queues at all is no failure.
            const ipp_status_t status = answer ? ippGetStatusCode(answer.get()) : cupsLastError();
            if (status == IPP_STATUS_ERROR_NOT_FOUND)
                return ok();
            m_lastError = failure(status);
            return false;
        }
        std::vector<std::u16string> found;
        std::uint32_t bytes = 0;
        for (ipp_attribute_t *attribute = ippFindAttribute(answer.get(), "printer-name", IPP_TAG_NAME); attribute;
             attribute = ippFindNextAttribute(answer.get(), "printer-name", IPP_TAG_NAME)) {
            const char *name = ippGetString(attribute, 0, nullptr);
            if (!name)
                continue;
            found.push_back(QString::fromUtf8(name).toStdU16String());
            bytes += std::uint32_t((found.back().size() + 1) * sizeof(char16_t));
        }
        *needed = bytes;
        *returned = std::uint32_t(found.size());
        if (names)
            *names = std::move(found);
        return ok();
    }

    std::uint32_t lastError() override { return m_lastError; }

private:
    bool ok()
    {
        m_lastError = 0;
        return true;
    }

    // The scheduler's status; its own words go to the log for whoever looks after the till.
    std::uint32_t failure(ipp_status_t status)
    {
        if (status <= IPP_STATUS_OK_CONFLICTING)
            status = IPP_STATUS_ERROR_NOT_FOUND;
        qDebug().noquote() << "Spooler:" << ippErrorString(status) << "-" << cupsLastErrorString();
        return std::uint32_t(status);
    }

    std::uint32_t m_lastError = 0;
};

} // namespace

SpoolerApi &systemSpoolerApi()
{
    static CupsApi api;
    return api;
}

} // namespace zarvo

#endif
