#pragma once

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>

namespace zarvo::test {

// A self-signed certificate for 127.0.0.1 and localhost, made once per test run with the openssl command.
struct TestCertificate {
    QSslCertificate certificate;
    QSslKey key;
};

const TestCertificate &testCertificate();

// While it lives, clients made afterwards trust the test certificate (an HTTPS fake back office then works).
class TrustTestCertificate {
public:
    TrustTestCertificate();
    ~TrustTestCertificate();
    TrustTestCertificate(const TrustTestCertificate &) = delete;
    TrustTestCertificate &operator=(const TrustTestCertificate &) = delete;

private:
    QSslConfiguration m_previous;
};

} // namespace zarvo::test
