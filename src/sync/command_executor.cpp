/*
 * Carries out a single remote command and reduces whatever happens to one acknowledgement object.
 * run() checks the shape and the kind, hands the work to perform(), and translates the outcome: no
 * text means done, a text means nothing happened, and an exception becomes an error string. The
 * handlers therefore report refusals by throwing and need not build answers themselves. The
 * executor can be destroyed while a command is suspended, so code after an await uses locals and
 * static helpers, or tests a QPointer first.
 */
#include "sync/command_executor.h"

#include "data/app_database.h"
#include "sell/sell_service.h"
#include "sync/failure_text.h"
#include "sync/master_data_loader.h"

#include <QDebug>
#include <QPointer>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

namespace zarvo {

namespace {

// run() accepts these kinds and perform() dispatches on them, so a new kind needs both places.
// Missing from run() it is answered "unknown_kind"; missing from perform() it would be
// acknowledged as done although nothing ran.
const QString kCancelOrder = QStringLiteral("cancel_order");
const QString kForceClose = QStringLiteral("force_close_session");
const QString kReloadMaster = QStringLiteral("reload_master");
const QString kReprintLast = QStringLiteral("reprint_last");
const QString kUnlockAs = QStringLiteral("unlock_as");
const QString kSetNotice = QStringLiteral("set_notice");

// Keeps a missing argument apart from a wrong one: the first gives none and lets the caller choose
// a default, the second throws, so {"order_uuid": 5} fails the command instead of being ignored.
std::optional<QString> textArgument(const Json &args, const char *key)
{
    const Json *value = presentMember(args, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throw std::invalid_argument(std::string("Argument \"") + key + "\" is not text");
    return value->get<QString>();
}

// The same rule for numbers: a "counted_cash" sent as the text "12.5" is refused rather than
// counted as 0.
std::optional<double> numberArgument(const Json &args, const char *key)
{
    const Json *value = presentMember(args, key);
    if (!value)
        return std::nullopt;
    if (!value->is_number())
        throw std::invalid_argument(std::string("Argument \"") + key + "\" is not a number");
    return value->get<double>();
}

QString sellError(const SellException &failure)
{
    return failure.message().isEmpty() ? failure.code() : failure.code() + QLatin1Char(':') + failure.message();
}

} // namespace

CommandExecutor::CommandExecutor(AppDatabase &database, SellService &sell, ClientSource clientSource,
                                 ReprintCallback reprint, UnlockAsCallback unlockAs, AfterReloadCallback afterReload,
                                 QObject *parent)
    : QObject(parent), m_database(database), m_sell(sell), m_clientSource(std::move(clientSource)),
      m_reprint(std::move(reprint)), m_unlockAs(std::move(unlockAs)), m_afterReload(std::move(afterReload))
{
}

// The absence of "error" is what marks success, so this object must not gain an empty one.
Json CommandExecutor::done(const QString &uuid)
{
    return Json{{"uuid", uuid}};
}

Json CommandExecutor::failed(const QString &uuid, const QString &error)
{
    return Json{{"uuid", uuid}, {"error", error}};
}

// The command is taken by value because args points into it and must stay valid in the coroutine
// frame.
QCoro::Task<Json> CommandExecutor::run(Json command)
{
    const auto textOf = [&command](const char *key) -> std::optional<QString> {
        if (!command.is_object())
            return std::nullopt;
        const auto it = command.find(key);
        if (it == command.end() || !it->is_string())
            return std::nullopt;
        return it->get<QString>();
    };
    const std::optional<QString> uuid = textOf("uuid");
    const std::optional<QString> kind = textOf("kind");
    const Json *args = presentMember(command, "args");
    // A command of the wrong shape is answered rather than failing the poll that brought it, so one bad entry
    // never holds back the commands after it.
    if (!uuid || uuid->isEmpty() || !kind || kind->isEmpty() || (args && !args->is_object()))
        co_return failed(uuid.value_or(QString()), QStringLiteral("bad_command"));
    // Checked before any work starts. A kind of "reboot" is answered "unknown_kind:reboot".
    if (*kind != kCancelOrder && *kind != kForceClose && *kind != kReloadMaster && *kind != kReprintLast &&
        *kind != kUnlockAs && *kind != kSetNotice)
        co_return failed(*uuid, QStringLiteral("unknown_kind:") + *kind);

    std::optional<QString> didNothing;
    std::exception_ptr failure;
    try {
        QCoro::Task<std::optional<QString>> work = perform(*kind, args ? *args : Json::object());
        didNothing = co_await std::move(work);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return didNothing ? failed(*uuid, *didNothing) : done(*uuid);
    // Rethrown only to sort it by type. A sales rule returns its code from the first handler;
    // anything else falls through the empty one, to be logged and answered with its text.
    try {
        std::rethrow_exception(failure);
    } catch (const SellException &rule) {
        co_return failed(*uuid, sellError(rule));
    } catch (...) {
    }
    const QString text = failureText(failure);
    qDebug().noquote() << QStringLiteral("Command %1 %2 failed: ").arg(*kind, *uuid) + text;
    co_return failed(*uuid, text);
}

// Cancelling and closing run without suspending; the other handlers are awaited. Reaching the end
// without a text counts as done.
QCoro::Task<std::optional<QString>> CommandExecutor::perform(QString kind, Json args)
{
    if (kind == kCancelOrder) {
        cancelOrder(args);
    } else if (kind == kForceClose) {
        forceCloseSession(args);
    } else if (kind == kReloadMaster) {
        QCoro::Task<> reload = reloadMaster();
        co_await std::move(reload);
    } else if (kind == kReprintLast) {
        QCoro::Task<std::optional<QString>> reprint = reprintLast(std::move(args));
        co_return co_await std::move(reprint);
    } else if (kind == kUnlockAs) {
        QCoro::Task<std::optional<QString>> unlock = unlockAs(std::move(args));
        co_return co_await std::move(unlock);
    }
    // "set_notice": notices travel in the channel answer itself.
    co_return std::nullopt;
}

void CommandExecutor::cancelOrder(const Json &args)
{
    // Both names are trimmed, so one made of spaces counts as missing. The uuid wins when both are
    // given; with neither, the command ends as NotFound.
    const QString orderUuid = textArgument(args, "order_uuid").value_or(QString()).trimmed();
    const QString orderName = textArgument(args, "order_name").value_or(QString()).trimmed();
    if (!orderUuid.isEmpty()) {
        // Any order by uuid: a paid one is refused by the discard as no longer a draft.
        m_sell.discardDraft(m_sell.order(orderUuid).uuid);
        return;
    }
    const std::optional<LocalOrder> draft = orderName.isEmpty() ? std::nullopt : m_sell.findDraftOrder(orderName);
    if (!draft)
        throw SellException(SellCode::NotFound);
    m_sell.discardDraft(draft->uuid);
}

void CommandExecutor::forceCloseSession(const Json &args)
{
    // The arguments are read before anything else, so one of the wrong type fails the command
    // before a draft is deleted. A missing count closes the session with 0.0.
    const double countedCash = numberArgument(args, "counted_cash").value_or(0.0);
    const QString notes = textArgument(args, "notes").value_or(QString());
    const std::optional<ServerProfile> profile = m_database.getProfile();
    if (!profile || !profile->configId)
        throw SellException(SellCode::NoProfile);
    const std::optional<LocalSession> session = m_sell.openSession(*profile->configId);
    if (!session)
        throw SellException(SellCode::SessionNotOpen);
    // The close names one open bill at a time; each is discarded until the close goes through. Every round
    // deletes a draft, so the rounds end.
    for (;;) {
        try {
            m_sell.closeSession(session->uuid, notes, countedCash);
            return;
        } catch (const SellException &refusal) {
            // Any other refusal ends the command. Drafts discarded in earlier rounds are not
            // brought back here.
            if (refusal.kind() != SellCode::OpenOrders)
                throw;
            // The refusal's message is used as the order name. With drafts A and B open, the first
            // refusal names A, the second names B, and the third attempt closes the session.
            const std::optional<LocalOrder> draft = m_sell.findDraftOrder(refusal.message().trimmed());
            // Without a draft of that name nothing could be discarded and the same refusal would
            // repeat forever, so it is passed on.
            if (!draft)
                throw;
            m_sell.discardDraft(draft->uuid);
        }
    }
}

QCoro::Task<> CommandExecutor::reloadMaster()
{
    QPointer<CommandExecutor> self(this);
    QCoro::Task<std::optional<OdooApi>> source = m_clientSource();
    const std::optional<OdooApi> client = co_await std::move(source);
    // Throws instead of returning, because a plain return would be acknowledged as a finished
    // reload.
    if (!self)
        throw std::runtime_error("The command executor was stopped");
    if (!client)
        throw SellException(SellCode::Offline);
    const std::optional<ServerProfile> profile = m_database.getProfile();
    if (!profile || !profile->configId)
        throw SellException(SellCode::NoProfile);
    const MasterDataLoader loader(*client, m_database);
    // The run is owned by this frame, which keeps it alive until ended() has been awaited.
    const std::unique_ptr<LoadRun> run = loader.run(*profile->configId);
    QCoro::Task<> ended = run->ended();
    co_await std::move(ended);
    // Comes before the callback, so a failed load does not have the catalogue built again.
    run->rethrowFailure();
    if (!self)
        throw std::runtime_error("The command executor was stopped");
    if (m_afterReload)
        m_afterReload();
}

QCoro::Task<std::optional<QString>> CommandExecutor::reprintLast(Json args)
{
    const QString kind = textArgument(args, "kind").value_or(QStringLiteral("receipt"));
    // A missing callback and a callback that printed nothing give the same answer. The kind itself
    // is passed on unchecked.
    if (!m_reprint)
        co_return QStringLiteral("nothing_printed");
    QCoro::Task<bool> printing = m_reprint(kind);
    const bool printed = co_await std::move(printing);
    if (!printed)
        co_return QStringLiteral("nothing_printed");
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> CommandExecutor::unlockAs(Json args)
{
    const std::optional<double> id = numberArgument(args, "employee_id");
    if (!id)
        throw SellException(SellCode::BadArgs);
    std::int64_t employeeId = 0;
    // id is set, so the member is known to exist and exact is not null. Integers are read directly
    // because a double is exact only up to 2^53: 9007199254740993 would turn into
    // 9007199254740992, another employee.
    if (const Json *exact = presentMember(args, "employee_id"); exact->is_number_integer()) {
        employeeId = exact->get<std::int64_t>();
    } else {
        const double whole = std::trunc(*id);
        // A fraction is cut off, so 12.7 means 12. The upper bound is exclusive because the
        // largest int64 becomes 2^63 as a double, which would overflow the conversion below.
        if (!std::isfinite(whole) || whole < double(std::numeric_limits<std::int64_t>::min()) ||
            whole >= double(std::numeric_limits<std::int64_t>::max()))
            throw std::invalid_argument("Argument \"employee_id\" is out of range");
        employeeId = std::int64_t(whole);
    }
    bool matched = false;
    if (m_unlockAs) {
        QCoro::Task<bool> unlocking = m_unlockAs(employeeId);
        matched = co_await std::move(unlocking);
    }
    // Also reached when no unlock callback was given, since matched then stays false.
    if (!matched)
        throw SellException(SellCode::NotFound);
    co_return std::nullopt;
}

} // namespace zarvo
