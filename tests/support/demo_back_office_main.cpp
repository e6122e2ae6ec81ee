// A demonstration back office: the fake back office of the tests, serving a sample restaurant on loopback so
// that the till can be tried without a server of one's own, with its office page and two printers that keep their
// tickets as pictures. It is no part of the product.
//
//     demo_back_office [port] [--page PORT] [--kitchen PORT] [--receipt PORT] [--tickets FOLDER] [--store FILE]
//
// The port is 18069 by default (0 picks free ports for everything); the office page, the kitchen printer and the
// receipt printer listen on the next three ports unless told otherwise. With --store, the two printers are set up in
// the printer list of the till's store at FILE before the greeting is printed.

#include "support/demo_office.h"
#include "support/demo_printers.h"
#include "support/demo_restaurant.h"
#include "support/fake_back_office.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QHostAddress>
#include <QRandomGenerator>

#include <cstdio>
#include <optional>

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
    parser.process(app);
    const QStringList positional = parser.positionalArguments();
    bool portOk = true;
    const int port = positional.isEmpty() ? 18069 : positional.at(0).toInt(&portOk);
    const std::optional<quint16> pagePort = portOption(parser, QStringLiteral("page"), port, 1);
    const std::optional<quint16> kitchenPort = portOption(parser, QStringLiteral("kitchen"), port, 2);
    const std::optional<quint16> receiptPort = portOption(parser, QStringLiteral("receipt"), port, 3);
    if (!portOk || port < 0 || port > 65535 || positional.size() > 1 || !pagePort || !kitchenPort || !receiptPort) {
        std::fprintf(stderr, "usage: demo_back_office [port] [--page PORT] [--kitchen PORT] [--receipt PORT] "
                             "[--tickets FOLDER] [--store FILE]\n");
        return 2;
    }
    const QString tickets = parser.isSet(QStringLiteral("tickets"))
                                ? QDir(parser.value(QStringLiteral("tickets"))).absolutePath()
                                : QDir::temp().filePath(QStringLiteral("zarvo-demo-tickets"));

    zarvo::test::FakeBackOffice office;
    // A fresh password on every start (or the one given in ZARVO_DEMO_PASSWORD), printed below.
    QString password = qEnvironmentVariable("ZARVO_DEMO_PASSWORD");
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
        office.server().close();
        office.server().listen(QHostAddress::LocalHost, port);
        printers.emplace(tickets, *kitchenPort, *receiptPort);
        if (parser.isSet(QStringLiteral("store")))
            printers->setUpIn(parser.value(QStringLiteral("store")));
        page.emplace(office, &*printers);
        page->listen(*pagePort);
    } catch (const std::exception &failure) {
        std::fprintf(stderr, "Demo back office: %s\n", failure.what());
        return 1;
    }

    std::printf("Demo back office (a demonstration server, not part of the product) at %s\n",
                qPrintable(office.address()));
    std::printf("  Server URL: %s\n  Username:   %s\n  Password:   %s\n", qPrintable(office.address()),
                qPrintable(office.credentials().login), qPrintable(password));
    std::printf("  Employee PINs:");
    for (const auto &employee : zarvo::test::DemoRestaurant::employees())
        std::printf("  %s %s", qPrintable(employee.name), qPrintable(employee.pin));
    std::printf("\n  Regulars on account:");
    for (const QString &name : zarvo::test::DemoRestaurant::regulars())
        std::printf("  %s", qPrintable(name));
    std::printf("\n  Office page:  %s\n", qPrintable(page->address()));
    std::printf("  Printers:     kitchen at 127.0.0.1:%u, receipt at 127.0.0.1:%u\n", unsigned(printers->kitchenPort()),
                unsigned(printers->receiptPort()));
    std::printf("  Tickets:      %s (PNG pictures, named by the time they were printed)\n", qPrintable(tickets));
    std::fflush(stdout);
    return QGuiApplication::exec();
}
