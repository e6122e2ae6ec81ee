#include "reports/report_pdf.h"

#include "base/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <vector>

namespace zarvo {

namespace {

// Beyond this many reports of one name in one minute something is wrong with the folder.
constexpr int kMaxCopies = 1000;

// A PDF text string in UTF-16BE with its byte-order mark, as hex: any title reads back unchanged.
QByteArray textString(const QString &text)
{
    QByteArray utf16("\xFE\xFF", 2);
    for (const QChar c : text) {
        utf16.append(char(c.unicode() >> 8));
        utf16.append(char(c.unicode() & 0xFF));
    }
    return '<' + utf16.toHex().toUpper() + '>';
}

// D:YYYYMMDDHHmmSS+HH'mm'
QByteArray pdfDate(const QDateTime &time)
{
    const int offset = time.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return "(D:" + time.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + (offset < 0 ? '-' : '+') +
           QByteArray::number(minutes / 60).rightJustified(2, '0') + '\'' +
           QByteArray::number(minutes % 60).rightJustified(2, '0') + "')";
}

QByteArray number(double value)
{
    return QByteArray::number(value, 'f', 4);
}

// Writes numbered objects and the cross-reference table of a classic PDF file.
class PdfFile {
public:
    PdfFile() { m_out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"; }

    int reserve()
    {
        m_offsets.push_back(-1);
        return int(m_offsets.size());
    }
    void object(int id, const QByteArray &body)
    {
        m_offsets[std::size_t(id - 1)] = m_out.size();
        m_out += QByteArray::number(id) + " 0 obj\n" + body + "\nendobj\n";
    }
    void stream(int id, const QByteArray &dictionary, const QByteArray &data)
    {
        m_offsets[std::size_t(id - 1)] = m_out.size();
        m_out += QByteArray::number(id) + " 0 obj\n<<" + dictionary + " /Length " + QByteArray::number(data.size()) +
                 ">>\nstream\n" + data + "\nendstream\nendobj\n";
    }
    QByteArray finish(int root, int info)
    {
        const qsizetype xref = m_out.size();
        m_out += "xref\n0 " + QByteArray::number(qsizetype(m_offsets.size()) + 1) + "\n0000000000 65535 f \n";
        for (const qsizetype offset : m_offsets)
            m_out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
        m_out += "trailer\n<< /Size " + QByteArray::number(qsizetype(m_offsets.size()) + 1) + " /Root " +
                 QByteArray::number(root) + " 0 R /Info " + QByteArray::number(info) + " 0 R >>\nstartxref\n" +
                 QByteArray::number(xref) + "\n%%EOF\n";
        return m_out;
    }

private:
    QByteArray m_out;
    std::vector<qsizetype> m_offsets;
};

// The image's pixels as 8-bit RGB rows, deflated: the lossless content of its PNG form.
QByteArray deflatedRgb(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    QByteArray rows;
    rows.reserve(qsizetype(rgb.width()) * 3 * rgb.height());
    for (int y = 0; y < rgb.height(); ++y)
        rows.append(reinterpret_cast<const char *>(rgb.constScanLine(y)), qsizetype(rgb.width()) * 3);
    // qCompress puts the length in 4 bytes before the zlib stream.
    return qCompress(rows, 6).mid(4);
}

} // namespace

QByteArray ReportPdf::fromTicketNow(const RenderedTicket &ticket, const QString &title, const QDateTime &created)
{
    PdfFile pdf;
    const int catalog = pdf.reserve();
    const int pages = pdf.reserve();
    const int info = pdf.reserve();
    QByteArray kids;
    for (const QImage &image : ticket.pages) {
        if (image.isNull() || image.width() <= 0)
            continue;
        const double height = double(image.height()) * pageWidth / double(image.width());
        const int page = pdf.reserve();
        const int content = pdf.reserve();
        const int picture = pdf.reserve();
        pdf.stream(picture,
                   " /Type /XObject /Subtype /Image /Width " + QByteArray::number(image.width()) + " /Height " +
                       QByteArray::number(image.height()) +
                       " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode",
                   deflatedRgb(image));
        // The image stretched over the whole page, which has its proportions.
        pdf.stream(content, {}, "q " + number(pageWidth) + " 0 0 " + number(height) + " 0 0 cm /Im0 Do Q");
        pdf.object(page, "<< /Type /Page /Parent " + QByteArray::number(pages) + " 0 R /MediaBox [0 0 " +
                             number(pageWidth) + ' ' + number(height) + "] /Resources << /XObject << /Im0 " +
                             QByteArray::number(picture) + " 0 R >> >> /Contents " + QByteArray::number(content) +
                             " 0 R >>");
        kids += QByteArray::number(page) + " 0 R ";
    }
    pdf.object(pages, "<< /Type /Pages /Kids [" + kids.trimmed() + "] /Count " +
                          QByteArray::number(kids.count(" 0 R")) + " >>");
    pdf.object(catalog, "<< /Type /Catalog /Pages " + QByteArray::number(pages) + " 0 R >>");
    pdf.object(info, "<< /Title " + textString(title) + " /Author " + textString(QString::fromUtf16(author)) +
                         " /Creator " + textString(QString::fromUtf16(author)) + " /CreationDate " + pdfDate(created) +
                         " >>");
    return pdf.finish(catalog, info);
}

QCoro::Task<QByteArray> ReportPdf::fromTicket(const RenderedTicket &ticket, QString title)
{
    co_return fromTicketNow(ticket, title, QDateTime::currentDateTime());
}

QString ReportPdf::reportsDir(const QString &documentsDir)
{
    return QDir(documentsDir).filePath(QStringLiteral("Zarvo POS/reports"));
}

QString ReportPdf::save(const QString &documentsDir, const QByteArray &bytes, const QString &fileName)
{
    const QString dir = reportsDir(documentsDir);
    if (!makePrivateFolder(dir))
        throw FileError(QStringLiteral("Cannot create the folder %1").arg(dir).toStdString());
    // A report never replaces another: a second one of the same name (two in the same minute) gets " (2)", and so on.
    const QFileInfo named(fileName);
    const QString base = named.completeBaseName();
    const QString suffix = named.suffix().isEmpty() ? QString() : u"."_qs + named.suffix();
    QString path = QDir(dir).filePath(fileName);
    for (int copy = 2; QFileInfo::exists(path); ++copy) {
        if (copy > kMaxCopies)
            throw FileError(QStringLiteral("Too many reports named %1 in %2").arg(fileName, dir).toStdString());
        path = QDir(dir).filePath(u"%1 (%2)%3"_qs.arg(base).arg(copy).arg(suffix));
    }
    // Written beside and renamed into place, so a failed write never leaves half a report; this user's alone.
    writePrivateFile(path, bytes);
    return path;
}

QString ReportPdf::fileStamp(const QDateTime &local)
{
    return local.toString(QStringLiteral("yyyy-MM-ddTHH-mm"));
}

QString ReportPdf::zReportFileName(std::optional<std::int64_t> zNumber, const QDateTime &local)
{
    return QStringLiteral("Z-") + QString::number(zNumber.value_or(0)).rightJustified(4, u'0') + u'_' +
           fileStamp(local) + QStringLiteral(".pdf");
}

QString ReportPdf::xReportFileName(const QDateTime &local)
{
    return QStringLiteral("X_") + fileStamp(local) + QStringLiteral(".pdf");
}

QString ReportPdf::consumptionFileName(const QDateTime &local)
{
    return QStringLiteral("Consumption_") + fileStamp(local) + QStringLiteral(".pdf");
}

} // namespace zarvo
