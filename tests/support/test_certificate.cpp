/*
 * Makes a short-lived self-signed certificate by running the openssl command, loads it into memory
 * and hands the same object to every caller. The trust guard adds that certificate to the default
 * TLS configuration of the process and puts the earlier configuration back at its end.
 */
#include "support/test_certificate.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <stdexcept>

namespace zarvo::test {

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

TestCertificate generate()
{
    // The folder goes when this function returns, so both PEM files must be read into the result
    // before then.
    QTemporaryDir dir;
    if (!dir.isValid())
        throw std::runtime_error("no temporary folder for the test certificate");
    const QString cert = dir.filePath(QStringLiteral("cert.pem"));
    const QString key = dir.filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert, QStringLiteral("-days"),
                   QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost")});
    // A program that cannot start or runs past 30 seconds makes the wait return false, so it ends
    // here too.
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
        throw std::runtime_error("openssl failed: " + openssl.readAllStandardError().toStdString());
    TestCertificate result{QSslCertificate(readAll(cert), QSsl::Pem), QSslKey(readAll(key), QSsl::Ec, QSsl::Pem)};
    // Text that does not parse gives null objects instead of an exception.
    if (result.certificate.isNull() || result.key.isNull())
        throw std::runtime_error("the generated test certificate does not load");
    return result;
}

} // namespace

const TestCertificate &testCertificate()
{
    // Made on the first call; if that throws, the next call tries again.
    static const TestCertificate certificate = generate();
    return certificate;
}

TrustTestCertificate::TrustTestCertificate() : m_previous(QSslConfiguration::defaultConfiguration())
{
    QSslConfiguration trusting = m_previous;
    trusting.addCaCertificate(testCertificate().certificate);
    QSslConfiguration::setDefaultConfiguration(trusting);
}

TrustTestCertificate::~TrustTestCertificate()
{
    // Restores the whole saved configuration, so nested guards must end in reverse order.
    QSslConfiguration::setDefaultConfiguration(m_previous);
}

} // namespace zarvo::test
