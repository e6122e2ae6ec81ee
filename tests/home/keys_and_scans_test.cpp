#include "root_till.h"

#include "base/sha1.h"
#include "sell/pos_mode.h"
#include "ui/order/order_screen.h"
#include "ui/widgets/money_guard.h"

#include <QApplication>
#include <QLineEdit>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace zarvo {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

// A product's barcode as a scanner types it: 13 digits 5 ms apart, then Enter.
const QString kProductCode = u"6281006282001"_qs;
// A badge that belongs to nobody.
const QString kStrangerBadge = u"0000000000017"_qs;
// The manager's badge in the tests of short badges: eight digits.
const QString kShortBadge = u"80010365"_qs;
// The sentence under a money field that a scan reached, and under one whose Enter came at a scanner's pace.
const QString kNotAnAmount = u"A scan reached this field: clear it, then type the amount."_qs;
const QString kScannersPace = u"Those keys came as fast as a scanner's: check the amount, then save again."_qs;
// The sentence under a money field whose Enter came too soon after a refusal, and under one held for fast keys.
const QString kEnterAgain = u"Press Enter again in a moment, or clear the field and type the amount."_qs;
const QString kFastKeys = u"Those keys came as fast as a scanner's: clear them, then type the amount."_qs;

// An amount as a person types it, and what the cash move saves.
struct Typed {
    const char *name;
    QString keys; // the amount's keys and Enter
    std::vector<int> gaps;
    double saved;
};

// A person's uneven typing that a money field once cut short: rolled-over keys, the "00" and "000" keys, three quick
// keys; each with its Enter after 300 or 150 ms, or rolled over the last key.
const std::vector<Typed> kUnevenTyping = {
    {"150.75 at 72, 58, 66, 55, 70", u"150.75\n"_qs, {0, 72, 58, 66, 55, 70, 300}, 150.75},
    {"12.50 at 70, 45, 90, 40, Enter after 300 ms", u"12.50\n"_qs, {0, 70, 45, 90, 40, 300}, 12.5},
    {"12.50 at 70, 45, 90, 40, Enter after 150 ms", u"12.50\n"_qs, {0, 70, 45, 90, 40, 150}, 12.5},
    {"1, the 00 key twice", u"10000\n"_qs, {0, 150, 5, 150, 5, 300}, 10000.0},
    {"5, the 000 key", u"5000\n"_qs, {0, 150, 5, 5, 300}, 5000.0},
    {"2000 at 80, 50, 50", u"2000\n"_qs, {0, 80, 50, 50, 300}, 2000.0},
    {"the 000 key, then Enter rolled over it", u"4000\n"_qs, {0, 180, 5, 5, 45}, 4000.0},
    {"12000.50 with the 000 key, a look and rolled keys",
     u"12000.50\n"_qs,
     {0, 140, 160, 5, 5, 420, 45, 40, 50},
     12000.5},
    {"12345.75 at 50 ms a key", u"12345.75\n"_qs, {0, 50, 50, 50, 50, 50, 50, 50, 50}, 12345.75},
    {"12345.75 rolled at 40 ms a key", u"12345.75\n"_qs, {0, 40, 40, 40, 40, 40, 40, 40, 150}, 12345.75},
};

// Amounts as a person types them (a fixed seed), one to four digits, half of them with cents: each key and the Enter
// rolled over the one before (35-59 ms after it) at 45 %, but never more than `mostRolled` in a row; after a look
// (260-600 ms) at `lookPercent`; else 65-220 ms after it.
std::vector<Typed> personsAmounts(unsigned seed, int count, int mostRolled, int lookPercent, const char *name)
{
    std::mt19937 random(seed);
    const auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    std::vector<Typed> amounts;
    for (int i = 0; i < count; ++i) {
        QString amount = QString::number(pick(1, 9));
        for (int digits = pick(0, 3); digits > 0; --digits)
            amount += QString::number(pick(0, 9));
        if (pick(0, 1))
            amount += u'.' + QString::number(pick(0, 9)) + QString::number(pick(0, 9));
        std::vector<int> gaps{0};
        int rolled = 0;
        for (qsizetype key = 1; key <= amount.size(); ++key) {
            const int roll = rolled < mostRolled ? pick(0, 99) : 100;
            if (roll < 45) {
                gaps.push_back(pick(35, 59));
                ++rolled;
            } else {
                gaps.push_back(roll < 45 + lookPercent ? pick(260, 600) : pick(65, 220));
                rolled = 0;
            }
        }
        amounts.push_back({name, amount + u'\n', gaps, amount.toDouble()});
    }
    return amounts;
}

// Twenty amounts, never more than two keys rolled in a row and no look between them.
std::vector<Typed> unevenAmounts()
{
    return personsAmounts(20261216, 20, 2, 0, "one of twenty");
}

// A hundred and twenty amounts, with no cap on the keys rolled in a row and a look at 10 %.
std::vector<Typed> unevenAmountsUncapped()
{
    return personsAmounts(20261217, 120, std::numeric_limits<int>::max(), 10, "one of a hundred and twenty");
}

