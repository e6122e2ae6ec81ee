#pragma once

#include <QString>

#include <vector>

namespace zarvo {

// The modules of a QR code, row by row: true for dark.
struct QrMatrix {
    int side = 0;
    int version = 0;
    int mask = 0;
    std::vector<bool> modules;

    bool dark(int row, int column) const { return modules[std::size_t(row * side + column)]; }
    bool operator==(const QrMatrix &) const = default;
};

// The text's UTF-8 bytes as a QR code in byte mode at error correction level M, in the smallest version that holds
// them, with the mask of the lowest penalty score (the lower mask number on a tie). Throws when the text does not
// fit a QR code.
QrMatrix encodeQr(const QString &text);
// The same symbol with the given mask (0 to 7) and the format information that names it.
QrMatrix encodeQr(const QString &text, int mask);
// The symbol's penalty score: runs of five or more modules of one colour, 2 × 2 blocks of one colour,
// finder-like patterns with four light modules on one side (the quiet zone counts as light) and the deviation
// of the dark share from half.
int qrPenalty(const QrMatrix &matrix);

} // namespace zarvo
