/*
 * Times the two stages of making a receipt apart from each other: parsing the template, and
 * turning a parsed template with its data into printer bytes. Template text, logo and order data
 * are all built in memory before the timed loops, so the second benchmark covers neither parsing
 * nor the making of its input.
 */
#include "bench_main.h"

#include "printing/esc_pos.h"
#include "printing/receipt_renderer.h"
#include "printing/receipt_template.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

using namespace zarvo;

namespace {

// The placeholders are paths into the map built by receiptData(), so a key renamed there must be
// renamed here. Inside the loop over order.lines the names are those of the line's own map.
const QString receiptXml = uR"(<receipt dir="auto">
  <image src="{{company.logo}}" width="50%"/>
  <text align="center" size="large" bold="true">{{company.name}}</text>
  <text align="center">{{company.address}}</text>
  <line style="double"/>
  <each in="order.lines">
    <row>
      <col flex="3">{{name}}</col>
      <col flex="1" align="center">{{qty}}</col>
      <col flex="2" align="end">{{amount}}</col>
    </row>
  </each>
  <line/>
  <row size="large" bold="true"><col>{{t.total}}</col><col align="end">{{order.total}}</col></row>
  <text align="center">{{t.thanks}}</text>
  <qr data="{{order.qr}}" size="45%"/>
  <cut/>
</receipt>)"_qs;

// Draws the logo and embeds it as a PNG in Base64, so no logo file is needed. The white fill comes
// first because a new QImage holds undefined pixels.
QString logoDataUri()
{
    QImage logo(240, 90, QImage::Format_ARGB32);
    logo.fill(Qt::white);
    QPainter painter(&logo);
    painter.setBrush(Qt::black);
    painter.drawEllipse(10, 10, 70, 70);
    painter.drawRect(100, 20, 120, 50);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    logo.save(&buffer, "PNG");
    return u"data:image/png;base64,"_qs + QString::fromLatin1(bytes.toBase64());
}

QVariantMap receiptData()
{
    QVariantList lines;
    for (int i = 0; i < 40; ++i)
        lines << QVariantMap{
            {u"name"_qs, i % 2 ? u"شاورما دجاج مع بطاطس %1"_qs.arg(i) : u"Chicken burger meal %1"_qs.arg(i)},
            {u"qty"_qs, QString::number(i % 3 + 1)},
            {u"amount"_qs, QString::number(12.5 * (i % 3 + 1), 'f', 2)}};
    // A QR payload of the size of an e-invoice one (Base64 of a few short fields).
    const QString qr = QString::fromLatin1(QByteArray(180, 'Z').toBase64());
    return {
        {u"company"_qs, QVariantMap{{u"name"_qs, u"مطعم الزاوية"_qs},
                                    {u"address"_qs, u"شارع الملك فهد، الرياض"_qs},
                                    {u"logo"_qs, logoDataUri()}}},
        {u"t"_qs, QVariantMap{{u"total"_qs, u"الإجمالي"_qs}, {u"thanks"_qs, u"شكرا لزيارتكم"_qs}}},
        {u"order"_qs, QVariantMap{{u"lines"_qs, lines}, {u"total"_qs, u"1,000.00"_qs}, {u"qr"_qs, qr}}},
    };
}

const QString assets = QStringLiteral(ZARVO_TEST_DATA_DIR "/assets");

} // namespace

// Fill, render at 576 dots and encode as raster ESC/POS: what one receipt print costs before the transport.
static void BM_ReceiptFillRenderEncode(benchmark::State &state)
{
    const ReceiptTemplate receipt = ReceiptTemplate::parse(receiptXml);
    const QVariantMap data = receiptData();
    const ReceiptRenderer renderer = ReceiptRenderer::forPaper(80, receipt.dir(), u"ar"_qs, assets);
    qsizetype bytes = 0;
    int height = 0;
    for (auto _ : state) {
        RenderedTicket ticket = renderer.renderNow(receipt.render(data));
        // The height is that of the first page and is read before the ticket is disposed of, as is
        // the pixel data the encoder needs. The byte stream is a separate array that is still used
        // afterwards.
        height = ticket.pages.front().height();
        const QByteArray stream = EscPos::ticketNow(ticket);
        ticket.dispose();
        bytes = stream.size();
        benchmark::DoNotOptimize(stream.constData());
    }
    // Both counters hold the values of the last round; the input is the same in all rounds.
    state.counters["page_height"] = height;
    state.counters["stream_bytes"] = double(bytes);
}
BENCHMARK(BM_ReceiptFillRenderEncode)->Unit(benchmark::kMillisecond);

static void BM_ReceiptParse(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ReceiptTemplate::parse(receiptXml));
}
BENCHMARK(BM_ReceiptParse)->Unit(benchmark::kMicrosecond);

ZARVO_BENCHMARK_MAIN();
