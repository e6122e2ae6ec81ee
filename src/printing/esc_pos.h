#pragma once

#include "printing/receipt_blocks.h"
#include "printing/receipt_renderer.h"

#include <QByteArray>
#include <QCoroTask>

namespace zarvo {

// Builds the byte streams that ESC/POS receipt printers accept: page images as raster bit images,
// or layout blocks as plain text in the printer's own font.
class EscPos {
public:
    // Every page is fed and cut; the drawer kick, when asked for, comes right after the reset.
    static QCoro::Task<QByteArray> ticket(const RenderedTicket &ticket);
    static QByteArray ticketNow(const RenderedTicket &ticket);

    // Text mode: 48 columns on paper wider than 58 mm, else 32.
    static QByteArray text(const RBlockList &blocks, int paperWidthMm);

    static QByteArray feed(int lines);

    // One page as GS v 0 bit-image bands. `rgba` holds 4 bytes per pixel, row by row.
    static QByteArray raster(const uchar *rgba, int width, int height);
};

} // namespace zarvo
