#include "floor_fixture.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace zarvo {
namespace {

using test::waitUntil;

// The split dialog of a long bill, driven as a finger drives it: presses and releases at points of the dialog's
// window, each handed to the window as the windowing layer does, stamped with the clock's time at a person's pace,
// the event loop turning once between them (a turn of the list's filling then runs, as it would between two real
// presses; the clock stands still meanwhile, so the order of events is the same on any machine). The rows are told
// apart by where they stand, as the person tells them apart: the bill's lines are of a few products, each line with a
// note of its own.
class SplitListTest : public test::FloorFixture {
protected:
    static constexpr int kLines = 150;

    void SetUp() override
    {
        m_bill = billAt(5, std::nullopt).uuid;
        for (int k = 0; k < kLines; ++k)
            sell().addProduct(m_bill, product(1 + k % 20), QStringLiteral("seat %1").arg(k));
        m_lines = sell().linesOf(m_bill);
        ASSERT_EQ(m_lines.size(), std::size_t(kLines));
        openOrder(m_bill);
        click(u"order.split"_qs);
        m_dialog = waitForDialog(u"splitBill"_qs);
        ASSERT_NE(m_dialog, nullptr);
        m_list = m_dialog->findChild<QScrollArea *>();
        ASSERT_NE(m_list, nullptr);
    }

    QScrollBar *bar() { return m_list->verticalScrollBar(); }

    // The "+" buttons made so far, top to bottom.
    std::vector<QAbstractButton *> adds()
    {
        std::vector<QAbstractButton *> found;
        for (QAbstractButton *add :
             m_dialog->findChildren<QAbstractButton *>(QRegularExpression(u"^split\\.add\\."_qs)))
            if (add->isVisible())
                found.push_back(add);
        std::sort(found.begin(), found.end(), [this](QAbstractButton *a, QAbstractButton *b) {
            return a->mapTo(m_dialog, QPoint()).y() < b->mapTo(m_dialog, QPoint()).y();
        });
        return found;
    }

    // The "+" buttons wholly in the list's view, top to bottom.
    std::vector<QAbstractButton *> addsInView()
    {
        std::vector<QAbstractButton *> found;
        QWidget *view = m_list->viewport();
        for (QAbstractButton *add : adds())
            if (view->rect().contains(QRect(add->mapTo(view, QPoint()), add->size())))
                found.push_back(add);
        return found;
    }

    // Where the control's middle stands in the dialog's window.
    QPoint middleOf(QWidget *control) { return control->mapTo(m_dialog, control->rect().center()); }

