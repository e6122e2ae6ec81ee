#include "admin/save_master.h"

#include "admin/admin_data.h"
#include "data/app_database.h"
#include "l10n/app_localizations.h"
#include "look/error_text.h"
#include "root/app_scope.h"
#include "sync/api_exception.h"

#include <QPointer>

#include <exception>

namespace zarvo {

QString savingNeedsConnection(const QObject *context)
{
    return AppLocalizations::of(context).text(QStringLiteral("Saving needs a connection to the server."),
                                              QStringLiteral("الحفظ يحتاج اتصالًا بالخادم."));
}

std::optional<Product> barcodeOwner(AppDatabase &database, const QString &barcode,
                                    std::optional<std::int64_t> productId)
{
    if (barcode.isEmpty())
        return std::nullopt;
    Query query = Query().eq(QStringLiteral("barcode"), barcode);
    if (productId)
        query.ne(QStringLiteral("id"), *productId);
    return database.selectOptional<Product>(query.orderBy(QStringLiteral("display_name")).limit(1));
}

QCoro::Task<std::optional<QString>> saveMaster(AppScope &scope, const QObject *context, QString model, Json values,
                                               std::optional<std::int64_t> id, OnMasterSaved onSaved)
{
    QPointer<const QObject> guard(context);
    QPointer<AppScope> scopeGuard(&scope);
    // The language is read when the answer is there: the context may be gone by then, the scope stays.
    const auto language = [&]() -> const QObject * { return guard ? guard.data() : scopeGuard.data(); };
    bool stored = false;
    std::exception_ptr otherFailure;
    try {
        QCoro::Task<Json> saving = scope.masterEdit().save(std::move(model), std::move(values), id);
        Json record = co_await std::move(saving);
        stored = true;
        if (onSaved) {
            QCoro::Task<> step = onSaved(std::move(record));
            co_await std::move(step);
        }
    } catch (const ApiException &failure) {
        if (!scopeGuard)
            co_return std::nullopt;
        // A conflict stored the back office's copy: the pages show it.
        adminDataProvider(*scopeGuard).invalidate();
        if (stored)
            scopeGuard->catalogVersion().bump();
        co_return failure.isNetwork() ? savingNeedsConnection(language())
                                      : errorText(AppLocalizations::of(language()), failure);
    } catch (...) {
        otherFailure = std::current_exception();
    }
    if (!scopeGuard)
        co_return std::nullopt;
    adminDataProvider(*scopeGuard).invalidate();
    if (otherFailure) {
        // The back office holds the record and so does the store: the till shows it even though a later step
        // failed.
        if (stored)
            scopeGuard->catalogVersion().bump();
        std::rethrow_exception(otherFailure);
    }
    scopeGuard->catalogVersion().bump();
    co_return std::nullopt;
}

} // namespace zarvo
