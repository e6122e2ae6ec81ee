#include "root_till.h"

#include "support/artefacts.h"

#include "data/device_tables.h"
#include "ui/order/order_screen.h"

#include <QApplication>
#include <QFrame>
#include <QTest>

namespace zarvo {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

// A web order reaches the till from its real root page as it does in the shop: the back office answers the till's
// next poll of the control channel with it, and its message shows over whatever is in front.
class WebOrderNotice : public test::RootTill {
protected:
    // The back office's answer with a web order for table 4; gives the order the till imported it into.
    std::optional<QString> webOrderForTable4()
    {
        const std::string uuid = "web-" + std::to_string(++m_webOrders);
        Json order{{"uuid", uuid},
                   {"table_id", 4},
                   {"table_name", "Table 4"},
                   {"note", "Web shop order W-1001"},
                   {"lines", Json::array({Json{{"product_id", kEspressoId}, {"qty", 1}}})}};
        backOffice().queueChannelAnswer(
            {{"control", backOffice().channelState()["control"]}, {"orders", Json::array({std::move(order)})}});
        finish(scope().channelWorker().runOnce(0));
        const std::optional<RemoteInboxData> row =
            db().selectOptional<RemoteInboxData>(Query().eq(u"remote_uuid"_qs, QString::fromStdString(uuid)));
        return row ? row->orderUuid : std::nullopt;
    }
    // The web order's message on screen, or null.
    QFrame *notice() const
    {
        for (QFrame *frame : m_root->window()->findChildren<QFrame *>(u"remote.notice"_qs))
            if (frame->isVisible())
                return frame;
        return nullptr;
    }
    // A person's tap at the centre of the control: pressed through the window, held while the event loop turns for
    // about 100 ms, released.
    void heldClick(const QString &key)
    {
        QWidget *widget = find(key);
        ASSERT_NE(widget, nullptr) << key.toStdString();
        ASSERT_TRUE(usable(key)) << key.toStdString();
        QWindow *window = widget->window()->windowHandle();
        ASSERT_NE(window, nullptr);
        const QPoint at = widget->mapTo(widget->window(), widget->rect().center());
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at);
        QTest::qWait(100);
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at);
        QCoreApplication::processEvents();
    }
    static QRect placeIn(QWidget *widget, QWidget *window)
    {
        return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
    }

    int m_webOrders = 0;
};

// "Open" on a web order's message, tapped as a person taps a while after it came, opens the table's bill.
TEST_F(WebOrderNotice, AHeldTapOnOpenOpensTheTablesBill)
{
    startAsManager();
    const std::optional<QString> order = webOrderForTable4();
    ASSERT_TRUE(order);
    ASSERT_TRUE(waitUntil([&] { return usable(u"remote.notice.open"_qs); }));
    EXPECT_EQ(notice()->accessibleName(), u"New order from the menu: Table 4\nWeb shop order W-1001"_qs);
    clock().advance(4s);

    heldClick(u"remote.notice.open"_qs);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<OrderScreen *>(pages()->top()) != nullptr; }))
        << "the tap on Open did nothing";
    auto *screen = qobject_cast<OrderScreen *>(pages()->top());
    EXPECT_EQ(screen->title(), u"Table 4"_qs);
    EXPECT_EQ(screen->orderUuid(), *order);
    EXPECT_EQ(sell().order(*order).tableId, std::optional<std::int64_t>(4));
    EXPECT_EQ(notice(), nullptr) << "the message goes with its Open";
}

// While the till is locked, a web order's message leaves the PIN pad and its buttons in sight, in both windows
// the till is used in, in both languages and reading directions.
TEST_F(WebOrderNotice, WhileLockedNoMessageCoversThePad)
{
    // The session is Amal's: her PIN pad offers "Open as supervisor".
    db().setValue(CashierNotifier::lastEmployeeKey(), QString::number(kCashierA));
    openSession(kCashierA);
    startRoot();
    ASSERT_TRUE(waitUntil([&] { return usable(u"lock.supervisor"_qs) && usable(u"lock.unlock"_qs); }));
    QWidget *window = m_root->window();
    for (const QString &language : {u"en"_qs, u"ar"_qs}) {
        setLanguage(language);
        // Arabic on the dark theme, English on the light one.
        setDarkTheme(language == u"ar"_qs);
        for (const QSize size : {QSize(1366, 800), QSize(1024, 768)}) {
            SCOPED_TRACE(QString(language + u" "_qs + QString::number(size.width())).toStdString());
            window->resize(size);
            m_root->setGeometry(window->rect());
            QCoreApplication::processEvents();
            ASSERT_TRUE(webOrderForTable4());
            ASSERT_TRUE(waitUntil([&] { return notice() != nullptr; }));
            settle();
            const QRect message = notice()->geometry();
            EXPECT_TRUE(window->rect().contains(message));
            QStringList kept{u"lock.supervisor"_qs, u"lock.unlock"_qs, u"lock.forgot"_qs};
            for (const QChar key : u"1234567890⌫"_qs)
                kept << u"numpad."_qs + key;
            for (const QString &key : kept) {
                QWidget *widget = find(key);
                ASSERT_NE(widget, nullptr) << key.toStdString();
                EXPECT_FALSE(message.intersects(placeIn(widget, window))) << key.toStdString() << " under the message";
            }
            test::keepArtefact(window->grab().toImage(), u"notices"_qs,
                               u"locked_%1_%2"_qs.arg(language).arg(size.width()));
            // The message goes after its time.
            fireScopeTimer(ScopeTimer::tillHome, 10s);
            ASSERT_TRUE(waitUntil([&] { return notice() == nullptr; }));
        }
    }
}

} // namespace
} // namespace zarvo
