#pragma once

#include "support/fake_back_office.h"
#include "support/fake_credential_store.h"
#include "support/fake_network_printer.h"
#include "support/manual_clock.h"
#include "support/manual_ticker.h"
#include "support/run_task.h"
#include "support/temp_platform.h"

#include "data/app_database.h"
#include "data/catalog_tables.h"
#include "l10n/app_localizations.h"
#include "printing/print_service.h"
#include "root/app_scope.h"
#include "sell/cashier.h"
#include "sell/sell_service.h"
#include "sync/auth_service.h"
#include "sync/sync_worker.h"
#include "ui/approval/approval_services.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class QDialog;

namespace zarvo {
class CloseDialogsOnLock;
}

namespace zarvo::test {

// The till every screen test starts from: the program's composition root (`AppScope`) over a fresh store holding a
// small restaurant, signed in to a fake back office on loopback, with a receipt printer (with a cash drawer) and a
// kitchen printer on fake network printers, timers that tick only when the test says so, and one clock that stands
// still until the test moves it (the scope's, hence the sales engine's and the printers', and the barcode
// scanner's). The till starts locked, without an open session, in English with the light theme.
//
// The restaurant: floors "Main hall" (tables 1-6) and "Terrace" (tables 7-10); 20 products in three categories,
// each with a barcode ("62910000000" and two digits of the product id), recipes for the coffees and the burger, a
// 10 % service charge, VAT 15 % (added) and a 10 % included tax; cash, card and a customer account; cashiers
// Amal (A) and Badr (B), manager Majid (M) with a PIN and a badge, and the waiter Walid.
//
// Screens are driven as a person would: found by key, clicked, typed into (one key every 200 ms of the clock, so
// typing never looks like a scan) and scanned (one key every 10 ms), each key event stamped with the clock's time
// as the window system stamps it. Every control a test reaches must carry its
// key and an accessible name; the fixture checks that when the test ends.
class ScreenFixture : public ::testing::Test {
protected:
    static constexpr std::int64_t kConfigId = 1;
    static constexpr std::int64_t kCashierA = 101;
    static constexpr std::int64_t kCashierB = 102;
    static constexpr std::int64_t kManager = 103;
    static constexpr std::int64_t kWaiter = 104;
    static inline const QString kPinA = QStringLiteral("1111");
    static inline const QString kPinB = QStringLiteral("2222");
    static inline const QString kManagerPin = QStringLiteral("9999");
    static inline const QString kManagerBadge = QStringLiteral("MGR-BADGE-0103");
    static constexpr std::int64_t kMainHall = 1;
    static constexpr std::int64_t kTerrace = 2;
    static constexpr std::int64_t kVatId = 1;
    static constexpr std::int64_t kIncludedTaxId = 2;
    static constexpr std::int64_t kCashMethodId = 1;
    static constexpr std::int64_t kCardMethodId = 2;
    static constexpr std::int64_t kAccountMethodId = 3;
    static constexpr std::int64_t kEspressoId = 1; // the first of the 20 products (ids 1-20)
    static constexpr std::int64_t kServiceChargeId = 99;
    // 2026-03-02T09:00:00Z.
    static constexpr std::int64_t kStartMicros = 1772442000LL * 1000000LL;

    ScreenFixture();
    ~ScreenFixture() override;
    void TearDown() override;

    // ---- The till ------------------------------------------------------------------------------------------

    AppDatabase &db() { return *m_database; }
    AppScope &scope() { return *m_scope; }
    SellService &sell() { return scope().sellService(); }
    CashierNotifier &cashier() { return scope().cashier(); }
    AuthService &auth() { return scope().authService(); }
    SyncWorker &syncWorker() { return scope().syncWorker(); }
    PrintService &print() { return scope().printService(); }
    FakeBackOffice &backOffice() { return *m_backOffice; }
    FakeCredentialStore &credentials() { return *m_credentials; }
    FakeNetworkPrinter &receiptPrinter() { return *m_receiptPrinter; }
    FakeNetworkPrinter &kitchenPrinter() { return *m_kitchenPrinter; }
    // The transports the print service uses from now on; one that gives none leaves a printer its real transport.
    // For sends that must wait or fail on the test's cue.
    void setPrinterTransports(PrintService::TransportFactory transports)
    {
        m_printerTransports = std::move(transports);
    }
    ManualClock &clock() { return m_clock; }
    ApprovalServices approvalServices();