// Keys from a keyboard and bursts from a scanner, on the till from its real root page: only what a person sees and
// presses, the keys sent to the window in front wherever its focus is.
class KeysAndScans : public test::RootTill {
protected:
    QWidget *top() const { return pages() ? pages()->top() : nullptr; }
    OrderScreen *orderInFront() const { return qobject_cast<OrderScreen *>(top()); }
    // The figure a label shows, without currency or direction marks.
    QString figure(const QString &key) { return textOf(key).remove(QRegularExpression(u"[^0-9.,]"_qs)); }
    // Starts at the lock screen on the PIN pad of the last employee.
    void startLockedAt(std::int64_t lastEmployee)
    {
        db().setValue(CashierNotifier::lastEmployeeKey(), QString::number(lastEmployee));
        startRoot();
        ASSERT_TRUE(waitUntil([&] { return usable(u"lock.unlock"_qs); }));
        // The person looks up before the next key: whatever came before is no burst of theirs.
        clock().advance(1s);
    }
    // From the lock screen of the manager: unlocks and stands at the open-session view.
    void atOpenSession()
    {
        startLockedAt(kManager);
        pressKeys(kManagerPin);
        click(u"lock.unlock"_qs);
        ASSERT_TRUE(waitUntil([&] { return usable(u"open.submit"_qs); }));
        clock().advance(1s);
    }
    std::optional<LocalSession> openSession() { return sell().openSession(kConfigId); }
    // The manager's badge is the short one from now on.
    void giveTheManagerAShortBadge()
    {
        db().update(EmployeesCompanion{.barcodeHash = Value(std::optional(sha1Hex(kShortBadge)))},
                    Query().eq(u"id"_qs, kManager));
    }
    // As the manager on the floor plan: "Cash in" of the cash dialog, its reason typed and its amount chosen.
    void atCashIn()
    {
        startAsManager();
        openCashIn();
    }
    // From the floor plan: "Cash in" of the cash dialog, its reason typed and its amount chosen.
    void openCashIn()
    {
        click(u"sell.cash"_qs);
        ASSERT_NE(waitForDialog(u"cash"_qs), nullptr);
        click(u"cash.in"_qs);
        type(u"cash.reason"_qs, u"Change float"_qs);
        click(u"cash.amount"_qs);
        clock().advance(1s);
    }
    // A person's keys (see the fixture's), with `tickPhase` every time given in the steps of Windows' message clock
    // (15.625 ms), from that phase (ms) within a step.
    static std::vector<Keystroke> personKeys(const QString &typed, const std::vector<int> &gaps,
                                             std::optional<double> tickPhase = std::nullopt)
    {
        const std::vector<Keystroke> keys = test::ScreenFixture::personKeys(typed, gaps);
        return tickPhase ? onWindowsClock(keys, *tickPhase) : keys;
    }
    // The keys with their times in the steps of Windows' message clock (15.625 ms), from `phase` (ms) within a step.
    static std::vector<Keystroke> onWindowsClock(std::vector<Keystroke> keys, double phase)
    {
        const auto onClock = [phase](std::chrono::milliseconds at) {
            constexpr double step = 15.625;
            return std::chrono::milliseconds(int(std::floor(std::floor((double(at.count()) + phase) / step) * step)));
        };
        for (Keystroke &key : keys) {
            key.down = onClock(key.down);
            key.up = onClock(key.up);
        }
        return keys;
    }
    // Each amount typed into "Cash in" is saved as typed, with its own Enter, its keys timed exactly and on the
    // steps of Windows' message clock from two phases; nothing says that a scan is not an amount.
    void expectSavedAsTyped(const std::vector<Typed> &cases)
    {
        for (const std::optional<double> phase : {std::optional<double>(), std::optional(0.0), std::optional(9.0)}) {
            for (const Typed &c : cases) {
                SCOPED_TRACE(c.name + QString(u" "_qs + c.keys.trimmed() + u" "_qs).toStdString() +
                             (phase ? "on the Windows clock at phase " + std::to_string(*phase) : "exact"));
                const std::size_t before = cashMoves().size();
                openCashIn();
                strokes(personKeys(c.keys, c.gaps, phase));
                ASSERT_TRUE(waitForDialogGone(u"cash"_qs)) << "the Enter saved nothing: the amount holds "
                                                           << find<QLineEdit>(u"cash.amount"_qs)->text().toStdString();
                ASSERT_EQ(cashMoves().size(), before + 1);
                EXPECT_EQ(cashMoves().back().amount, c.saved);
                clock().advance(1s);
            }
        }
    }
    // Where the cash dialog's controls stand on the screen.
    std::vector<std::string> cashDialogPlaces()
    {
        std::vector<std::string> places;
        for (const QString &key :
             {u"cash.in"_qs, u"cash.amount"_qs, u"cash.reason"_qs, u"cash.cancel"_qs, u"cash.save"_qs}) {
            if (QWidget *widget = find(key)) {
                const QPoint at = widget->mapToGlobal(QPoint(0, 0));
                places.push_back(u"%1 at %2,%3 %4x%5"_qs.arg(key)
                                     .arg(at.x())
                                     .arg(at.y())
                                     .arg(widget->width())
                                     .arg(widget->height())
                                     .toStdString());
            }
        }
        return places;
    }
    std::vector<LocalCashMove> cashMoves() { return db().select<LocalCashMove>(Query()); }
    QString amount() { return find<QLineEdit>(u"cash.amount"_qs)->text(); }
    // The sentence under the amount, or none.
    QString note() { return noteOf(u"cash.amount"_qs); }
    // Taps "Clear": the amount is empty, and the person's `typed` and Enter save `saved` as one more cash move (a large
    // amount on their tap on the question).
    void clearAndSave(const QString &typed, double saved)
    {
        const std::size_t before = cashMoves().size();
        click(u"cash.amount.clear"_qs);
        EXPECT_EQ(amount(), QString());
        EXPECT_EQ(note(), QString());
        EXPECT_FALSE(shown(u"cash.amount.clear"_qs));
        clock().advance(1s);
        keys(typed + u"\n"_qs);
        // A large amount is saved on the person's tap on the question.
        if (isLargeAmount(saved)) {
            ASSERT_TRUE(waitForDialog(u"money.large"_qs));
            EXPECT_EQ(cashMoves().size(), before);
            click(u"money.large.confirm"_qs);
        }
        ASSERT_TRUE(waitForDialogGone(u"cash"_qs));
        ASSERT_EQ(cashMoves().size(), before + 1);
        EXPECT_EQ(cashMoves().back().amount, saved);
    }
    // Empties the cash amount as a person does: Backspace until nothing is left.
    void emptyAmount()
    {
        for (qsizetype left = amount().size(); left > 0; --left)
            pressKey(Qt::Key_Backspace);
        ASSERT_EQ(amount(), QString());
        clock().advance(1s);
    }
    // Retail, with Amal's session open: unlocks with her PIN; her sale is in front.
    void atRetailSale()
    {
        PosMode::save(db(), "retail");
        test::ScreenFixture::openSession(kCashierA);
        startLockedAt(kCashierA);
        pressKeys(kPinA);
        click(u"lock.unlock"_qs);
        ASSERT_TRUE(waitUntil([&] { return orderInFront() != nullptr; }));
        clock().advance(1s);
    }
    // The quantity of each product on the sale in front (the service charge left out).
    std::map<std::int64_t, double> quantities()
    {
        std::map<std::int64_t, double> result;
        if (OrderScreen *order = orderInFront())
            for (const LocalOrderLine &line : sell().linesOf(order->orderUuid()))
                if (line.productId != kServiceChargeId)
                    result[line.productId] += line.qty;
        return result;
    }
    static QString barcodeOf(std::int64_t productId)
    {
        return u"62910000000%1"_qs.arg(productId, 2, 10, QLatin1Char('0'));
    }
};

// The opening cash comes from the pad alone: a product scanned after 2, 0, 0 changes neither the cash nor the PIN
// and opens nothing; the PIN then typed on the keyboard goes to the PIN field, and its Enter opens with 200.
TEST_F(KeysAndScans, AScanNeverSetsTheOpeningCashNorOpens)
{
    atOpenSession();
    pressKeys(u"200"_qs);
    scan(kProductCode, 5ms);
    settle();
    EXPECT_FALSE(openSession()) << "the scan's Enter opened the session";
    EXPECT_EQ(figure(u"open.amount"_qs), u"200.00"_qs);
    EXPECT_TRUE(find<QLineEdit>(u"open.pin"_qs)->text().isEmpty());

    clock().advance(1s);
    keys(kManagerPin + u'\n');
    ASSERT_TRUE(waitUntil([&] { return openSession().has_value(); }));
    EXPECT_EQ(openSession()->openingCash, 200.0);
}

