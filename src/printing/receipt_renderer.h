#pragma once

#include "printing/receipt_blocks.h"

#include <QCoroTask>
#include <QFont>
#include <QImage>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace zarvo {

// The page images of one rendering, one printer dot per pixel, and whether the drawer opens.
struct RenderedTicket {
    std::vector<QImage> pages;
    bool openDrawer = false;

    // Page images can be large: holders release them as soon as they are done.
    void dispose()
    {
        pages.clear();
        pages.shrink_to_fit();
    }
};

// Paints layout blocks onto black-and-white page images for printers in raster mode.
class ReceiptRenderer {
public:
    static constexpr int margin = 6;
    // The tallest page image; a longer document is painted as several pages, each cut on paper.
    static constexpr int maxPageHeight = 100000;

    // `dir` is the template's; "auto" follows the language. The fonts are read from `assetDir`/fonts.
    static ReceiptRenderer forPaper(int paperWidthMm, const QString &dir, const QString &languageCode,
                                    const QString &assetDir);

    int pageWidth() const { return m_pageWidth; }
    int contentWidth() const { return m_pageWidth - 2 * margin; }
    const QString &direction() const { return m_direction; }
    bool rightToLeft() const { return m_direction == u"rtl"; }

    // Paints on a worker thread; a QR payload too long for any QR version fails it.
    QCoro::Task<RenderedTicket> render(RBlockList blocks) const;
    // The same on the calling thread.
    RenderedTicket renderNow(const RBlockList &blocks) const;

private:
    ReceiptRenderer(int pageWidth, QString direction, const QStringList &families);

    const QFont &font(TextSize size, bool bold) const;

    int m_pageWidth;
    QString m_direction;
    std::array<QFont, 8> m_fonts;
};

} // namespace zarvo
