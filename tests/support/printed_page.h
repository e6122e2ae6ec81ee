#pragma once

// What a printer makes of a ticket: the raster stream it was sent turned back into the page it prints, and a page
// image as it comes out in black and white, to compare the two.

#include <QByteArray>
#include <QImage>

#include <cstring>
#include <vector>

namespace zarvo::test {

// Turns a GS v 0 raster stream back into the picture the printer would print.
inline QImage printedPage(const QByteArray &stream)
{
    const QByteArray head("\x1D\x76\x30\x00", 4);
    std::vector<QImage> bands;
    int height = 0;
    for (qsizetype at = stream.indexOf(head); at >= 0;) {
        const auto *p = reinterpret_cast<const uchar *>(stream.constData() + at + 4);
        const int rowBytes = p[0] + p[1] * 256;
        const int rows = p[2] + p[3] * 256;
        QImage band(rowBytes * 8, rows, QImage::Format_Grayscale8);
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < rowBytes * 8; ++x)
                band.scanLine(y)[x] = (p[4 + y * rowBytes + x / 8] & (0x80 >> (x % 8))) ? 0 : 255;
        }
        bands.push_back(band);
        height += rows;
        at = stream.indexOf(head, at + 8 + qsizetype(rowBytes) * rows);
    }
    if (bands.empty())
        return {};
    QImage page(bands.front().width(), height, QImage::Format_Grayscale8);
    int y = 0;
    for (const QImage &band : bands) {
        for (int r = 0; r < band.height(); ++r, ++y)
            std::memcpy(page.scanLine(y), band.constScanLine(r), size_t(band.width()));
    }
    return page;
}

// What a page image looks like once printed in black and white, by the encoder's own rule.
inline QImage blackAndWhite(const QImage &image, int width)
{
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    QImage page(width, rgba.height(), QImage::Format_Grayscale8);
    page.fill(255);
    for (int y = 0; y < rgba.height(); ++y) {
        const uchar *pixel = rgba.constScanLine(y);
        for (int x = 0; x < rgba.width(); ++x, pixel += 4) {
            const int luminance = (299 * pixel[0] + 587 * pixel[1] + 114 * pixel[2]) / 1000;
            if (pixel[3] != 0 && luminance < 160)
                page.scanLine(y)[x] = 0;
        }
    }
    return page;
}

} // namespace zarvo::test