// A PIN typed on the keyboard after a pad tap, fast as a practised hand types and on an Arabic keyboard, is the
// PIN: the cash stays as the pad left it.
TEST_F(KeysAndScans, APinTypedAfterThePadGoesToThePinField)
{
    atOpenSession();
    pressKeys(u"200"_qs);
    ASSERT_EQ(kManagerPin, u"9999"_qs);
    keys(u"٩٩٩٩\n"_qs, 40ms);
    ASSERT_TRUE(waitUntil([&] { return openSession().has_value(); }));
    EXPECT_EQ(openSession()->openingCash, 200.0);
}

// Four digits and Enter typed 40 ms apart open the till.
TEST_F(KeysAndScans, APinTypedFastOpensTheLock)
{
    startLockedAt(kCashierA);
    keys(kPinA + u'\n', 40ms);
    ASSERT_TRUE(waitUntil([&] { return usable(u"open.submit"_qs); })) << "the typed PIN did not open";
    ASSERT_TRUE(cashier().state());
    EXPECT_EQ(cashier().state()->employeeId, kCashierA);
}

// A badge that matches nobody reads "Wrong PIN" and leaves what was typed as it was: the rest of the PIN typed
// after it opens the till.
TEST_F(KeysAndScans, AnUnknownBadgeLeavesTheTypedPin)
{
    startLockedAt(kCashierA);
    keys(u"11"_qs);
    clock().advance(1s);
    scan(kStrangerBadge, 5ms);
    settle();
    EXPECT_EQ(textOf(u"lock.wrong"_qs), u"Wrong PIN"_qs);
    EXPECT_EQ(textOf(u"lock.pin"_qs), u"● ●"_qs);
    EXPECT_FALSE(cashier().state());

    clock().advance(1s);
    keys(u"11\n"_qs);
    ASSERT_TRUE(waitUntil([&] { return usable(u"open.submit"_qs); }));
    EXPECT_EQ(cashier().state()->employeeId, kCashierA);
}

// In "Cash in / out" a product scanned into the amount is no amount and its Enter saves nothing: the field shows the
// code after what the person typed, nothing selected, and says why under it; once "Clear" has emptied it, the
// person's amount typed with an Arabic keyboard's digits and their Enter save 18.5.
TEST_F(KeysAndScans, AScanNeverSavesACashMove)
{
    startAsManager();
    click(u"sell.cash"_qs);
    ASSERT_NE(waitForDialog(u"cash"_qs), nullptr);
    click(u"cash.in"_qs);
    type(u"cash.reason"_qs, u"Change float"_qs);
    type(u"cash.amount"_qs, u"١٨"_qs);
    clock().advance(1s);
    scan(kProductCode, 5ms);
    settle();
    EXPECT_TRUE(shown(u"cash.save"_qs)) << "the scan's Enter closed the dialog";
    EXPECT_EQ(amount(), u"١٨"_qs + kProductCode);
    EXPECT_FALSE(find<QLineEdit>(u"cash.amount"_qs)->hasSelectedText());
    EXPECT_EQ(note(), kNotAnAmount);
    EXPECT_TRUE(db().select<LocalCashMove>(Query()).empty());

    click(u"cash.amount.clear"_qs);
    EXPECT_EQ(amount(), QString());
    EXPECT_FALSE(shown(u"cash.amount.clear"_qs));
    clock().advance(1s);
    keys(u"١٨٫٥\n"_qs);
    ASSERT_TRUE(waitForDialogGone(u"cash"_qs));
    const std::vector<LocalCashMove> moves = db().select<LocalCashMove>(Query());
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].type, u"in"_qs);
    EXPECT_EQ(moves[0].amount, 18.5);
}

// A scanner's code into "Cash in / out" moves no money at a slow scanner's pace (an EAN-8 30 ms a key), nor with a
// stall inside it (13 digits 40 ms a key, 150 ms after the fifth), nor with CR+LF after it: the amount shows the
// code, nothing selected, and says why under it. Every Enter of the person's saves nothing while the code is there;
// once "Clear" has emptied the field, the person's "5" is saved by their Enter, and "100" typed 80 ms a key.
TEST_F(KeysAndScans, AScanAtAnyPaceNeverMovesCash)
{
    atCashIn();
    const struct {
        const char *name;
        QString code;
        std::vector<Keystroke> keys;
    } scans[] = {
        {"EAN-8 at 30 ms", u"96385074"_qs, scannerKeys(u"96385074"_qs, 30ms)},
        {"13 digits at 40 ms, 150 ms after the fifth", u"5901234123457"_qs,
         scannerKeys(u"5901234123457"_qs, 40ms, 5, 150ms)},
    };
    for (const auto &c : scans) {
        SCOPED_TRACE(c.name);
        strokes(c.keys);
        settle();
        EXPECT_TRUE(usable(u"cash.save"_qs)) << "the scan's Enter closed the dialog";
        EXPECT_EQ(amount(), c.code);
        EXPECT_FALSE(find<QLineEdit>(u"cash.amount"_qs)->hasSelectedText());
        EXPECT_TRUE(cashMoves().empty());
        EXPECT_EQ(note(), kNotAnAmount);
        click(u"cash.amount.clear"_qs);
        EXPECT_EQ(amount(), QString());
        clock().advance(1s);
    }

    keys(u"5"_qs);
    clock().advance(1s);
    strokes(scannerKeys(u"96385074"_qs, 20ms, -1, 0ms, u"\n\n"_qs));
    settle();
    EXPECT_TRUE(usable(u"cash.save"_qs)) << "the second Enter of CR+LF closed the dialog";
    EXPECT_EQ(amount(), u"596385074"_qs);
    EXPECT_TRUE(cashMoves().empty());
    for (int enter = 0; enter < 3; ++enter) {
        clock().advance(1s);
        keys(u"\n"_qs);
        settle();
        EXPECT_TRUE(usable(u"cash.save"_qs)) << "an Enter saved the code";
        EXPECT_EQ(note(), kNotAnAmount);
        EXPECT_TRUE(cashMoves().empty());
    }
    clearAndSave(u"5"_qs, 5.0);

    click(u"sell.cash"_qs);
    ASSERT_NE(waitForDialog(u"cash"_qs), nullptr);
    click(u"cash.in"_qs);
    type(u"cash.reason"_qs, u"Tips"_qs);
    click(u"cash.amount"_qs);
    clock().advance(1s);
    keys(u"100\n"_qs, 80ms);
    ASSERT_TRUE(waitForDialogGone(u"cash"_qs));
    ASSERT_EQ(cashMoves().size(), 2u);
    EXPECT_EQ(cashMoves()[1].amount, 100.0);
}

