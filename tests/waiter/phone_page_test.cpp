#include "waiter_fixture.h"

#include "data/master_tables.h"
#include "waiter/waiter_service.h"
#include "waiter/waiter_settings.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <gtest/gtest.h>

namespace zarvo::test {
namespace {

// The phone page in a real browser: Debian's Chromium, headless, driven through its WebDriver by Debian's own
// Python, against the service as the till runs it. Screenshots of every step are kept under
// <build>/test-artefacts/waiter/.
class PhonePageTest : public WaiterFixture {
protected:
    static constexpr const char *kPython = "/usr/bin/python3";
    static constexpr const char *kChromium = "/usr/bin/chromium";
    static constexpr const char *kDriver = "/usr/bin/chromedriver";
};

TEST_F(PhonePageTest, AWaiterSignsInOrdersTwoProductsWithANoteAndTheTillHasThemOnTheTableBill)
{
    for (const char *tool : {kPython, kChromium, kDriver}) {
        if (!QFileInfo(QString::fromLatin1(tool)).isExecutable())
            GTEST_SKIP() << tool << " is missing: scripts/install-deps.sh installs it";
    }
    // Pictures for two products, so the catalogue shows real images.
    QImage picture(120, 90, QImage::Format_RGB32);
    picture.fill(QColor(0xC0, 0x84, 0x57));
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
    }
    db().insert(ImagesCompanion::insert(QStringLiteral("product.product"), kCoffeeId, png));
    ProductsCompanion withImage;
    withImage.hasImage = true;
    db().update(withImage, Query().eq(QStringLiteral("id"), kCoffeeId));

    // A floor as a restaurant has it: more tables, one of them already taken by a bill from the till.
    for (std::int64_t number = 13; number <= 20; ++number)
        db().insert(RestaurantTablesCompanion::insert(1, number, 30 + number, number % 3 == 0 ? 6 : 4));
    const LocalOrder taken = sell().draftFor(cashier(), m_session.uuid, {.guests = 3, .tableId = std::int64_t(44)});
    sell().addProduct(taken.uuid, product(kPlatterId), std::nullopt, 2);
    const std::int64_t single = 51;
    db().insert(RestaurantTablesCompanion::insert(1, 21, single, 2));
    const LocalOrder alone = sell().draftFor(cashier(), m_session.uuid, {.guests = 1, .tableId = single});
    sell().addProduct(alone.uuid, product(kCoffeeId));

    WaiterSettingsNotifier settings(db());
    settings.update(true, 0, true);
    WaiterService::Options options;
    options.assetDir = kAssetDir;
    options.address = QHostAddress::LocalHost;
    WaiterService service(db(), sell(), print(), settings, options);
    std::vector<WaiterOrderEvent> announced;
    QObject::connect(&service, &WaiterService::orderReceived,
                     [&](const WaiterOrderEvent &event) { announced.push_back(event); });
    service.setLoadCompleted(true);
    ASSERT_TRUE(service.status().port) << service.status().error.value_or(QString()).toStdString();

    const QString folder = QDir(QStringLiteral(ZARVO_TEST_ARTEFACT_DIR)).absoluteFilePath(QStringLiteral("waiter"));
    QDir(folder).removeRecursively();
    QProcess browser;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("PYTHONPATH"));
    environment.remove(QStringLiteral("PYTHONHOME"));
    browser.setProcessEnvironment(environment);
    browser.start(QString::fromLatin1(kPython),
                  {QStringLiteral(ZARVO_TEST_SOURCE_DIR "/waiter/phone_page.py"),
                   QStringLiteral("http://127.0.0.1:%1/").arg(*service.status().port), folder});
    // The service answers on this thread, so the event loop runs while the browser works.
    ASSERT_TRUE(waitUntil([&] { return browser.state() == QProcess::NotRunning; }, std::chrono::seconds(180)));
    const QByteArray output = browser.readAllStandardOutput();
    ASSERT_EQ(browser.exitCode(), 0) << browser.readAllStandardError().toStdString();

    const std::optional<Json> seen = parseJson(QByteArrayView(output.trimmed().split('\n').last()));
    ASSERT_TRUE(seen) << output.toStdString();
    const std::vector<LocalOrder> bills = sell().tableBills(m_session.uuid, kTableId);
    ASSERT_EQ(bills.size(), 1u);
    EXPECT_EQ((*seen)["order"], bills.front().name.toStdString());
    EXPECT_EQ((*seen)["total"], "SR 13.85");
    EXPECT_EQ((*seen)["sheet_total"], "SR 13.85") << "the sheet adds the sandwich's VAT as the till does";
    // Guests counted in each language's plural forms.
    const auto shows = [&seen](const char *list, const QString &text) {
        for (const Json &table : (*seen)[list])
            if (QString::fromStdString(table.get<std::string>()).contains(text))
                return true;
        return false;
    };
    EXPECT_TRUE(shows("tables", QStringLiteral("1 guest")));
    EXPECT_FALSE(shows("tables", QStringLiteral("1 guests")));
    EXPECT_TRUE(shows("tables", QStringLiteral("3 guests")));
    EXPECT_TRUE(shows("tables_ar", QStringLiteral("ضيف واحد")));
    EXPECT_TRUE(shows("tables_ar", QStringLiteral("3 ضيوف")));
    EXPECT_EQ((*seen)["kitchen"], "Sent to the kitchen");
    EXPECT_EQ((*seen)["dir"], "rtl");
    EXPECT_LE((*seen)["width"].get<int>(), 360) << "nothing wider than the phone";
    EXPECT_EQ(bills.front().employeeName, "Sara");

    const std::vector<LocalOrderLine> lines = sell().linesOf(bills.front().uuid);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].productId, kCoffeeId);
    EXPECT_EQ(lines[0].note, QStringLiteral("No sugar, extra hot"));
    EXPECT_EQ(lines[1].productId, kSandwichId);
    EXPECT_EQ(lines[1].note, std::nullopt);
    EXPECT_TRUE(QString::fromStdString((*seen)["bill_ar"].get<std::string>()).contains(QStringLiteral("No sugar")));
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0].tableNumber, 12);
    for (const char *step : {"01-waiters", "02-pin", "03-tables", "04-catalogue", "05-two-products", "06-note",
                             "07-confirmation", "08-confirmation-ar", "09-tables-ar", "10-bill-ar", "11-order-ar"})
        EXPECT_TRUE(QFileInfo::exists(folder + QLatin1Char('/') + QLatin1String(step) + QStringLiteral(".png")))
            << step;
}

} // namespace
} // namespace zarvo::test
