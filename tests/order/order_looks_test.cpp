#include "order_fixture.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

namespace zarvo {
namespace {

using test::waitUntil;

class OrderLooks : public test::OrderFixture {
protected:
    // A picture for a product tile: a plate of the given colour on a soft background.
    static QByteArray picture(const QColor &color)
    {
        QImage image(320, 220, QImage::Format_ARGB32);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient background(0, 0, 0, 220);
        background.setColorAt(0, color.lighter(170));
        background.setColorAt(1, color.lighter(120));
        painter.fillRect(image.rect(), background);
        painter.setBrush(QColor(250, 250, 248));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRectF(90, 40, 140, 140));
        painter.setBrush(color);
        painter.drawEllipse(QRectF(120, 70, 80, 80));
        painter.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }
};

// The screen with tiles with and without pictures, lines sent and not sent, a note and a discount, and the line
// editor, in English and Arabic, light and dark.
TEST_F(OrderLooks, SavesTheScreenAndTheLineEditor)
{
    for (const auto &[id, color] :
         {std::pair{std::int64_t(17), QColor(0xC8, 0x8A, 0x3A)}, std::pair{std::int64_t(8), QColor(0x9A, 0x4A, 0x2A)},
          std::pair{std::int64_t(2), QColor(0x7A, 0x55, 0x3A)}, std::pair{std::int64_t(12), QColor(0x5A, 0x9A, 0x3A)}})
        scope().masterEdit().storeImage(id, picture(color), std::nullopt);
    scope().catalogVersion().bump();

    sell().addProduct(m_order, product(kBurger));
    sell().addProduct(m_order, product(kBurger));
    ASSERT_NO_THROW(test::runTask(print().sendToKitchen(m_order, u"en"_qs)));
    sell().addProduct(m_order, product(kLatte), u"oat milk"_qs);
    sell().addProduct(m_order, product(kKunafa));
    sell().setDiscount(lineOf(kKunafa).uuid, 10);

    hostScreen().resize(1280, 800);
    saveScreens(u"order_screen"_qs, [&] {
        OrderScreen *screen = openOrder();
        stack().setGeometry(hostScreen().rect());
        QCoreApplication::processEvents();
        EXPECT_TRUE(shown(u"line.unsent.3"_qs));
        EXPECT_TRUE(dynamic_cast<ProductTile *>(find(u"product.17"_qs))->hasPicture());
        EXPECT_FALSE(dynamic_cast<ProductTile *>(find(u"product.19"_qs))->hasPicture())
            << "the products icon stands in";
        EXPECT_FALSE(shown(u"line.unsent.8"_qs));
        EXPECT_EQ(screen->order()->uuid, m_order);
        return static_cast<QWidget *>(&hostScreen());
    });
    saveScreens(u"order_line_edit"_qs, [&] {
        openOrder();
        click(u"line.3"_qs);
        return static_cast<QWidget *>(waitForDialog(u"line.edit"_qs));
    });
    pressEscape();
    waitForDialogGone(u"line.edit"_qs);
    // A product scanned over the selected price: the sentence and "Clear" under it, the other fields in place.
    saveScreens(u"order_line_edit_scan"_qs, [&] {
        openOrder();
        click(u"line.3"_qs);
        QWidget *dialog = waitForDialog(u"line.edit"_qs);
        clock().advance(std::chrono::seconds(1));
        scan(u"6281006282001"_qs, std::chrono::milliseconds(5));
        return dialog;
    });
    pressEscape();
    waitForDialogGone(u"line.edit"_qs);
}

// A bill longer than the panel at 1024 x 768, just after a tap on a product whose line stood below the fold.
TEST_F(OrderLooks, SavesALongBillAfterATapBelowTheFold)
{
    for (std::int64_t id = 1; id <= 15; ++id)
        sell().addProduct(m_order, product(id));
    hostScreen().resize(1024, 768);
    saveScreens(u"order_long_bill"_qs, [&] {
        sell().setQty(lineOf(15).uuid, 1);
        openOrder();
        stack().setGeometry(hostScreen().rect());
        QCoreApplication::processEvents();
        tap(15);
        return static_cast<QWidget *>(&hostScreen());
    });
}

// A long bill changed on the open screen (lines raised, one taken off, a note, a discount, a send and new items
// after it), then pictured as it stands through the changes of language and theme, on the till's two sizes.
TEST_F(OrderLooks, SavesALongBillChangedOnScreen)
{
    for (const QSize size : {QSize(1366, 800), QSize(1024, 768)}) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()).toStdString());
        DraftOptions options;
        options.newBill = true;
        options.tableId = kTable4;
        m_order = sell().draftFor(till(), m_session.uuid, options).uuid;
        for (std::int64_t id = 1; id <= 20; ++id)
            sell().addProduct(m_order, product(id));
        ASSERT_NO_THROW(test::runTask(print().sendToKitchen(m_order, u"en"_qs)));
        hostScreen().resize(size);
        stack().setGeometry(hostScreen().rect());
        openOrder();
        tap(kBurger);
        tap(kLatte);
        click(u"line.3.plus"_qs);
        sell().setQty(lineOf(5).uuid, 0);
        sell().setNote(lineOf(kKunafa).uuid, u"extra pistachio"_qs);
        sell().setDiscount(lineOf(15).uuid, 15);
        sell().addProduct(m_order, product(kBurger), u"no onions"_qs);
        tap(2);
        // The kunafa's line has a note now: another line, at the end, which comes into view.
        tap(kKunafa);
        saveScreens(QStringLiteral("order_long_bill_changed_%1x%2").arg(size.width()).arg(size.height()), [&] {
            settleLayouts();
            return static_cast<QWidget *>(&hostScreen());
        });
    }
}

} // namespace
} // namespace zarvo