// A person's amount typed into "Cash in / out" is saved as typed, however uneven the typing: rolled-over keys, the
// "00" and "000" keys, three quick keys among slower ones, an Enter 150 ms after the last key; the same on the steps
// of Windows' message clock. Nothing is taken out, and nothing says a scan is not an amount.
TEST_F(KeysAndScans, APersonsUnevenAmountIsSavedAsTyped)
{
    startAsManager();
    expectSavedAsTyped(kUnevenTyping);
}

// Twenty amounts typed at a person's uneven pace (a fixed seed) are saved as typed, on either clock.
TEST_F(KeysAndScans, TwentyUnevenlyTypedAmountsAreSavedAsTyped)
{
    startAsManager();
    expectSavedAsTyped(unevenAmounts());
}

// An Enter 150 ms after a person's uneven typing saves the amount typed or nothing, never a part of it, and neither
// does a second Enter a second later.
TEST_F(KeysAndScans, AnEnterSoonAfterUnevenTypingNeverSavesAPart)
{
    startAsManager();
    const std::vector<Typed> cases = {
        {"12.50 at 70, 45, 90, 40", u"12.50\n"_qs, {0, 70, 45, 90, 40, 150}, 12.5},
        {"150.75 at 72, 58, 66, 55, 70", u"150.75\n"_qs, {0, 72, 58, 66, 55, 70, 150}, 150.75},
        {"86.25 at 45, 120, 40, 50", u"86.25\n"_qs, {0, 45, 120, 40, 50, 150}, 86.25},
    };
    for (const Typed &c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = cashMoves().size();
        openCashIn();
        strokes(personKeys(c.keys, c.gaps));
        settle();
        if (shown(u"cash.save"_qs)) {
            clock().advance(1s);
            keys(u"\n"_qs);
            settle();
        }
        for (std::size_t i = before; i < cashMoves().size(); ++i)
            EXPECT_EQ(cashMoves()[i].amount, c.saved) << "a part of the amount was saved";
        ASSERT_EQ(cashMoves().size(), before + 1);
        if (shown(u"cash.cancel"_qs))
            click(u"cash.cancel"_qs);
        ASSERT_TRUE(waitForDialogGone(u"cash"_qs));
        clock().advance(1s);
    }
}

// An Enter that ends four keys at a scanner's pace (30 ms apart after "25") saves nothing: the field shows every key
// as typed, nothing selected, and says why under the field; the person's next Enter saves what the field shows, and in
// that field an Enter at that pace is no longer refused (251,000 being a large amount, on the person's tap on the
// question).
TEST_F(KeysAndScans, AnEnterAtAScannersPaceRefusesOnceAndLeavesTheKeys)
{
    atCashIn();
    keys(u"25"_qs);
    clock().advance(1s);
    strokes(personKeys(u"1000\n"_qs, {0, 30, 30, 30, 30}));
    settle();
    EXPECT_EQ(amount(), u"251000"_qs);
    EXPECT_FALSE(find<QLineEdit>(u"cash.amount"_qs)->hasSelectedText());
    EXPECT_EQ(note(), kScannersPace);
    EXPECT_TRUE(shown(u"cash.save"_qs));
    EXPECT_TRUE(cashMoves().empty());

    clock().advance(1s);
    keys(u"\n"_qs);
    // A large amount: saved on the person's tap on the question.
    ASSERT_TRUE(waitForDialog(u"money.large"_qs));
    EXPECT_TRUE(cashMoves().empty());
    click(u"money.large.confirm"_qs);
    ASSERT_TRUE(waitForDialogGone(u"cash"_qs));
    ASSERT_EQ(cashMoves().size(), 1u);
    EXPECT_EQ(cashMoves()[0].amount, 251000.0);
}

// What a person typed at their own uneven pace into "Cash in" is saved as typed: by their Enter, or, where the Enter
// came at a scanner's pace, by their next Enter; never another amount. Gaps are those before each key, in ms.
TEST_F(KeysAndScans, UnevenTypingIsSavedAsTypedOrByTheNextEnter)
{
    startAsManager();
    const std::vector<Typed> cases = {
        {"970.15 at 219, 56, 46, 49, 557, Enter 70", u"970.15\n"_qs, {0, 219, 56, 46, 49, 557, 70}, 970.15},
        {"6986.89 at 92, 65, 54, 58, 51, 341, Enter 46", u"6986.89\n"_qs, {0, 92, 65, 54, 58, 51, 341, 46}, 6986.89},
        {"158.22 at 43, 57, 38, 547, 101, Enter 177", u"158.22\n"_qs, {0, 43, 57, 38, 547, 101, 177}, 158.22},
        {"5011.98 at 54, 57, 49, 339, 108, 80, Enter 351",
         u"5011.98\n"_qs,
         {0, 54, 57, 49, 339, 108, 80, 351},
         5011.98},
        {"1, a look at the notes, 250 at 50, Enter 50", u"1250\n"_qs, {0, 400, 50, 50, 50}, 1250.0},
        {"25, a look, 00.50 and Enter at 45", u"2500.50\n"_qs, {0, 150, 450, 45, 45, 45, 45, 45}, 2500.5},
        {"150.75 and Enter at 35-58", u"150.75\n"_qs, {0, 35, 58, 41, 52, 47, 44}, 150.75},
        {"150.75 and Enter at 35-40", u"150.75\n"_qs, {0, 35, 38, 36, 40, 35, 37}, 150.75},
        {"150.75 and Enter at 58", u"150.75\n"_qs, {0, 58, 58, 58, 58, 58, 58}, 150.75},
    };
    for (const Typed &c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = cashMoves().size();
        openCashIn();
        strokes(personKeys(c.keys, c.gaps));
        settle();
        if (shown(u"cash.save"_qs)) {
            EXPECT_EQ(cashMoves().size(), before);
            EXPECT_EQ(note(), kScannersPace);
            EXPECT_EQ(amount(), c.keys.trimmed());
            clock().advance(1s);
            keys(u"\n"_qs);
        }
        ASSERT_TRUE(waitForDialogGone(u"cash"_qs)) << "the person's next Enter saved nothing";
        ASSERT_EQ(cashMoves().size(), before + 1);
        EXPECT_EQ(cashMoves().back().amount, c.saved);
        clock().advance(1s);
    }
}

