/*
 * Checks that a device token is kept by the operating system's secret service, and that a sign-in
 * fails and leaves nothing behind where no such service can be reached. Two parent tests prepare a
 * throwaway home folder and environment, start this program again with a filter for one group of
 * child tests, and judge the child by its exit code, its printed report and the files left in that
 * home. The child tests use the credential store directly and through the sign-in service; a flag
 * in the environment tells them that they run in the prepared place.
 */
#include "sync/secure_credential_store.h"

#include "sync/auth_service.h"

#include "support/fake_back_office.h"
#include "support/run_task.h"
#include "support/temp_store.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zarvo {
namespace {

// The tests that talk to a real Secret Service run in a child process of this test program, inside a private
// session bus with a keyring of their own, so the machine's own keyring (if any) is never touched. The parent
// starts the child and reads its verdict; the child's own tests are skipped when run any other way.
constexpr const char *kPrivateBusFlag = "ZARVO_TEST_PRIVATE_SECRET_SERVICE";
// Set by the parent whose child must find no bus. A child test whose flag is absent skips itself,
// so a plain run of the whole program does not sign in against the machine's own bus.
constexpr const char *kNoBusFlag = "ZARVO_TEST_NO_SECRET_SERVICE";
const QByteArray kSecret = "tok-7f3a9c1e-never-in-the-clear";

struct ChildRun {
    int exitCode = -1;
    QString output;
};

// Runs this test program again with `filter`, under `program` (a wrapper such as dbus-run-session, or none).
ChildRun runChild(const QString &filter, const QProcessEnvironment &environment, const QString &wrapperScript = {})
{
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const QString self = QCoreApplication::applicationFilePath();
    const QString filterArgument = QStringLiteral("--gtest_filter=") + filter;
    if (wrapperScript.isEmpty()) {
        child.start(self, {filterArgument});
    } else {
        // `sh -c` takes the word after the script as $0, so the second "sh" fills that place and
        // the script sees this program as $1 and the filter as $2.
        child.start(QStringLiteral("dbus-run-session"),
                    {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), wrapperScript,
                     QStringLiteral("sh"), self, filterArgument});
    }
    // A guard against a hang, not a measure of speed.
    if (!child.waitForFinished(240000)) {
        // A killed child counts as a crash for QProcess, so it is returned below as -1 and cannot
        // satisfy an expected exit code of 0. The second wait lets it end before its output is
        // read.
        child.kill();
        child.waitForFinished();
    }
    return {child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1, QString::fromUtf8(child.readAll())};
}

QProcessEnvironment childEnvironment(const QTemporaryDir &home)
{
    // Starting from the caller's environment keeps PATH and library settings; the folders are then
    // moved under the temporary home, where the parent can search whatever was written.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // A caller that wants a bus address of its own must insert it after this call.
    // dbus-run-session sets a new one for the program it runs.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
    return environment;
}

bool anyFileHolds(const QString &folder, const QByteArray &bytes)
{
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(bytes))
            return true;
    }
    return false;
}

TEST(SecureCredentialStore, KeepsTheTokenInARealSecretService)
{
    // A missing tool fails the test instead of skipping it, so a machine without the keyring
    // cannot report success.
    for (const char *tool : {"dbus-run-session", "gnome-keyring-daemon"})
        ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromUtf8(tool)).isEmpty())
            << tool << " is missing: run scripts/install-deps.sh";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("run")));
    // Mode 0700, access for the owner alone, is what the XDG rules ask of a runtime folder.
    QFile::setPermissions(home.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = childEnvironment(home);
    environment.insert(QString::fromUtf8(kPrivateBusFlag), QStringLiteral("1"));
    // A non-empty password on standard input creates and unlocks the login keyring without a display.
    const QString script = QStringLiteral("set -e\n"
                                          "printf 'zarvo-test-keyring' | gnome-keyring-daemon --daemonize --login "
                                          ">/dev/null\n"
                                          "gnome-keyring-daemon --start --components=secrets >/dev/null\n"
                                          "exec \"$1\" \"$2\"\n");
    // The filter matches two tests, which share one process and one keyring.
    const ChildRun run = runChild(QStringLiteral("SecureCredentialStoreInPrivateBus.*"), environment, script);
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    // Exit code 0 is not enough: a run whose tests were skipped, or whose filter matched nothing,
    // also ends with 0. The OK line is printed for a test that ran and passed.
    EXPECT_TRUE(run.output.contains("[       OK ] SecureCredentialStoreInPrivateBus.RoundTrip"))
        << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("[       OK ] SecureCredentialStoreInPrivateBus.SignInKeepsTheTokenThere"))
        << run.output.toStdString();
    // The keyring holds the token, encrypted; nothing on disk holds it in the clear.
    EXPECT_FALSE(QDir(home.filePath(QStringLiteral("data/keyrings"))).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(anyFileHolds(home.path(), kSecret));
}

