#include "admin/qr_matrix.h"

#include <qrencode.h>

#include <QByteArray>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace zarvo {

namespace {

struct QrDeleter {
    void operator()(QRcode *code) const { QRcode_free(code); }
};

// Modules the encoder marks as function patterns (finder, timing, alignment, format and version information).
constexpr unsigned char kFunctionModule = 0x80;

bool maskApplies(int mask, int row, int column)
{
    const int r = row;
    const int c = column;
    switch (mask) {
    case 0:
        return (r + c) % 2 == 0;
    case 1:
        return r % 2 == 0;
    case 2:
        return c % 3 == 0;
    case 3:
        return (r + c) % 3 == 0;
    case 4:
        return (r / 2 + c / 3) % 2 == 0;
    case 5:
        return (r * c) % 2 + (r * c) % 3 == 0;
    case 6:
        return ((r * c) % 2 + (r * c) % 3) % 2 == 0;
    default:
        return ((r + c) % 2 + (r * c) % 3) % 2 == 0;
    }
}

// The 15 format bits of level M with the mask: five data bits, their BCH(15,5) remainder, the fixed XOR.
int formatBits(int mask)
{
    const int data = (0 << 3) | mask; // level M is 00
    int remainder = data;
    for (int i = 0; i < 10; ++i)
        remainder = (remainder << 1) ^ ((remainder >> 9) * 0x537);
    return ((data << 10) | remainder) ^ 0x5412;
}

struct Symbol {
    int side = 0;
    int version = 0;
    std::vector<unsigned char> cells;
};

Symbol encodeRaw(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::unique_ptr<QRcode, QrDeleter> code(QRcode_encodeData(
        int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0, QR_ECLEVEL_M));
    if (!code)
        throw std::runtime_error(std::string("QR encoding failed: ") + std::strerror(errno));
    Symbol symbol;
    symbol.side = code->width;
    symbol.version = code->version;
    symbol.cells.assign(code->data, code->data + std::size_t(code->width) * std::size_t(code->width));
    return symbol;
}

bool cellDark(const Symbol &symbol, int row, int column)
{
    return symbol.cells[std::size_t(row * symbol.side + column)] & 1;
}

// The mask the encoder chose, read from the first copy of the format information.
int maskOf(const Symbol &symbol)
{
    int bits = 0;
    const auto bit = [&](int index, int row, int column) {
        if (cellDark(symbol, row, column))
            bits |= 1 << index;
    };
    for (int i = 0; i <= 5; ++i)
        bit(i, i, 8);
    bit(6, 7, 8);
    bit(7, 8, 8);
    bit(8, 8, 7);
    for (int i = 9; i < 15; ++i)
        bit(i, 8, 14 - i);
    for (int mask = 0; mask < 8; ++mask)
        if (formatBits(mask) == bits)
            return mask;
    throw std::runtime_error("QR encoding failed: unexpected format information");
}

QrMatrix remask(const Symbol &symbol, int from, int to)
{
    QrMatrix matrix;
    matrix.side = symbol.side;
    matrix.version = symbol.version;
    matrix.mask = to;
    matrix.modules.resize(symbol.cells.size());
    const int n = symbol.side;
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            const unsigned char cell = symbol.cells[std::size_t(r * n + c)];
            bool dark = cell & 1;
            if (!(cell & kFunctionModule))
                dark = (dark != maskApplies(from, r, c)) != maskApplies(to, r, c);
            matrix.modules[std::size_t(r * n + c)] = dark;
        }
    }
    // Both copies of the format information name the new mask.
    const int bits = formatBits(to);
    const auto set = [&](int row, int column, int index) {
        matrix.modules[std::size_t(row * n + column)] = (bits >> index) & 1;
    };
    for (int i = 0; i <= 5; ++i)
        set(i, 8, i);
    set(7, 8, 6);
    set(8, 8, 7);
    set(8, 7, 8);
    for (int i = 9; i < 15; ++i)
        set(8, 14 - i, i);
    for (int i = 0; i < 8; ++i)
        set(8, n - 1 - i, i);
    for (int i = 8; i < 15; ++i)
        set(n - 15 + i, 8, i);
    matrix.modules[std::size_t((n - 8) * n + 8)] = true;
    return matrix;
}

} // namespace

QrMatrix encodeQr(const QString &text, int mask)
{
    if (mask < 0 || mask > 7)
        throw std::invalid_argument("QR mask out of range");
    const Symbol symbol = encodeRaw(text);
    return remask(symbol, maskOf(symbol), mask);
}

QrMatrix encodeQr(const QString &text)
{
    const Symbol symbol = encodeRaw(text);
    const int chosen = maskOf(symbol);
    QrMatrix best;
    int bestPenalty = 0;
    for (int mask = 0; mask < 8; ++mask) {
        QrMatrix candidate = remask(symbol, chosen, mask);
        const int penalty = qrPenalty(candidate);
        if (mask == 0 || penalty < bestPenalty) {
            best = std::move(candidate);
            bestPenalty = penalty;
        }
    }
    return best;
}

int qrPenalty(const QrMatrix &matrix)
{
    const int n = matrix.side;
    int penalty = 0;
    // Lines: rows (by row) then columns (by column).
    for (int pass = 0; pass < 2; ++pass) {
        for (int line = 0; line < n; ++line) {
            const auto at = [&](int i) {
                if (i < 0 || i >= n)
                    return false; // the quiet zone is light
                return pass == 0 ? matrix.dark(line, i) : matrix.dark(i, line);
            };
            int run = 0;
            for (int i = 0; i < n; ++i) {
                if (i > 0 && at(i) == at(i - 1))
                    ++run;
                else {
                    if (run >= 5)
                        penalty += 3 + run - 5;
                    run = 1;
                }
            }
            if (run >= 5)
                penalty += 3 + run - 5;
            static constexpr bool kFinder[7] = {true, false, true, true, true, false, true};
            for (int i = 0; i + 7 <= n; ++i) {
                bool match = true;
                for (int k = 0; k < 7 && match; ++k)
                    match = at(i + k) == kFinder[k];
                if (!match)
                    continue;
                bool lightBefore = true;
                bool lightAfter = true;
                for (int k = 1; k <= 4; ++k) {
                    lightBefore = lightBefore && !at(i - k);
                    lightAfter = lightAfter && !at(i + 6 + k);
                }
                if (lightBefore || lightAfter)
                    penalty += 40;
            }
        }
    }
    int darkCount = 0;
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            darkCount += matrix.dark(r, c) ? 1 : 0;
            if (r + 1 < n && c + 1 < n) {
                const bool d = matrix.dark(r, c);
                if (matrix.dark(r, c + 1) == d && matrix.dark(r + 1, c) == d && matrix.dark(r + 1, c + 1) == d)
                    penalty += 3;
            }
        }
    }
    const int total = n * n;
    penalty += std::abs(darkCount * 20 - total * 10) / total * 10;
    return penalty;
}

} // namespace zarvo
