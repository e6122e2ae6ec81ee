/*
 * Runs session and consumption reports through ReportPrinter and checks each place they end up:
 * the network printers, a PDF under the documents folder, the URL opener and the message shown to
 * the user. The fixture supplies the folder, the opener and a fixed clock, so file names and
 * opened URLs are known beforehand. The PDF is saved before it is opened, and the message comes
 * last, so a refused opening leaves a file but no message. Poppler's command-line tools read the
 * finished PDFs back, independently of the code that wrote them.
 */
#include "printing/print_service_fixture.h"

#include "base/files.h"
#include "l10n/app_localizations.h"
#include "look/error_text.h"
#include "reports/report_pdf.h"
#include "reports/report_printer.h"
#include "support/small_disk.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zarvo {
namespace {

using test::FakeNetworkPrinter;
using test::PrintServiceFixture;
using test::runTask;

// What a poppler tool prints for a file.
QString poppler(const QString &tool, const QStringList &arguments)
{
    // Problems come back as text instead of ending the test: empty when the tool is missing,
    // "failed: " and its error output otherwise. The caller's pattern then does not match, and the
    // text appears in the failure.
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        return {};
    QProcess process;
    process.start(program, arguments);
    // The exit code means something only once the process has finished, so the wait is tested
    // first; it is also false when the program could not start.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QStringLiteral("failed: ") + QString::fromUtf8(process.readAllStandardError());
    return QString::fromUtf8(process.readAllStandardOutput());
}

class ReportPrinterTest : public PrintServiceFixture {
protected:
    // ADD_FAILURE, because gtest's fatal assertions return from the function and cannot be used in
    // a constructor.
    ReportPrinterTest()
    {
        if (QStandardPaths::findExecutable(u"pdfinfo"_qs).isEmpty())
            ADD_FAILURE() << "pdfinfo (poppler-utils) is not installed";
    }

    // Builds a new ReportPrinter from the members as they stand, so a test must change m_documents
    // before calling this. The opener and the clock read their members only when they are called.
    // The same opener goes to the sink, and to the printer itself.
    ReportPrinter reports()
    {
        const UrlOpener opener = [this](const QUrl &url) {
            m_opened << url;
            return m_openerAccepts;
        };
        return ReportPrinter(db(), print(), templates(), defaultReportSink(m_documents, opener), opener,
                             [this] { return m_stamp; });
    }
    ShowMessage show()
    {
        return [this](const ReportMessage &message) { m_messages.push_back(message); };
    }
    // An empty name gives the reports folder itself, which the permission and leftover checks use.
    QString reportPath(const QString &name) const
    {
        return QDir(m_documents).filePath(u"Zarvo POS/reports/"_qs + name);
    }

