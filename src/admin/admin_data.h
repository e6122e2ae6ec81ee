#pragma once

#include "base/json.h"
#include "data/catalog_tables.h"
#include "data/live.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace zarvo {

class AppDatabase;
class AppScope;

// The admin pages' read-only snapshot of the master data in the store. Pages that read it never change it.
struct AdminData {
    // Back-office model name → its record count from the last master-data load.
    std::map<QString, std::int64_t> modelCounts;
    // By sequence.
    std::vector<PosCategory> categories;
    // By display name.
    std::vector<Product> products;
    // By sequence.
    std::vector<RestaurantFloor> floors;
    // As the store gives them.
    std::vector<RestaurantTable> tables;
    // Product id → picture bytes.
    std::map<std::int64_t, QByteArray> images;
    // The "res.partner" records, each a JSON object, by the text form of "name" compared code unit by code unit
    // (capitals first; a missing name sorts as "null").
    std::vector<Json> partners;
    // The currency symbol of the first "res.currency" record; empty without one.
    QString symbol;

    // The count of a model, 0 when it was not loaded.
    std::int64_t countOf(const QString &model) const;

    bool operator==(const AdminData &) const = default;
};

// Reads the snapshot from the store in one pass. Fails (`AdminDataError` or the store's failure) when a record's
// data is not a JSON object or the currency symbol is not text.
AdminData loadAdminData(AppDatabase &database);

class AdminDataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The snapshot as the admin pages watch it: loaded when a page first asks for it, again after every change of the
// server profile (sign-in, configuration, completed load, sign-out) and when a save invalidates it; kept while a
// page holds it, and let go when the last one does (a large shop's is tens of megabytes), to be loaded afresh by
// the next page that asks.
class AdminDataProvider : public QObject {
    Q_OBJECT

public:
    explicit AdminDataProvider(AppScope &scope);

    // The snapshot, or the failure that loading it raised.
    LivePtr<AdminData> data();
    // Loads the snapshot again (after a save, so the pages show the records as they now stand); nothing while no
    // page holds it.
    void invalidate();

private:
    AppScope &m_scope;
    std::weak_ptr<Live<AdminData>> m_data;
};

// The one provider of the scope, made at its first use and owned by the scope.
AdminDataProvider &adminDataProvider(AppScope &scope);

} // namespace zarvo
