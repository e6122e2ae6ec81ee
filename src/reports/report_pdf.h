#pragma once

#include "printing/receipt_renderer.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace zarvo {

// Report PDF files: one page per page image of a rendered ticket, each page as wide as 80 mm roll paper and
// as tall as keeps the image's proportions, without margins. The document information holds the title, the
// author "Zarvo POS" and the creation date, where common PDF tools read them.
class ReportPdf {
public:
    // 80 mm at 72 points per inch.
    static constexpr double pageWidth = 226.7716535433071;
    static constexpr const char16_t *author = u"Zarvo POS";

    // The PDF document of the ticket's pages, made at `created`.
    static QByteArray fromTicketNow(const RenderedTicket &ticket, const QString &title, const QDateTime &created);
    static QCoro::Task<QByteArray> fromTicket(const RenderedTicket &ticket, QString title);

    // <documents>/Zarvo POS/reports
    static QString reportsDir(const QString &documentsDir);
    // Writes the bytes to the named file in the reports folder (made with its parents first), flushed to disk;
    // gives the file's path. A file of that name stays: the new one is named "<name> (2).pdf", "(3)" and so on.
    // Fails with FileError.
    static QString save(const QString &documentsDir, const QByteArray &bytes, const QString &fileName);

    // The local time to the minute as file names carry it: 2024-03-05T18-07.
    static QString fileStamp(const QDateTime &local);
    static QString zReportFileName(std::optional<std::int64_t> zNumber, const QDateTime &local);
    static QString xReportFileName(const QDateTime &local);
    static QString consumptionFileName(const QDateTime &local);
};

} // namespace zarvo
