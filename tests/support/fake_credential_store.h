#pragma once

#include "sync/credential_store.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>

#include <memory>
#include <optional>

namespace zarvo::test {

// A credential store in memory. It can play a missing secure storage, a failing write, and a write that has
// landed but not yet reported back (held until the test releases it).
class FakeCredentialStore : public CredentialStore {
public:
    std::optional<QString> token;
    // Every operation fails as when no secure storage answers.
    bool unavailable = false;
    bool failWrites = false;
    int reads = 0;
    int writes = 0;
    int deletes = 0;

    // The next writes store the token at once but finish only at releaseWrites().
    void holdWrites()
    {
        m_gate = std::make_shared<QPromise<void>>();
        m_gate->start();
    }
    void releaseWrites()
    {
        if (m_gate)
            m_gate->finish();
        m_gate.reset();
    }
    bool writeHeld() const { return m_writeWaiting; }

    QCoro::Task<std::optional<QString>> readToken() override
    {
        ++reads;
        if (unavailable)
            throw CredentialStoreException(QStringLiteral("no Secret Service on the bus"));
        // A copy: the task's co_return moves from what it is given.
        std::optional<QString> stored = token;
        co_return stored;
    }

    QCoro::Task<> writeToken(QString value) override
    {
        ++writes;
        if (unavailable)
            throw CredentialStoreException(QStringLiteral("no Secret Service on the bus"));
        if (failWrites)
            throw CredentialStoreException(QStringLiteral("the keyring refused the entry"));
        token = value;
        if (m_gate) {
            QFuture<void> released = m_gate->future();
            m_writeWaiting = true;
            co_await released;
            m_writeWaiting = false;
        }
    }

    QCoro::Task<> deleteToken() override
    {
        ++deletes;
        if (unavailable)
            throw CredentialStoreException(QStringLiteral("no Secret Service on the bus"));
        token.reset();
        co_return;
    }

private:
    std::shared_ptr<QPromise<void>> m_gate;
    bool m_writeWaiting = false;
};

} // namespace zarvo::test
