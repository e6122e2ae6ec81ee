#pragma once

#include "data/store_exception.h"

#include <QString>

#include <vector>

namespace zarvo {

// A change record that cannot be written: a column that is required but absent, or null where null
// is not accepted (a constraint failure), raised before any statement runs, so nothing is written; or a
// stored row that cannot be read back (the file is damaged).
class DataError : public StoreException {
public:
    enum class Reason { NotNullable, RequiredButAbsent };
    struct Failure {
        QString field;
        Reason reason;
        bool operator==(const Failure &) const = default;
    };

    DataError(QString record, std::vector<Failure> failures);
    // Raised when a result row cannot be turned into a row record.
    explicit DataError(const QString &message);

    const QString &record() const { return m_record; }
    const std::vector<Failure> &failures() const { return m_failures; }

private:
    QString m_record;
    std::vector<Failure> m_failures;
};

} // namespace zarvo
