/*
 * Runs the till's print jobs as coroutines: a job picks active printers by role, fills a template,
 * then makes and sends the bytes for one printer after the other. Transport failures are caught in
 * send() and collected in the job's PrintReport, while failures in data, templates or rendering
 * leave the job as exceptions. The tasks work on the service's members, so the service must
 * outlive them. Its start and end also clear up marks of kitchen sends that were already answered.
 */
#include "printing/print_service.h"

#include "data/app_database.h"
#include "data/sales_tables.h"
#include "printing/esc_pos.h"
#include "printing/receipt_template.h"
#include "printing/sends_in_flight.h"
#include "printing/session_report_service.h"

#include <QLoggingCategory>
#include <QUuid>

#include <algorithm>

namespace zarvo {

namespace {

Q_LOGGING_CATEGORY(lcPrint, "zarvo.print")

QString transportFailureText(const std::exception &failure)
{
    // A cast to a type the failure does not have gives null, so other exceptions fall through to
    // their what() text.
    if (const auto *network = dynamic_cast<const NetworkPrintException *>(&failure))
        return network->toString();
    if (const auto *spooler = dynamic_cast<const WindowsPrintException *>(&failure))
        return spooler->toString();
    return QString::fromUtf8(failure.what());
}

} // namespace

// The length is given because the pulse contains a zero byte, where a constructor without a length
// would stop.
const QByteArray PrintService::drawerPulse("\x1B\x40\x1B\x70\x00\x19\xFA", 7);

// The builder is given m_clock, since the clock parameter is already moved from by then. Members
// are initialised in the order of their declaration, so m_clock must stay declared before
// m_builder.
PrintService::PrintService(AppDatabase &database, TemplateRepository &templates, QString assetDir,
                           TransportFactory transports, Clock clock, UuidGenerator uuids)
    : m_database(database), m_templates(templates), m_assetDir(std::move(assetDir)), m_clock(std::move(clock)),
      m_builder(database, m_clock), m_printers(database), m_transports(std::move(transports)), m_uuids(std::move(uuids))
{
    if (!m_transports)
        m_transports = [](const LocalPrinter &printer) { return transportFor(printer); };
    if (!m_uuids)
        m_uuids = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); };
    hearStoreWrites();
    takeAnsweredFromFiles();
}

PrintService::~PrintService()
{
    // The till closes: the marks of printed sends that the store refused to take away get one more try here, so the
    // next start finds them gone even where the store took no other write meanwhile.
    if (m_answeredMarks.empty())
        return;
    // An exception that left the destructor would end the program, so a refusal by the store is
    // only logged.
    try {
        removeAnsweredMarks();
    } catch (const std::exception &failure) {
        qCWarning(lcPrint).noquote() << "The marks of answered kitchen sends stay for the next start:"
                                     << failure.what();
    }
}

std::vector<LocalPrinter> PrintService::active(const QString &role)
{
    std::vector<LocalPrinter> printers = m_printers.all();
    std::erase_if(printers, [&](const LocalPrinter &printer) { return !printer.active || printer.role != role; });
    return printers;
}

RBlockList PrintService::blocks(TemplateKind kind, const QVariantMap &data)
{
    return m_templates.templateFor(kind).render(data);
}

// The parameters are taken by value, because the coroutine can pause while the caller's own
// objects change or go. Any print mode other than "text" is rendered as page images.
QCoro::Task<QByteArray> PrintService::bytesFor(LocalPrinter printer, TemplateKind kind, RBlockList blocks,
                                               QString languageCode)
{
    // The send starts here: its rendering and encoding run on a worker and come back to this service.
    const CountedPrinterSend counted;
    if (printer.printMode == u"text")
        co_return EscPos::text(blocks, int(printer.paperWidth));

    const QString dir = m_templates.templateFor(kind).dir();
    const ReceiptRenderer renderer = ReceiptRenderer::forPaper(int(printer.paperWidth), dir, languageCode, m_assetDir);
    QCoro::Task<RenderedTicket> rendering = renderer.render(std::move(blocks));
    RenderedTicket ticket = co_await std::move(rendering);
    std::exception_ptr failure;
    QByteArray bytes;
    try {
        QCoro::Task<QByteArray> encoding = EscPos::ticket(ticket);
        bytes = co_await std::move(encoding);
    } catch (...) {
        // Held back instead of thrown on, so that the pages are released on both paths before the
        // caller sees the failure.
        failure = std::current_exception();
    }
    // The pages are large; they go as soon as they are encoded, also when encoding failed.
    ticket.dispose();
    if (failure)
        std::rethrow_exception(failure);
    co_return bytes;
}

