/*
 * Compares the dashboard's texts and figures with orders made through the sales engine, and checks
 * the charts' arithmetic and drawing on fixed numbers. The sales tests take their expected amounts
 * from the orders and payments the engine returns, so they hold whatever prices and taxes the
 * catalogue has. Orders are dated by the fixture's clock, which is moved on by 24 hours to part
 * yesterday from today. The figures are read from the charts section of the open panel, so the
 * dashboard must be on show first.
 */
#include "admin/admin_fixture.h"
#include "support/artefacts.h"

#include "admin/admin_data.h"
#include "data/master_tables.h"
#include "domain/money.h"
#include "ui/admin/dashboard_charts.h"
#include "ui/admin/dashboard_page.h"
#include "ui/widgets/app_style.h"

#include <QLabel>

#include <algorithm>

namespace zarvo::test {
namespace {

class DashboardTest : public AdminFixture {
protected:
    // Looks the section up at every call, because going to another section and back gives a new
    // page with a new section in it.
    ChartsSection &charts()
    {
        auto *section = panel()->page()->findChild<ChartsSection *>(QStringLiteral("dashboard.charts"));
        EXPECT_NE(section, nullptr);
        return *section;
    }
    const DashboardStats &stats() { return charts().statsProvider().stats()->value(); }
    QString summary()
    {
        // Removes the invisible marks U+2066 and U+2069, which isolate left-to-right text inside
        // right-to-left text, so that the tests can compare with plain strings.
        return textOf(QStringLiteral("dashboard.sales.summary")).remove(QChar(0x2066)).remove(QChar(0x2069));
    }
    QString sr(double amount) { return money(amount, QStringLiteral("SR")); }
    double paidTotal(const std::vector<LocalOrder> &orders)
    {
        // Refunds are added with the total their order carries, so the sum is net of them.
        double total = 0;
        for (const LocalOrder &order : orders)
            total += order.amountTotal;
        return total;
    }
};

TEST_F(DashboardTest, TheCountsMatchTheLoadedCatalogue)
{
    openPanel();
    // Read straight from the database, apart from the panel, to give the customers tile a count to
    // be compared with.
    const AdminData data = loadAdminData(db());
    const struct {
        const char *key;
        std::size_t count;
    } tiles[] = {
        {"products", db().select<Product>().size()},
        {"categories", db().select<PosCategory>().size()},
        {"floors", 2},
        {"tables", 10},
        {"taxes", 2},
        {"payments", 3},
        {"customers", data.partners.size()},
    };
    for (const auto &tile : tiles)
        EXPECT_EQ(textOf(QStringLiteral("dashboard.count.") + QString::fromLatin1(tile.key)),
                  QString::number(tile.count))
            << tile.key;
    // The sync time is kept in UTC and shown in local time. The expected text is converted in the
    // same way, so the test passes in any time zone, and it has the two isolating marks around the
    // time.
    EXPECT_EQ(textOf(QStringLiteral("dashboard.profile")),
              QStringLiteral("Main bar  ·  Administrator · Café Nour  ·  Last sync: ") + QChar(0x2066) +
                  DateTime::utc(kStartMicros).toQDateTime().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) +
                  QChar(0x2069));

    // No sales yet: zero amounts with the symbol, and both other cards say so.
    EXPECT_EQ(summary(), QStringLiteral("SR0.00 · Today: SR0.00"));
    // Each visible label with this text adds 1. Hidden labels are left out, so a card that has the
    // text but does not show it is not counted.
    int empty = 0;
    for (QLabel *label : panel()->findChildren<QLabel *>())
        empty += label->isVisible() && label->text() == QStringLiteral("No sales yet.");
    EXPECT_EQ(empty, 2);