// A hundred and twenty amounts of a person's uneven typing with no cap on rolled-over keys in a row: none is saved as
// another amount, and at most two are not saved by their own Enter (each then by the person's next).
TEST_F(KeysAndScans, AHundredAndTwentyUnevenAmountsAreNeverSavedAsAnother)
{
    startAsManager();
    int byTheirEnter = 0;
    int byTheNextEnter = 0;
    int notSaved = 0;
    int another = 0;
    for (const Typed &c : unevenAmountsUncapped()) {
        SCOPED_TRACE(c.keys.trimmed().toStdString());
        const std::size_t before = cashMoves().size();
        openCashIn();
        strokes(personKeys(c.keys, c.gaps));
        settle();
        bool refused = false;
        if (shown(u"cash.save"_qs)) {
            refused = true;
            clock().advance(1s);
            keys(u"\n"_qs);
            settle();
        }
        if (shown(u"cash.cancel"_qs)) {
            ++notSaved;
            click(u"cash.cancel"_qs);
        }
        ASSERT_TRUE(waitForDialogGone(u"cash"_qs));
        for (std::size_t i = before; i < cashMoves().size(); ++i) {
            if (cashMoves()[i].amount != c.saved)
                ++another;
            else
                ++(refused ? byTheNextEnter : byTheirEnter);
        }
        clock().advance(1s);
    }
    std::cout << "uncapped typist: " << byTheirEnter << " saved by their Enter, " << byTheNextEnter
              << " by the next Enter, " << notSaved << " not saved, " << another << " saved as another amount\n";
    EXPECT_EQ(another, 0);
    EXPECT_EQ(notSaved, 0);
    EXPECT_LE(byTheNextEnter, 2);
    EXPECT_EQ(byTheirEnter + byTheNextEnter, 120);
}

// "15" typed, then a product's code with its Enter: nothing is saved and nothing is selected; once "Clear" has
// emptied the field, the person's "150" and Enter save 150. A person's "150" (150-180 ms a key) with a scan 55-240 ms
// after the "0", then ".75" 0.4 or 1.2 s later and Enter: nothing is saved (never 0.75 nor 15.75), the field holds
// every key where it was typed, and once it is emptied the person's 150.75 is saved by their Enter.
TEST_F(KeysAndScans, AScanAfterAPersonsAmountIsNeverSavedWithIt)
{
    atCashIn();
    keys(u"15"_qs);
    clock().advance(1s);
    scan(kProductCode, 5ms);
    settle();
    EXPECT_TRUE(shown(u"cash.save"_qs));
    EXPECT_TRUE(cashMoves().empty());
    EXPECT_EQ(amount(), u"15"_qs + kProductCode);
    EXPECT_FALSE(find<QLineEdit>(u"cash.amount"_qs)->hasSelectedText());
    EXPECT_EQ(note(), kNotAnAmount);
    clearAndSave(u"150"_qs, 150.0);

    for (const int delay : {55, 90, 104, 150, 240}) {
        for (const int look : {400, 1200}) {
            SCOPED_TRACE("a scan " + std::to_string(delay) + " ms after the person's 0, .75 " + std::to_string(look) +
                         " ms after it");
            clock().advance(1s);
            const std::size_t before = cashMoves().size();
            openCashIn();
            std::vector<Keystroke> keys = personKeys(u"150"_qs, {0, 150, 180});
            const std::chrono::milliseconds start = keys.back().down + std::chrono::milliseconds(delay);
            for (Keystroke key : scannerKeys(kProductCode, 10ms)) {
                key.down += start - 10ms;
                key.up += start - 10ms;
                keys.push_back(key);
            }
            const std::chrono::milliseconds scanEnd = keys.back().down;
            for (Keystroke key : personKeys(u".75\n"_qs, {look, 160, 170, 200})) {
                key.down += scanEnd;
                key.up += scanEnd;
                keys.push_back(key);
            }
            strokes(keys);
            settle();
            EXPECT_TRUE(shown(u"cash.save"_qs)) << "something was saved";
            ASSERT_EQ(cashMoves().size(), before) << "saved " << cashMoves().back().amount;
            EXPECT_EQ(amount(), u"150"_qs + kProductCode + u".75"_qs);
            EXPECT_EQ(note(), kNotAnAmount);
            clearAndSave(u"150.75"_qs, 150.75);
        }
    }
}

// A scanner's code with one or two pauses of up to half a second, with CR, CR+LF or nothing after it, is no amount:
// neither its own Enter nor the person's two Enters after it save anything, and each says why.
TEST_F(KeysAndScans, ACodeWithPausesNeverBecomesMoney)
{
    atCashIn();
    const struct {
        const char *name;
        QString code;
        std::vector<std::pair<int, std::chrono::milliseconds>> pauses;
        QString suffix;
    } scans[] = {
        {"300 ms after the fifth, CR", u"5901234123457"_qs, {{5, 300ms}}, u"\n"_qs},
        {"450 ms after the ninth, CR+LF", u"5901234123457"_qs, {{9, 450ms}}, u"\n\n"_qs},
        {"450 ms after the third, no suffix", u"96385074"_qs, {{3, 450ms}}, {}},
        {"300 and 450 ms, CR", u"123456789012"_qs, {{4, 300ms}, {8, 450ms}}, u"\n"_qs},
        {"500 and 500 ms, no suffix", u"5901234123457"_qs, {{3, 500ms}, {10, 500ms}}, {}},
        {"450 ms after the first, CR", u"5901234123457"_qs, {{1, 450ms}}, u"\n"_qs},
    };
    for (const auto &c : scans) {
        SCOPED_TRACE(c.name);
        emptyAmount();
        std::vector<Keystroke> keys = scannerKeys(c.code, 15ms, -1, 0ms, c.suffix);
        for (const auto &[place, pause] : c.pauses)
            for (std::size_t i = std::size_t(place); i < keys.size(); ++i) {
                keys[i].down += pause;
                keys[i].up += pause;
            }
        strokes(keys);
        settle();
        EXPECT_EQ(amount(), c.code);
        EXPECT_EQ(note(), kNotAnAmount);
        for (int enter = 0; enter < 2; ++enter) {
            clock().advance(1s);
            this->keys(u"\n"_qs);
            settle();
            EXPECT_TRUE(usable(u"cash.save"_qs)) << "an Enter saved the code";
            EXPECT_EQ(note(), kNotAnAmount);
        }
        EXPECT_TRUE(cashMoves().empty());
    }
}