QCoro::Task<RenderedTicket> PrintService::render(TemplateKind kind, QVariantMap data, QString languageCode)
{
    const ReceiptTemplate filled = m_templates.templateFor(kind);
    const ReceiptRenderer renderer =
        ReceiptRenderer::forPaper(previewPaperWidth, filled.dir(), languageCode, m_assetDir);
    QCoro::Task<RenderedTicket> rendering = renderer.render(filled.render(data));
    co_return co_await std::move(rendering);
}

// The printer and the report are references used after the pause, so the caller must keep both
// alive until the task ends. Drawer pulses go through here too, and a printer that took one is
// listed as printed.
QCoro::Task<> PrintService::send(const LocalPrinter &printer, QByteArray bytes, PrintReport &report)
{
    // Kept before sending, so the bytes of a failed job can still be looked at or printed again.
    m_lastJobs[printer.id] = bytes;
    try {
        // Made inside the try, so a printer whose transport cannot even be created counts as
        // failed and the next one still gets its turn. The transport must live until its send has
        // finished.
        std::unique_ptr<PrinterTransport> transport = m_transports(printer);
        QCoro::Task<> sending = transport->send(std::move(bytes));
        co_await std::move(sending);
        report.printed << printer.name;
    } catch (const std::exception &failure) {
        const QString text = printer.name + QStringLiteral(": ") + transportFailureText(failure);
        qCWarning(lcPrint).noquote() << "Print failed on" << text;
        report.failed << text;
    }
}

// The printer list is a reference, so callers keep it as a local and await the task. An empty list
// gives an empty report. A failure in bytesFor() is not caught: it ends the job, and the report is
// lost even if earlier printers have printed.
QCoro::Task<PrintReport> PrintService::sendToEvery(const std::vector<LocalPrinter> &printers, TemplateKind kind,
                                                   RBlockList blocks, QString languageCode)
{
    PrintReport report;
    for (const LocalPrinter &printer : printers) {
        QCoro::Task<QByteArray> making = bytesFor(printer, kind, blocks, languageCode);
        QByteArray bytes = co_await std::move(making);
        QCoro::Task<> sending = send(printer, std::move(bytes), report);
        co_await std::move(sending);
    }
    co_return report;
}

// One cash payment is enough: an order paid 20 by card and 5 in cash counts as paid in cash.
bool PrintService::paidInCash(const QString &orderUuid)
{
    return m_database
        .selectOptional<LocalPayment>(
            Query().eq(QStringLiteral("order_uuid"), orderUuid).eq(QStringLiteral("is_cash"), true).limit(1))
        .has_value();
}

// Without a receipt printer the report is empty and nothing is thrown. In an automatic print of a
// cash sale, a printer with autoPrint gets the receipt, one with only a cash drawer gets the bare
// pulse, and one with neither gets nothing. A reprint goes to every active receipt printer.
QCoro::Task<PrintReport> PrintService::printReceipt(QString orderUuid, bool automatic, QString languageCode)
{
    PrintReport report;
    const std::vector<LocalPrinter> receiptPrinters = active(QStringLiteral("receipt"));
    if (receiptPrinters.empty())
        co_return report;
    const LocalOrder order = m_database.selectSingle<LocalOrder>(Query().eq(QStringLiteral("uuid"), orderUuid));

    // Only the automatic print of a sale paid (partly) in cash opens the drawer; reprints never do.
    const bool drawer = automatic && order.state == u"paid" && paidInCash(orderUuid);
    std::vector<LocalPrinter> jobPrinters;
    std::vector<LocalPrinter> pulseOnly;
    for (const LocalPrinter &printer : receiptPrinters) {
        if (!automatic || printer.autoPrint)
            jobPrinters.push_back(printer);
        else if (drawer && printer.cashDrawer)
            pulseOnly.push_back(printer);
    }
    // The pulses go out before the receipt is built, so these drawers open even if its template
    // then fails.
    for (const LocalPrinter &printer : pulseOnly) {
        QCoro::Task<> sending = send(printer, drawerPulse, report);
        co_await std::move(sending);
    }
    if (jobPrinters.empty())
        co_return report;

    const std::optional<QString> logo = m_templates.logoDataUri();
    const QVariantMap data = m_builder.order(orderUuid, languageCode, logo);
    const RBlockList filled = blocks(TemplateKind::receipt, data);
    for (const LocalPrinter &printer : jobPrinters) {
        // A new list for each printer: the drawer block of one must not reach the next, so the
        // filled blocks stay unchanged.
        RBlockList withDrawer;
        if (drawer && printer.cashDrawer) {
            withDrawer.reserve(filled.size() + 1);
            withDrawer.push_back(DrawerBlock::instance());
        }
        withDrawer.insert(withDrawer.end(), filled.begin(), filled.end());
        QCoro::Task<QByteArray> making = bytesFor(printer, TemplateKind::receipt, std::move(withDrawer), languageCode);
        QByteArray bytes = co_await std::move(making);
        QCoro::Task<> sending = send(printer, std::move(bytes), report);
        co_await std::move(sending);
    }
    co_return report;
}