    // Declared before m_documents, whose initialiser asks it for the path.
    QTemporaryDir m_home;
    // Not there yet: the first report makes it.
    QString m_documents = QDir(m_home.path()).filePath(u"Documents"_qs);
    // The 30 seconds do not appear in file names but do appear in the PDF's creation date.
    QDateTime m_stamp{QDate(2024, 3, 5), QTime(18, 7, 30)};
    bool m_openerAccepts = true;
    QList<QUrl> m_opened;
    std::vector<ReportMessage> m_messages;
    AppLocalizationsEn m_english;
    AppLocalizationsAr m_arabic;
};

TEST_F(ReportPrinterTest, ZReportPrintsAndIsSavedOpenedAndAnnouncedWithThePrintersFailures)
{
    FakeNetworkPrinter &counter = addPrinter(u"Counter"_qs, {.mode = u"text"_qs});
    // Nothing listens on this port, so Office fails while Counter prints. The failure must neither
    // stop the report nor go unmentioned.
    addPrinterAt(u"Office"_qs, test::closedPort(), {});
    paidSale(m_session.uuid, {kCoffeeId, kSandwichId});
    LocalSessionsCompanion closed;
    // The number is written straight into the session's row, and it becomes the "0007" of the file
    // name.
    closed.zNumber = std::optional<std::int64_t>(7);
    db().update(closed, Query().eq(u"uuid"_qs, m_session.uuid));

    runTask(reports().printSessionReport(m_english, show(), m_session.uuid, true));

    const QString path = reportPath(u"Z-0007_2024-03-05T18-07.pdf"_qs);
    ASSERT_TRUE(QFile::exists(path));
    // The report and the folders made for it are the till's user's alone.
    const QFile::Permissions ownerAll = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    // QFile also reports what the current user may do, in flags of its own. The mask keeps only
    // the owner, group and other bits, so the comparison is exact.
    const QFile::Permissions anyone = ownerAll | QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFile::permissions(path) & anyone, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(QFile::permissions(reportPath(QString())) & anyone, ownerAll);
    ASSERT_EQ(m_messages.size(), 1u);
    const QStringList lines = m_messages[0].text.split(u'\n');
    // One line for the saved file and one for each printer that failed; Counter worked and adds
    // none.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], u"Report saved: "_qs + path);
    EXPECT_TRUE(lines[1].startsWith(u"Office: "_qs)) << lines[1].toStdString();
    EXPECT_EQ(m_messages[0].actionLabel, u"Open"_qs);
    EXPECT_EQ(m_messages[0].duration, std::chrono::seconds(6));
    EXPECT_EQ(m_opened, QList<QUrl>{QUrl::fromLocalFile(path)});
    // The report was already opened once on saving, so the message's button makes it two.
    m_messages[0].action();
    EXPECT_EQ(m_opened.size(), 2);
    ASSERT_TRUE(counter.waitForJobs(1));
    EXPECT_TRUE(counter.jobs()[0].contains("Caf"));

    const QString info = poppler(u"pdfinfo"_qs, {u"-isodates"_qs, path});
    EXPECT_TRUE(info.contains(QRegularExpression(u"Title: +Z report\n"_qs))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(u"Author: +Zarvo POS\n"_qs))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(u"CreationDate: +2024-03-05T18:07:30"_qs))) << info.toStdString();
    // 80 mm is 80 / 25.4 * 72 = 226.77 points; further digits are allowed for.
    EXPECT_TRUE(info.contains(QRegularExpression(u"Page size: +226.77\\d* x "_qs))) << info.toStdString();

    // The page renders, and holds the report's ink.
    const QString prefix = QDir(m_home.path()).filePath(u"page"_qs);
    // At 72 dots per inch a pixel is one point, so the width should come out near 227. With
    // -singlefile the picture is named by the prefix alone, without a page number.
    poppler(u"pdftoppm"_qs, {u"-r"_qs, u"72"_qs, u"-png"_qs, u"-singlefile"_qs, path, prefix});
    const QImage page(prefix + u".png"_qs);
    ASSERT_FALSE(page.isNull());
    EXPECT_NEAR(page.width(), 227, 1);
    // Counts the pixels darker than mid-grey, so a page that renders blank does not pass.
    int dark = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            dark += qGray(page.pixel(x, y)) < 128;
    EXPECT_GT(dark, 500);
}

TEST_F(ReportPrinterTest, ConsumptionWithoutPrinterIsStillSavedAndSpeaksArabic)
{
    // The message is in the chosen language, but the file name and the PDF's title stay English.
    // No printer is set up, so the text has no failure lines after the path.
    runTask(reports().printConsumptionReport(m_arabic, show(), m_session.uuid));
    const QString path = reportPath(u"Consumption_2024-03-05T18-07.pdf"_qs);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].text, u"حُفظ التقرير: "_qs + path);
    EXPECT_EQ(m_messages[0].actionLabel, u"فتح"_qs);
    const QString info = poppler(u"pdfinfo"_qs, {path});
    EXPECT_TRUE(info.contains(QRegularExpression(u"Title: +Kitchen consumption\n"_qs))) << info.toStdString();
}

TEST_F(ReportPrinterTest, XReportOpenerRefusalReachesTheCallerAndKeepsTheFile)
{
    m_openerAccepts = false;
    EXPECT_THROW(runTask(reports().printSessionReport(m_english, show(), m_session.uuid, false)), FileError);
    EXPECT_TRUE(QFile::exists(reportPath(u"X_2024-03-05T18-07.pdf"_qs)));
    EXPECT_TRUE(m_messages.empty());
}

// A report that fits only in part on a nearly full disk: the disk-full sentence, and no half report left.
TEST_F(ReportPrinterTest, AReportThatDoesNotFitSaysTheDiskIsFull)
{
    test::SmallDisk disk(8 * 1024);
    if (!disk.ready())
        GTEST_SKIP() << "no small disk: " << disk.reason().toStdString();
    // Has to come before reports(), which hands the folder to the sink.
    m_documents = disk.path();
    paidSale(m_session.uuid, {kCoffeeId, kSandwichId});
    try {
        runTask(reports().printSessionReport(m_english, show(), m_session.uuid, false));
        // Not FAIL, which would return here and skip the checks for a leftover file and a message.
        ADD_FAILURE() << "the report was saved";
    } catch (const FileError &failure) {
        EXPECT_TRUE(failure.diskFull()) << failure.what();
        EXPECT_EQ(errorText(m_english, failure),
                  u"The computer's disk is full, so the till cannot save. Free some space and try again."_qs);
        EXPECT_EQ(errorText(m_arabic, failure), u"قرص الجهاز ممتلئ، فلا تستطيع نقطة البيع الحفظ. أفرغ بعض المساحة "
                                                u"وحاول مرة أخرى."_qs);
    }
    EXPECT_EQ(QDir(reportPath(QString())).entryList(QDir::Files), QStringList());
    EXPECT_TRUE(m_messages.empty());
}

