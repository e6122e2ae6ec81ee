/*
 * Reads, writes and deletes one token in the system keychain. Each operation builds its own job,
 * and finished() applies the shared key and settings, starts it and suspends until it ends. Only
 * then is the job's error looked at, and turned into an exception where it counts as a failure.
 */
#include "sync/secure_credential_store.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <qt6keychain/keychain.h>

#include <memory>

namespace zarvo {

namespace {

// Runs one keychain job to its end. The job may finish inside start() on some platforms, so the end is
// caught before the job starts.
QCoro::Task<> finished(QKeychain::Job &job)
{
    // Shared ownership lets the lambda hold the promise, which cannot be copied.
    auto done = std::make_shared<QPromise<void>>();
    QFuture<void> ended = done->future();
    done->start();
    QObject::connect(&job, &QKeychain::Job::finished, &job, [done] { done->finish(); });
    // The caller's unique_ptr owns the job and reads its error afterwards; a job that deleted
    // itself would be freed twice.
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(SecureCredentialStore::tokenKey());
    job.start();
    co_await ended;
}

[[noreturn]] void fail(const QKeychain::Job &job)
{
    throw CredentialStoreException(job.errorString());
}

} // namespace

QCoro::Task<std::optional<QString>> SecureCredentialStore::readToken()
{
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(m_service);
    QCoro::Task<> running = finished(*job);
    co_await std::move(running);
    // No stored token is a normal answer, not a failure.
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        fail(*job);
    co_return job->textData();
}

QCoro::Task<> SecureCredentialStore::writeToken(QString token)
{
    auto job = std::make_unique<QKeychain::WritePasswordJob>(m_service);
    job->setTextData(token);
    QCoro::Task<> running = finished(*job);
    co_await std::move(running);
    if (job->error() != QKeychain::NoError)
        fail(*job);
}

QCoro::Task<> SecureCredentialStore::deleteToken()
{
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(m_service);
    QCoro::Task<> running = finished(*job);
    co_await std::move(running);
    // Deleting an absent token succeeds, so the call can be repeated.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        fail(*job);
}

} // namespace zarvo