    // A saved product shows once the snapshot is invalidated, as a save does.
    db().insert(ProductsCompanion::insert(77, QStringLiteral("Lemonade"), 4.0, std::int64_t(77)));
    adminDataProvider(scope()).invalidate();
    // The expected count is queried again, so it includes the product just inserted.
    EXPECT_EQ(textOf(QStringLiteral("dashboard.count.products")), QString::number(db().select<Product>().size()));
}

TEST_F(DashboardTest, TheProfileLine)
{
    const AppLocalizationsEn english;
    ServerProfile profile;
    profile.userName = QStringLiteral("Majid");
    profile.companyName = QStringLiteral("Café Nour");
    // With no configuration name in the profile the line starts at its first separator, and with
    // no sync time it ends in "Never".
    EXPECT_EQ(DashboardPage::profileLine(english, profile),
              QStringLiteral("  ·  Majid · Café Nour  ·  Last sync: Never"));
    const AppLocalizationsAr arabic;
    EXPECT_TRUE(DashboardPage::profileLine(arabic, profile).endsWith(QStringLiteral("آخر مزامنة: أبدًا")));
}

TEST_F(DashboardTest, ADamagedRecordShowsTheFailure)
{
    // The text is valid JSON but an array, where a record has to be an object. The snapshot is
    // invalidated before the panel opens, so the panel's first load meets the damaged record.
    db().insert(MasterRecordsCompanion::insert(QStringLiteral("res.partner"), 900, QStringLiteral("[\"not\", 1]")));
    adminDataProvider(scope()).invalidate();
    openPanel();
    EXPECT_TRUE(shown(QStringLiteral("dashboard.failure")));
    EXPECT_TRUE(textOf(QStringLiteral("dashboard.failure")).contains(QStringLiteral("not a JSON object")));
    // The failure takes the place of the tiles: no count is shown beside it.
    EXPECT_FALSE(shown(QStringLiteral("dashboard.count.products")));
}

// The figures are computed when the dashboard is shown and follow the sales made meanwhile.
TEST_F(DashboardTest, ASaleShowsWhenComingBackToTheDashboard)
{
    const LocalOrder first = sale({kEspressoId}, kCashMethodId);
    openPanel();
    EXPECT_EQ(summary(), sr(first.amountTotal) + QStringLiteral(" · Today: ") + sr(first.amountTotal));

    // The second sale is made while another section is shown, so the figures must be right on
    // return and not only while the dashboard is open.
    click(QStringLiteral("admin.nav.orders"));
    const LocalOrder second = sale({kEspressoId + 7}, kCardMethodId);
    click(QStringLiteral("admin.nav.dashboard"));
    const double both = first.amountTotal + second.amountTotal;
    EXPECT_EQ(summary(), sr(both) + QStringLiteral(" · Today: ") + sr(both));

    // While it is shown too, and "Today" moves on at midnight.
    const LocalOrder third = sale({kEspressoId + 2}, kCashMethodId);
    const double all = both + third.amountTotal;
    EXPECT_EQ(summary(), sr(all) + QStringLiteral(" · Today: ") + sr(all));
    clock().advance(std::chrono::hours(24));
    // The date is checked by a direct call after the clock has moved. The three sales stay in the
    // total, being one day old, and today's part falls to zero.
    charts().statsProvider().checkDate();
    EXPECT_EQ(summary(), sr(all) + QStringLiteral(" · Today: ") + sr(0));
}

TEST_F(DashboardTest, ADayOfSalesAndARefund)
{
    // Yesterday's sale, then today's cash and card sales and one refund.
    const LocalOrder yesterday = sale({kEspressoId + 7}, kCashMethodId);
    // Sales made from here on count as today's, and the one above becomes yesterday's.
    clock().advance(std::chrono::hours(24));
    std::vector<LocalOrder> today;
    today.push_back(sale({kEspressoId, kEspressoId, kEspressoId + 7}, kCashMethodId));
    today.push_back(sale({kEspressoId + 1, kEspressoId + 7}, kCardMethodId));
    today.push_back(sale({kEspressoId + 3}, kCashMethodId));
    // Refunds the sale pushed just before. The refund is complete before push_back() can move the
    // vector's elements, so the reference passed to it stays valid while it is used.
    today.push_back(refundAll(today.back()));
    openPanel();

    const double todayTotal = paidTotal(today);
    EXPECT_EQ(summary(), sr(todayTotal + yesterday.amountTotal) + QStringLiteral(" · Today: ") + sr(todayTotal));
    const DashboardStats &figures = stats();
    // The trend has seven days, oldest first: index 6 is today and index 5 is yesterday.
    ASSERT_EQ(figures.days.size(), 7u);
    EXPECT_NEAR(figures.days.back().amount, todayTotal, 1e-9);
    EXPECT_NEAR(figures.days[5].amount, yesterday.amountTotal, 1e-9);
    EXPECT_EQ(figures.symbol, QStringLiteral("SR"));

    // The payment mix: the sums of the stored payments by method.
    std::map<QString, double> methods;
    // The expected mix is built from yesterday's and today's payments alike, because the mix
    // covers the whole span of the trend and not just today.
    for (const LocalOrder &order : today)
        for (const LocalPayment &payment : sell().paymentsOf(order.uuid))
            methods[payment.methodName] += payment.amount;
    for (const LocalPayment &payment : sell().paymentsOf(yesterday.uuid))
        methods[payment.methodName] += payment.amount;
    ASSERT_EQ(figures.paymentMix.size(), 2u);
    for (const NamedTotal &method : figures.paymentMix)
        EXPECT_NEAR(method.amount, methods[method.name], 1e-9) << method.name.toStdString();
    // The mix is ordered with the largest amount first.
    EXPECT_GE(figures.paymentMix[0].amount, figures.paymentMix[1].amount);

    // The refunded product nets out to zero; the burger (three sold) leads.
    const QString burger = product(kEspressoId + 7).displayName;
    ASSERT_FALSE(figures.topProducts.empty());
    EXPECT_EQ(figures.topProducts.front().name, burger);
    const QString refunded = product(kEspressoId + 3).displayName;
    const auto refundedTop = std::find_if(figures.topProducts.begin(), figures.topProducts.end(),
                                          [&](const NamedTotal &top) { return top.name == refunded; });
    // A product whose sales and refunds cancel out stays in the list with zero; it is not dropped.
    ASSERT_NE(refundedTop, figures.topProducts.end());
    EXPECT_NEAR(refundedTop->amount, 0, 1e-9);

    // One more sale shows at once.
    const LocalOrder more = sale({kEspressoId}, kCardMethodId);
    // The figures are fetched again here, since those taken before this sale need not include it.
    EXPECT_NEAR(stats().today, todayTotal + more.amountTotal, 1e-9);
}

// A day of cash sales paid over their totals, a card sale, a sale paid partly by card with change from the cash
// part, a cash refund and a comped sale: the payment mix counts the money kept, so it adds up to the sales.
TEST_F(DashboardTest, ThePaymentMixAddsUpToTheSalesAfterChangeRefundsAndACompedSale)
{
    // The helper below uses the session directly, and so does refundAll(). Only sale() opens one
    // on demand, and this test never calls it, so the session is opened first.
    m_session = openSession(kCashierA);
    const Cashier amal{kCashierA, QStringLiteral("Amal")};
    // A sale of the products paid with the amounts given, method by method.
    const auto paid = [&](const std::vector<std::int64_t> &productIds,
                          const std::vector<std::pair<std::int64_t, double>> &tendered, double discount = 0) {
        const LocalOrder draft = sell().draftFor(amal, m_session->uuid, {.newBill = true});
        for (const std::int64_t id : productIds)
            sell().addProduct(draft.uuid, product(id));
        // The discount goes on the products' lines; the service charge follows them.
        for (const LocalOrderLine &line : sell().linesOf(draft.uuid))
            if (discount > 0 && line.productId != kServiceChargeId)
                sell().setDiscount(line.uuid, discount);
        // The amounts are what the customer hands over and may exceed the bill. An empty list
        // leaves the order without payments, as the comped sale needs.
        for (const auto &[methodId, amount] : tendered)
            sell().addPayment(draft.uuid, method(methodId), amount);
        return sell().validate(draft.uuid);
    };
    std::vector<LocalOrder> day;
    day.push_back(paid({kEspressoId, kEspressoId + 7}, {{kCashMethodId, 120}}));
    day.push_back(paid({kEspressoId + 1}, {{kCashMethodId, 50}}));
    const double burger = product(kEspressoId + 7).lstPrice;
    // The card pays exactly the burger's list price, and cash covers the rest of the bill. Change
    // can therefore come only from the cash part, and the card's share must remain the burger's
    // price.
    day.push_back(paid({kEspressoId + 7, kEspressoId + 3}, {{kCardMethodId, burger}, {kCashMethodId, 100}}));
    // Takes back the second sale of the day, the one paid with 50 in cash.
    day.push_back(refundAll(day[1]));
    // A discount of 100 on each product line brings the bill to zero, so it can be validated with
    // nothing paid.
    day.push_back(paid({kEspressoId + 2}, {}, 100));
    double change = 0;
    for (const LocalOrder &order : day)
        change += order.amountReturn;
    // Makes sure the test can tell the two ways of counting apart: a mix that added up the cash
    // handed over would exceed the sales by more than 100, far beyond the tolerance below.
    ASSERT_GT(change, 100) << "the cash handed over exceeds the sales";
    EXPECT_EQ(day.back().amountTotal, 0.0);
    EXPECT_TRUE(sell().paymentsOf(day.back().uuid).empty());

    openPanel();
    const DashboardStats &figures = stats();
    const double sales = paidTotal(day);
    // All five orders fall on one day, so the week's figure equals their sum, and so does today's
    // in the summary further down.
    EXPECT_NEAR(figures.week, sales, 1e-9);
    double mix = 0;
    for (const NamedTotal &method : figures.paymentMix)
        mix += method.amount;
    EXPECT_NEAR(mix, figures.week, 1e-9);
    ASSERT_EQ(figures.paymentMix.size(), 2u);
    // Looked up by name, because the position in the mix depends on the amounts.
    const auto card = std::find_if(figures.paymentMix.begin(), figures.paymentMix.end(),
                                   [](const NamedTotal &method) { return method.name == u"Card"_qs; });
    ASSERT_NE(card, figures.paymentMix.end());
    EXPECT_NEAR(card->amount, burger, 1e-9);
    EXPECT_EQ(summary(), sr(sales) + QStringLiteral(" · Today: ") + sr(sales));
}

TEST(SalesTrendChartGeometry, BarsFollowTheirTotals)
{
    const std::vector<double> values{0, 50, 100, -25, 0, 0, 10};
    const std::vector<QRectF> bars = SalesTrendChart::barRects(values, QSizeF(600, 180));
    ASSERT_EQ(bars.size(), 7u);
    // Seven bars have eight gaps of 8 around them: (600 - 64) / 7 is about 76.57. Bar 0 starts at
    // 8 and bar 1 at about 92.57.
    const double width = (600 - 8 * 8) / 7.0;
    // Of the height of 180, 42 is kept free, 18 of it above the plot. This leaves 138 for the
    // largest total, whose bar runs from 18 down to the baseline at 156.
    const double plot = 180 - 42;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        EXPECT_DOUBLE_EQ(bars[i].width(), width);
        EXPECT_DOUBLE_EQ(bars[i].left(), 8 + double(i) * (width + 8));
    }
    EXPECT_DOUBLE_EQ(bars[2].top(), 18);
    EXPECT_DOUBLE_EQ(bars[2].bottom(), 18 + plot);
    // A negative day hangs below the baseline.
    EXPECT_DOUBLE_EQ(bars[3].top(), 18 + plot);
    // The scale is set by the largest total: 25 against 100 is a quarter of 138, so 34.5.
    EXPECT_DOUBLE_EQ(bars[3].height(), plot / 4);
    // Without a positive total the maximum is 1 and not 0, so amounts can still be divided by it.
    EXPECT_DOUBLE_EQ(SalesTrendChart::maximumOf({0, 0}), 1);
    EXPECT_DOUBLE_EQ(SalesTrendChart::maximumOf({-5, -1}), 1);
    // Shares are rounded to whole percents: 1 of 8 is 12.5 and gives 13, and 1 of 3 gives 33. A
    // whole of zero gives 0% instead of a division by zero.
    EXPECT_EQ(PaymentMixChart::share(1, 8), QStringLiteral("13%"));
    EXPECT_EQ(PaymentMixChart::share(1, 3), QStringLiteral("33%"));
    EXPECT_EQ(PaymentMixChart::share(5, 0), QStringLiteral("0%"));
    // Each bar is a fraction of the largest amount: 10 gives 1 and 5 gives 0.5. Negative amounts
    // give 0, even when there is nothing else in the list.
    EXPECT_EQ(TopProductsChart::fractions({{"a", 10}, {"b", 5}, {"c", -3}}), (std::vector<double>{1, 0.5, 0}));
    EXPECT_EQ(TopProductsChart::fractions({{"a", -1}}), (std::vector<double>{0}));
}

