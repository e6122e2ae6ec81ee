/*
 * Carries edits to the server and mirrors its answer locally. save() and saveEmployee() first
 * obtain a signed-in client, await the server's reply and only then touch the local store, so an
 * edit that fails to reach the server is not kept locally. storeImage() stands apart: it works on
 * the local picture table alone and needs no sign-in.
 */
#include "sync/master_edit_service.h"

#include "data/app_database.h"
#include "data/master_data_repository.h"
#include "data/master_tables.h"

#include <QDebug>

namespace zarvo {

namespace {

const QString kProductModel = QStringLiteral("product.product");
const QString kEmployeeModel = QStringLiteral("hr.employee");

} // namespace

MasterEditService::MasterEditService(AppDatabase &database, ClientSource clients)
    : m_database(database), m_clients(std::move(clients))
{
}

// The client is asked for anew on each edit, so a sign-out since the last one shows up here as an
// "invalid_token" ApiException, before anything is sent.
QCoro::Task<OdooApi> MasterEditService::signedInClient()
{
    QCoro::Task<std::optional<OdooApi>> asking = m_clients();
    std::optional<OdooApi> client = co_await std::move(asking);
    if (!client)
        throw ApiException(QStringLiteral("invalid_token"), QStringLiteral("Not signed in"));
    co_return std::move(*client);
}

// Gives none when the record is not stored, cannot be parsed, is not an object or has no text
// "write_date". The edit then goes out without a base date instead of failing here.
std::optional<QString> MasterEditService::localWriteDate(const QString &model, std::int64_t id)
{
    const std::optional<MasterRecord> local = m_database.selectOptional<MasterRecord>(
        Query().eq(QStringLiteral("model"), model).eq(QStringLiteral("id"), id));
    if (!local)
        return std::nullopt;
    std::optional<Json> record;
    try {
        record = parseJson(local->data);
    } catch (const JsonDepthError &) {
        return std::nullopt;
    }
    if (!record || !record->is_object())
        return std::nullopt;
    const auto writeDate = record->find("write_date");
    if (writeDate == record->end() || !writeDate->is_string())
        return std::nullopt;
    return QString::fromStdString(writeDate->get<std::string>());
}

QCoro::Task<Json> MasterEditService::save(QString model, Json values, std::optional<std::int64_t> id)
{
    QCoro::Task<OdooApi> connecting = signedInClient();
    const OdooApi client = co_await std::move(connecting);
    // Read after the wait for the client, so the date reflects the local copy as it stands when
    // the edit is sent. A new record has no date to compare.
    const std::optional<QString> baseWriteDate = id ? localWriteDate(model, *id) : std::nullopt;
    MasterDataRepository repository(m_database);
    Json record;
    try {
        QCoro::Task<Json> saving = client.saveMaster(model, std::move(values), baseWriteDate, id);
        record = co_await std::move(saving);
    } catch (const ApiException &failure) {
        // The server's current record replaces the local copy, so the screen can say the latest version is loaded.
        if (failure.code() == QLatin1String("conflict") && failure.data()) {
            // The conflict's data may lack a usable record; the local copy then stays as it was.
            const auto current = failure.data()->find("record");
            if (current != failure.data()->end() && current->is_object())
                repository.upsertRecord(model, *current);
        }
        // Rethrown in each case, so the caller learns of the conflict even though the local copy
        // has been refreshed.
        throw;
    }
    repository.upsertRecord(model, record);
    co_return record;
}

// Sends no base write date, unlike save(), and a refusal reaches the caller with the local store
// unchanged.
QCoro::Task<Json> MasterEditService::saveEmployee(Json values, std::optional<std::int64_t> id)
{
    QCoro::Task<OdooApi> connecting = signedInClient();
    const OdooApi client = co_await std::move(connecting);
    QCoro::Task<Json> saving = client.saveEmployee(std::move(values), id);
    Json employee = co_await std::move(saving);
    MasterDataRepository repository(m_database);
    const auto active = employee.find("active");
    // Only an explicit false removes the employee; a missing "active" counts as active.
    if (active != employee.end() && *active == Json(false)) {
        const auto employeeId = employee.find("id");
        // Removal needs the id from the answer, so an answer without an integer id is rejected
        // before the local store is touched.
        if (employeeId == employee.end() || !employeeId->is_number_integer())
            throw FormatException(QStringLiteral("Invalid back-office answer: employee"));
        repository.removeRecord(kEmployeeModel, employeeId->get<std::int64_t>());
    } else {
        repository.upsertRecord(kEmployeeModel, employee);
    }
    co_return employee;
}

void MasterEditService::storeImage(std::int64_t productId, const std::optional<QByteArray> &bytes,
                                   const std::optional<QString> &writeDate)
{
    if (!bytes) {
        // Matches on both model and id, so a picture of another model with the same id stays.
        m_database.remove<StoredImage>(
            Query().eq(QStringLiteral("model"), kProductModel).eq(QStringLiteral("id"), productId));
        return;
    }
    MasterDataRepository(m_database).saveImages({{productId, *bytes}}, {{productId, writeDate}});
}

} // namespace zarvo