// Codes at 10 ms a key that a stall splits (in real time: the dialog's own timers run through it): codes full of
// zeros split by half a second, their CR 100 ms late, and short codes split by 1.5 s, their CR at their pace. Neither
// that CR nor the person's next Enter moves cash, and the sentence says why first.
TEST_F(KeysAndScans, CodesSplitByAStallNeverMoveCash)
{
    atCashIn();
    const struct {
        const char *name;
        QString code;
        int stallAfter;
        std::chrono::milliseconds stall;
        std::chrono::milliseconds crLate;
    } codes[] = {
        {"100000 as 100 and 000", u"100000"_qs, 3, 500ms, 100ms},
        {"10000000 as 100 and 00000", u"10000000"_qs, 3, 500ms, 100ms},
        {"10000000 as 1000 and 0000", u"10000000"_qs, 4, 500ms, 100ms},
        {"1000000 as 10 and 00000", u"1000000"_qs, 2, 500ms, 100ms},
        {"500000 as 500 and 000", u"500000"_qs, 3, 500ms, 100ms},
        {"10000 as 10 and 000", u"10000"_qs, 2, 500ms, 100ms},
        {"4001 as 40 and 01", u"4001"_qs, 2, 1500ms, 10ms},
        {"12345 as 123 and 45", u"12345"_qs, 3, 1500ms, 10ms},
        {"98.76 as 98 and .76", u"98.76"_qs, 2, 1500ms, 10ms},
    };
    for (const auto &c : codes) {
        SCOPED_TRACE(c.name);
        emptyAmount();
        std::vector<Keystroke> keys = scannerKeys(c.code, 10ms, c.stallAfter, c.stall, {});
        const std::chrono::milliseconds cr = keys.back().down + c.crLate;
        keys.push_back({u'\n', cr, cr + 10ms});
        strokes(keys, 400ms);
        settle();
        if (!usable(u"cash.save"_qs)) {
            ADD_FAILURE() << "the scanner's CR saved the code";
            openCashIn();
            continue;
        }
        EXPECT_EQ(amount(), c.code);
        EXPECT_EQ(note(), kNotAnAmount);
        clock().advance(1s);
        this->keys(u"\n"_qs);
        settle();
        if (!usable(u"cash.save"_qs)) {
            ADD_FAILURE() << "the person's Enter saved the code";
            openCashIn();
            continue;
        }
        EXPECT_EQ(note(), kNotAnAmount);
    }
    EXPECT_TRUE(cashMoves().empty());
}

// A scanner that packs its keys into reports types in bursts (a key 26 ms after the burst before, the rest of its
// burst 3-4 ms apart), its CR 60 ms late; and forty codes of 8 to 13 characters, many zeros among them, at random gaps
// of 3-30 ms (a fixed seed), their CR at the same pace or 60 ms late. No code is saved by its CR, nor by the person's
// next Enter a second later, and the sentence says why before that Enter.
TEST_F(KeysAndScans, AScannersBurstsNeverMoveCash)
{
    atCashIn();
    struct Code {
        std::string name;
        QString code;
        std::vector<int> gaps; // before each key, the CR last
    };
    const auto bursts = [](const QString &code) {
        std::vector<int> gaps{0};
        for (qsizetype i = 1; i < code.size(); ++i)
            gaps.push_back(i % 3 == 1 ? 26 : 3 + int(i % 2));
        gaps.push_back(60);
        return gaps;
    };
    std::vector<Code> codes = {{"10000000 in bursts", u"10000000"_qs, bursts(u"10000000"_qs)},
                               {"4006000000000 in bursts", u"4006000000000"_qs, bursts(u"4006000000000"_qs)}};
    std::mt19937 random(20261218);
    const auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (int i = 0; i < 40; ++i) {
        QString code = QString::number(pick(1, 9));
        for (int digits = pick(7, 12); digits > 0; --digits)
            code += pick(0, 9) < 5 ? u'0' : QChar(u'0' + pick(1, 9));
        std::vector<int> gaps{0};
        for (qsizetype key = 1; key < code.size(); ++key)
            gaps.push_back(pick(3, 30));
        gaps.push_back(pick(0, 1) ? 60 : pick(3, 30));
        codes.push_back({"random " + std::to_string(i), code, gaps});
    }
    int byTheCr = 0;
    int byTheNextEnter = 0;
    for (const Code &c : codes) {
        SCOPED_TRACE(c.name + " " + c.code.toStdString());
        emptyAmount();
        std::vector<Keystroke> keys;
        std::chrono::milliseconds at{0};
        for (qsizetype i = 0; i <= c.code.size(); ++i) {
            at += std::chrono::milliseconds(c.gaps[std::size_t(i)]);
            keys.push_back({i < c.code.size() ? c.code.at(i) : u'\n', at, at + 1ms});
        }
        strokes(keys);
        settle();
        if (!usable(u"cash.save"_qs)) {
            ++byTheCr;
            ADD_FAILURE() << "the scanner's CR saved the code";
            openCashIn();
            continue;
        }
        EXPECT_NE(note(), QString()) << "no sentence before the person's Enter";
        clock().advance(1s);
        this->keys(u"\n"_qs);
        settle();
        if (!usable(u"cash.save"_qs)) {
            ++byTheNextEnter;
            ADD_FAILURE() << "the person's next Enter saved the code";
            openCashIn();
        }
    }
    std::cout << "scanner's bursts: " << byTheCr << " of " << codes.size() << " saved by their CR, " << byTheNextEnter
              << " by the person's next Enter\n";
    EXPECT_TRUE(cashMoves().empty());
}

// A fast "1250.50" and its Enter are refused for their pace; the person's Enters 600 ms apart are never swallowed: the
// first, withheld, says to press Enter again in a moment, and the next, 1.2 s after the refusal, saves 1250.50.
TEST_F(KeysAndScans, APersonsRepeatedEnterSavesOnceASecondHasPassed)
{
    atCashIn();
    strokes(personKeys(u"1250.50\n"_qs, {0, 40, 40, 40, 40, 40, 40, 40}));
    settle();
    EXPECT_EQ(note(), kScannersPace);
    keys(u"\n"_qs, 600ms);
    settle();
    EXPECT_TRUE(usable(u"cash.save"_qs)) << "saved within a second of the refusal";
    EXPECT_EQ(note(), kEnterAgain);
    keys(u"\n"_qs, 600ms);
    ASSERT_TRUE(waitForDialogGone(u"cash"_qs)) << "the Enter a second after the refusal saved nothing";
    ASSERT_EQ(cashMoves().size(), 1u);
    EXPECT_EQ(cashMoves()[0].amount, 1250.5);
}

// An input method's commits are never a scan: four that reach the program together after a busy spell, and one of
// eight characters, hold the amount as keys as fast as a scanner's (never "A scan reached this field", never
// "pasted"); cleared, the amount typed at a person's pace is saved.
TEST_F(KeysAndScans, InputMethodCommitsAreNeverCalledAScanNorPasted)
{
    atCashIn();
    for (const QString &digit : {u"1"_qs, u"2"_qs, u"5"_qs, u"0"_qs})
        commit(digit);
    settle();
    EXPECT_EQ(amount(), u"1250"_qs);
    EXPECT_EQ(note(), kFastKeys);
    click(u"cash.amount.clear"_qs);
    clock().advance(1s);
    commit(u"12345678"_qs);
    settle();
    EXPECT_EQ(note(), kFastKeys);
    clearAndSave(u"1250"_qs, 1250.0);
}

