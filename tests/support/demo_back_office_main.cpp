// A demonstration back office: the fake back office of the tests, serving a sample restaurant on loopback so
// that the till can be tried without a server of one's own, with its office page and two printers that keep their
// tickets as pictures. It is no part of the product.
//
//     demo_back_office [port] [--page PORT] [--kitchen PORT] [--receipt PORT] [--tickets FOLDER] [--store FILE]
//                      [--state FILE] [--sign-in FILE]
//
// The port is 18069 by default (0 picks free ports for everything); the office page, the kitchen printer and the
// receipt printer listen on the next three ports unless told otherwise. With --store, the two printers are set up in
// the printer list of the till's store at FILE before the greeting is printed, and the greeting says whether that
// till is signed in already. With --state, the server continues from what it held when it last stopped (the
// records received and the ids and names it gave, the devices, the password, the office's state) and keeps that
// in FILE as it changes and when it stops (on SIGTERM, SIGINT or SIGHUP). With --sign-in, what to sign in or
// unlock with is also written to FILE (readable by this user only), for the demonstration script to show again.
#include "data/app_database.h"
#include "support/demo_office.h"
#include "support/demo_printers.h"
#include "support/demo_restaurant.h"
#include "support/fake_back_office.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>

#include <csignal>
#include <cstdio>
#include <optional>
#include <unistd.h>

namespace {

// A port from an option, or `base + offset` when the option is absent (0 stays 0: a free port).
std::optional<quint16> portOption(const QCommandLineParser &parser, const QString &name, int base, int offset)
{
    if (!parser.isSet(name))
        return base == 0 ? quint16(0) : base + offset > 65535 ? std::optional<quint16>() : quint16(base + offset);
    bool ok = false;
    const int port = parser.value(name).toInt(&ok);
    if (!ok || port < 0 || port > 65535)
        return std::nullopt;
    return quint16(port);
}

// The write end of the pipe that turns a stop signal into a quit of the event loop, where the state is saved.
int stopPipe[2] = {-1, -1};

void onStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(stopPipe[1], &byte, 1);
}

// Why a port cannot be listened on, as a person can act on it.
void reportPortFailure(const QString &what, const std::exception &failure)
{
    const QString reason = QString::fromUtf8(failure.what());
    std::fprintf(stderr, "Demo back office: cannot listen for %s (%s).\n", qPrintable(what), qPrintable(reason));
    if (reason.contains(QStringLiteral("in use"), Qt::CaseInsensitive))
        std::fprintf(stderr, "That port is taken: another program, or a demonstration still running, listens on it. "
                             "ZARVO_DEMO_PORT chooses other ports for scripts/demo.sh (the server's port and the "
                             "next three).\n");
}

