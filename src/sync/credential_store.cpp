/*
 * Builds the exception that tells the user the device token cannot be kept, adding the detail only
 * when there is one.
 */
#include "sync/credential_store.h"

namespace zarvo {

CredentialStoreException::CredentialStoreException(const QString &detail)
    : ApiException(codeText(),
                   QStringLiteral("The operating system's secure storage is not available to keep the device token") +
                       (detail.isEmpty() ? QString() : QStringLiteral(": ") + detail))
{
}

} // namespace zarvo
