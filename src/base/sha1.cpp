/*
 * Hashes text in one call through Qt, keeping no state between calls.
 */
#include "base/sha1.h"

#include <QCryptographicHash>

namespace zarvo {

QString sha1Hex(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

} // namespace zarvo