// What the till of the store at `storePath` will show when it starts: the sign-in, or the lock screen of a till
// that signed in on an earlier run.
QString tillState(const QString &storePath, quint16 port)
{
    zarvo::AppDatabase store(storePath);
    const std::optional<zarvo::ServerProfile> profile = store.getProfile();
    if (!profile)
        return QStringLiteral("not signed in yet: sign in with the server URL, user name and password above, then "
                              "choose \"Dining Room\".");
    const QUrl signedInTo(profile->baseUrl);
    if (signedInTo.port() == port &&
        (signedInTo.host() == u"127.0.0.1"_qs || signedInTo.host().compare(u"localhost"_qs, Qt::CaseInsensitive) == 0))
        return QStringLiteral("signed in to this server on an earlier run, with its store kept: unlock it with an "
                              "employee's PIN above.");
    return QStringLiteral("signed in to %1 on an earlier run: unlock it with an employee's PIN above; it reaches "
                          "this server once signed out (Admin panel, Device & sync) and signed in with the details "
                          "above.")
        .arg(profile->baseUrl);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("port"), QStringLiteral("The back office's port (18069)."));
    parser.addOption({QStringLiteral("page"), QStringLiteral("The office page's port."), QStringLiteral("port")});
    parser.addOption(
        {QStringLiteral("kitchen"), QStringLiteral("The kitchen printer's port."), QStringLiteral("port")});
    parser.addOption(
        {QStringLiteral("receipt"), QStringLiteral("The receipt printer's port."), QStringLiteral("port")});
    parser.addOption({QStringLiteral("tickets"), QStringLiteral("The folder of the printed tickets' pictures."),
                      QStringLiteral("folder")});
    parser.addOption({QStringLiteral("store"), QStringLiteral("The till's store to set the printers up in."),
                      QStringLiteral("file")});
    parser.addOption(
        {QStringLiteral("state"), QStringLiteral("The file the server keeps its state in."), QStringLiteral("file")});
    parser.addOption({QStringLiteral("sign-in"), QStringLiteral("The file to write the sign-in details to."),
                      QStringLiteral("file")});
    parser.process(app);
    const QStringList positional = parser.positionalArguments();
    bool portOk = true;
    const int port = positional.isEmpty() ? 18069 : positional.at(0).toInt(&portOk);
    const std::optional<quint16> pagePort = portOption(parser, QStringLiteral("page"), port, 1);
    const std::optional<quint16> kitchenPort = portOption(parser, QStringLiteral("kitchen"), port, 2);
    const std::optional<quint16> receiptPort = portOption(parser, QStringLiteral("receipt"), port, 3);
    if (!portOk || port < 0 || port > 65535 || positional.size() > 1 || !pagePort || !kitchenPort || !receiptPort) {
        std::fprintf(stderr, "usage: demo_back_office [port] [--page PORT] [--kitchen PORT] [--receipt PORT] "
                             "[--tickets FOLDER] [--store FILE] [--state FILE] [--sign-in FILE]\n");
        return 2;
    }
    const QString tickets = parser.isSet(QStringLiteral("tickets"))
                                ? QDir(parser.value(QStringLiteral("tickets"))).absolutePath()
                                : QDir::temp().filePath(QStringLiteral("zarvo-demo-tickets"));
    const QString statePath = parser.value(QStringLiteral("state"));

    // What the server held when it last stopped.
    zarvo::Json saved;
    if (!statePath.isEmpty() && QFile::exists(statePath)) {
        QFile file(statePath);
        const std::optional<zarvo::Json> read =
            file.open(QIODevice::ReadOnly) ? zarvo::parseJson(QString::fromUtf8(file.readAll())) : std::nullopt;
        if (!read || !read->is_object()) {
            std::fprintf(stderr,
                         "Demo back office: the state in %s cannot be read. Remove it, and the till's store "
                         "kept beside it, to start afresh.\n",
                         qPrintable(statePath));
            return 1;
        }
        saved = *read;
    }

    zarvo::test::FakeBackOffice office;
    // The password given in ZARVO_DEMO_PASSWORD, else the one of the earlier run that this one continues, else a
    // fresh one; printed below.
    QString password = qEnvironmentVariable("ZARVO_DEMO_PASSWORD");
    if (password.isEmpty() && saved.is_object() && saved.contains("password") && saved["password"].is_string())
        password = saved["password"].get<QString>();
    if (password.isEmpty()) {
        static const char alphabet[] = "abcdefghjkmnpqrstuvwxyz23456789";
        for (int i = 0; i < 10; ++i)
            password += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet - 1))]);
    }
    office.credentials().login = QStringLiteral("demo");
    office.credentials().password = password;
    zarvo::test::DemoRestaurant::serveFrom(office);
    std::optional<zarvo::test::DemoPrinters> printers;
    std::optional<zarvo::test::DemoOffice> page;
    try {
        if (saved.is_object())
            office.restoreState(saved.at("back_office"));
    } catch (const std::exception &failure) {
        std::fprintf(stderr,
                     "Demo back office: the state in %s cannot be read (%s). Remove it, and the till's store "
                     "kept beside it, to start afresh.\n",
                     qPrintable(statePath), failure.what());
        return 1;
    }
    try {
        office.server().close();
        office.server().listen(QHostAddress::LocalHost, port);
    } catch (const std::exception &failure) {
        reportPortFailure(QStringLiteral("the back office on port %1").arg(port), failure);
        return 1;
    }
    try {
        printers.emplace(tickets, *kitchenPort, *receiptPort);
    } catch (const std::exception &failure) {
        reportPortFailure(QStringLiteral("the printers on ports %1 and %2").arg(*kitchenPort).arg(*receiptPort),
                          failure);
        return 1;
    }
    page.emplace(office, &*printers);
    try {
        page->listen(*pagePort);
    } catch (const std::exception &failure) {
        reportPortFailure(QStringLiteral("the office page on port %1").arg(*pagePort), failure);
        return 1;
    }
    QString till;
    try {
        if (saved.is_object())
            page->restoreState(saved.at("office"));
        if (parser.isSet(QStringLiteral("store"))) {
            const QString store = parser.value(QStringLiteral("store"));
            printers->setUpIn(store);
            till = tillState(store, office.port());
        }
    } catch (const std::exception &failure) {
        std::fprintf(stderr, "Demo back office: %s\n", failure.what());
        return 1;
    }

    // Kept as it changes (looked at every second), and once more when a signal stops the server.
    std::string lastSaved;
    const auto saveState = [&] {
        if (statePath.isEmpty())
            return;
        const zarvo::Json state = {
            {"password", password}, {"back_office", office.savedState()}, {"office", page->savedState()}};
        std::string text = state.dump(1);
        if (text == lastSaved)
            return;
        QSaveFile file(statePath);
        if (!file.open(QIODevice::WriteOnly) ||
            !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
            file.write(text.data(), qint64(text.size())) != qint64(text.size()) || !file.commit()) {
            std::fprintf(stderr, "Demo back office: cannot write the state to %s (%s)\n", qPrintable(statePath),
                         qPrintable(file.errorString()));
            return;
        }
        lastSaved = std::move(text);
    };
    saveState();
    QTimer saving;
    QObject::connect(&saving, &QTimer::timeout, &app, saveState);
    saving.start(1000);
    if (::pipe(stopPipe) != 0) {
        std::perror("Demo back office: pipe");
        return 1;
    }
    QSocketNotifier stopped(stopPipe[0], QSocketNotifier::Read);
    QObject::connect(&stopped, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        std::signal(signal, onStopSignal);

    // What to sign in or unlock with; printed here, and kept for the demonstration script to show again.
    QString details = QStringLiteral("  Server URL:    %1\n  Username:      %2\n  Password:      %3\n  Employee PINs:")
                          .arg(office.address(), office.credentials().login, password);
    for (const auto &employee : zarvo::test::DemoRestaurant::employees())
        details += QStringLiteral("  %1 %2").arg(employee.name, employee.pin);
    details += u'\n';
    if (!till.isEmpty())
        details += QStringLiteral("  The till:      %1\n").arg(till);
    if (parser.isSet(QStringLiteral("sign-in"))) {
        QSaveFile file(parser.value(QStringLiteral("sign-in")));
        const QByteArray text = details.toUtf8();
        if (!file.open(QIODevice::WriteOnly) ||
            !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || file.write(text) != text.size() ||
            !file.commit()) {
            std::fprintf(stderr, "Demo back office: cannot write %s (%s)\n", qPrintable(file.fileName()),
                         qPrintable(file.errorString()));
            return 1;
        }
    }

    std::printf("Demo back office (a demonstration server, not part of the product) at %s\n",
                qPrintable(office.address()));
    std::printf("%s", qPrintable(details));
    std::printf("  Regulars on account:");
    for (const QString &name : zarvo::test::DemoRestaurant::regulars())
        std::printf("  %s", qPrintable(name));
    std::printf("\n  Office page:   %s\n", qPrintable(page->address()));
    std::printf("  Printers:      kitchen at 127.0.0.1:%u, receipt at 127.0.0.1:%u\n",
                unsigned(printers->kitchenPort()), unsigned(printers->receiptPort()));
    if (!statePath.isEmpty())
        std::printf("  State:         %s %s\n", saved.is_object() ? "continued from, and kept in," : "kept in",
                    qPrintable(statePath));
    std::printf("  Tickets:       %s (PNG pictures, named by the time they were printed)\n", qPrintable(tickets));
    std::fflush(stdout);
    const int status = QGuiApplication::exec();
    saveState();
    return status;
}
