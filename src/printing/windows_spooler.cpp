#include "printing/windows_spooler.h"

#include <QCoroFuture>
#include <QThreadPool>
#include <QtConcurrent>

#include <exception>
#include <limits>
#include <optional>
#include <vector>

namespace zarvo {

namespace {

QString quoted(const QString &name)
{
    return u'"' + name + u'"';
}

// The one thread spooler calls run on: one at a time, whoever asks, so a spooler implementation never sees two
// calls at once, and the event loop never waits on the spooler.
QThreadPool &spoolerThread()
{
    static QThreadPool pool;
    static const bool once = [] {
        pool.setMaxThreadCount(1);
        pool.setObjectName(QStringLiteral("Print spooler"));
        return true;
    }();
    (void)once;
    return pool;
}

// The result of work on the spooler thread, or its failure, carried back to the caller's thread.
template <class T> struct Outcome {
    std::optional<T> value;
    std::exception_ptr failure;
};

template <class T, class Work> QCoro::Task<T> onSpoolerThread(Work work)
{
    QFuture<Outcome<T>> future = QtConcurrent::run(&spoolerThread(), [work]() mutable {
        Outcome<T> outcome;
        try {
            outcome.value.emplace(work());
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        return outcome;
    });
    Outcome<T> outcome = co_await future;
    if (outcome.failure)
        std::rethrow_exception(outcome.failure);
    co_return std::move(*outcome.value);
}

} // namespace

void WindowsSpooler::sendRaw(const QString &printerName, const QByteArray &bytes) const
{
    SpoolerApi &api = *m_api;
    SpoolerApi::Handle handle = 0;
    if (!api.openPrinter(printerName.toStdU16String(), &handle)) {
        // Taken before anything else can overwrite it.
        const std::uint32_t error = api.lastError();
        throw WindowsPrintException(u"Printer "_qs + quoted(printerName) + u" not found (error "_qs +
                                    QString::number(error) + u")."_qs);
    }

    const SpoolerApi::DocInfo info{documentName, std::nullopt, u"RAW"};
    if (api.startDocPrinter(handle, 1, info) == 0) {
        api.closePrinter(handle);
        throw WindowsPrintException(u"StartDocPrinter failed for "_qs + quoted(printerName) + u"."_qs);
    }
    if (!api.startPagePrinter(handle)) {
        api.endDocPrinter(handle);
        api.closePrinter(handle);
        throw WindowsPrintException(u"StartPagePrinter failed for "_qs + quoted(printerName) + u"."_qs);
    }

    // The spooler counts in 32 bits; a longer stream is sent as far as that count reaches and then
    // reported short, never cut silently.
    const auto size = std::uint32_t(std::min<qsizetype>(bytes.size(), std::numeric_limits<std::uint32_t>::max()));
    const std::vector<unsigned char> buffer(bytes.begin(), bytes.begin() + size);
    std::uint32_t written = 0;
    const bool wrote = api.writePrinter(handle, buffer.data(), size, &written);
    api.endPagePrinter(handle);
    api.endDocPrinter(handle);
    api.closePrinter(handle);
    if (!wrote || written != std::uint64_t(bytes.size())) {
        throw WindowsPrintException(u"Only "_qs + QString::number(written) + u" of "_qs +
                                    QString::number(bytes.size()) + u" bytes reached "_qs + quoted(printerName) +
                                    u"."_qs);
    }
}

QStringList WindowsSpooler::printers() const
{
    SpoolerApi &api = *m_api;
    const std::uint32_t flags = SpoolerApi::enumLocal | SpoolerApi::enumConnections;
    std::uint32_t needed = 0;
    std::uint32_t returned = 0;
    // Only learns the size: this call "fails" by design when there is anything to list.
    api.enumPrinters(flags, 4, 0, nullptr, &needed, &returned);
    if (needed == 0)
        return {};

    std::vector<std::u16string> names;
    if (!api.enumPrinters(flags, 4, needed, &names, &needed, &returned))
        throw WindowsPrintException(u"EnumPrinters failed (error "_qs + QString::number(api.lastError()) + u")"_qs);

    QStringList result;
    for (std::size_t i = 0; i < names.size() && i < returned; ++i)
        result << QString::fromStdU16String(names[i]);
    return result;
}

} // namespace zarvo

namespace zarvo {

QCoro::Task<> WindowsSpooler::sendRawInBackground(QString printerName, QByteArray bytes) const
{
    const WindowsSpooler spooler = *this;
    auto sending = onSpoolerThread<bool>([spooler, printerName, bytes] {
        spooler.sendRaw(printerName, bytes);
        return true;
    });
    co_await std::move(sending);
}

QCoro::Task<QStringList> WindowsSpooler::printersInBackground() const
{
    const WindowsSpooler spooler = *this;
    auto listing = onSpoolerThread<QStringList>([spooler] { return spooler.printers(); });
    co_return co_await std::move(listing);
}

} // namespace zarvo