TEST(ReportPdf, EveryPageImageIsOnePageEightyMillimetresWide)
{
    // Both images are 576 pixels wide and are scaled to 226.77 points, and the heights follow by
    // the same factor: 400 becomes 157.48 and 1200 becomes 472.44. Each page therefore has its own
    // height.
    QImage top(576, 400, QImage::Format_RGB32);
    top.fill(Qt::white);
    QImage bottom(576, 1200, QImage::Format_RGB32);
    bottom.fill(Qt::black);
    const RenderedTicket ticket{{top, bottom}, false};
    QTemporaryDir dir;
    const QString path = dir.filePath(u"two.pdf"_qs);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ReportPdf::fromTicketNow(ticket, u"X report"_qs, QDateTime::currentDateTime()));
    // Closing writes out what QFile still buffers, before another process reads the file.
    file.close();

    // With a page range pdfinfo gives a size for each page, not just for the first.
    const QString info = poppler(u"pdfinfo"_qs, {u"-f"_qs, u"1"_qs, u"-l"_qs, u"2"_qs, path});
    EXPECT_TRUE(info.contains(QRegularExpression(u"Pages: +2\n"_qs))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(u"Page +1 size: +226.77\\d* x 157.48"_qs))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(u"Page +2 size: +226.77\\d* x 472.44"_qs))) << info.toStdString();
}

// Two X reports in the same minute: the second is saved beside the first as " (2)", and a third as " (3)"; the
// first file is kept as it was.
TEST_F(ReportPrinterTest, ReportsOfOneMinuteAreKeptSideBySide)
{
    paidSale(m_session.uuid, {kCoffeeId});
    runTask(reports().printSessionReport(m_english, show(), m_session.uuid, false));
    const QString first = reportPath(u"X_2024-03-05T18-07.pdf"_qs);
    ASSERT_TRUE(QFile::exists(first));
    QFile firstFile(first);
    ASSERT_TRUE(firstFile.open(QIODevice::ReadOnly));
    const QByteArray firstBytes = firstFile.readAll();
    firstFile.close();

    // Another sale makes the second report differ from the first, so writing over the first file
    // would change its bytes. The fixed clock keeps all three reports in the same minute.
    paidSale(m_session.uuid, {kSandwichId});
    runTask(reports().printSessionReport(m_english, show(), m_session.uuid, false));
    runTask(reports().printSessionReport(m_english, show(), m_session.uuid, false));
    const QString second = reportPath(u"X_2024-03-05T18-07 (2).pdf"_qs);
    const QString third = reportPath(u"X_2024-03-05T18-07 (3).pdf"_qs);
    EXPECT_TRUE(QFile::exists(second));
    EXPECT_TRUE(QFile::exists(third));
    ASSERT_TRUE(firstFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(firstFile.readAll(), firstBytes);
    ASSERT_EQ(m_messages.size(), 3u);
    EXPECT_TRUE(m_messages[1].text.startsWith(u"Report saved: "_qs + second)) << m_messages[1].text.toStdString();
    EXPECT_EQ(m_opened,
              (QList<QUrl>{QUrl::fromLocalFile(first), QUrl::fromLocalFile(second), QUrl::fromLocalFile(third)}));
}

// The 59 seconds are cut off, not rounded up to 18:08. The Z number is padded to at least four
// digits and never shortened: 7 gives 0007, 123456 stays whole, and a missing number gives 0000.
TEST(ReportPdf, FileNamesCarryTheLocalMinute)
{
    const QDateTime at(QDate(2024, 3, 5), QTime(18, 7, 59));
    EXPECT_EQ(ReportPdf::zReportFileName(7, at), u"Z-0007_2024-03-05T18-07.pdf"_qs);
    EXPECT_EQ(ReportPdf::zReportFileName(std::nullopt, at), u"Z-0000_2024-03-05T18-07.pdf"_qs);
    EXPECT_EQ(ReportPdf::zReportFileName(123456, at), u"Z-123456_2024-03-05T18-07.pdf"_qs);
    EXPECT_EQ(ReportPdf::xReportFileName(at), u"X_2024-03-05T18-07.pdf"_qs);
}

} // namespace
} // namespace zarvo
