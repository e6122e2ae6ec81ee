#pragma once

#include <QString>

#include <algorithm>

namespace zarvo::test {

// The characters that only order text on screen: the marks U+200E and U+200F, the embeddings and overrides
// U+202A to U+202E and the isolates U+2066 to U+2069.
inline bool isDirectionMark(QChar c)
{
    const char16_t code = c.unicode();
    return code == 0x200E || code == 0x200F || (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

inline bool hasDirectionMarks(const QString &text)
{
    return std::any_of(text.begin(), text.end(), isDirectionMark);
}

// The text as a person reads it, without the marks that only order it.
inline QString withoutDirectionMarks(QString text)
{
    text.removeIf(isDirectionMark);
    return text;
}

} // namespace zarvo::test
