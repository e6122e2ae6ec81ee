#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo::win32 {

// The most UTF-16 units read of one argument; the rest is cut off. It is also the longest command line
// Windows accepts, so no real argument is ever cut.
inline constexpr std::size_t kMaxArgumentUnits = 32767;

// Converts UTF-16 text to UTF-8 and refuses what is not valid UTF-16 (an unpaired surrogate): none then.
using Utf16ToUtf8 = std::function<std::optional<std::string>(std::u16string_view text)>;

// The conversion written out, with the same rule as the system's converter when it is told to refuse invalid
// characters. Used where there is no system converter, and to check the system's.
std::optional<std::string> utf16ToUtf8(std::u16string_view text);

// One argument as UTF-8: at most kMaxArgumentUnits units of it are read; an argument that is empty or is
// refused by `convert` becomes an empty text.
std::string argumentToUtf8(std::u16string_view argument, const Utf16ToUtf8 &convert = utf16ToUtf8);

// The arguments of a split command line after the first (the program's path), as UTF-8, in their order.
std::vector<std::string> argumentsAfterProgram(const std::vector<std::u16string_view> &split,
                                               const Utf16ToUtf8 &convert = utf16ToUtf8);

} // namespace zarvo::win32
