#include "reports/report_printer.h"

#include "base/files.h"
#include "data/app_database.h"
#include "data/sales_tables.h"
#include "l10n/app_localizations.h"
#include "printing/print_service.h"
#include "printing/receipt_data_builder.h"
#include "printing/session_report_service.h"
#include "printing/template_repository.h"
#include "reports/report_pdf.h"

#include <QDesktopServices>
#include <QLoggingCategory>

namespace zarvo {

namespace {

Q_LOGGING_CATEGORY(lcReports, "zarvo.reports")

enum Kind { sessionReport = 0, consumptionReport = 1 };

QString failureText(const std::exception &failure)
{
    if (const auto *template_ = dynamic_cast<const TemplateException *>(&failure))
        return template_->toString();
    if (const auto *printer = dynamic_cast<const NoPrinterException *>(&failure))
        return printer->toString();
    return QString::fromUtf8(failure.what());
}

} // namespace

UrlOpener systemUrlOpener()
{
    return [](const QUrl &url) { return QDesktopServices::openUrl(url); };
}

namespace {

// A plain function, not a capturing lambda: the coroutine's frame must not refer to a closure that may be gone
// when it resumes.
QCoro::Task<QString> saveAndOpen(QString documentsDir, UrlOpener opener, QByteArray bytes, QString fileName)
{
    const QString path = ReportPdf::save(documentsDir, bytes, fileName);
    if (!opener(QUrl::fromLocalFile(path)))
        throw FileError(QStringLiteral("Cannot open %1").arg(path).toStdString());
    co_return path;
}

} // namespace

ReportSink defaultReportSink(QString documentsDir, UrlOpener opener)
{
    return [documentsDir, opener](QByteArray bytes, QString fileName) {
        return saveAndOpen(documentsDir, opener, std::move(bytes), std::move(fileName));
    };
}

struct ReportPrinter::Texts {
    QString languageCode;
    QString saved;
    QString printingFailed;
    QString open;
};

ReportPrinter::ReportPrinter(AppDatabase &database, PrintService &print, TemplateRepository &templates, ReportSink sink,
                             UrlOpener opener, Clock clock)
    : m_database(database), m_print(print), m_templates(templates), m_sink(std::move(sink)),
      m_opener(std::move(opener)), m_clock(std::move(clock))
{
}

QCoro::Task<> ReportPrinter::printSessionReport(const AppLocalizations &localizations, ShowMessage show,
                                                QString sessionUuid, bool isZ)
{
    // Everything needed of the caller's localisation is copied before the first wait.
    Texts texts{localizations.localeName(),
                localizations.text(QStringLiteral("Report saved: "), QStringLiteral("حُفظ التقرير: ")),
                localizations.text(QStringLiteral("Printing failed: "), QStringLiteral("فشلت الطباعة: ")),
                localizations.text(QStringLiteral("Open"), QStringLiteral("فتح"))};
    QCoro::Task<> running = export_(std::move(texts), std::move(show), sessionReport, std::move(sessionUuid), isZ);
    co_await std::move(running);
}

QCoro::Task<> ReportPrinter::printConsumptionReport(const AppLocalizations &localizations, ShowMessage show,
                                                    QString sessionUuid)
{
    Texts texts{localizations.localeName(),
                localizations.text(QStringLiteral("Report saved: "), QStringLiteral("حُفظ التقرير: ")),
                localizations.text(QStringLiteral("Printing failed: "), QStringLiteral("فشلت الطباعة: ")),
                localizations.text(QStringLiteral("Open"), QStringLiteral("فتح"))};
    QCoro::Task<> running =
        export_(std::move(texts), std::move(show), consumptionReport, std::move(sessionUuid), false);
    co_await std::move(running);
}

QCoro::Task<> ReportPrinter::export_(Texts texts, ShowMessage show, int kind, QString sessionUuid, bool isZ)
{
    const QString language = texts.languageCode;
    ReceiptDataBuilder builder(m_database);
    QVariantMap data;
    if (kind == sessionReport) {
        const SessionSummary summary = SessionReportService(m_database).summary(sessionUuid);
        data = builder.report(summary, language, m_templates.logoDataUri(), isZ);
    } else {
        data = builder.consumption(sessionUuid, language);
    }

    // Printing never stops the export: its failures become lines under the message.
    QStringList failures;
    try {
        QCoro::Task<PrintReport> printing = kind == sessionReport
                                                ? m_print.printReport(sessionUuid, isZ, data, language)
                                                : m_print.printConsumption(data, language);
        const PrintReport report = co_await std::move(printing);
        failures = report.failed;
    } catch (const std::exception &failure) {
        qCWarning(lcReports).noquote() << "Report printing failed:" << failureText(failure);
        failures << texts.printingFailed + failureText(failure);
    }

    const TemplateKind templateKind = kind == sessionReport ? TemplateKind::report : TemplateKind::consumption;
    QCoro::Task<RenderedTicket> rendering = m_print.render(templateKind, data, language);
    RenderedTicket ticket = co_await std::move(rendering);
    const QString title = kind == consumptionReport ? QStringLiteral("Kitchen consumption")
                          : isZ                     ? QStringLiteral("Z report")
                                                    : QStringLiteral("X report");
    const QDateTime now = m_clock();
    QByteArray pdf;
    try {
        pdf = ReportPdf::fromTicketNow(ticket, title, now);
    } catch (...) {
        ticket.dispose();
        throw;
    }
    ticket.dispose();

    QString fileName;
    if (kind == consumptionReport) {
        fileName = ReportPdf::consumptionFileName(now);
    } else if (isZ) {
        const std::optional<LocalSession> session =
            m_database.selectOptional<LocalSession>(Query().eq(QStringLiteral("uuid"), sessionUuid));
        fileName = ReportPdf::zReportFileName(session ? session->zNumber : std::nullopt, now);
    } else {
        fileName = ReportPdf::xReportFileName(now);
    }

    QCoro::Task<QString> storing = m_sink(std::move(pdf), fileName);
    const QString path = co_await std::move(storing);

    QString text = texts.saved + path;
    for (const QString &failure : failures)
        text += u'\n' + failure;
    const UrlOpener opener = m_opener;
    show(ReportMessage{text, texts.open, [opener, path] { opener(QUrl::fromLocalFile(path)); },
                       std::chrono::seconds(6)});
}

} // namespace zarvo