    // One event of the pointer, `afterMs` of the clock after the one before.
    void pointer(QEvent::Type type, QPoint at, int afterMs)
    {
        QWindow *window = m_dialog->windowHandle();
        ASSERT_NE(window, nullptr);
        clock().advance(std::chrono::milliseconds(afterMs));
        const QPointF point(at);
        QMouseEvent event(type, point, point, window->mapToGlobal(point),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        event.setTimestamp(std::uint64_t(clock().now().microsSinceEpoch() / 1000));
        QCoreApplication::sendEvent(window, &event);
        QCoreApplication::processEvents();
    }

    // A tap where the person's finger comes down, a moment after what they did before: whatever is at that point of
    // the window then takes it.
    void tapAt(QPoint at)
    {
        pointer(QEvent::MouseButtonPress, at, 400);
        pointer(QEvent::MouseButtonRelease, at, 80);
    }

    // The scroll bar's handle pressed, moved down the groove by `pixels` (past its end for none) and let go.
    void dragHandle(std::optional<int> pixels = std::nullopt)
    {
        QStyleOptionSlider groove;
        groove.initFrom(bar());
        groove.orientation = bar()->orientation();
        groove.minimum = bar()->minimum();
        groove.maximum = bar()->maximum();
        groove.sliderPosition = bar()->sliderPosition();
        groove.sliderValue = bar()->value();
        groove.singleStep = bar()->singleStep();
        groove.pageStep = bar()->pageStep();
        const QRect handle =
            bar()->style()->subControlRect(QStyle::CC_ScrollBar, &groove, QStyle::SC_ScrollBarSlider, bar());
        const QPoint from = bar()->mapTo(m_dialog, handle.center());
        const QPoint to =
            bar()->mapTo(m_dialog, QPoint(handle.center().x(),
                                          pixels ? handle.center().y() + *pixels : bar()->height() + handle.height()));
        pointer(QEvent::MouseButtonPress, from, 700);
        for (int step = 1; step <= 4; ++step)
            pointer(QEvent::MouseMove, from + (to - from) * step / 4, 40);
        pointer(QEvent::MouseButtonRelease, to, 60);
    }

    // Confirms the split; gives the lines of the bill split off, as (product, note, quantity).
    std::vector<std::tuple<std::int64_t, std::string, double>> splitOff()
    {
        click(u"split.confirm"_qs);
        std::vector<std::tuple<std::int64_t, std::string, double>> moved;
        if (!waitUntil([&] { return dynamic_cast<PaymentScreen *>(front()) != nullptr; })) {
            ADD_FAILURE() << "no payment screen for the bill split off: " << snackText().toStdString();
            return moved;
        }
        for (const LocalOrderLine &line : sell().linesOf(dynamic_cast<PaymentScreen *>(front())->orderUuid()))
            moved.emplace_back(line.productId, line.note.value_or(QString()).toStdString(), line.qty);
        return moved;
    }

    static std::tuple<std::int64_t, std::string, double> one(const LocalOrderLine &line)
    {
        return {line.productId, line.note.value_or(QString()).toStdString(), 1.0};
    }

    QString m_bill;
    std::vector<LocalOrderLine> m_lines;
    QDialog *m_dialog = nullptr;
    QScrollArea *m_list = nullptr;
};

// The dialog just opened, its list still filling up: the scroll bar dragged to the end, "+" on the last line (its
// only item, so its "+" is then disabled) and "+" on the line above, each where the person saw it. Between the
// presses and after them the list goes on filling; it stays where the person left it, and the bill split off holds
// exactly the two lines aimed at.
TEST_F(SplitListTest, TheListStaysUnderTheFingerWhileItFills)
{
    ASSERT_LT(adds().size(), std::size_t(kLines)) << "the list is still filling up";
    dragHandle();
    ASSERT_EQ(bar()->value(), bar()->maximum());
    const std::vector<QAbstractButton *> seen = addsInView();
    ASSERT_GE(seen.size(), 2u);
    const QPoint last = middleOf(seen.back());
    const QPoint above = middleOf(seen.end()[-2]);
    const int where = bar()->value();
    ASSERT_LT(adds().size(), std::size_t(kLines)) << "the list is still filling up after the drag";

    tapAt(last);
    EXPECT_FALSE(seen.back()->isEnabled()) << "the last line's one item is picked";
    // A few turns of filling before the next press, as on a till's single core.
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(bar()->value(), where) << "the list moved after the press on the last line";
    tapAt(above);
    ASSERT_TRUE(waitUntil([&] { return adds().size() == std::size_t(kLines); })) << "every line listed";
    EXPECT_EQ(bar()->value(), where) << "the list moved while it filled";
    EXPECT_EQ(middleOf(seen.back()), last);

    std::vector<std::tuple<std::int64_t, std::string, double>> moved = splitOff();
    std::sort(moved.begin(), moved.end());
    std::vector<std::tuple<std::int64_t, std::string, double>> aimed{one(m_lines.end()[-2]), one(m_lines.back())};
    std::sort(aimed.begin(), aimed.end());
    EXPECT_EQ(moved, aimed);
}

// Every row made and the list scrolled part of the way: "+" on the line at the bottom of the view, its only item,
// disables that "+"; the list stays, and a second press at the same point does nothing more.
TEST_F(SplitListTest, APlusAtTheBottomOfTheViewDoesNotScrollTheList)
{
    ASSERT_TRUE(waitUntil([&] { return adds().size() == std::size_t(kLines); })) << "every line listed";
    dragHandle(bar()->height() / 3);
    const int where = bar()->value();
    ASSERT_GT(where, 0);
    ASSERT_LT(where, bar()->maximum());
    const std::vector<QAbstractButton *> seen = addsInView();
    ASSERT_FALSE(seen.empty());
    const QPoint bottom = middleOf(seen.back());
    const std::vector<QAbstractButton *> made = adds();
    const std::size_t aimedAt = std::size_t(std::find(made.begin(), made.end(), seen.back()) - made.begin());

    tapAt(bottom);
    ASSERT_TRUE(waitUntil([&] { return !seen.back()->isEnabled(); }));
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(bar()->value(), where);
    tapAt(bottom);
    EXPECT_EQ(bar()->value(), where);

    EXPECT_EQ(splitOff(), (std::vector{one(m_lines.at(aimedAt))}));
}

// By keys alone, the list still filling up: Tab reaches the list as a whole (the taps before never gave it the
// keyboard), Down moves its current row, Enter picks one of that line and "-" puts it back, End goes to the last line
// (the list scrolls to it: keys move it, taps never do), Space picks it; the split is confirmed with Tab and Space.
TEST_F(SplitListTest, LinesPickedByKeys)
{
    ASSERT_LT(adds().size(), std::size_t(kLines)) << "the list is still filling up";
    const auto key = [&](Qt::Key code, const QString &text = {}) { pressKey(code, Qt::NoModifier, text); };
    // The keyboard away from the list, then the first line's "+" and "−" tapped. The dialog is the active window, as
    // the window manager makes a dialog that comes up.
    QApplication::setActiveWindow(m_dialog);
    if (m_list->hasFocus())
        key(Qt::Key_Tab, u"\t"_qs);
    ASSERT_FALSE(m_list->hasFocus());
    QWidget *focused = QApplication::focusWidget();
    tapAt(middleOf(addsInView().front()));
    tapAt(middleOf(m_dialog->findChild<QWidget *>(QStringLiteral("split.remove.%1").arg(m_lines[0].productId))));
    EXPECT_EQ(QApplication::focusWidget(), focused) << "a tap leaves the keyboard where it was";
    for (int tab = 0; tab < 20 && !m_list->hasFocus(); ++tab)
        key(Qt::Key_Tab, u"\t"_qs);
    ASSERT_TRUE(m_list->hasFocus()) << "Tab reaches the list";
    EXPECT_EQ(bar()->value(), 0);
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    key(Qt::Key_Return, u"\r"_qs);
    key(Qt::Key_Plus, u"+"_qs);
    key(Qt::Key_Down);
    key(Qt::Key_Space, u" "_qs);
    key(Qt::Key_Minus, u"-"_qs);
    EXPECT_EQ(bar()->value(), 0) << "the third and fourth lines show without scrolling";
    key(Qt::Key_End);
    EXPECT_EQ(bar()->value(), bar()->maximum()) << "End brings the last line into view";
    key(Qt::Key_Return, u"\r"_qs);

    auto *confirm = m_dialog->findChild<QWidget *>(u"split.confirm"_qs);
    ASSERT_NE(confirm, nullptr);
    for (int tab = 0; tab < 20 && !confirm->hasFocus(); ++tab)
        key(Qt::Key_Tab, u"\t"_qs);
    ASSERT_TRUE(confirm->hasFocus());
    key(Qt::Key_Space, u" "_qs);
    ASSERT_TRUE(waitUntil([&] { return dynamic_cast<PaymentScreen *>(front()) != nullptr; }))
        << "no payment screen for the bill split off: " << snackText().toStdString();
    std::vector<std::tuple<std::int64_t, std::string, double>> moved;
    for (const LocalOrderLine &line : sell().linesOf(dynamic_cast<PaymentScreen *>(front())->orderUuid()))
        moved.emplace_back(line.productId, line.note.value_or(QString()).toStdString(), line.qty);
    std::sort(moved.begin(), moved.end());
    std::vector<std::tuple<std::int64_t, std::string, double>> aimed{one(m_lines[2]), one(m_lines.back())};
    std::sort(aimed.begin(), aimed.end());
    EXPECT_EQ(moved, aimed) << "the third line (its second pick refused: one on the bill) and the last";
}

} // namespace
} // namespace zarvo