    Employee employee(std::int64_t id);
    // Every employee but the waiter, by name: who may work the till.
    std::vector<Employee> tillEmployees();
    Product product(std::int64_t id);
    // Signs the employee in without a PIN.
    void signIn(std::int64_t employeeId);
    // Opens a session of the configuration for the employee.
    LocalSession openSession(std::int64_t employeeId = kCashierA, double openingCash = 100.0);
    // Stores the approval policies as the permissions page does.
    void setPolicies(const Policies &policies);
    // Stores the till settings as the back office sends them (merged into the fixture's).
    void setTillSettings(const Json &changes);

    // A back-office account that "/auth/verify" accepts with `password`.
    struct Account {
        QString password;
        QString name;
        bool manager = false;
        std::optional<std::int64_t> employeeId;
    };
    void addAccount(const QString &login, Account account);
    // Every account check fails with this back-office error from now on; an empty code ends that.
    void refuseAccountChecks(const QString &code, const QString &message);
    // The back office goes away: every request from now on fails with "unreachable".
    void stopBackOffice();
    // Fires once every running timer that the scope made for the role with this interval, as if that time had
    // passed; gives how many fired.
    int fireScopeTimer(ScopeTimer role, std::chrono::milliseconds interval);

    // ---- Driving screens -----------------------------------------------------------------------------------

    // A window standing in for the screen a test needs (for example the session bar): 1024 x 700, shown and
    // active. Tests lay their controls out on it.
    QWidget &hostScreen();

    // The one shown widget with this key, in the front window first (the newest modal dialog); fails the test
    // when there is none or several. Records the widget as reached.
    template <class W = QWidget> W *find(const QString &key)
    {
        QWidget *widget = findWidget(key);
        W *typed = qobject_cast<W *>(widget);
        if (widget && !typed)
            ADD_FAILURE() << key.toStdString() << " is not of the expected type";
        return typed;
    }
    // Whether a shown widget has this key.
    bool shown(const QString &key) const;
    bool enabled(const QString &key);
    QString textOf(const QString &key);
    // Clicks the control; fails the test when it is disabled.
    void click(const QString &key);
    // Types into the field the way a person does: one key every 200 ms of the clock, through the window.
    void type(const QString &key, const QString &text);
    void pressEnter(const QString &key);
    void pressEscape();
    // A barcode scanner's burst (one key every `gap`, then Enter) into the front window.
    void scan(const QString &code, std::chrono::milliseconds gap = std::chrono::milliseconds(10));
    // One key of a keyboard or a scanner: the character it types ("\n" is Enter), pressed `down` and released `up`
    // after the moment `strokes` starts. `busy` is how long the program then takes over the key it was given:
    // the clock moves on by that much, while the keys that follow keep the times they were pressed at.
    struct Keystroke {
        QChar character;
        std::chrono::milliseconds down;
        std::chrono::milliseconds up;
        std::chrono::milliseconds busy{0};
    };
    // Sends the keys' presses and releases in the order of their times to the window in front, each key event
    // carrying its own time stamp; the clock follows the events' times (it never goes back). A release and the
    // next press of the same key at the same time are both marked auto-repeat, as the X server's keyboard does.
    // A wait of `realFrom` or more between two events passes in real time, the clock with it, so that the program's
    // own timers run through it as through a scanner's stall.
    void strokes(const std::vector<Keystroke> &keys, std::optional<std::chrono::milliseconds> realFrom = std::nullopt);
    // The clock and real time pass together for `duration`, the event loop turning: the program's timers run and
    // read the clock as it moves.
    void passInRealTime(std::chrono::milliseconds duration);
    // An input method commits `text` to the control that has the keyboard, as the platform's input context does.
    void commit(const QString &text);
    // A scanner's code typed one key every `gap` (each key released when the next is pressed), with a pause of
    // `pauseFor` (on top of the gap) before the character at `pauseAt` (none when negative), then `suffix` ("\n",
    // "\n\n" for CR+LF, or nothing).
    std::vector<Keystroke> scannerKeys(const QString &code, std::chrono::milliseconds gap, int pauseAt = -1,
                                       std::chrono::milliseconds pauseFor = std::chrono::milliseconds(0),
                                       const QString &suffix = QStringLiteral("\n"));
    // A person's keys ("\n" is Enter): each pressed `gaps[i]` ms after the one before (the first `gaps[0]` after the
    // start) and held 30 ms, so that a quick key comes down before the one before it is up; the zeros of a "00" key
    // are released before the next comes down.
    static std::vector<Keystroke> personKeys(const QString &typed, const std::vector<int> &gaps);
    // Keys typed on the keyboard into the front window, one every `gap` of the clock, wherever the focus is; "\n"
    // is Enter.
    void keys(const QString &text, std::chrono::milliseconds gap = std::chrono::milliseconds(200));
    // A key without a character of its own (Backspace, the number block's Enter) into the front window, 200 ms of
    // the clock after the key before.
    void pressKey(Qt::Key key);
    // A key with its modifiers and the text it types (Ctrl+Z, Delete with the U+007F the X server gives it) into the
    // front window, 200 ms of the clock after the key before; held, it is pressed again `repeats` times as the
    // keyboard repeats a held key (after 500 ms, then every 33 ms, each press marked auto-repeat) before its release.
    void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers, const QString &text = {}, int repeats = 0);

