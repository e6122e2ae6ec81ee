#include "admin_staff/staff_fixture.h"

#include "data/device_tables.h"
#include "l10n/app_localizations.h"
#include "ui/widgets/money_guard.h"

#include <QRegularExpression>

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
    // The person looks away: the keys typed into the field settle and what they leave is stored.
    void lookAway(QLineEdit *field)
    {
        clock().advance(std::chrono::seconds(1));
        EXPECT_TRUE(test::waitUntil([&] { return amountState(field) != AmountState::typing; }));
        QCoreApplication::processEvents();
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
    static std::string paceNote(const QString &limit)
    {
        return u"Those keys came as fast as a scanner's, so the stored limit stays %1: check it, then press Enter."_qs
            .arg(limit)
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

TEST_F(PermissionsPageTest, LimitsAreStoredOnEveryChange)
{
    open();
    struct Case {
        QString typed;
        double discount;
    };
    const Case cases[] = {{u"7,5"_qs, 7.5}, {u" 12 "_qs, 12}, {u"abc"_qs, 0}, {u""_qs, 0}, {u"-3"_qs, -3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        find<QLineEdit>(u"perm.discountFree"_qs)->clear();
        type(u"perm.discountFree"_qs, c.typed);
        lookAway(find<QLineEdit>(u"perm.discountFree"_qs));
        EXPECT_DOUBLE_EQ(stored().discountFreeUpTo, c.discount);
        EXPECT_DOUBLE_EQ(stored().cashOutFreeUpTo, 0);
        EXPECT_TRUE(stored().rules.empty());
    }
    type(u"perm.cashOutFree"_qs, u"250"_qs);
    lookAway(cashOut());
    EXPECT_DOUBLE_EQ(stored().cashOutFreeUpTo, 250);
    EXPECT_DOUBLE_EQ(stored().discountFreeUpTo, -3);
}

// A code scanned into a limit is never stored: the limit typed before it stays stored while the field holds the
// code, without a suffix or with its Enter, and a second scan two seconds later changes nothing; the page says why
// beside the field. Emptied ("Clear"), the field stores no limit, and the limit typed again is stored; leaving the
// page while it holds a scan and coming back shows what is stored.
TEST_F(PermissionsPageTest, AScanIntoALimitIsNeverStored)
{
    open();
    type(u"perm.cashOutFree"_qs, u"250"_qs);
    lookAway(cashOut());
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
        EXPECT_EQ(textOf(u"perm.cashOutFree"_qs), u"250"_qs + codes);
        EXPECT_DOUBLE_EQ(stored().cashOutFreeUpTo, 250);
        EXPECT_EQ(cashOutNote(), keptNote(u"250"_qs));
    }
    click(u"perm.cashOutFree.clear"_qs);
    lookAway(cashOut());
    expectCashOut(QString(), 0, std::string());
    type(u"perm.cashOutFree"_qs, u"250"_qs);
    lookAway(cashOut());
    expectCashOut(u"250"_qs, 250, std::string());

    clock().advance(std::chrono::seconds(1));
    scan(u"6281006282001"_qs);
    lookAway(cashOut());
    click(u"admin.nav.approvals"_qs);
    click(u"admin.nav.permissions"_qs);
    EXPECT_EQ(textOf(u"perm.cashOutFree"_qs), u"250"_qs);
    EXPECT_EQ(cashOutNote(), std::string());
}

// The person's keys around a code: a limit Backspaced from "500" and a code down to "50" still holds the scan (500
// stays stored), until it is empty; "150" typed just before a scan is never stored (none was settled); "20" typed
// 0.6 s after a scan's refusal goes after the code, and the limit from before stays stored, with the sentence, until
// the field is emptied.
TEST_F(PermissionsPageTest, APersonsKeysAroundACodeStoreWhatTheFieldShows)
{
    open();
    type(u"perm.cashOutFree"_qs, u"500"_qs);
    lookAway(cashOut());
    scan(u"6281006282001"_qs);
    lookAway(cashOut());
    EXPECT_DOUBLE_EQ(stored().cashOutFreeUpTo, 500);
    for (int key = 0; key < 14; ++key)
        pressKey(Qt::Key_Backspace);
    lookAway(cashOut());
    expectCashOut(u"50"_qs, 500, keptNote(u"500"_qs));
    pressKey(Qt::Key_Backspace);
    pressKey(Qt::Key_Backspace);
    lookAway(cashOut());
    expectCashOut(QString(), 0, std::string());
    keys(u"50"_qs);
    lookAway(cashOut());
    expectCashOut(u"50"_qs, 50, std::string());

    cashOut()->clear();
    lookAway(cashOut());
    std::vector<Keystroke> keys = personKeys(u"150"_qs, {0, 150, 170});
    for (Keystroke key :
         scannerKeys(u"5901234123457"_qs, std::chrono::milliseconds(10), -1, std::chrono::milliseconds(0), {})) {
        key.down += keys[2].down + std::chrono::milliseconds(45);
        key.up += keys[2].down + std::chrono::milliseconds(45);
        keys.push_back(key);
    }
    strokes(keys);
    lookAway(cashOut());
    expectCashOut(u"1505901234123457"_qs, 0, keptNote(u"empty"_qs));

    cashOut()->clear();
    type(u"perm.cashOutFree"_qs, u"2000"_qs);
    lookAway(cashOut());
    scan(u"6281006282001"_qs);
    clock().advance(std::chrono::milliseconds(600));
    keys = personKeys(u"20"_qs, {0, 150});
    strokes(keys);
    lookAway(cashOut());
    expectCashOut(u"2000628100628200120"_qs, 2000, keptNote(u"2000"_qs));
    click(u"perm.cashOutFree.clear"_qs);
    this->keys(u"20"_qs);
    lookAway(cashOut());
    expectCashOut(u"20"_qs, 20, std::string());
}

// Sequences of a person's keys (35-250 ms apart, rolled over now and then), scanners' codes (8-13 digits 3-30 ms a
// key, with CR, CR+LF or nothing, with up to two pauses of up to half a second), Backspaces and looks, from a fixed
// seed. Every limit stored is one the field showed while no scan had reached it since it was last empty, never one
// holding a code's digits; once the keys settle it is what the field shows, or, while the field holds a scan, the
// limit stored before, named beside the field.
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
        // What the field holds as the test sent it: each character, and whether a scanner typed it.
        std::vector<std::pair<QChar, bool>> truth;
        // A code reached the field since it was last empty.
        bool holds = false;
        // The limits the person's own texts give: the only ones that may be stored.
        std::set<double> persons{0};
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
        EXPECT_EQ(textOf(u"perm.cashOutFree"_qs).toStdString(), text().toStdString());
        for (const double value : storedValues)
            EXPECT_TRUE(persons.contains(value)) << "stored " << value << ", which the person's keys never showed";
        if (holds) {
            ++withCode;
            const double kept = stored().cashOutFreeUpTo;
            EXPECT_TRUE(persons.contains(kept)) << "keeps " << kept;
            EXPECT_EQ(cashOutNote(), keptNote(kept == 0 ? u"empty"_qs : PermissionsPage::limitText(kept)));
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
// and leaving the page and coming back shows 2000; the person's 150.75 is stored once they have emptied the field
// and typed it.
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
        lookAway(cashOut());
        ASSERT_DOUBLE_EQ(stored().cashOutFreeUpTo, 2000);
        storedValues.clear();
        // The person empties the field and goes on at once: nothing settles in between.
        pressKey(Qt::Key_A, Qt::ControlModifier, u"\x01"_qs);
        pressKey(Qt::Key_Backspace);
        edit.act();
        lookAway(cashOut());
        int actions = 0;
        if (edit.left == Left::doubt || edit.left == Left::scan || edit.left == Left::pasted) {
            // Refused for its pace the text is only in doubt, with no Clear; a scan or a pasted code holds the field.
            const std::string note = edit.left == Left::doubt  ? paceNote(u"2000"_qs)
                                     : edit.left == Left::scan ? keptNote(u"2000"_qs)
                                                               : pastedNote(u"2000"_qs);
            expectCashOut(cashOut()->text(), 2000, note);
            EXPECT_EQ(shown(u"perm.cashOutFree.clear"_qs), edit.left != Left::doubt);
            click(u"admin.nav.approvals"_qs);
            click(u"admin.nav.permissions"_qs);
            expectCashOut(u"2000"_qs, 2000, std::string());
            // The person empties the field and types their limit.
            click(u"perm.cashOutFree"_qs);
            pressKey(Qt::Key_A, Qt::ControlModifier, u"\x01"_qs);
            actions += 1;
        }
        if (edit.left != Left::theirs) {
            keys(amount);
            actions += int(amount.size());
            lookAway(cashOut());
        }
        expectCashOut(amount, 150.75, std::string());
        for (const double value : storedValues)
            EXPECT_TRUE(persons.contains(value)) << "stored " << value << ", which holds a code's digit";
        std::cout << "cash-out limit, " << edit.name << ": " << actions << " actions to the limit stored\n";
    }
}

// A short code scanned after the stored 250 with its CR is not stored: 250 stays, named beside the field with what
// to do on this page. Four characters make no scan, so the person's Enter then stores what the field shows, and so
// does their next edit once settled; six make a scan with the 250 before them, which the person must clear.
TEST_F(PermissionsPageTest, AShortCodesQuickEnterIsNotStored)
{
    open();
    const auto start = [&] {
        cashOut()->clear();
        type(u"perm.cashOutFree"_qs, u"250"_qs);
        lookAway(cashOut());
        ASSERT_DOUBLE_EQ(stored().cashOutFreeUpTo, 250);
        clock().advance(std::chrono::seconds(1));
    };
    for (const bool byEnter : {true, false}) {
        SCOPED_TRACE(byEnter ? "the person's Enter" : "the person's Backspace");
        start();
        strokes(scannerKeys(u"4001"_qs, std::chrono::milliseconds(10)));
        lookAway(cashOut());
        expectCashOut(u"2504001"_qs, 250, paceNote(u"250"_qs));
        clock().advance(std::chrono::seconds(1));
        if (byEnter) {
            keys(u"\n"_qs);
            expectCashOut(u"2504001"_qs, 2504001, std::string());
        } else {
            pressKey(Qt::Key_Backspace);
            lookAway(cashOut());
            expectCashOut(u"250400"_qs, 250400, std::string());
        }
    }
    start();
    strokes(scannerKeys(u"400123"_qs, std::chrono::milliseconds(10)));
    lookAway(cashOut());
    expectCashOut(u"250400123"_qs, 250, keptNote(u"250"_qs));
    clock().advance(std::chrono::seconds(1));
    keys(u"\n"_qs);
    expectCashOut(u"250400123"_qs, 250, keptNote(u"250"_qs));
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
