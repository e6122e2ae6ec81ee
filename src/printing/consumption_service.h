#pragma once

#include <QString>

#include <vector>

namespace zarvo {

class AppDatabase;

// One ingredient's total use over a till session.
struct ConsumptionRow {
    QString name;
    double qty = 0.0;
    QString uom;

    bool operator==(const ConsumptionRow &) const = default;
};

// The kitchen consumption of a till session: the recipes applied to the session's paid sales and refunds.
class ConsumptionService {
public:
    explicit ConsumptionService(AppDatabase &db) : m_db(db) {}

    // Ingredients whose total is above 1e-9, sorted by name without regard to case. Throws
    // RecipesFormatError when the stored recipes or one of the components used has the wrong shape.
    std::vector<ConsumptionRow> rows(const QString &sessionUuid) const;

private:
    AppDatabase &m_db;
};

} // namespace zarvo