    // ---- Money fields and scans ----------------------------------------------------------------------------

    // A form with a money field kept from scans: `open` shows it with the field chosen (anything the form put in it
    // may stay); `save` is the person's save (an Enter when none); `saved` gives the amount saved since the form was
    // last opened, none when nothing was; `amount` is what the person means to save.
    struct MoneyForm {
        QString field;
        std::function<void()> open;
        std::function<void()> save;
        std::function<std::optional<double>()> saved;
        QString amount = QStringLiteral("150.75");
    };
    // A money form whose saves are counted: `count` is how many there are, `last` the amount of the newest; saved
    // gives it once the count went up since `open`.
    static MoneyForm countedMoneyForm(QString field, std::function<std::size_t()> count, std::function<void()> open,
                                      std::function<void()> save, std::function<double()> last)
    {
        auto before = std::make_shared<std::size_t>(0);
        return MoneyForm{std::move(field),
                         [count, open = std::move(open), before] {
                             *before = count();
                             open();
                         },
                         std::move(save),
                         [count, last = std::move(last), before]() -> std::optional<double> {
                             if (count() == *before)
                                 return std::nullopt;
                             return last();
                         }};
    }
    // What a money edit leaves in the field: a scan it holds, a pasted code it holds, keys as fast as a scanner's it
    // holds, keys refused for their pace, nothing, or the person's own amount.
    enum class Left { scan, pasted, fast, doubt, nothing, theirs };
    // An edit of a money field as cashiers and managers make them, into the field chosen and emptied, that brings a
    // scanner's code into it.
    struct MoneyEdit {
        std::string name;
        std::function<void()> act;
        Left left;
    };
    // The edits: codes with stalls anywhere (of the program too), over a second as well and then in real time, after
    // a code's first characters too, codes with a decimal point or runs of zeros, each with CR, CR+LF, Tab or no
    // suffix; short codes at 5-20 ms a key whose LF lags their CR, and at 40 ms a key (refused once); a code committed
    // one character at a time by an input method; undo and redo after a code (keys and the context menu, after Ctrl+A
    // and after a Backspace, in either order); typing or pasting over a selected code, a code (with a point too) cut
    // and pasted back; a scan over a selected amount, Delete from a code's start, a held Delete. The person's own
    // amount, where an edit types one, is `amount`.
    std::vector<MoneyEdit> moneyEdits(const QString &amount);
    // An amount as a person types it with the "00" or "000" key: its keys (a zeros key's zeros a few ms apart) and
    // Enter, each pressed the given ms after the one before, and the amount.
    struct PersonsAmount {
        std::string name;
        QString keys;
        std::vector<int> gaps;
        double amount;
    };
    // People's amounts with a zeros key rolled 15-47 ms after the digit before, at fast and normal paces.
    static std::vector<PersonsAmount> zerosKeyAmounts();
    // Types each amount up to `most` into the form's field, emptied, with its Enter: the field is never held nor its
    // Enter refused, and the amount is saved as typed by that Enter, or, where the form saves with its own button
    // (`save`) and its Enter saved nothing, by that button.
    void runPersonsAmounts(const MoneyForm &form, const std::vector<PersonsAmount> &amounts,
                           double most = std::numeric_limits<double>::max());
    // A scanner's code whose keys' times alone cannot tell it from a person's (zeros in a zeros key's rhythm, stalls of
    // a second or more, a late CR or Tab): its keys ("\n" is CR, "\t" Tab), each pressed the given ms after the one
    // before, and the amount it reads as.
    struct LargeCode {
        std::string name;
        QString keys;
        std::vector<int> gaps;
        double amount;
    };
    static std::vector<LargeCode> largeCodes();
    // Types each large code into the form's field, emptied (stalls of a second or more pass in real time): nothing is
    // saved by the code's keys, nor by the person's save (an Enter when the form has none) until they tap yes on the
    // question, which shows the amount as it will be saved; no Enter, Tab or digit reaches it or any field; answered
    // no, the field keeps the code, and the person's amount typed over it is saved. Where the amount is at most
    // `most`, the first code confirmed is saved as it reads. Then a person's 99,999.99 (when at most `most`) is saved
    // by their Enter, or their save, with no question. Gives how many codes reached the question.
    int runLargeCodes(const MoneyForm &form, double most = std::numeric_limits<double>::max());
    // The large-amount question, when shown: its texts.
    QString largeQuestionText();
    // Runs every money edit against the form: where the field holds a scan, its note says so beside "Clear", and
    // neither two Enters nor the save store anything; the person then empties the field (where it still holds
    // anything) and types the form's amount, which their save stores. Gives, for each edit, the person's actions
    // from the end of the edit to their amount saved.
    std::vector<std::pair<std::string, int>> runMoneyEdits(const MoneyForm &form);
    // The sentence under the money field `key` (without direction marks), or none while it shows none.
    QString noteOf(const QString &key);
    // The sentence under a money field that holds a scan.
    static QString heldSentence()
    {
        return QStringLiteral("A scan reached this field: clear it, then type the amount.");
    }
    // The sentence under a money field that holds a pasted code.
    static QString pastedSentence()
    {
        return QStringLiteral("Eight characters in a row were pasted: clear them, then type the amount.");
    }
    // The sentence under a money field held for keys as fast as a scanner's.
    static QString fastSentence()
    {
        return QStringLiteral("Those keys came as fast as a scanner's: clear them, then type the amount.");
    }
    // The sentence under a money field whose keys were refused for their pace.
    static QString paceSentence()
    {
        return QStringLiteral("Those keys came as fast as a scanner's: check the amount, then save again.");
    }
    // Right-clicks the field with this key and chooses the context menu's entry whose text starts with `entry`
    // ("&Undo"); the menu is closed with Escape when the entry left it open (a disabled entry).
    void chooseFromContextMenu(const QString &key, const QString &entry);
    // Runs the event loop until a dialog with this key is shown; gives it.
    QDialog *waitForDialog(const QString &key);
    // Runs the event loop until no dialog with this key is shown.
    bool waitForDialogGone(const QString &key);
    // Runs the event loop until the task ends, and gives its outcome.
    template <class T> T finish(QCoro::Task<T> task) { return runTask(std::move(task)); }
    // The text of the snack bar on the host screen, or empty.
    QString snackText();
    // The texts of the snack bars shown since the fixture began or `forgetSnacks`, oldest first, gone ones included:
    // a message lives a few seconds, which a busy machine can take between two looks.
    const QStringList &snacksShown() const { return *m_snacksShown; }
    void forgetSnacks() { m_snacksShown->clear(); }