QCoro::Task<PrintReport> PrintService::printStatement(std::optional<std::int64_t> customerId, QString languageCode)
{
    const std::vector<LocalPrinter> printers = active(QStringLiteral("receipt"));
    // Unlike a receipt or a report, a statement without a printer is an error for the caller.
    if (printers.empty())
        throw NoPrinterException();
    const std::optional<QString> logo = m_templates.logoDataUri();
    const RBlockList filled = blocks(TemplateKind::statement, m_builder.statement(customerId, languageCode, logo));
    QCoro::Task<PrintReport> job = sendToEvery(printers, TemplateKind::statement, filled, languageCode);
    co_return co_await std::move(job);
}

// A given context is printed as it stands; the session and isZ are used only to build the data
// when there is none. Without a printer the job ends before the template is filled, so a broken
// template goes unnoticed.
QCoro::Task<PrintReport> PrintService::printReport(QString sessionUuid, bool isZ, std::optional<QVariantMap> context,
                                                   QString languageCode)
{
    const std::vector<LocalPrinter> printers = active(QStringLiteral("receipt"));
    if (printers.empty())
        co_return PrintReport{};
    QVariantMap data;
    if (context) {
        data = *context;
    } else {
        const SessionSummary summary = SessionReportService(m_database).summary(sessionUuid);
        data = m_builder.report(summary, languageCode, m_templates.logoDataUri(), isZ);
    }
    const RBlockList filled = blocks(TemplateKind::report, data);
    QCoro::Task<PrintReport> job = sendToEvery(printers, TemplateKind::report, filled, languageCode);
    co_return co_await std::move(job);
}

QCoro::Task<PrintReport> PrintService::printConsumption(QVariantMap data, QString languageCode)
{
    // Filled first: a broken template fails the job even without a printer.
    const RBlockList filled = blocks(TemplateKind::consumption, data);
    const std::vector<LocalPrinter> printers = active(QStringLiteral("receipt"));
    QCoro::Task<PrintReport> job = sendToEvery(printers, TemplateKind::consumption, filled, languageCode);
    co_return co_await std::move(job);
}

// Takes the printer as the caller gives it, without looking it up or asking whether it is active,
// so one that is switched off can be tried too.
QCoro::Task<PrintReport> PrintService::testPrint(LocalPrinter printer, QString languageCode)
{
    const RBlockList filled = blocks(TemplateKind::test, m_builder.test(printer, languageCode));
    const std::vector<LocalPrinter> printers{printer};
    QCoro::Task<PrintReport> job = sendToEvery(printers, TemplateKind::test, filled, languageCode);
    co_return co_await std::move(job);
}

QCoro::Task<PrintReport> PrintService::openDrawer()
{
    std::vector<LocalPrinter> printers = active(QStringLiteral("receipt"));
    std::erase_if(printers, [](const LocalPrinter &printer) { return !printer.cashDrawer; });
    if (printers.empty())
        throw NoPrinterException();
    PrintReport report;
    for (const LocalPrinter &printer : printers) {
        // The pulse also becomes the printer's last job and replaces the bytes of the receipt kept
        // there before.
        QCoro::Task<> sending = send(printer, drawerPulse, report);
        co_await std::move(sending);
    }
    co_return report;
}

} // namespace zarvo
