// A demonstration back office: the fake back office of the tests, serving a sample restaurant on loopback so
// that the till can be tried without a server of one's own. It is no part of the product.
//
//     demo_back_office [port]      (default 18069; 0 picks a free port)

#include "support/demo_restaurant.h"
#include "support/fake_back_office.h"

#include <QGuiApplication>
#include <QHostAddress>
#include <QRandomGenerator>

#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    bool portOk = true;
    const int port = arguments.size() > 1 ? arguments.at(1).toInt(&portOk) : 18069;
    if (!portOk || port < 0 || port > 65535) {
        std::fprintf(stderr, "usage: demo_back_office [port]\n");
        return 2;
    }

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
    try {
        office.server().close();
        office.server().listen(QHostAddress::LocalHost, port);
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
    std::printf("\n");
    std::fflush(stdout);
    return QGuiApplication::exec();
}
