/*
 * Builds the two kinds of data failure: a constraint error that lists each refused field, and a
 * damaged-store error that carries a ready message.
 */
#include "data/data_error.h"

namespace zarvo {
namespace {

QString describe(const QString &record, const std::vector<DataError::Failure> &failures)
{
    QString text = QStringLiteral("Invalid data in %1:").arg(record);
    for (const DataError::Failure &failure : failures) {
        text += QStringLiteral("\n- %1: %2")
                    .arg(failure.field, failure.reason == DataError::Reason::NotNullable
                                            ? QStringLiteral("not nullable")
                                            : QStringLiteral("required but not present"));
    }
    return text;
}

} // namespace

// The base class is initialised before the members, so describe reads record and failures before
// they are moved from.
DataError::DataError(QString record, std::vector<Failure> failures)
    : StoreException(StoreFailure::Constraint, describe(record, failures)), m_record(std::move(record)),
      m_failures(std::move(failures))
{
}

DataError::DataError(const QString &message) : StoreException(StoreFailure::Damaged, message) {}

} // namespace zarvo
