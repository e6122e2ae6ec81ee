/*
 * Turns the UTF-16 pieces of a split command line into UTF-8. argumentsAfterProgram hands each
 * piece after the first to argumentToUtf8, which limits its length and calls the given converter.
 * A refused piece becomes an empty string, so number and order are kept.
 */
#include "host/win32/arguments.h"

namespace zarvo::win32 {

namespace {

bool isHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Expects a code point up to 0x10FFFF that is no surrogate, which utf16ToUtf8 ensures. The first
// byte carries the length mark and the top bits, each later byte six more: 0x20AC becomes E2 82
// AC.
void appendUtf8(std::string &out, char32_t point)
{
    if (point < 0x80) {
        out.push_back(static_cast<char>(point));
    } else if (point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (point >> 6)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else if (point < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    }
}

} // namespace

std::optional<std::string> utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    // Three bytes per unit is the worst case, as a surrogate pair yields four bytes for two units;
    // the appends therefore never reallocate.
    out.reserve(text.size() * 3);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (isHighSurrogate(unit)) {
            if (i + 1 == text.size() || !isLowSurrogate(text[i + 1]))
                return std::nullopt;
            // Each half carries ten bits, counted from 0x10000: D83D DE00 gives 0x10000 + 0xF400 +
            // 0x200 = 0x1F600.
            const char32_t point = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
            appendUtf8(out, point);
            // Steps over the low half; the next pass would otherwise take it as unpaired and
            // refuse the whole text.
            ++i;
        } else if (isLowSurrogate(unit)) {
            return std::nullopt;
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

std::string argumentToUtf8(std::u16string_view argument, const Utf16ToUtf8 &convert)
{
    const std::u16string_view read = argument.substr(0, kMaxArgumentUnits);
    if (read.empty())
        return {};
    return convert(read).value_or(std::string());
}

std::vector<std::string> argumentsAfterProgram(const std::vector<std::u16string_view> &split,
                                               const Utf16ToUtf8 &convert)
{
    std::vector<std::string> arguments;
    for (std::size_t i = 1; i < split.size(); ++i)
        arguments.push_back(argumentToUtf8(split[i], convert));
    return arguments;
}

} // namespace zarvo::win32
