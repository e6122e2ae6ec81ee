#pragma once

#include <QString>

namespace zarvo {

// The text inside a left-to-right isolate, so that amounts, numbers, times, addresses and Latin names keep their
// order inside Arabic text and do not pull the text around them.
inline QString ltr(const QString &text)
{
    return QChar(0x2066) + text + QChar(0x2069);
}

} // namespace zarvo
