#pragma once

#include <QSslCertificate>
#include <QSslKey>

namespace zarvo::test {

// A self-signed certificate for 127.0.0.1 and localhost, made once per test run with the openssl command.
struct TestCertificate {
    QSslCertificate certificate;
    QSslKey key;
};

const TestCertificate &testCertificate();

} // namespace zarvo::test