    // In Arabic, a left-to-right island (a PIN, a user name, an amount, an order name) must read left to right:
    // its widget lays out left to right, or its text is isolated as left to right.
    void expectLeftToRight(QWidget *widget, const QString &what = {});
    // Every control under `root` a person can act on has a key and an accessible name.
    void expectKeysAndNames(QWidget *root);

    // ---- Looks ---------------------------------------------------------------------------------------------

    void setLanguage(const QString &code);
    void setDarkTheme(bool dark);
    // For English and Arabic, light and dark: sets the language and theme, has `show` build and show what is to
    // be kept (it gives the widget to grab) and saves it as screens/<name>_<en|ar>_<light|dark>.png under the
    // test artefacts. The language and theme are put back afterwards.
    void saveScreens(const QString &name, const std::function<QWidget *()> &show);

private:
    QWidget *findWidget(const QString &key) const;
    QWidget *findReached(const QString &key);
    QWindow *frontWindow();
    // One key event of `character` ("\n" is Enter) with its time stamp, as the window system delivers it.
    void keyInto(QWindow *window, QChar character, bool press, std::uint64_t timestampMs, bool autoRepeat = false);
    // A press and a release of `character` at the clock's time.
    void keyInto(QWindow *window, QChar character);
    // A press and a release of `key` at the clock's time, typing `text`, with `repeats` presses of the held key
    // between (see `pressKey`); without a text, the key's ASCII character's.
    void keyClickAt(QWindow *window, Qt::Key key, Qt::KeyboardModifiers modifiers, const QString &text,
                    int repeats = 0);
    void keyClickAt(QWindow *window, Qt::Key key) { keyClickAt(window, key, Qt::NoModifier, keyText(key)); }
    static QString keyText(Qt::Key key);