// A scan with or without its Enter, then the person's "150" 0.3 s later and Enter: the field shows the code and 150,
// and every Enter is refused with the sentence under the field; once the person has emptied the field (Backspaces,
// or "Clear"), 150 is saved.
TEST_F(KeysAndScans, AScanThenAPersonsAmountIsRefusedUntilTheScanIsOut)
{
    startAsManager();
    for (const QString &suffix : {u"\n"_qs, QString()}) {
        SCOPED_TRACE(suffix.isEmpty() ? "without a suffix" : "with its Enter");
        const std::size_t before = cashMoves().size();
        openCashIn();
        std::vector<Keystroke> keys = scannerKeys(kProductCode, 10ms, -1, 0ms, suffix);
        const std::chrono::milliseconds scanEnd = keys.back().down;
        for (Keystroke key : personKeys(u"150\n"_qs, {300, 150, 170, 200})) {
            key.down += scanEnd;
            key.up += scanEnd;
            keys.push_back(key);
        }
        strokes(keys);
        settle();
        EXPECT_EQ(amount(), kProductCode + u"150"_qs);
        for (int enter = 0; enter < 3; ++enter) {
            EXPECT_TRUE(usable(u"cash.save"_qs)) << "an Enter saved";
            EXPECT_EQ(note(), kNotAnAmount);
            clock().advance(1s);
            this->keys(u"\n"_qs);
            settle();
        }
        EXPECT_EQ(cashMoves().size(), before);
        if (suffix.isEmpty()) {
            emptyAmount();
            this->keys(u"150\n"_qs);
            ASSERT_TRUE(waitForDialogGone(u"cash"_qs));
            ASSERT_EQ(cashMoves().size(), before + 1);
            EXPECT_EQ(cashMoves().back().amount, 150.0);
        } else {
            clearAndSave(u"150"_qs, 150.0);
        }
        clock().advance(1s);
    }
}

// Every money edit into "Cash in" (codes with stalls, undo and redo, typing or pasting over a code, a scan over a
// selected amount, Delete from a code's start, a held Delete, the program busy after a code's first key): no code is
// ever saved, each refusal says why under the field, and the person's 150.75 is saved once they have emptied the field
// and typed it. People's amounts with the "00" or "000" key rolled over the digit before are saved by their Enter.
TEST_F(KeysAndScans, NoMoneyEditEverSavesACodeAsCash)
{
    startAsManager();
    const MoneyForm form = countedMoneyForm(
        u"cash.amount"_qs, [this] { return cashMoves().size(); }, [this] { openCashIn(); }, {},
        [this] { return cashMoves().back().amount; });
    const auto actions = runMoneyEdits(form);
    for (const auto &[edit, count] : actions)
        std::cout << "cash in, " << edit << ": " << count << " actions to the amount saved\n";
    runPersonsAmounts(form, zerosKeyAmounts());
}

// Codes whose keys' times cannot tell them from a person's (zeros in a zeros key's rhythm, stalls, a late CR, CR+LF
// or Tab) into "Cash in": nothing is saved until the person taps yes on the large-amount question, whose keys answer
// nothing; a person's 99,999.99 is saved by their Enter alone.
TEST_F(KeysAndScans, LargeCodesInCashInWaitForThePersonsTap)
{
    startAsManager();
    const MoneyForm form = countedMoneyForm(
        u"cash.amount"_qs, [this] { return cashMoves().size(); }, [this] { openCashIn(); }, {},
        [this] { return cashMoves().back().amount; });
    EXPECT_EQ(runLargeCodes(form), int(largeCodes().size()));
}

// A person's eight digits typed fast (every other key rolled over the one before) hold the field, and the note says
// what happened: the keys came as fast as a scanner's, not that a scan reached it. Emptied, the same amount typed at
// a person's pace is saved.
TEST_F(KeysAndScans, FastKeysAreHeldWithATrueSentence)
{
    atCashIn();
    strokes(personKeys(u"12345678\n"_qs, {0, 40, 120, 40, 120, 40, 120, 40, 300}));
    settle();
    EXPECT_TRUE(usable(u"cash.save"_qs)) << "the fast keys were saved";
    EXPECT_EQ(amount(), u"12345678"_qs);
    EXPECT_EQ(note(), u"Those keys came as fast as a scanner's: clear them, then type the amount."_qs);
    EXPECT_TRUE(cashMoves().empty());
    clearAndSave(u"12345678"_qs, 12345678.0);
}

// A product's barcode from the catalogue is a code however slowly it is typed: its Enter saves nothing.
TEST_F(KeysAndScans, AProductsBarcodeIsACodeAtAnyPace)
{
    atCashIn();
    keys(barcodeOf(kEspressoId) + u"\n"_qs, 150ms);
    settle();
    EXPECT_TRUE(usable(u"cash.save"_qs)) << "the barcode was saved as an amount";
    EXPECT_EQ(note(), kNotAnAmount);
    EXPECT_TRUE(cashMoves().empty());
}

// The sentence under the amount that a scan reached moves none of the cash dialog's controls, while it shows (still
// 12 s after the scan) nor once the field is emptied: a tap on Save lands on Save.
TEST_F(KeysAndScans, TheCashDialogsControlsStayWhereTheyWereAfterAScan)
{
    atCashIn();
    const std::vector<std::string> before = cashDialogPlaces();
    ASSERT_EQ(before.size(), 5u);
    scan(kProductCode, 5ms);
    settle();
    ASSERT_EQ(note(), kNotAnAmount);
    EXPECT_EQ(cashDialogPlaces(), before) << "while the sentence shows";

    clock().advance(12s);
    settle();
    EXPECT_EQ(note(), kNotAnAmount) << "the sentence went while the scan is there";
    EXPECT_EQ(cashDialogPlaces(), before);

    click(u"cash.amount.clear"_qs);
    EXPECT_EQ(note(), QString());
    EXPECT_EQ(cashDialogPlaces(), before) << "once the field is empty";
    type(u"cash.amount"_qs, u"40"_qs);
    click(u"cash.save"_qs);
    ASSERT_TRUE(waitForDialogGone(u"cash"_qs));
    ASSERT_EQ(cashMoves().size(), 1u);
    EXPECT_EQ(cashMoves()[0].amount, 40.0);
}