// Draws the charts in both languages and both themes and keeps the images. Apart from the weekday
// labels and the choice of layout, it checks only that the images were kept, not what they look
// like.
TEST_F(DashboardTest, ChartsAtFixedSizes)
{
    hostScreen();
    std::vector<DayTotal> days;
    // Includes days without sales and a day below zero, so that the images show these cases too.
    const double amounts[] = {120.5, 0, 310, -40, 95.25, 0, 260};
    for (int i = 0; i < 7; ++i)
        days.push_back({QDate(2026, 3, 4).addDays(i), amounts[i]});
    const std::vector<NamedTotal> methods{{"Cash", 500}, {"Card", 300}, {"A very long payment method name", 80}};
    const std::vector<NamedTotal> products{
        {"Burger", 400}, {"Cappuccino", 220}, {"A product whose name is far too long", 90}, {"Water", 0}, {"Tea", -12}};
    for (const char *language : {"en", "ar"}) {
        for (const bool dark : {false, true}) {
            setLanguage(QString::fromLatin1(language));
            setDarkTheme(dark);
            const QString suffix = QStringLiteral("_%1_%2").arg(
                QString::fromLatin1(language), dark ? QStringLiteral("dark") : QStringLiteral("light"));
            const auto keep = [&](QWidget &chart, const QSize &size, const QString &name) {
                // The chart is a local variable of the loop with the host as its parent. Its
                // destructor takes it out of the host at the end of the round, so the host never
                // deletes it.
                chart.setParent(&hostScreen());
                chart.setFixedSize(size);
                chart.show();
                QImage image(size, QImage::Format_ARGB32);
                // Only the widgets' own drawing is rendered, without the window background, so the
                // surface colour of the theme is filled in first.
                image.fill(appThemeInForce().colors.surface);
                chart.render(&image, {}, {}, QWidget::DrawChildren);
                EXPECT_TRUE(keepArtefact(image, QStringLiteral("charts"), name + suffix));
            };
            SalesTrendChart sales(days, QStringLiteral("SR"));
            // The first day, 4 March 2026, is a Wednesday. QLocale counts Monday as 1, hence
            // dayName(3) for the Arabic label.
            EXPECT_EQ(sales.weekdayLabels().size(), 7);
            if (QLatin1String(language) == QLatin1String("en"))
                EXPECT_EQ(sales.weekdayLabels().front(), QStringLiteral("Wed"));
            else
                EXPECT_EQ(sales.weekdayLabels().front(), QLocale(QLocale::Arabic).dayName(3, QLocale::ShortFormat));
            keep(sales, {520, 180}, QStringLiteral("sales"));
            PaymentMixChart payments(methods, QStringLiteral("SR"));
            keep(payments, {420, 170}, QStringLiteral("payments"));
            TopProductsChart top(products, QStringLiteral("SR"));
            keep(top, {640, 160}, QStringLiteral("products"));

            // The section in both layouts.
            sale({kEspressoId, kEspressoId + 7}, kCardMethodId);
            // The sale above is repeated for each language and theme, so the sections of later
            // rounds show higher figures than those of the first.
            for (const int width : {700, 1000}) {
                ChartsSection section(scope());
                section.setParent(&hostScreen());
                section.resize(width, 800);
                section.show();
                EXPECT_EQ(section.wide(), width >= ChartsSection::kWideFrom);
                // The height of 800 is only a start. Once the width has settled the layout, the
                // section gets the height it asks for at that width, or its size hint if its
                // height does not depend on the width.
                section.resize(width, section.heightForWidth(width) > 0 ? section.heightForWidth(width)
                                                                        : section.sizeHint().height());
                QImage image(section.size(), QImage::Format_ARGB32);
                image.fill(appThemeInForce().colors.surface);
                section.render(&image, {}, {}, QWidget::DrawChildren);
                EXPECT_TRUE(
                    keepArtefact(image, QStringLiteral("charts"), QStringLiteral("section_%1").arg(width) + suffix));
            }
        }
    }
    // The loops end in Arabic with the dark theme, so English and the light theme are set again.
    setLanguage(QStringLiteral("en"));
    setDarkTheme(false);
}

} // namespace
} // namespace zarvo::test
