#pragma once

#include "base/json.h"
#include "sync/auth_service.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <optional>

namespace zarvo {

class AppDatabase;

// Sends the managers' edits of back-office data to the server first, and stores locally only the record the
// server gives back, so the local copy always holds the server's version. A write carries the local copy's
// write date; when the server refuses it as a conflict, its current record replaces the local copy and the
// conflict reaches the caller. Also keeps the local product pictures that the admin screens change.
class MasterEditService {
public:
    MasterEditService(AppDatabase &database, ClientSource clients);

    // Creates (no id) or writes a record of `model`; gives the saved record as the server gives it back.
    QCoro::Task<Json> save(QString model, Json values, std::optional<std::int64_t> id = std::nullopt);
    // An employee the server gives back as inactive leaves the local store.
    QCoro::Task<Json> saveEmployee(Json values, std::optional<std::int64_t> id = std::nullopt);
    // Without bytes, removes the product's picture; with bytes, replaces it. Nothing is sent to the server.
    void storeImage(std::int64_t productId, const std::optional<QByteArray> &bytes,
                    const std::optional<QString> &writeDate);

private:
    QCoro::Task<OdooApi> signedInClient();
    std::optional<QString> localWriteDate(const QString &model, std::int64_t id);

    AppDatabase &m_database;
    ClientSource m_clients;
};

} // namespace zarvo