// On the steps of Windows' message clock a scanner's code still moves no money, at its slowest pace, with its pause,
// with CR+LF and without a suffix: after the person's "7" the amount shows exactly "7" and the code, its own Enter
// saves nothing, and the field says why. The field is emptied before each code.
TEST_F(KeysAndScans, AScanOnWindowsClockStepsNeverMovesCash)
{
    atCashIn();
    const struct {
        const char *name;
        QString code;
        std::vector<Keystroke> keys;
        QString said;
    } scans[] = {
        {"13 digits at 5 ms", u"6281006282001"_qs, scannerKeys(u"6281006282001"_qs, 5ms), kNotAnAmount},
        {"EAN-8 at 40 ms", u"96385074"_qs, scannerKeys(u"96385074"_qs, 40ms), kNotAnAmount},
        {"13 digits at 40 ms, 200 ms after the fifth", u"5901234123457"_qs,
         scannerKeys(u"5901234123457"_qs, 40ms, 5, 200ms), kNotAnAmount},
        {"four digits at 40 ms, 200 ms after the first", u"5901"_qs, scannerKeys(u"5901"_qs, 40ms, 1, 200ms),
         kScannersPace},
        {"CR+LF at 20 ms", u"96385074"_qs, scannerKeys(u"96385074"_qs, 20ms, -1, 0ms, u"\n\n"_qs), kNotAnAmount},
        {"no suffix at 10 ms", u"5901234123457"_qs, scannerKeys(u"5901234123457"_qs, 10ms, -1, 0ms, {}), kNotAnAmount},
    };
    for (const double phase : {0.0, 9.0}) {
        for (const auto &c : scans) {
            SCOPED_TRACE(c.name + (" at phase " + std::to_string(phase)));
            emptyAmount();
            keys(u"7"_qs);
            clock().advance(1s);
            strokes(onWindowsClock(c.keys, phase));
            settle();
            EXPECT_TRUE(usable(u"cash.save"_qs)) << "the scan's Enter closed the dialog";
            EXPECT_EQ(amount(), u"7"_qs + c.code);
            EXPECT_TRUE(cashMoves().empty());
            EXPECT_EQ(note(), c.said);
            clock().advance(1s);
        }
    }
}

// A badge of eight characters from a scanner at 30 ms a key signs in on the lock screen: tried as a badge first.
TEST_F(KeysAndScans, AShortBadgeAtAScannersPaceSignsIn)
{
    giveTheManagerAShortBadge();
    startLockedAt(kCashierA);
    strokes(scannerKeys(kShortBadge, 30ms));
    ASSERT_TRUE(waitUntil([&] { return cashier().state().has_value(); })) << textOf(u"lock.wrong"_qs).toStdString();
    EXPECT_EQ(cashier().state()->employeeId, kManager);
}

// In the approval dialog a short badge at 30 ms approves, and a PIN typed 10 ms a key approves with its Enter.
TEST_F(KeysAndScans, TheApprovalDialogTakesAShortBadgeAndAFastPin)
{
    giveTheManagerAShortBadge();
    Policies policies;
    policies.rules.set(PosAction::removeLine, Rule::approval);
    setPolicies(policies);
    atRetailSale();
    scan(barcodeOf(8), 5ms);
    scan(barcodeOf(8), 5ms);
    ASSERT_EQ(quantities(), (std::map<std::int64_t, double>{{8, 2.0}}));

    click(u"line.8.minus"_qs);
    ASSERT_NE(waitForDialog(u"approve"_qs), nullptr);
    clock().advance(1s);
    strokes(scannerKeys(kShortBadge, 30ms));
    ASSERT_TRUE(waitForDialogGone(u"approve"_qs)) << "the badge did not approve";
    EXPECT_TRUE(waitUntil([&] { return quantities() == std::map<std::int64_t, double>{{8, 1.0}}; }));

    click(u"line.8.minus"_qs);
    ASSERT_NE(waitForDialog(u"approve"_qs), nullptr);
    clock().advance(1s);
    keys(kManagerPin + u'\n', 10ms);
    ASSERT_TRUE(waitForDialogGone(u"approve"_qs)) << "the PIN did not approve";
    EXPECT_TRUE(waitUntil([&] { return quantities().empty(); }));
    const std::vector<ApprovalLog> approvals = db().select<ApprovalLog>(Query());
    ASSERT_EQ(approvals.size(), 2u);
    EXPECT_EQ(approvals[0].approvedBy, u"Majid"_qs);
    EXPECT_EQ(approvals[1].approvedBy, u"Majid"_qs);
}

// Thirty scans of codes with repeated digits, each key released at the moment the next is pressed (which the
// keyboard reports as auto-repeat for a repeated key), add thirty products, each once.
TEST_F(KeysAndScans, EveryScanAddsItsProductOnce)
{
    atRetailSale();
    std::map<std::int64_t, double> expected;
    for (int i = 0; i < 30; ++i) {
        const std::int64_t id = i % 20 + 1;
        strokes(scannerKeys(barcodeOf(id), 10ms));
        expected[id] += 1.0;
        clock().advance(1s);
    }
    settle();
    EXPECT_EQ(quantities(), expected);
}

// With the search field chosen, a scan whose first key makes the grid filter for 100 ms adds its product, and the
// search field is empty after it.
TEST_F(KeysAndScans, AScanIntoTheSearchAddsItsProduct)
{
    atRetailSale();
    click(u"order.search"_qs);
    clock().advance(1s);
    std::vector<Keystroke> keys = scannerKeys(barcodeOf(12), 10ms);
    keys.front().busy = 100ms;
    strokes(keys);
    settle();
    EXPECT_EQ(quantities(), (std::map<std::int64_t, double>{{12, 1.0}}));
    EXPECT_EQ(textOf(u"order.search"_qs), QString());
}

// Retail: the empty sale that opened for a supervisor is the next cashier's sale once that cashier unlocks: their
// name, their time.
TEST_F(KeysAndScans, AReusedRetailSaleIsTheCashiers)
{
    PosMode::save(db(), "retail");
    test::ScreenFixture::openSession(kCashierA);
    startLockedAt(kCashierA);
    click(u"lock.supervisor"_qs);
    click(u"lock.employee."_qs + QString::number(kManager));
    pressKeys(kManagerPin);
    click(u"lock.unlock"_qs);
    ASSERT_TRUE(waitUntil([&] { return orderInFront() != nullptr; })) << "a sale opens by itself";
    const QString sale = orderInFront()->orderUuid();
    EXPECT_EQ(sell().order(sale).employeeId, kManager);
    click(u"order.back"_qs);
    ASSERT_TRUE(waitUntil([&] { return usable(u"sell.lock"_qs); }));
    click(u"sell.lock"_qs);
    ASSERT_TRUE(waitUntil([&] { return usable(u"lock.unlock"_qs); }));

    clock().advance(10min);
    pressKeys(kPinA);
    click(u"lock.unlock"_qs);
    ASSERT_TRUE(waitUntil([&] { return orderInFront() != nullptr; }));
    EXPECT_EQ(orderInFront()->orderUuid(), sale) << "the empty sale is reused";
    const LocalOrder taken = sell().order(sale);
    EXPECT_EQ(taken.employeeId, kCashierA);
    EXPECT_EQ(taken.employeeName, employee(kCashierA).name);
    EXPECT_EQ(taken.createdAt.microsSinceEpoch(), clock().now().microsSinceEpoch());
}

} // namespace
} // namespace zarvo