    QTemporaryDir m_dir;
    ManualClock m_clock{kStartMicros};
    std::shared_ptr<TempPlatform> m_platform = std::make_shared<TempPlatform>();
    std::unique_ptr<AppDatabase> m_database;
    std::unique_ptr<FakeBackOffice> m_backOffice;
    FakeCredentialStore *m_credentials = nullptr;
    std::unique_ptr<FakeNetworkPrinter> m_receiptPrinter;
    std::unique_ptr<FakeNetworkPrinter> m_kitchenPrinter;
    PrintService::TransportFactory m_printerTransports;
    std::unique_ptr<AppScope> m_scope;
    std::unique_ptr<CloseDialogsOnLock> m_closeOnLock;
    std::map<QString, Account> m_accounts;
    QString m_refusalCode;
    QString m_refusalMessage;
    std::unique_ptr<QWidget> m_host;
    std::vector<QPointer<QWidget>> m_reached;
    std::shared_ptr<QStringList> m_snacksShown = std::make_shared<QStringList>();
    std::unique_ptr<QObject> m_snackWatch;
    // Every timer the scope made, with its role.
    std::shared_ptr<std::vector<std::pair<ScopeTimer, std::shared_ptr<ManualTicker::State>>>> m_scopeTimers =
        std::make_shared<std::vector<std::pair<ScopeTimer, std::shared_ptr<ManualTicker::State>>>>();
};

} // namespace zarvo::test
