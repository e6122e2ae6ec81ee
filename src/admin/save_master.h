#pragma once

#include "base/json.h"
#include "data/catalog_tables.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace zarvo {

class AppDatabase;
class AppScope;

// What a save does after the back office accepted the record and it is stored locally, given that record.
using OnMasterSaved = std::function<QCoro::Task<>(Json record)>;

// The one save path of the catalogue pages. Sends the record to the back office through the scope's
// `MasterEditService` (which stores the returned record, or on a conflict the back office's copy), runs
// `onSaved` with the returned record, then reloads the admin snapshot and bumps the catalogue version so the
// pages and the till show the record as it now stands. Gives none when saved, else the sentence to show in the
// language of `context` (the scope's when the context went meanwhile): "Saving needs a connection to the
// server." for a network failure, otherwise the error text of the back office's refusal. Only back-office
// failures become a sentence; any other failure reaches the caller, after the snapshot and the catalogue were
// refreshed when the record had already been stored.
QCoro::Task<std::optional<QString>> saveMaster(AppScope &scope, const QObject *context, QString model, Json values,
                                               std::optional<std::int64_t> id = std::nullopt,
                                               OnMasterSaved onSaved = {});

// The product other than `productId` (none for a new product) that already carries `barcode`, the first by
// display name; none when the barcode is empty or no other product has it. A product saved with such a barcode
// would never be found by a scan, which finds that one.
std::optional<Product> barcodeOwner(AppDatabase &database, const QString &barcode,
                                    std::optional<std::int64_t> productId);

// The sentence for a save that could not reach the back office, in the language of `context`.
QString savingNeedsConnection(const QObject *context);

} // namespace zarvo
