#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>

namespace zarvo {

class AppDatabase;
class AppLocalizations;
class PrintService;
class TemplateRepository;

// Stores a report's PDF bytes under a file name and opens it; gives the stored file's path.
using ReportSink = std::function<QCoro::Task<QString>(QByteArray bytes, QString fileName)>;
// Hands a URL to the system's opener; false when it was not accepted.
using UrlOpener = std::function<bool(const QUrl &url)>;

// The system's opener (the desktop's default application for the file).
UrlOpener systemUrlOpener();
// Saves in the reports folder under `documentsDir`, then opens the file and waits for the opener to accept.
ReportSink defaultReportSink(QString documentsDir, UrlOpener opener);

// A message for the screen that started the report: its text, one action and how long it stays.
struct ReportMessage {
    QString text;
    QString actionLabel;
    std::function<void()> action;
    std::chrono::seconds duration{6};
};
using ShowMessage = std::function<void(const ReportMessage &message)>;

// The X, Z and consumption reports of a session: printed on every active receipt printer and, whatever the
// printers did, saved as a PDF file of the same data and opened; the message names the file and every
// printing failure.
class ReportPrinter {
public:
    using Clock = std::function<QDateTime()>;

    ReportPrinter(AppDatabase &database, PrintService &print, TemplateRepository &templates, ReportSink sink,
                  UrlOpener opener, Clock clock = &QDateTime::currentDateTime);

    // Completes once the message has been shown. Failures other than printing's reach the caller.
    QCoro::Task<> printSessionReport(const AppLocalizations &localizations, ShowMessage show, QString sessionUuid,
                                     bool isZ);
    QCoro::Task<> printConsumptionReport(const AppLocalizations &localizations, ShowMessage show, QString sessionUuid);

private:
    struct Texts;
    QCoro::Task<> export_(Texts texts, ShowMessage show, int kind, QString sessionUuid, bool isZ);

    AppDatabase &m_database;
    PrintService &m_print;
    TemplateRepository &m_templates;
    ReportSink m_sink;
    UrlOpener m_opener;
    Clock m_clock;
};

} // namespace zarvo
