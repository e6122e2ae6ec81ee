#include "admin_staff/staff_fixture.h"

#include "base/json.h"
#include "data/device_tables.h"
#include "l10n/app_localizations.h"
#include "ui/widgets/money_guard.h"

#include <QRegularExpression>
#include <SQLiteCpp/Database.h>

#include <iostream>
#include <random>

namespace zarvo::test {
namespace {

class PermissionsPageTest : public StaffFixture {
protected:
    void open()
    {
        signIn(kManager);
        openPanel(AdminSection::permissions);
    }
    Policies stored() { return loadPolicies(db()); }
    QLineEdit *cashOut() { return find<QLineEdit>(u"perm.cashOutFree"_qs); }
    // The person looks away: the keys typed into the field settle, and nothing is stored by that.
    void lookAway(QLineEdit *field)
    {
        clock().advance(std::chrono::seconds(1));
        EXPECT_TRUE(test::waitUntil([&] { return amountState(field) != AmountState::typing; }));
        QCoreApplication::processEvents();
    }
    // The person ends their edit with Enter, a second after their last key.
    void confirm()
    {
        clock().advance(std::chrono::seconds(1));
        keys(u"\n"_qs);
        QCoreApplication::processEvents();
    }
    // Goes to another page of the panel and back to this one, once its limits show.
    void leaveAndComeBack()
    {
        click(u"admin.nav.approvals"_qs);
        click(u"admin.nav.permissions"_qs);
        EXPECT_TRUE(waitUntil([this] { return shown(u"perm.cashOutFree"_qs) && shown(u"perm.discountFree"_qs); }));
    }
    // The sentence beside the cash-out limit while it holds a scan, or none.
    std::string cashOutNote()
    {
        return shown(u"perm.cashOutFree.note"_qs)
                   ? textOf(u"perm.cashOutFree.note"_qs).remove(QRegularExpression(u"[\u2066-\u2069]"_qs)).toStdString()
                   : std::string();
    }
    // The cash-out limit shows `text`, the store holds `limit`, and the page says `note` beside it.
    void expectCashOut(const QString &text, double limit, const std::string &note)
    {
        EXPECT_EQ(textOf(u"perm.cashOutFree"_qs), text);
        EXPECT_DOUBLE_EQ(stored().cashOutFreeUpTo, limit);
        EXPECT_EQ(cashOutNote(), note);
    }
    static std::string keptNote(const QString &limit)
    {
        return u"A scan reached this field, so the stored limit stays %1: clear it, then type the limit."_qs.arg(limit)
            .toStdString();
    }
    static std::string pastedNote(const QString &limit)
    {
        return u"Eight characters in a row were pasted, so the stored limit stays %1: clear them, then type the "
               u"limit."_qs.arg(limit)
                   .toStdString();
    }
    static std::string fastNote(const QString &limit)
    {
        return u"Those keys came as fast as a scanner's, so the stored limit stays %1: clear them, then type the "
               u"limit."_qs.arg(limit)
                   .toStdString();
    }
    static std::string paceNote(const QString &limit)
    {
        return u"Those keys came as fast as a scanner's, so the stored limit stays %1: check it, then press Enter."_qs
            .arg(limit)
            .toStdString();
    }
    // What the page says beside a limit, when it is next shown, that it left unstored.
    static std::string unstoredNote(Left why, const QString &typed, const QString &limit)
    {
        const QString reason = why == Left::scan     ? u"A scan reached this field"_qs
                               : why == Left::pasted ? u"Eight characters in a row were pasted"_qs
                                                     : u"Those keys came as fast as a scanner's"_qs;
        return QString(reason + u", so %1 was not stored: the stored limit is %2. Type it again to store it."_qs.arg(
                                    typed, limit))
            .toStdString();
    }
    QString chosen(PosAction action)
    {
        for (const Rule rule : {Rule::allow, Rule::approval, Rule::deny})
            if (find<QPushButton>(u"perm."_qs + name(action) + u'.' + name(rule))->isChecked())
                return name(rule);
        return {};
    }
};

TEST_F(PermissionsPageTest, FreshTillShowsTheDefaultsAndStoresAChosenDefaultExplicitly)
{
    open();
    for (const PosAction action : allPosActions())
        EXPECT_EQ(chosen(action), name(defaultRule(action))) << name(action).toStdString();
    EXPECT_EQ(textOf(u"perm.discountFree"_qs), QString());
    EXPECT_EQ(textOf(u"perm.cashOutFree"_qs), QString());
    EXPECT_FALSE(db().getValue(Policies::key()));

    // Refund's default is approval: choosing it still writes an entry for it.
    click(u"perm.refund.approval"_qs);
    EXPECT_EQ(stored().rules.find(PosAction::refund), Rule::approval);
    click(u"perm.noSale.deny"_qs);
    EXPECT_EQ(stored().rules.find(PosAction::noSale), Rule::deny);
    EXPECT_EQ(chosen(PosAction::noSale), u"deny"_qs);
    EXPECT_EQ(stored().rules.find(PosAction::refund), Rule::approval);
}

// A limit is stored as the person ends their edit of it (Enter, Tab, the other field, another page), never while they
// type or look away.
TEST_F(PermissionsPageTest, LimitsAreStoredAsTheEditEnds)
{
    open();
    enum class End { enter, tab, otherField, page };
    struct Case {
        QString typed;
        double discount;
        End end;
    };
    const Case cases[] = {{u"7,5"_qs, 7.5, End::enter}, {u" 12 "_qs, 12, End::tab}, {u"abc"_qs, 0, End::otherField},
                          {u"25"_qs, 25, End::page},    {u""_qs, 0, End::enter},    {u"-3"_qs, -3, End::enter}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const double before = stored().discountFreeUpTo;
        find<QLineEdit>(u"perm.discountFree"_qs)->clear();
        type(u"perm.discountFree"_qs, c.typed);
        lookAway(find<QLineEdit>(u"perm.discountFree"_qs));
        EXPECT_DOUBLE_EQ(stored().discountFreeUpTo, before) << "stored before the edit ended";
        switch (c.end) {
        case End::enter:
            confirm();
            break;
        case End::tab:
            pressKey(Qt::Key_Tab);
            break;
        case End::otherField:
            click(u"perm.cashOutFree"_qs);
            break;
        case End::page:
            leaveAndComeBack();
            break;
        }
        EXPECT_TRUE(waitUntil([&] { return stored().discountFreeUpTo == c.discount; }))
            << "stored " << stored().discountFreeUpTo;
        EXPECT_DOUBLE_EQ(stored().cashOutFreeUpTo, 0);
        EXPECT_TRUE(stored().rules.empty());
    }
    type(u"perm.cashOutFree"_qs, u"250"_qs);
    confirm();
    EXPECT_DOUBLE_EQ(stored().cashOutFreeUpTo, 250);
    EXPECT_DOUBLE_EQ(stored().discountFreeUpTo, -3);
}

// A code scanned into a limit is never stored: the limit typed before it stays stored while the field holds the
// code, without a suffix or with its Enter, and a second scan two seconds later changes nothing; the page says why
// beside the field. Emptied ("Clear"), the field stores nothing until the person's edit ends, and the limit typed
// again is stored; leaving the page while it holds a scan and coming back shows what is stored and says which limit
// was not.
TEST_F(PermissionsPageTest, AScanIntoALimitIsNeverStored)
{
    open();
    type(u"perm.cashOutFree"_qs, u"250"_qs);
    confirm();
    ASSERT_DOUBLE_EQ(stored().cashOutFreeUpTo, 250);
    EXPECT_EQ(cashOutNote(), std::string());
    QString codes;
    for (const QString &suffix : {QString(), u"\n"_qs, u"\n"_qs}) {
        SCOPED_TRACE(codes.isEmpty() ? "without a suffix" : "with its Enter");
        clock().advance(std::chrono::seconds(2));
        strokes(
            scannerKeys(u"6281006282001"_qs, std::chrono::milliseconds(10), -1, std::chrono::milliseconds(0), suffix));
        codes += u"6281006282001"_qs;
        lookAway(cashOut());
        confirm();
        EXPECT_EQ(textOf(u"perm.cashOutFree"_qs), u"250"_qs + codes);
        EXPECT_DOUBLE_EQ(stored().cashOutFreeUpTo, 250);
        EXPECT_EQ(cashOutNote(), keptNote(u"250"_qs));
    }
    click(u"perm.cashOutFree.clear"_qs);
    lookAway(cashOut());
    expectCashOut(QString(), 250, std::string());
    type(u"perm.cashOutFree"_qs, u"300"_qs);
    confirm();
    expectCashOut(u"300"_qs, 300, std::string());

    clock().advance(std::chrono::seconds(1));
    scan(u"6281006282001"_qs);
    lookAway(cashOut());
    leaveAndComeBack();
    expectCashOut(u"300"_qs, 300, unstoredNote(Left::scan, u"3006281006282001"_qs, u"300"_qs));
    // Said once: the person's next edit takes it away, and the page next shown says nothing more.
    type(u"perm.cashOutFree"_qs, u"5"_qs);
    EXPECT_EQ(cashOutNote(), std::string());
    leaveAndComeBack();
    expectCashOut(u"3005"_qs, 3005, std::string());
}

// The person's keys around a code: a limit Backspaced from "500" and a code down to "50" still holds the scan (500
// stays stored), until it is empty; "150" typed just before a scan is never stored; "20" typed 0.6 s after a scan's
// refusal goes after the code, and the limit from before stays stored, with the sentence, until the field is emptied.
TEST_F(PermissionsPageTest, APersonsKeysAroundACodeStoreWhatTheFieldShows)
{
    open();
    type(u"perm.cashOutFree"_qs, u"500"_qs);
    confirm();
    scan(u"6281006282001"_qs);
    lookAway(cashOut());
    EXPECT_DOUBLE_EQ(stored().cashOutFreeUpTo, 500);
    for (int key = 0; key < 14; ++key)
        pressKey(Qt::Key_Backspace);
    confirm();
    expectCashOut(u"50"_qs, 500, keptNote(u"500"_qs));
    pressKey(Qt::Key_Backspace);
    pressKey(Qt::Key_Backspace);
    lookAway(cashOut());
    expectCashOut(QString(), 500, std::string());
    keys(u"50"_qs);
    confirm();
    expectCashOut(u"50"_qs, 50, std::string());

    cashOut()->clear();
    std::vector<Keystroke> keys = personKeys(u"150"_qs, {0, 150, 170});
    for (Keystroke key :
         scannerKeys(u"5901234123457"_qs, std::chrono::milliseconds(10), -1, std::chrono::milliseconds(0), {})) {
        key.down += keys[2].down + std::chrono::milliseconds(45);
        key.up += keys[2].down + std::chrono::milliseconds(45);
        keys.push_back(key);
    }
    strokes(keys);
    confirm();
    expectCashOut(u"1505901234123457"_qs, 50, keptNote(u"50"_qs));

    cashOut()->clear();
    type(u"perm.cashOutFree"_qs, u"2000"_qs);
    confirm();
    scan(u"6281006282001"_qs);
    clock().advance(std::chrono::milliseconds(600));
    keys = personKeys(u"20"_qs, {0, 150});
    strokes(keys);
    confirm();
    expectCashOut(u"2000628100628200120"_qs, 2000, keptNote(u"2000"_qs));
    click(u"perm.cashOutFree.clear"_qs);
    this->keys(u"20"_qs);
    confirm();
    expectCashOut(u"20"_qs, 20, std::string());
}

// Sequences of a person's keys (35-250 ms apart, rolled over now and then), scanners' codes (8-13 digits 3-30 ms a
// key, with CR, CR+LF or nothing, with up to two pauses of up to half a second), Backspaces and looks, from a fixed
// seed. Nothing is stored before the person's Enter ends the edit; then what is stored is what the field shows, or,
// while the field holds a scan, the limit stored before, named beside the field.
TEST_F(PermissionsPageTest, MixedKeysAndScansNeverStoreACodesDigits)
{
    open();
    std::mt19937 random(20261217);
    const auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    std::vector<double> storedValues;
    QObject watch;
    QObject::connect(&scope().policies(), &LiveBase::changed, &watch,
                     [&] { storedValues.push_back(scope().policies().state().cashOutFreeUpTo); });
    int withCode = 0;
    int withoutCode = 0;
    for (int sequence = 0; sequence < 40; ++sequence) {
        cashOut()->clear();
        click(u"perm.cashOutFree"_qs);
        lookAway(cashOut());
        const double before = stored().cashOutFreeUpTo;
        // What the field holds as the test sent it: each character, and whether a scanner typed it.
        std::vector<std::pair<QChar, bool>> truth;
        // A code reached the field since it was last empty.
        bool holds = false;
        // The limits the person's own texts give: the only ones that may be stored.
        std::set<double> persons{0, before};
        std::vector<Keystroke> keys;
        std::chrono::milliseconds at{0};
        // A person looks up after a scan before typing on.
        std::chrono::milliseconds lookAfterScan{0};
        std::string steps;
        const auto text = [&] {
            QString shown;
            for (const auto &[character, scanner] : truth)
                shown += character;
            return shown;
        };
        for (int step = pick(2, 5); step > 0; --step) {
            const int kind = pick(0, 9);
            if (kind < 4) {
                // A person's amount: digits, sometimes with cents.
                QString typed = QString::number(pick(1, 9));
                for (int digits = pick(0, 3); digits > 0; --digits)
                    typed += QString::number(pick(0, 9));
                if (pick(0, 1))
                    typed += u'.' + QString::number(pick(0, 9));
                steps += " person " + typed.toStdString();
                at += std::exchange(lookAfterScan, std::chrono::milliseconds(0));
                for (const QChar character : typed) {
                    at += std::chrono::milliseconds(character == typed[0] ? pick(100, 250)
                                                    : pick(0, 99) < 40    ? pick(35, 59)
                                                                          : pick(60, 250));
                    keys.push_back({character, at, at + std::chrono::milliseconds(30)});
                    truth.emplace_back(character, false);
                    if (!holds)
                        persons.insert(PermissionsPage::typedLimit(text()));
                }
            } else if (kind < 7) {
                // A scanner's code.
                QString code = QString::number(pick(1, 9));
                for (int digits = pick(7, 12); digits > 0; --digits)
                    code += QString::number(pick(0, 9));
                const std::chrono::milliseconds gap(pick(3, 30));
                // A pause leaves two characters or more on either side.
                std::vector<int> pauses;
                for (int pause = pick(0, 2); pause > 0; --pause)
                    if (const int place = pick(2, int(code.size()) - 2); std::all_of(
                            pauses.begin(), pauses.end(), [&](int other) { return std::abs(other - place) >= 2; }))
                        pauses.push_back(place);
                const int suffix = pick(0, 2);
                steps += " code " + code.toStdString() + " at " + std::to_string(gap.count()) + " ms, " +
                         std::to_string(pauses.size()) + " pauses, suffix " + std::to_string(suffix);
                holds = true;
                at += std::chrono::milliseconds(pick(300, 1500));
                for (int i = 0; i < code.size(); ++i) {
                    if (i > 0)
                        at += gap;
                    if (std::find(pauses.begin(), pauses.end(), i) != pauses.end())
                        at += std::chrono::milliseconds(pick(60, 500));
                    keys.push_back({code[i], at, at + gap});
                    truth.emplace_back(code[i], true);
                }
                for (int enter = 0; enter < suffix; ++enter) {
                    at += gap;
                    keys.push_back({u'\n', at, at + gap});
                }
                lookAfterScan = std::chrono::milliseconds(suffix == 0 ? 600 : 0);
            } else if (kind < 9) {
                const int presses = pick(1, 3);
                steps += " " + std::to_string(presses) + " Backspaces";
                for (int press = 0; press < presses; ++press) {
                    at += std::chrono::milliseconds(pick(120, 300));
                    keys.push_back({QChar(u'\b'), at, at + std::chrono::milliseconds(30)});
                    if (!truth.empty())
                        truth.pop_back();
                    holds = holds && !truth.empty();
                    if (!holds)
                        persons.insert(PermissionsPage::typedLimit(text()));
                }
            } else {
                steps += " a look";
                at += std::chrono::milliseconds(pick(600, 2000));
            }
        }
        SCOPED_TRACE("sequence " + std::to_string(sequence) + ":" + steps);
        storedValues.clear();
        strokes(keys);
        lookAway(cashOut());
        EXPECT_EQ(storedValues, std::vector<double>()) << "stored before the person's edit ended";
        confirm();
        EXPECT_EQ(textOf(u"perm.cashOutFree"_qs).toStdString(), text().toStdString());
        for (const double value : storedValues)
            EXPECT_TRUE(persons.contains(value)) << "stored " << value << ", which the person's keys never showed";
        if (holds) {
            ++withCode;
            EXPECT_DOUBLE_EQ(stored().cashOutFreeUpTo, before);
            EXPECT_EQ(cashOutNote(), keptNote(before == 0 ? u"empty"_qs : PermissionsPage::limitText(before)));
        } else {
            ++withoutCode;
            EXPECT_DOUBLE_EQ(stored().cashOutFreeUpTo, PermissionsPage::typedLimit(text()));
            EXPECT_EQ(cashOutNote(), std::string());
        }
    }
    EXPECT_GT(withCode, 4);
    EXPECT_GT(withoutCode, 4);
}

// Every money edit into the cash-out limit, 2000 stored before the field was emptied for it: no value stored at any
// moment holds a code's digit; while the field holds a scan 2000 stays stored and the page names it beside the field,
// and leaving the page and coming back shows 2000 and says what was not stored; the person's 150.75 is stored once
// they have emptied the field, typed it and pressed Enter.
TEST_F(PermissionsPageTest, NoMoneyEditEverStoresACodesDigit)
{
    open();
    std::vector<double> storedValues;
    QObject watch;
    QObject::connect(&scope().policies(), &LiveBase::changed, &watch,
                     [&] { storedValues.push_back(scope().policies().state().cashOutFreeUpTo); });
    const QString amount = u"150.75"_qs;
    std::set<double> persons{0, 2000};
    for (qsizetype length = 1; length <= amount.size(); ++length)
        persons.insert(PermissionsPage::typedLimit(amount.left(length)));
    for (const MoneyEdit &edit : moneyEdits(amount)) {
        SCOPED_TRACE(edit.name);
        cashOut()->clear();
        type(u"perm.cashOutFree"_qs, u"2000"_qs);
        confirm();
        ASSERT_DOUBLE_EQ(stored().cashOutFreeUpTo, 2000);
        storedValues.clear();
        // The person empties the field and goes on at once: nothing settles in between.
        pressKey(Qt::Key_A, Qt::ControlModifier, u"\x01"_qs);
        pressKey(Qt::Key_Backspace);
        edit.act();
        lookAway(cashOut());
        int actions = 0;
        if (edit.left == Left::doubt || edit.left == Left::scan || edit.left == Left::pasted ||
            edit.left == Left::fast) {
            // Refused for its pace the text is only in doubt, with no Clear; a scan, fast keys or a pasted code hold
            // the field.
            const std::string note = edit.left == Left::doubt  ? paceNote(u"2000"_qs)
                                     : edit.left == Left::scan ? keptNote(u"2000"_qs)
                                     : edit.left == Left::fast ? fastNote(u"2000"_qs)
                                                               : pastedNote(u"2000"_qs);
            const QString left = cashOut()->text();
            expectCashOut(left, 2000, note);
            EXPECT_EQ(shown(u"perm.cashOutFree.clear"_qs), edit.left != Left::doubt);
            leaveAndComeBack();
            expectCashOut(u"2000"_qs, 2000, unstoredNote(edit.left, left, u"2000"_qs));
            // The person empties the field and types their limit.
            click(u"perm.cashOutFree"_qs);
            pressKey(Qt::Key_A, Qt::ControlModifier, u"\x01"_qs);
            actions += 1;
        }
        if (edit.left != Left::theirs)
            keys(amount);
        actions += int(edit.left != Left::theirs ? amount.size() : 0) + 1;
        confirm();
        expectCashOut(amount, 150.75, std::string());
        for (const double value : storedValues)
            EXPECT_TRUE(persons.contains(value)) << "stored " << value << ", which holds a code's digit";
        std::cout << "cash-out limit, " << edit.name << ": " << actions << " actions to the limit stored\n";
    }
}

// Short codes after the stored 250 with their CR are not stored. Four characters 10 ms apart are no person's: held, as
// six are. Four at 40 ms, which a fast person could type, are refused once and named beside the field; the person's
// Enter then stores what the field shows (a large amount, on their tap on the question), and so does their Enter
// after a Backspace.
TEST_F(PermissionsPageTest, AShortCodesQuickEnterIsNotStored)
{
    open();
    const auto start = [&] {
        cashOut()->clear();
        type(u"perm.cashOutFree"_qs, u"250"_qs);
        confirm();
        ASSERT_DOUBLE_EQ(stored().cashOutFreeUpTo, 250);
        clock().advance(std::chrono::seconds(1));
    };
    for (const QString &code : {u"4001"_qs, u"400123"_qs}) {
        SCOPED_TRACE(code.toStdString() + " at 10 ms");
        start();
        strokes(scannerKeys(code, std::chrono::milliseconds(10)));
        lookAway(cashOut());
        expectCashOut(u"250"_qs + code, 250, keptNote(u"250"_qs));
        confirm();
        expectCashOut(u"250"_qs + code, 250, keptNote(u"250"_qs));
    }
    for (const bool byEnter : {true, false}) {
        SCOPED_TRACE(byEnter ? "at 40 ms, the person's Enter" : "at 40 ms, the person's Backspace and Enter");
        start();
        strokes(scannerKeys(u"4001"_qs, std::chrono::milliseconds(40)));
        lookAway(cashOut());
        expectCashOut(u"2504001"_qs, 250, paceNote(u"250"_qs));
        if (!byEnter)
            pressKey(Qt::Key_Backspace);
        confirm();
        const QString shows = byEnter ? u"2504001"_qs : u"250400"_qs;
        // A large amount: stored on the person's tap on the question.
        ASSERT_TRUE(waitForDialog(u"money.large"_qs));
        click(u"money.large.confirm"_qs);
        ASSERT_TRUE(waitForDialogGone(u"money.large"_qs));
        expectCashOut(shows, PermissionsPage::typedLimit(shows), std::string());
    }
}

// The person's Enter confirms only the limit they confirmed: "250" and its Enter 30 ms apart are refused for their
// pace, their Enter a second later stores 250; a short code and its CR five seconds later, 10 ms or 40 ms a key, are
// judged afresh and never stored.
TEST_F(PermissionsPageTest, AConfirmedLimitTrustsNoLaterKeys)
{
    open();
    for (const int gap : {10, 40}) {
        SCOPED_TRACE("the code at " + std::to_string(gap) + " ms a key");
        cashOut()->clear();
        click(u"perm.cashOutFree"_qs);
        lookAway(cashOut());
        strokes(personKeys(u"250\n"_qs, {0, 30, 30, 30}));
        lookAway(cashOut());
        EXPECT_EQ(cashOutNote(), paceNote(stored().cashOutFreeUpTo == 0 ? u"empty"_qs : u"250"_qs));
        confirm();
        expectCashOut(u"250"_qs, 250, std::string());
        clock().advance(std::chrono::seconds(5));
        strokes(scannerKeys(u"4001"_qs, std::chrono::milliseconds(gap)));
        lookAway(cashOut());
        EXPECT_DOUBLE_EQ(stored().cashOutFreeUpTo, 250);
        EXPECT_NE(cashOutNote(), std::string());
        leaveAndComeBack();
        EXPECT_EQ(textOf(u"perm.cashOutFree"_qs), u"250"_qs);
        EXPECT_DOUBLE_EQ(stored().cashOutFreeUpTo, 250);
    }
}

// People's limits typed with the "00" or "000" key rolled 30-47 ms after the digit before are stored by their own
// Enter in both limits, never held nor refused.
TEST_F(PermissionsPageTest, LimitsWithAZerosKeyAreStoredByTheirEnter)
{
    open();
    for (const QString &key : {u"perm.cashOutFree"_qs, u"perm.discountFree"_qs}) {
        SCOPED_TRACE(key.toStdString());
        std::optional<double> published;
        QObject watch;
        QObject::connect(&scope().policies(), &LiveBase::changed, &watch, [&] {
            const Policies &now = scope().policies().state();
            published = key == u"perm.cashOutFree"_qs ? now.cashOutFreeUpTo : now.discountFreeUpTo;
        });
        runPersonsAmounts({key,
                           [&] {
                               published.reset();
                               click(key);
                           },
                           {},
                           [&] { return published; }},
                          zerosKeyAmounts());
    }
}

// Codes whose keys' times cannot tell them from a person's, into the cash-out limit: none is stored without the
// person's tap on the large-amount question (a cashier's cash out still asks for approval); a person's 99,999.99 is
// stored by their Enter.
TEST_F(PermissionsPageTest, LargeCodesAreALimitOnlyOnThePersonsTap)
{
    open();
    std::optional<double> published;
    QObject watch;
    QObject::connect(&scope().policies(), &LiveBase::changed, &watch,
                     [&] { published = scope().policies().state().cashOutFreeUpTo; });
    const MoneyForm form{u"perm.cashOutFree"_qs,
                         [&] {
                             published.reset();
                             click(u"perm.cashOutFree"_qs);
                         },
                         {},
                         [&] { return published; }};
    EXPECT_EQ(runLargeCodes(form), int(largeCodes().size()));
}

// The rest of a code in the limit the focus moved to is told by what a code has and a person's keys do not. Two keys
// pressed together there are a person's: "10" into the discount limit, then "500" into the cash-out limit, each with
// two keys 12 ms apart, are both stored. A code stalled after its seventh character, the discount limit tapped, its
// last character and CR 25 ms apart there: neither limit stores anything, and no question asks about the code.
TEST_F(PermissionsPageTest, TheRestOfACodeIsToldFromTwoKeysTogether)
{
    open();
    {
        SCOPED_TRACE("10, then 500, two keys together in each");
        click(u"perm.discountFree"_qs);
        clock().advance(std::chrono::seconds(1));
        strokes(personKeys(u"10"_qs, {0, 12}));
        click(u"perm.cashOutFree"_qs);
        strokes(personKeys(u"500\n"_qs, {300, 12, 220, 260}));
        QCoreApplication::processEvents();
        expectCashOut(u"500"_qs, 500, std::string());
        // The discount's edit ends once a stalled code's rest can no longer come.
        clock().advance(std::chrono::seconds(6));
        passInRealTime(std::chrono::milliseconds(200));
        EXPECT_DOUBLE_EQ(stored().discountFreeUpTo, 10);
        EXPECT_EQ(noteOf(u"perm.discountFree"_qs), QString());
    }
    for (const int gap : {30, 10}) {
        SCOPED_TRACE("96385074 at " + std::to_string(gap) + " ms, stalled after its seventh character");
        clock().advance(std::chrono::seconds(6));
        cashOut()->clear();
        find<QLineEdit>(u"perm.discountFree"_qs)->clear();
        type(u"perm.cashOutFree"_qs, u"2000"_qs);
        confirm();
        ASSERT_DOUBLE_EQ(stored().cashOutFreeUpTo, 2000);
        const double discount = stored().discountFreeUpTo;
        pressKey(Qt::Key_A, Qt::ControlModifier, u"\x01"_qs);
        pressKey(Qt::Key_Backspace);
        clock().advance(std::chrono::seconds(1));
        std::vector<double> published;
        QObject watch;
        QObject::connect(&scope().policies(), &LiveBase::changed, &watch,
                         [&] { published.push_back(scope().policies().state().cashOutFreeUpTo); });
        strokes(scannerKeys(u"9638507"_qs, std::chrono::milliseconds(gap), -1, std::chrono::milliseconds(0), {}));
        passInRealTime(std::chrono::milliseconds(600));
        click(u"perm.discountFree"_qs);
        passInRealTime(std::chrono::milliseconds(900));
        strokes(personKeys(u"4\n"_qs, {10, 25}));
        QCoreApplication::processEvents();
        EXPECT_FALSE(shown(u"money.large"_qs)) << "a code's first characters were asked about as an amount";
        EXPECT_EQ(published, std::vector<double>()) << "a value was stored from the code";
        EXPECT_DOUBLE_EQ(stored().cashOutFreeUpTo, 2000);
        EXPECT_DOUBLE_EQ(stored().discountFreeUpTo, discount);
        EXPECT_EQ(noteOf(u"perm.discountFree"_qs),
                  u"A scan reached this field, so the stored limit stays %1: clear it, then type the limit."_qs.arg(
                      discount != 0 ? u"10"_qs : u"empty"_qs));
        EXPECT_NE(cashOutNote(), std::string()) << "the code's first characters are not in doubt";
        clock().advance(std::chrono::seconds(6));
        passInRealTime(std::chrono::milliseconds(200));
        EXPECT_EQ(published, std::vector<double>());
        leaveAndComeBack();
    }
}

// A part of a held code that the person copies (not cuts), pasted into the other limit, is held there too, and is
// not stored.
TEST_F(PermissionsPageTest, ACopiedPartOfAHeldCodeIsHeldWhereverItIsPasted)
{
    open();
    const struct {
        QString code;
        int from;
        int length;
    } cases[] = {{u"5871.643"_qs, 1, 6}, {u"2468.135"_qs, 2, 5}, {u"40012345"_qs, 3, 2}};
    for (const auto &c : cases) {
        const QString part = c.code.mid(c.from, c.length);
        SCOPED_TRACE(part.toStdString() + " copied from " + c.code.toStdString());
        clock().advance(std::chrono::seconds(6));
        cashOut()->clear();
        find<QLineEdit>(u"perm.discountFree"_qs)->clear();
        click(u"perm.cashOutFree"_qs);
        clock().advance(std::chrono::seconds(1));
        strokes(scannerKeys(c.code, std::chrono::milliseconds(10)));
        lookAway(cashOut());
        ASSERT_EQ(cashOutNote(), keptNote(u"empty"_qs));
        // The part selected with the keys and copied.
        pressKey(Qt::Key_Home);
        for (int i = 0; i < c.from; ++i)
            pressKey(Qt::Key_Right);
        for (int i = 0; i < c.length; ++i)
            pressKey(Qt::Key_Right, Qt::ShiftModifier);
        pressKey(Qt::Key_C, Qt::ControlModifier, u"\x03"_qs);
        EXPECT_EQ(textOf(u"perm.cashOutFree"_qs), c.code) << "the copy changed the held field";
        click(u"perm.discountFree"_qs);
        pressKey(Qt::Key_V, Qt::ControlModifier, u"\x16"_qs);
        confirm();
        EXPECT_EQ(textOf(u"perm.discountFree"_qs), part);
        EXPECT_EQ(noteOf(u"perm.discountFree"_qs),
                  u"A scan reached this field, so the stored limit stays empty: clear it, then type the limit."_qs);
        EXPECT_DOUBLE_EQ(stored().discountFreeUpTo, 0);
        EXPECT_DOUBLE_EQ(stored().cashOutFreeUpTo, 0);
        leaveAndComeBack();
    }
}

// What the person typed, and left by taking a scan out, is never remembered as a code's: 250, a code scanned after it
// and backspaced off, what is left copied, the field emptied and the copy pasted back: stored.
TEST_F(PermissionsPageTest, WhatIsLeftAfterTakingAScanOutIsThePersons)
{
    open();
    for (const QString &part : {u"250"_qs, u"25"_qs}) {
        SCOPED_TRACE(part.toStdString());
        clock().advance(std::chrono::seconds(6));
        cashOut()->clear();
        type(u"perm.cashOutFree"_qs, u"250"_qs);
        confirm();
        ASSERT_DOUBLE_EQ(stored().cashOutFreeUpTo, 250);
        clock().advance(std::chrono::seconds(1));
        strokes(scannerKeys(u"4001234"_qs, std::chrono::milliseconds(10), -1, std::chrono::milliseconds(0), {}));
        lookAway(cashOut());
        ASSERT_EQ(cashOutNote(), keptNote(u"250"_qs));
        for (int i = 0; i < 7; ++i)
            pressKey(Qt::Key_Backspace);
        EXPECT_EQ(textOf(u"perm.cashOutFree"_qs), u"250"_qs);
        pressKey(Qt::Key_Home);
        for (qsizetype i = 0; i < part.size(); ++i)
            pressKey(Qt::Key_Right, Qt::ShiftModifier);
        pressKey(Qt::Key_C, Qt::ControlModifier, u"\x03"_qs);
        pressKey(Qt::Key_A, Qt::ControlModifier, u"\x01"_qs);
        pressKey(Qt::Key_Backspace);
        pressKey(Qt::Key_V, Qt::ControlModifier, u"\x16"_qs);
        confirm();
        expectCashOut(part, part.toDouble(), std::string());
    }
}

// A scanner that stalls 1.1 to 1.5 s (in real time: the page's own timers run through it) after any of a code's
// first seven characters, with CR, CR+LF, Tab or nothing after it, after the stored 2000 or into the emptied field:
// the store publishes nothing from the code's first key on, and the page shown again shows 2000 and says the code was
// not stored.
class PermissionsStall : public PermissionsPageTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(PermissionsStall, NoStallStoresACodesFirstCharacters)
{
    open();
    const QString code = QString::fromLatin1(GetParam());
    std::vector<double> published;
    QObject watch;
    QObject::connect(&scope().policies(), &LiveBase::changed, &watch,
                     [&] { published.push_back(scope().policies().state().cashOutFreeUpTo); });
    int round = 0;
    for (int after = 1; after <= 7; ++after) {
        for (const auto &[suffix, named] : {std::pair(u"\n"_qs, "CR"), std::pair(u"\n\n"_qs, "CR+LF"),
                                            std::pair(u"\t"_qs, "Tab"), std::pair(QString(), "no suffix")}) {
            const bool emptied = round % 2 == 1;
            const std::chrono::milliseconds stall(1100 + 100 * (round % 5));
            ++round;
            SCOPED_TRACE("a stall of " + std::to_string(stall.count()) + " ms after character " +
                         std::to_string(after) + ", " + named +
                         (emptied ? ", into the emptied field" : ", after the stored limit"));
            cashOut()->clear();
            type(u"perm.cashOutFree"_qs, u"2000"_qs);
            confirm();
            ASSERT_DOUBLE_EQ(stored().cashOutFreeUpTo, 2000);
            if (emptied) {
                pressKey(Qt::Key_A, Qt::ControlModifier, u"\x01"_qs);
                pressKey(Qt::Key_Backspace);
            }
            clock().advance(std::chrono::seconds(1));
            published.clear();
            strokes(scannerKeys(code, std::chrono::milliseconds(10), after, stall, suffix),
                    std::chrono::milliseconds(1000));
            lookAway(cashOut());
            EXPECT_EQ(published, std::vector<double>()) << "a value was stored from the code's first key on";
            const QString left = cashOut()->text();
            EXPECT_EQ(left, (emptied ? QString() : u"2000"_qs) + code);
            expectCashOut(left, 2000, keptNote(u"2000"_qs));
            leaveAndComeBack();
            expectCashOut(u"2000"_qs, 2000, unstoredNote(Left::scan, left, u"2000"_qs));
            EXPECT_EQ(published, std::vector<double>());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, PermissionsStall, ::testing::Values("96385074", "4006381333931", "1234567890"));

// A code at 10 ms a key, 2000 stored and the cursor at its end, that stalls 1.5 s (in real time: the page's own timers
// run through it) after its second, third or seventh character; in the stall the manager taps the other limit, leaves
// the page or closes the panel, and the rest of the code with its CR goes wherever the keys go then. The store
// publishes nothing from the code's first key on: the cash-out limit stays 2000 and the page names it beside the field,
// then and when it is next shown; the other limit stores nothing of the code either.
TEST_F(PermissionsPageTest, AStalledCodeThatGoesOnElsewhereIsNeverStored)
{
    open();
    std::vector<std::pair<double, double>> published;
    QObject watch;
    QObject::connect(&scope().policies(), &LiveBase::changed, &watch, [&] {
        const Policies &now = scope().policies().state();
        published.emplace_back(now.cashOutFreeUpTo, now.discountFreeUpTo);
    });
    const QString code = u"96385074"_qs;
    enum class Move { otherLimit, page, panel };
    for (const int after : {2, 3, 7}) {
        for (const Move move : {Move::otherLimit, Move::page, Move::panel}) {
            SCOPED_TRACE("the stall after character " + std::to_string(after) + ", then " +
                         (move == Move::otherLimit ? "the other limit tapped"
                          : move == Move::page     ? "another page"
                                                   : "the panel closed"));
            if (!shown(u"perm.cashOutFree"_qs))
                open();
            // Well after the round before: no code of that round goes on in this one.
            clock().advance(std::chrono::seconds(6));
            cashOut()->clear();
            type(u"perm.cashOutFree"_qs, u"2000"_qs);
            confirm();
            ASSERT_DOUBLE_EQ(stored().cashOutFreeUpTo, 2000);
            ASSERT_DOUBLE_EQ(stored().discountFreeUpTo, 0);
            clock().advance(std::chrono::seconds(1));
            published.clear();
            const std::vector<Keystroke> keys = scannerKeys(code, std::chrono::milliseconds(10));
            strokes({keys.begin(), keys.begin() + after});
            passInRealTime(std::chrono::milliseconds(600));
            switch (move) {
            case Move::otherLimit:
                click(u"perm.discountFree"_qs);
                break;
            case Move::page:
                click(u"admin.nav.approvals"_qs);
                break;
            case Move::panel:
                closePanel();
                break;
            }
            passInRealTime(std::chrono::milliseconds(900));
            std::vector<Keystroke> rest(keys.begin() + after, keys.end());
            const std::chrono::milliseconds resumed = rest.front().down - std::chrono::milliseconds(10);
            for (Keystroke &key : rest) {
                key.down -= resumed;
                key.up -= resumed;
            }
            strokes(rest);
            QCoreApplication::processEvents();
            EXPECT_EQ(published, (std::vector<std::pair<double, double>>())) << "a value was stored from the code";
            const QString first = u"2000"_qs + code.left(after);
            // The first characters: held when three came within 15 ms of each other, else in doubt once the rest
            // came elsewhere.
            const Left why = after == 2 ? Left::doubt : Left::scan;
            if (move == Move::otherLimit) {
                expectCashOut(first, 2000, why == Left::doubt ? paceNote(u"2000"_qs) : keptNote(u"2000"_qs));
                EXPECT_EQ(textOf(u"perm.discountFree"_qs), code.mid(after));
                EXPECT_EQ(
                    noteOf(u"perm.discountFree"_qs),
                    u"A scan reached this field, so the stored limit stays empty: clear it, then type the limit."_qs);
                leaveAndComeBack();
                EXPECT_EQ(noteOf(u"perm.discountFree"_qs),
                          u"A scan reached this field, so %1 was not stored: the stored limit is empty. Type it again "
                          u"to store it."_qs.arg(code.mid(after)));
            } else if (move == Move::page) {
                click(u"admin.nav.permissions"_qs);
                ASSERT_TRUE(waitUntil([this] { return shown(u"perm.cashOutFree"_qs); }));
            } else {
                open();
            }
            expectCashOut(u"2000"_qs, 2000, unstoredNote(why, first, u"2000"_qs));
            EXPECT_DOUBLE_EQ(stored().discountFreeUpTo, 0);
            EXPECT_EQ(published, (std::vector<std::pair<double, double>>()));
        }
    }
}

// A refused text is not confirmed by a Tab within a second of the refusal: a scanner's CR+Tab, or the person's Tab
// half a second after the CR. Nothing is stored, and the page says beside the limit to press Enter again in a moment
// or that a scan reached it.
TEST_F(PermissionsPageTest, NoTabRightAfterARefusalConfirmsIt)
{
    open();
    const auto tooSoonNote = [](const QString &limit) {
        return u"The stored limit stays %1: press Enter again in a moment, or clear it and type the limit."_qs
            .arg(limit)
            .toStdString();
    };
    const struct {
        const char *name;
        QString code;
        int gap;
        int tabAfter; // ms after the CR
        bool held;
    } cases[] = {
        {"12.345 at 40 ms, CR+Tab", u"12.345"_qs, 40, 40, false},
        {"1,234.5 at 40 ms, CR+Tab", u"1,234.5"_qs, 40, 40, false},
        {"963 at 10 ms, CR+Tab", u"963"_qs, 10, 10, true},
        {"12.345 at 40 ms, CR, the person's Tab 0.5 s later", u"12.345"_qs, 40, 500, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        cashOut()->clear();
        type(u"perm.cashOutFree"_qs, u"250"_qs);
        confirm();
        ASSERT_DOUBLE_EQ(stored().cashOutFreeUpTo, 250);
        clock().advance(std::chrono::seconds(1));
        std::vector<Keystroke> keys = scannerKeys(c.code, std::chrono::milliseconds(c.gap));
        const std::chrono::milliseconds tab = keys.back().down + std::chrono::milliseconds(c.tabAfter);
        keys.push_back({u'\t', tab, tab + std::chrono::milliseconds(c.gap)});
        strokes(keys);
        lookAway(cashOut());
        expectCashOut(u"250"_qs + c.code, 250, c.held ? keptNote(u"250"_qs) : tooSoonNote(u"250"_qs));
        // A held field lets Tab go on to its "Clear"; one in doubt keeps the focus.
        EXPECT_EQ(cashOut()->hasFocus(), !c.held) << "the Tab went on";
        leaveAndComeBack();
        expectCashOut(u"250"_qs, 250, unstoredNote(c.held ? Left::scan : Left::doubt, u"250"_qs + c.code, u"250"_qs));
    }
}

// A held code of seven characters (fewer than a paste holds by its length) cut with Ctrl+A and Ctrl+X and pasted back
// with Ctrl+V, into the same limit or the other, is held again: nothing is stored, and the page says why.
TEST_F(PermissionsPageTest, AHeldCodeCutAndPastedBackIsHeldAgain)
{
    open();
    for (const QString &code : {u"4001234"_qs, u"1234.567"_qs}) {
        for (const QString &into : {u"perm.cashOutFree"_qs, u"perm.discountFree"_qs}) {
            SCOPED_TRACE(code.toStdString() + " pasted into " + into.toStdString());
            cashOut()->clear();
            type(u"perm.cashOutFree"_qs, u"2000"_qs);
            confirm();
            pressKey(Qt::Key_A, Qt::ControlModifier, u"\x01"_qs);
            pressKey(Qt::Key_Backspace);
            clock().advance(std::chrono::seconds(1));
            strokes(scannerKeys(code, std::chrono::milliseconds(10)));
            lookAway(cashOut());
            ASSERT_EQ(cashOutNote(), keptNote(u"2000"_qs));
            pressKey(Qt::Key_A, Qt::ControlModifier, u"\x01"_qs);
            pressKey(Qt::Key_X, Qt::ControlModifier, u"\x18"_qs);
            expectCashOut(QString(), 2000, std::string());
            if (into != u"perm.cashOutFree"_qs)
                click(into);
            pressKey(Qt::Key_V, Qt::ControlModifier, u"\x16"_qs);
            confirm();
            EXPECT_EQ(textOf(into), code);
            // The emptied cash-out limit is the person's when they move on from it.
            EXPECT_DOUBLE_EQ(stored().cashOutFreeUpTo, into == u"perm.cashOutFree"_qs ? 2000 : 0);
            EXPECT_DOUBLE_EQ(stored().discountFreeUpTo, 0);
            const QString kept = into == u"perm.cashOutFree"_qs ? u"2000"_qs : u"empty"_qs;
            EXPECT_EQ(noteOf(into).toStdString(), keptNote(kept));
            leaveAndComeBack();
        }
    }
}

// A fast "1250.50" and its Enter are refused for their pace; the person's Enters 600 ms apart are never swallowed: the
// first, withheld, says to press Enter again in a moment, and the next, 1.2 s after the refusal, stores 1250.5.
TEST_F(PermissionsPageTest, RepeatedEntersAfterARefusalStoreOnceASecondHasPassed)
{
    open();
    click(u"perm.cashOutFree"_qs);
    clock().advance(std::chrono::seconds(1));
    strokes(personKeys(u"1250.50\n"_qs, {0, 40, 40, 40, 40, 40, 40, 40}));
    QCoreApplication::processEvents();
    expectCashOut(u"1250.50"_qs, 0, paceNote(u"empty"_qs));
    keys(u"\n"_qs, std::chrono::milliseconds(600));
    expectCashOut(u"1250.50"_qs, 0,
                  "The stored limit stays empty: press Enter again in a moment, or clear it and type the limit.");
    keys(u"\n"_qs, std::chrono::milliseconds(600));
    expectCashOut(u"1250.50"_qs, 1250.5, std::string());
}

// The person's keys are stored when they go on at once: to another page, or when the window closes.
TEST_F(PermissionsPageTest, KeysTypedJustBeforeLeavingAreStored)
{
    open();
    type(u"perm.cashOutFree"_qs, u"150"_qs);
    click(u"admin.nav.approvals"_qs);
    EXPECT_DOUBLE_EQ(stored().cashOutFreeUpTo, 150);
    click(u"admin.nav.permissions"_qs);
    type(u"perm.cashOutFree"_qs, u"5"_qs);
    closePanel();
    EXPECT_DOUBLE_EQ(stored().cashOutFreeUpTo, 1505);
}

// A limit left unstored as the panel goes is kept in the store, one row, until the page next shows it: named then,
// with the value typed and the limit stored, and said once. A run that closed with a limit in doubt leaves that row
// for the next run: it is named then, in Arabic too, and its remark tells what to do.
TEST_F(PermissionsPageTest, ALimitLeftUnstoredIsKeptInTheStoreUntilThePageShowsIt)
{
    open();
    type(u"perm.cashOutFree"_qs, u"45"_qs);
    confirm();
    ASSERT_DOUBLE_EQ(stored().cashOutFreeUpTo, 45);
    clock().advance(std::chrono::seconds(1));
    pressKey(Qt::Key_A, Qt::ControlModifier, u"\x01"_qs);
    strokes(scannerKeys(u"700"_qs, std::chrono::milliseconds(10), -1, std::chrono::milliseconds(0), {}));
    lookAway(cashOut());
    EXPECT_EQ(db().getValue(PermissionsPage::unstoredKey()), std::nullopt) << "kept only as the page goes";
    closePanel();
    const std::optional<QString> kept = db().getValue(PermissionsPage::unstoredKey());
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(parseJson(*kept), (Json{{"perm.cashOutFree", {{"text", "700"}, {"why", "scan"}}}}));

    openPanel(AdminSection::permissions);
    ASSERT_TRUE(waitUntil([this] { return shown(u"perm.cashOutFree.note"_qs); }));
    expectCashOut(
        u"45"_qs, 45,
        "A scan reached this field, so 700 was not stored: the stored limit is 45. Type it again to store it.");
    EXPECT_EQ(db().getValue(PermissionsPage::unstoredKey()), std::nullopt) << "forgotten once said";
    closePanel();
    openPanel(AdminSection::permissions);
    expectCashOut(u"45"_qs, 45, std::string());

    // A large limit the person had not confirmed when the panel went: the question goes with it, and the limit is
    // named as not confirmed.
    closePanel();
    openPanel(AdminSection::permissions);
    ASSERT_TRUE(waitUntil([this] { return shown(u"perm.cashOutFree"_qs); }));
    click(u"perm.cashOutFree"_qs);
    pressKey(Qt::Key_A, Qt::ControlModifier, u"\x01"_qs);
    type(u"perm.cashOutFree"_qs, u"150000"_qs);
    confirm();
    ASSERT_TRUE(waitUntil([this] { return shown(u"money.large"_qs); }));
    closePanel();
    ASSERT_EQ(db().getValue(PermissionsPage::unstoredKey()),
              std::optional(u"{\"perm.cashOutFree\":{\"text\":\"150000\",\"why\":\"unconfirmed\"}}"_qs));
    openPanel(AdminSection::permissions);
    ASSERT_TRUE(waitUntil([this] { return shown(u"perm.cashOutFree.note"_qs); }));
    expectCashOut(u"45"_qs, 45,
                  "150000 was not confirmed, so it was not stored: the stored limit is 45. Type it again to store it.");

    // What an earlier run left: the discount limit in doubt for its pace.
    closePanel();
    db().setValue(PermissionsPage::unstoredKey(), u"{\"perm.discountFree\":{\"text\":\"15\",\"why\":\"fastKeys\"}}"_qs);
    setLanguage(u"ar"_qs);
    openPanel(AdminSection::permissions);
    ASSERT_TRUE(waitUntil([this] { return shown(u"perm.discountFree.note"_qs); }));
    EXPECT_EQ(noteOf(u"perm.discountFree"_qs),
              u"وصلت هذه المفاتيح بسرعة الماسح، فلم يُحفظ 15: الحد المحفوظ فارغ. اكتبه مرة أخرى لحفظه."_qs);
    EXPECT_EQ(cashOutNote(), std::string());
    closePanel();
    setLanguage(u"en"_qs);
    EXPECT_EQ(db().getValue(PermissionsPage::unstoredKey()), std::nullopt);
}

// Another program holding the store: a chosen rule and a typed limit are not stored, the page says why and shows the
// rule still stored; once the store is free again, the same choices are stored.
TEST_F(PermissionsPageTest, AStoreThatCannotTakeTheChoiceKeepsWhatItHadAndSaysSo)
{
    open();
    SQLite::Database other(db().path().toStdString(), SQLite::OPEN_READWRITE);
    db().setBusyTimeout(0);
    other.exec("BEGIN EXCLUSIVE;");
    click(u"perm.moveTable.deny"_qs);
    EXPECT_TRUE(waitUntil([this] { return !snackText().isEmpty(); }));
    EXPECT_EQ(chosen(PosAction::moveTable), u"allow"_qs);
    click(u"perm.cashOutFree"_qs);
    type(u"perm.cashOutFree"_qs, u"45"_qs);
    confirm();
    EXPECT_EQ(textOf(u"perm.cashOutFree"_qs), u"45"_qs);

    other.exec("ROLLBACK;");
    EXPECT_DOUBLE_EQ(stored().cashOutFreeUpTo, 0);
    EXPECT_EQ(stored().rules.find(PosAction::moveTable), std::nullopt);
    click(u"perm.moveTable.deny"_qs);
    EXPECT_EQ(chosen(PosAction::moveTable), u"deny"_qs);
    click(u"perm.cashOutFree"_qs);
    confirm();
    EXPECT_DOUBLE_EQ(stored().cashOutFreeUpTo, 45);
    EXPECT_EQ(stored().rules.find(PosAction::moveTable), Rule::deny);
}

TEST_F(PermissionsPageTest, EditsGoOverTheStoredPolicies)
{
    setPolicies(Policies{{{PosAction::cashIn, Rule::deny}, {PosAction::reprint, Rule::approval}}, 5, 7.5});
    open();
    EXPECT_EQ(chosen(PosAction::cashIn), u"deny"_qs);
    EXPECT_EQ(chosen(PosAction::reprint), u"approval"_qs);
    EXPECT_EQ(textOf(u"perm.discountFree"_qs), u"5"_qs);
    EXPECT_EQ(textOf(u"perm.cashOutFree"_qs), u"7.5"_qs);

    click(u"perm.moveTable.deny"_qs);
    const Policies after = stored();
    EXPECT_EQ(after.rules.find(PosAction::cashIn), Rule::deny);
    EXPECT_EQ(after.rules.find(PosAction::reprint), Rule::approval);
    EXPECT_EQ(after.rules.find(PosAction::moveTable), Rule::deny);
    EXPECT_DOUBLE_EQ(after.discountFreeUpTo, 5);
    EXPECT_DOUBLE_EQ(after.cashOutFreeUpTo, 7.5);
}

TEST(PermissionsLimitText, ShortestForm)
{
    EXPECT_EQ(PermissionsPage::limitText(0), QString());
    EXPECT_EQ(PermissionsPage::limitText(5), u"5"_qs);
    EXPECT_EQ(PermissionsPage::limitText(7.5), u"7.5"_qs);
    EXPECT_EQ(PermissionsPage::limitText(0.1), u"0.1"_qs);
    EXPECT_EQ(PermissionsPage::limitText(1000000), u"1000000"_qs);
}

class ApprovalsPageTest : public StaffFixture {
protected:
    ApprovalLog record(QString action, QString requestedBy, QString approvedBy, std::optional<QString> orderName,
                       QString detail)
    {
        ApprovalLog log;
        log.action = std::move(action);
        log.requestedBy = std::move(requestedBy);
        log.approvedBy = std::move(approvedBy);
        log.orderName = std::move(orderName);
        log.detail = std::move(detail);
        log.createdAt = clock().now();
        return log;
    }
};

// Each part of a row is its own isolate: the time and the numbers of a detail left to right, the names of a detail,
// the approver and the requester in their own direction, so that in Arabic nothing runs together or swaps places.
TEST_F(ApprovalsPageTest, TitleAndSubtitle)
{
    const QString lri(QChar(0x2066));
    const QString fsi(QChar(0x2068));
    const QString pdi(QChar(0x2069));
    const QString rlm(QChar(0x200F));
    const auto number = [&](const QString &text) -> QString { return lri + text + pdi; };
    const auto name = [&](const QString &text) -> QString { return fsi + text + pdi; };
    const QString time = number(clock().now().toQDateTime().toLocalTime().toString(u"yyyy-MM-dd HH:mm"_qs));
    const QString separator = u"  ·  "_qs;
    const AppLocalizationsEn english;
    const AppLocalizationsAr arabic;
    struct Case {
        const AppLocalizations &l10n;
        ApprovalLog log;
        QString title;
        QString subtitle;
    };
    const Case cases[] = {
        {english, record(u"refund"_qs, u"Amal"_qs, u"Majid"_qs, u"Order 0001-002"_qs, u"1 × Cola"_qs),
         u"Refund  ·  \u2066Order 0001-002\u2069"_qs,
         time + separator + name(number(u"1"_qs) + u" × "_qs + name(u"Cola"_qs)) + separator +
             name(name(u"Majid"_qs) + u" for "_qs + name(u"Amal"_qs))},
        {arabic,
         record(u"cash_out"_qs, u"Amal"_qs, u"Sara (manager)"_qs, std::nullopt, QChar(0x2212) + u"25 · Petty cash"_qs),
         u"سحب نقدي"_qs,
         rlm + time + separator + name(number(QChar(0x2212) + u"25"_qs) + u" · "_qs + name(u"Petty cash"_qs)) +
             separator + name(name(u"Sara (manager)"_qs) + u" لصالح "_qs + name(u"Amal"_qs))},
        // A supervisor acting alone: one name; no order, no detail.
        {english, record(u"no_sale"_qs, u"Majid"_qs, u"Majid"_qs, std::nullopt, QString()),
         u"Open the drawer without a sale"_qs, time + separator + name(u"Majid"_qs)},
        // A code the till does not know is shown as it is.
        {english, record(u"teleport"_qs, u"Majid"_qs, u"Majid"_qs, std::nullopt, QString()), u"teleport"_qs,
         time + separator + name(u"Majid"_qs)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ApprovalsPage::title(c.l10n, c.log), c.title);
        EXPECT_EQ(ApprovalsPage::subtitle(c.l10n, c.log), c.subtitle);
    }
}

TEST_F(ApprovalsPageTest, ListsTheNewest200LiveWithTheirUploadState)
{
    signIn(kManager);
    openPanel(AdminSection::approvals);
    EXPECT_EQ(textOf(u"approvals.none"_qs), u"No approvals yet."_qs);

    // One write for the lot: the page follows it once.
    db().transaction([this] {
        for (int i = 0; i < 205; ++i) {
            clock().advance(std::chrono::seconds(1));
            sell().logApproval(i == 0 ? u"cash_out"_qs : u"reprint"_qs, u"Majid"_qs, kManager, QString(), u"Amal"_qs,
                               std::nullopt, std::nullopt);
        }
    });
    clock().advance(std::chrono::seconds(1));
    sell().logApproval(u"refund"_qs, u"Majid"_qs, kManager, QString(), u"Majid"_qs, std::nullopt, u"Order 7"_qs);
    EXPECT_TRUE(waitUntil([this] { return shown(u"approval.refund"_qs); }));
    auto *list = find<QWidget>(u"approvals.list"_qs);
    QList<QWidget *> rows;
    for (QWidget *widget : list->findChildren<QWidget *>())
        if (widget->property("uuid").isValid() && widget->isVisible())
            rows << widget;
    EXPECT_EQ(rows.size(), 200);
    // The oldest ones fell off the end; the newest is first.
    EXPECT_FALSE(shown(u"approval.cash_out"_qs));
    EXPECT_EQ(rows.front()->objectName(), u"approval.refund"_qs);

    auto *sync = find<QWidget>(u"approval.refund"_qs)->findChild<QLabel *>(u"approval.sync"_qs);
    EXPECT_EQ(sync->accessibleName(), u"Waiting to upload"_qs);
    ApprovalLogsCompanion synced;
    synced.syncState = u"synced"_qs;
    db().update(synced, Query().eq(u"action"_qs, u"refund"_qs));
    EXPECT_TRUE(waitUntil([this] {
        QWidget *row = find<QWidget>(u"approval.refund"_qs);
        return row && row->findChild<QLabel *>(u"approval.sync"_qs)->accessibleName() == u"Uploaded"_qs;
    }));
}

} // namespace
} // namespace zarvo::test