TEST(SecureCredentialStore, WithoutASecretServiceSignInFailsClearly)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = childEnvironment(home);
    environment.insert(QString::fromUtf8(kNoBusFlag), QStringLiteral("1"));
    // Points at a socket that does not exist, so connecting fails. With the variable merely
    // absent, a D-Bus client may look for a bus elsewhere.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + home.filePath(QStringLiteral("no-bus")));
    const ChildRun run = runChild(QStringLiteral("SecureCredentialStoreWithoutBus.*"), environment);
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("[       OK ] SecureCredentialStoreWithoutBus.SignInFails"))
        << run.output.toStdString();
    EXPECT_FALSE(anyFileHolds(home.path(), "device-token-1"));
}

TEST(SecureCredentialStoreInPrivateBus, RoundTrip)
{
    if (!qEnvironmentVariableIsSet(kPrivateBusFlag))
        GTEST_SKIP() << "runs inside the private session bus started by KeepsTheTokenInARealSecretService";
    SecureCredentialStore store;
    // An entry that does not exist reads as no value, not as a failure.
    EXPECT_EQ(test::runTask(store.readToken()), std::nullopt);
    test::runTask(store.writeToken(QString::fromLatin1(kSecret)));
    EXPECT_EQ(test::runTask(store.readToken()), QString::fromLatin1(kSecret));
    test::runTask(store.writeToken(QStringLiteral("second")));
    EXPECT_EQ(test::runTask(store.readToken()), QStringLiteral("second"));
    // Another program's entry under the same key is another entry.
    EXPECT_EQ(test::runTask(SecureCredentialStore(QStringLiteral("Another program")).readToken()), std::nullopt);
    test::runTask(store.deleteToken());
    EXPECT_EQ(test::runTask(store.readToken()), std::nullopt);
    // Deleting an absent entry must pass quietly: runTask would throw here if the store reported
    // it.
    test::runTask(store.deleteToken());
    test::runTask(store.writeToken(QString::fromLatin1(kSecret))); // left for the parent to look for on disk
}

TEST(SecureCredentialStoreInPrivateBus, SignInKeepsTheTokenThere)
{
    if (!qEnvironmentVariableIsSet(kPrivateBusFlag))
        GTEST_SKIP() << "runs inside the private session bus started by KeepsTheTokenInARealSecretService";
    test::TempStore store;
    test::FakeBackOffice fake;
    // Differs from the secret that RoundTrip leaves in the same keyring, so reading it back shows
    // that the sign-in wrote it.
    fake.credentials().deviceToken = QStringLiteral("device-token-of-the-test");
    SecureCredentialStore credentials;
    AuthService auth(store.db(), credentials);
    test::runTask(auth.login(fake.address(), "admin", "secret"));
    EXPECT_EQ(test::runTask(credentials.readToken()), QStringLiteral("device-token-of-the-test"));
    const std::optional<OdooApi> api = test::runTask(auth.authenticatedApi());
    ASSERT_TRUE(api.has_value());
    EXPECT_EQ(api->token(), QStringLiteral("device-token-of-the-test"));
    test::runTask(auth.logout());
    EXPECT_EQ(test::runTask(credentials.readToken()), std::nullopt);
}

TEST(SecureCredentialStoreWithoutBus, SignInFails)
{
    if (!qEnvironmentVariableIsSet(kNoBusFlag))
        GTEST_SKIP() << "runs in the child started by WithoutASecretServiceSignInFailsClearly";
    test::TempStore store;
    test::FakeBackOffice fake;
    SecureCredentialStore credentials;
    AuthService auth(store.db(), credentials);
    const ApiException failure = test::failureOf<ApiException>(auth.login(fake.address(), "admin", "secret"));
    // The store's failure reaches the caller as an ApiException carrying the store's own code, so
    // one kind of exception covers both causes of a failed sign-in.
    EXPECT_EQ(failure.code(), CredentialStoreException::codeText());
    EXPECT_TRUE(failure.message().startsWith("The operating system's secure storage is not available"))
        << failure.message().toStdString();
    // The storage has to fail before the back office is asked: otherwise a token could be issued
    // that the till has no place to keep.
    EXPECT_TRUE(fake.requests().empty());
    EXPECT_FALSE(store.db().getProfile().has_value());
}

} // namespace
} // namespace zarvo
