#include "support/demo_printers.h"

#include "data/app_database.h"
#include "printing/printer_repository.h"
#include "support/printed_page.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QPainter>

#include <algorithm>
#include <cstdio>

namespace zarvo::test {

namespace {

// Room around the printed area, the colour of the paper.
constexpr int kPaperMargin = 24;

// The printable text of a job sent in text mode: the commands the encoder writes are left out, line feeds kept.
QString plainTextOfJob(const QByteArray &job)
{
    QByteArray text;
    for (qsizetype i = 0; i < job.size();) {
        const auto byte = static_cast<unsigned char>(job[i]);
        const auto next = i + 1 < job.size() ? static_cast<unsigned char>(job[i + 1]) : 0;
        if (byte == 0x1B) {
            // ESC @ initialises; ESC p kicks the drawer; ESC a, E and d take one argument.
            i += next == 0x40 ? 2 : next == 0x70 ? 5 : 3;
        } else if (byte == 0x1D) {
            if (next == 0x28 && i + 4 < job.size()) {
                // GS ( k: a QR code's function, its length in the next two bytes.
                const int length =
                    static_cast<unsigned char>(job[i + 3]) + 256 * static_cast<unsigned char>(job[i + 4]);
                i += 5 + length;
            } else {
                // GS V cuts (one or two arguments); GS ! sizes.
                i += next == 0x56 ? 4 : 3;
            }
        } else {
            if (byte == '\n' || byte >= 0x20)
                text.append(char(byte));
            ++i;
        }
    }
    return QString::fromUtf8(text).trimmed();
}

// A small card for a job that printed nothing to look at.
QImage paperNote(const QString &text)
{
    const QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QStringList lines = text.split(u'\n');
    const QFontMetrics metrics(font);
    int width = 320;
    for (const QString &line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    QImage card(width + 2 * kPaperMargin, int(lines.size()) * metrics.lineSpacing() + 2 * kPaperMargin,
                QImage::Format_RGB32);
    card.fill(Qt::white);
    QPainter painter(&card);
    painter.setFont(font);
    painter.setPen(Qt::black);
    int y = kPaperMargin + metrics.ascent();
    for (const QString &line : lines) {
        painter.drawText(kPaperMargin, y, line);
        y += metrics.lineSpacing();
    }
    return card;
}

} // namespace

DemoPrinters::DemoPrinters(const QString &folder, quint16 kitchenPort, quint16 receiptPort)
    : m_folder(folder), m_kitchen(FakeNetworkPrinter::Mode::Accept, QHostAddress::LocalHost, kitchenPort),
      m_receipt(FakeNetworkPrinter::Mode::Accept, QHostAddress::LocalHost, receiptPort)
{
    m_folder.mkpath(QStringLiteral("."));
    m_kitchen.onJob([this](const QByteArray &job) { keep(QStringLiteral("kitchen"), job); });
    m_receipt.onJob([this](const QByteArray &job) { keep(QStringLiteral("receipt"), job); });
}

void DemoPrinters::setUpIn(const QString &storePath) const
{
    QFileInfo(storePath).absoluteDir().mkpath(QStringLiteral("."));
    AppDatabase store(storePath);
    PrinterRepository printers(store);
    const std::vector<LocalPrinter> known = printers.all();
    const auto setUp = [&](const QString &name, const QString &role, quint16 port, const QString &categories) {
        LocalPrintersCompanion printer = LocalPrintersCompanion::insert(name);
        const auto same = std::ranges::find(known, name, &LocalPrinter::name);
        if (same != known.end()) {
            // Only what the demo depends on: where it listens, and that it is on.
            printer = LocalPrintersCompanion();
            printer.id = same->id;
        } else {
            printer.role = role;
            printer.paperWidth = std::int64_t(80);
            printer.printMode = QStringLiteral("raster");
            // The receipt printer has the cash drawer, which opens for cash payments.
            printer.cashDrawer = role == u"receipt"_qs;
            printer.categoryIds = categories;
            printer.autoPrint = true;
        }
        printer.connection = QStringLiteral("network");
        printer.host = std::optional<QString>(QStringLiteral("127.0.0.1"));
        printer.port = std::int64_t(port);
        printer.active = true;
        printers.save(printer);
    };
    setUp(kitchenName, QStringLiteral("kitchen"), kitchenPort(), kitchenCategories);
    setUp(receiptName, QStringLiteral("receipt"), receiptPort(), QStringLiteral("[]"));
}

std::vector<DemoPrinters::Ticket> DemoPrinters::tickets() const
{
    std::vector<Ticket> found;
    for (const QFileInfo &file : m_folder.entryInfoList({QStringLiteral("*.png")}, QDir::Files))
        found.push_back(Ticket{file.fileName(), file.lastModified()});
    // The names begin with the time they were printed and a serial number, so the newest sorts last.
    std::ranges::sort(found, [](const Ticket &a, const Ticket &b) { return a.fileName > b.fileName; });
    return found;
}

QImage DemoPrinters::paperOf(const QByteArray &job)
{
    const QImage page = printedPage(job);
    if (!page.isNull()) {
        QImage paper(page.width() + 2 * kPaperMargin, page.height() + 2 * kPaperMargin, QImage::Format_Grayscale8);
        paper.fill(255);
        QPainter painter(&paper);
        painter.drawImage(kPaperMargin, kPaperMargin, page);
        return paper;
    }
    const QString text = plainTextOfJob(job);
    if (!text.isEmpty())
        return paperNote(text);
    if (job.contains(QByteArray("\x1B\x70", 2)))
        return paperNote(QStringLiteral("(the cash drawer opened)"));
    return paperNote(QStringLiteral("(an empty job of %1 bytes)").arg(job.size()));
}

void DemoPrinters::keep(const QString &role, const QByteArray &job)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QString name = QStringLiteral("%1-%2-%3.png")
                             .arg(now.toString(QStringLiteral("yyyyMMdd-HHmmss")))
                             .arg(++m_serial, 4, 10, QLatin1Char('0'))
                             .arg(role);
    const QString path = m_folder.filePath(name);
    if (!paperOf(job).save(path, "PNG")) {
        std::fprintf(stderr, "Demo printers: cannot write %s\n", qPrintable(path));
        return;
    }
    std::printf("Printed on the %s printer: %s\n", qPrintable(role), qPrintable(path));
    std::fflush(stdout);
    if (m_observer)
        m_observer(name);
}

} // namespace zarvo::test
