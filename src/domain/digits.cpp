/*
 * Replaces characters one for one, so the result is as long as the input and positions match.
 */
#include "domain/digits.h"

namespace zarvo {

QString westernDigits(QStringView text)
{
    QString western;
    western.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Each digit range is contiguous, so the offset from its zero is the digit's value.
        if (u >= 0x0660 && u <= 0x0669)
            western += QChar(u'0' + (u - 0x0660));
        else if (u >= 0x06F0 && u <= 0x06F9)
            western += QChar(u'0' + (u - 0x06F0));
        else if (u == 0x066B)
            western += u'.';
        else if (u == 0x066C)
            western += u',';
        else
            western += c;
    }
    return western;
}

} // namespace zarvo
