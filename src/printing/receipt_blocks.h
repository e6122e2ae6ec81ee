#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace zarvo {

// Horizontal placement relative to the document direction: `start` is left in a left-to-right
// document and right in a right-to-left one.
enum class Align { start, center, end };

enum class TextSize { small, normal, large, xlarge };

// One layout block of a filled template. Blocks are immutable; the renderer and the text-mode
// encoder dispatch on `kind`.
class RBlock {
public:
    enum class Kind { text, row, line, space, image, qr, barcode, cut, drawer };

    virtual ~RBlock() = default;
    Kind kind() const { return m_kind; }

protected:
    explicit RBlock(Kind kind) : m_kind(kind) {}

private:
    Kind m_kind;
};

using RBlockPtr = std::shared_ptr<const RBlock>;
using RBlockList = std::vector<RBlockPtr>;

class TextBlock : public RBlock {
public:
    TextBlock(QString text, Align align, TextSize size, bool bold)
        : RBlock(Kind::text), text(std::move(text)), align(align), size(size), bold(bold)
    {
    }
    const QString text;
    const Align align;
    const TextSize size;
    const bool bold;
};

// A column of a row; an absent bold or size means the row's. On a printer in text mode a column's text is cut to
// its width unless it wraps: then it goes on over as many lines as it needs, within its column. Painted, every
// column wraps.
struct RowCol {
    QString text;
    int flex = 1;
    Align align = Align::start;
    std::optional<bool> bold;
    std::optional<TextSize> size;
    bool wrap = false;
};

class RowBlock : public RBlock {
public:
    RowBlock(std::vector<RowCol> columns, TextSize size, bool bold)
        : RBlock(Kind::row), columns(std::move(columns)), size(size), bold(bold)
    {
    }
    const std::vector<RowCol> columns;
    const TextSize size;
    const bool bold;
};

class LineBlock : public RBlock {
public:
    explicit LineBlock(QString style) : RBlock(Kind::line), style(std::move(style)) {}
    const QString style;
};

class SpaceBlock : public RBlock {
public:
    explicit SpaceBlock(double height) : RBlock(Kind::space), height(height) {}
    const double height;
};

class ImageBlock : public RBlock {
public:
    ImageBlock(QString src, double width, Align align)
        : RBlock(Kind::image), src(std::move(src)), width(width), align(align)
    {
    }
    const QString src;
    const double width;
    const Align align;
};

class QrBlock : public RBlock {
public:
    QrBlock(QString data, double size, Align align) : RBlock(Kind::qr), data(std::move(data)), size(size), align(align)
    {
    }
    const QString data;
    const double size;
    const Align align;
};

class BarcodeBlock : public RBlock {
public:
    BarcodeBlock(QString data, QString type, double height, Align align)
        : RBlock(Kind::barcode), data(std::move(data)), type(std::move(type)), height(height), align(align)
    {
    }
    const QString data;
    const QString type;
    const double height;
    const Align align;
};

class CutBlock : public RBlock {
public:
    static const std::shared_ptr<const CutBlock> &instance()
    {
        static const auto shared = std::shared_ptr<const CutBlock>(new CutBlock);
        return shared;
    }

private:
    CutBlock() : RBlock(Kind::cut) {}
};

class DrawerBlock : public RBlock {
public:
    static const std::shared_ptr<const DrawerBlock> &instance()
    {
        static const auto shared = std::shared_ptr<const DrawerBlock>(new DrawerBlock);
        return shared;
    }

private:
    DrawerBlock() : RBlock(Kind::drawer) {}
};

// The block as its concrete type; the caller has checked the kind.
template <typename T> const T &blockAs(const RBlock &block)
{
    return static_cast<const T &>(block);
}

} // namespace zarvo
