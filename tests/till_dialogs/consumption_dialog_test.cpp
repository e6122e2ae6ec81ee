/*
 * Checks the dialog that totals the recipe components used up by a session's sales, and the report
 * printed from it. The tests save recipes keyed by product id and make paid sales before calling
 * open(), then read one quantity per component name. Closing and printing both end the dialog's
 * coroutine, which finish() waits for.
 */
#include "till_fixture.h"

#include "printing/recipes.h"
#include "ui/till_dialogs/consumption_dialog.h"

#include <QDir>

namespace zarvo {
namespace {

using test::waitUntil;

// These ids have to match the recipe keys "2" and "8" saved in the tests.
constexpr std::int64_t kCappuccino = 2;
constexpr std::int64_t kBurger = 8;

class ConsumptionDialogs : public test::TillDialogFixture {
protected:
    QCoro::Task<> open()
    {
        QCoro::Task<> flow = showConsumptionDialog(home(), m_session.uuid);
        waitForDialog(u"consumption.dialog"_qs);
        return flow;
    }

    // Strips the isolate marks around the drawn quantity, so expectations can be plain text.
    // Number and unit remain, joined by a space.
    QString qtyOf(const QString &name)
    {
        QString text = textOf(u"consumption.qty."_qs + name);
        text.remove(QChar(0x2066));
        text.remove(QChar(0x2069));
        return text;
    }
};

TEST_F(ConsumptionDialogs, SharedComponentsSumAndRefundsCancel)
{
    // Component 501 is in two recipes and must appear as one sum: 3 × 1 + 2 × 0.125 = 3.25 kg.
    Recipes::save(db(), Json{{"1", {{{"component_id", 501}, {"name", "Coffee beans"}, {"quantity", 1}, {"uom", "kg"}}}},
                             {"2",
                              {{{"component_id", 501}, {"name", "Coffee beans"}, {"quantity", 0.125}, {"uom", "kg"}},
                               {{"component_id", 505}, {"name", "Sugar"}, {"quantity", 1}, {"uom", ""}}}},
                             {"8", {{{"component_id", 503}, {"name", "Beef patty"}, {"quantity", 1}, {"uom", "pc"}}}}});
    paidSale({{kEspressoId, 3}, {kCappuccino, 2}});
    const LocalOrder burger = paidSale({{kBurger, 1}});
    // The refund returns the one burger sold, so its patties come to 1 − 1 = 0 and the row is left
    // out.
    const LocalOrder refund =
        sell().createRefund(till(), m_session.uuid, burger.uuid, {{sell().linesOf(burger.uuid).front().uuid, 1.0}});
    sell().addPayment(refund.uuid, methodById(kCashMethodId), refund.amountTotal);
    sell().validate(refund.uuid);

    QCoro::Task<> flow = open();
    EXPECT_EQ(qtyOf(u"Coffee beans"_qs), u"3.25 kg"_qs);
    // With an empty unit the separating space stays, hence the trailing blank.
    EXPECT_EQ(qtyOf(u"Sugar"_qs), u"2 "_qs);
    EXPECT_FALSE(shown(u"consumption.Beef patty"_qs)) << "the refund cancels the burger";
    EXPECT_FALSE(shown(u"consumption.empty"_qs));
    expectKeysAndNames(find<QDialog>(u"consumption.dialog"_qs));
    click(u"consumption.close"_qs);
    finish(std::move(flow));
    EXPECT_TRUE(receiptPrinter().jobs().empty());
}

TEST_F(ConsumptionDialogs, WholeAndFractionalQuantities)
{
    // Gives 2 × 1.5 = 3, shown without decimals, 2 × 0.125 = 0.25, and 1.5 × 0.15 = 0.225, which
    // needs three decimals.
    Recipes::save(db(), Json{{"1", {{{"component_id", 501}, {"name", "Flour"}, {"quantity", 1.5}, {"uom", "kg"}}}},
                             {"2", {{{"component_id", 502}, {"name", "Salt"}, {"quantity", 0.125}, {"uom", "kg"}}}},
                             {"8", {{{"component_id", 503}, {"name", "Milk"}, {"quantity", 0.15}, {"uom", "L"}}}}});
    paidSale({{kEspressoId, 2}, {kCappuccino, 2}, {8, 1.5}});
    QCoro::Task<> flow = open();
    EXPECT_EQ(qtyOf(u"Flour"_qs), u"3 kg"_qs);
    EXPECT_EQ(qtyOf(u"Salt"_qs), u"0.25 kg"_qs);
    EXPECT_EQ(qtyOf(u"Milk"_qs), u"0.225 L"_qs) << "1.5 × 0.15 without the binary noise";
    click(u"consumption.close"_qs);
    finish(std::move(flow));
}

TEST_F(ConsumptionDialogs, WithoutRecipesPrintStillSavesTheReport)
{
    // With no recipes at all, a paid sale still yields no components, so the dialog shows its
    // explanation instead of rows.
    Recipes::save(db(), Json::object());
    paidSale({{kEspressoId, 1}});
    QCoro::Task<> flow = open();
    EXPECT_EQ(textOf(u"consumption.empty"_qs),
              u"Nothing sold in this session has a recipe. Recipes are set on products in the back office (Recipe "
              u"tab)."_qs);
    EXPECT_TRUE(enabled(u"consumption.print"_qs));
    click(u"consumption.print"_qs);
    EXPECT_TRUE(waitForDialogGone(u"consumption.dialog"_qs));
    finish(std::move(flow));
    // Print sends a job to the receipt printer besides saving the PDF.
    ASSERT_TRUE(receiptPrinter().waitForJobs(1));
    // Saved in the reports folder; this platform has no program to open it with, which the snack bar says.
    const QDir reports(scope().platform().documentsDir() + u"/Zarvo POS/reports"_qs);
    const QStringList saved = reports.entryList({u"Consumption_*.pdf"_qs}, QDir::Files);
    ASSERT_EQ(saved.size(), 1) << reports.path().toStdString();
    // The time in the name is the test clock's local time, to the minute, with a hyphen between
    // hours and minutes.
    EXPECT_EQ(saved.front(),
              u"Consumption_2026-03-02T"_qs + clock().now().toLocal().toQDateTime().toString(u"HH-mm"_qs) + u".pdf"_qs);
    EXPECT_EQ(snackText(), u"Something went wrong: Cannot open "_qs + reports.filePath(saved.front()));
}

} // namespace
} // namespace zarvo
