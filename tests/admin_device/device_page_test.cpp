/*
 * Works the device page as a user does and compares what it shows with what the store, the scope
 * and the sign-in then hold. Most tests open the panel alone. Those for syncing and signing out
 * use the stacked till window, because they check which routes the navigator has left. Many change
 * the store while the page is open, so they also check that the page follows without being opened
 * again.
 */
#include "admin_device/device_fixture.h"

#include "base/sha1.h"
#include "domain/digits.h"
#include "sell/cashier.h"
#include "support/artefacts.h"
#include "ui/loader/loader_screen.h"
#include "ui/lock/lock_screen.h"
#include "ui/widgets/app_style.h"

#include <QLineEdit>

using namespace std::chrono_literals;

namespace zarvo::test {
namespace {

class DevicePageTest : public DeviceFixture {
protected:
    // What is stored is the SHA-1 of the PIN in hex, so the tests compare it with a hash and not
    // with the typed digits.
    std::optional<QString> storedPin() { return db().getValue(CashierNotifier::devicePinKey()); }
    // Goes through the field and the button, so the page's own checks run. A failed ASSERT leaves
    // this helper only, not the test that called it.
    void setPin(const QString &typed)
    {
        auto *field = find<QLineEdit>(u"security.pin"_qs);
        ASSERT_NE(field, nullptr);
        field->setText(typed);
        click(u"security.setPin"_qs);
    }
};

TEST_F(DevicePageTest, AFreshTillShowsItsSignInAndTheDefaults)
{
    // Has to come before the page opens, as the test expects "Never" on first sight.
    forgetLastLoad();
    ASSERT_NE(openDevice(), nullptr);
    EXPECT_EQ(panel()->findChild<AdminPage *>()->sectionTitle()->titleLabel()->text(), u"Device & sync"_qs);
    EXPECT_EQ(textOf(u"device.server"_qs), db().getProfile()->baseUrl);
    EXPECT_EQ(textOf(u"device.pos"_qs), u"Main bar"_qs);
    EXPECT_EQ(textOf(u"device.user"_qs), u"Administrator (admin)"_qs);
    EXPECT_EQ(textOf(u"device.device"_qs), auth().deviceUid());
    EXPECT_FALSE(textOf(u"device.version"_qs).isEmpty());
    EXPECT_TRUE(find<QLabel>(u"device.server"_qs)->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(textOf(u"device.lastSync"_qs), u"Last sync: Never"_qs);
    EXPECT_TRUE(enabled(u"device.sync"_qs));
    EXPECT_GE(find(u"device.sync"_qs)->height(), 52);
    EXPECT_GE(find(u"device.signOut"_qs)->height(), 52);

    // Sunshine chosen, the click sound on, auto-lock "Never".
    for (AppThemeChoice choice : allThemeChoices())
        EXPECT_EQ(find<ThemeCard>(u"theme."_qs + themeChoiceName(choice))->isChecked(),
                  choice == AppThemeChoice::sunshine);
    EXPECT_TRUE(find<SettingSwitch>(u"sound.onAdd"_qs)->isChecked());
    // Stands in the order of autoLockChoices(), since index walks both together. A seventh choice
    // would run past the end of this list.
    const QStringList chips{u"Never"_qs, u"1 min"_qs, u"2 min"_qs, u"5 min"_qs, u"10 min"_qs, u"30 min"_qs};
    int index = 0;
    for (int minutes : DevicePage::autoLockChoices()) {
        const QString key = u"autolock."_qs + QString::number(minutes);
        EXPECT_EQ(textOf(key), chips[index++]);
        // Zero minutes is the "Never" chip, the default.
        EXPECT_EQ(find<QPushButton>(key)->isChecked(), minutes == 0);
    }
    // The fixture's till has cashiers: no device PIN block.
    EXPECT_FALSE(shown(u"security.pin"_qs));
}

TEST_F(DevicePageTest, LastSyncShowsTheLoadTimeAndSyncNeedsAConfiguration)
{
    ASSERT_NE(openDevice(), nullptr);
    // The fixture's profile already has a load time, which the page shows in local time, to the
    // minute.
    const DateTime loaded = *db().getProfile()->lastLoadAt;
    EXPECT_EQ(textOf(u"device.lastSync"_qs),
              u"Last sync: "_qs + loaded.toQDateTime().toLocalTime().toString(u"yyyy-MM-dd HH:mm"_qs));
    // A profile without a chosen configuration cannot load.
    ServerProfilesCompanion profile = db().getProfile()->toCompanion(false);
    // An empty optional is itself a value to save, so saving clears the column; the name goes with
    // the id.
    profile.configId = std::optional<std::int64_t>();
    profile.configName = std::optional<QString>();
    db().saveProfile(profile);
    EXPECT_FALSE(enabled(u"device.sync"_qs));
    EXPECT_FALSE(shown(u"device.pos"_qs));
    // Without a profile nothing is shown and the last sync is "Never".
    db().clearProfile();
    EXPECT_EQ(textOf(u"device.lastSync"_qs), u"Last sync: Never"_qs);
    EXPECT_FALSE(shown(u"device.server"_qs));
    EXPECT_FALSE(shown(u"device.device"_qs));
}

TEST_F(DevicePageTest, ThePinBlockShowsOnlyWhileNoTillEmployeeIsStored)
{
    ASSERT_NE(openDevice(), nullptr);
    EXPECT_FALSE(shown(u"security.pin"_qs));
    // The page stays open from here on: the block has to appear when the last till employee goes
    // and vanish when a cashier arrives. A waiter does not count as one.
    onlyTheWaiter();
    EXPECT_TRUE(shown(u"security.pin"_qs));
    EXPECT_TRUE(shown(u"security.setPin"_qs));
    EXPECT_EQ(find<QLineEdit>(u"security.pin"_qs)->echoMode(), QLineEdit::Password);
    setEmployee(201, "Nadia", "cashier");
    EXPECT_FALSE(shown(u"security.pin"_qs));
}

struct PinCase {
    const char *typed;
    const char *error; // none: stored
};

TEST_F(DevicePageTest, SetsTheDevicePinOfFourToEightDigits)
{
    onlyTheWaiter();
    ASSERT_NE(openDevice(), nullptr);
    // Spaces around the PIN are dropped, but a space within it is refused, as is a letter. Both
    // limits are covered: 3 digits fail and 4 pass, 8 pass and 9 fail.
    const PinCase cases[] = {
        {"123", "At least 4 digits"},
        {"12a4", "At least 4 digits"},
        {"12 34", "At least 4 digits"},
        {"", "At least 4 digits"},
        // The lock pad takes at most 8 digits: a longer PIN could never be typed.
        {"123456789", "4 to 8 digits"},
        {"  1234 ", nullptr},
        {"12345678", nullptr},
        {"0000", nullptr},
        // An Arabic keyboard's digits are the same PIN in Western digits, which the lock pad types.
        {"١٢٣٤", nullptr},
    };
    for (const PinCase &c : cases) {
        SCOPED_TRACE(c.typed);
        // The cases share one store, so a refusal is measured against whatever PIN was there
        // before it.
        const std::optional<QString> before = storedPin();
        setPin(QString::fromUtf8(c.typed));
        if (c.error) {
            EXPECT_EQ(textOf(u"security.pinError"_qs), QString::fromUtf8(c.error));
            EXPECT_EQ(storedPin(), before);
            // A refused entry stays in the field for the user to correct; an accepted one is
            // cleared.
            EXPECT_EQ(textOf(u"security.pin"_qs), QString::fromUtf8(c.typed));
        } else {
            // Trimming and the change to Western digits come before hashing, so "  1234 " and
            // "١٢٣٤" store the same hash.
            EXPECT_EQ(storedPin(), sha1Hex(westernDigits(QString::fromUtf8(c.typed).trimmed())));
            EXPECT_EQ(textOf(u"security.pin"_qs), u""_qs);
            EXPECT_FALSE(shown(u"security.pinError"_qs));
            EXPECT_EQ(snackText(), u"PIN saved"_qs);
            EXPECT_TRUE(*scope().devicePinSet()->current());
        }
    }
}

// Needs no fixture, because pinError works from the texts and the typed string alone. No value
// means that the PIN is accepted: " 4321 " has four digits once trimmed.
TEST(DevicePagePinRules, ArabicRefusals)
{
    const AppLocalizationsAr arabic;
    EXPECT_EQ(DevicePage::pinError(arabic, u"12"_qs), u"4 أرقام على الأقل"_qs);
    EXPECT_EQ(DevicePage::pinError(arabic, u"123456789"_qs), u"من 4 إلى 8 أرقام"_qs);
    EXPECT_EQ(DevicePage::pinError(arabic, u" 4321 "_qs), std::nullopt);
}

TEST_F(DevicePageTest, ASavedPinOpensTheLockScreenInDeviceMode)
{
    // One PIN has only zeros and the shortest length, the other the greatest length. The zeros
    // show that a PIN is kept as text: as a number, 0000 would shrink to 0.
    for (const QString &pin : {u"0000"_qs, u"87654321"_qs}) {
        SCOPED_TRACE(pin.toStdString());
        // With no employees stored, the device PIN is what opens the till.
        db().remove<Employee>();
        ASSERT_NE(openDevice(), nullptr);
        setPin(pin);
        ASSERT_EQ(storedPin(), sha1Hex(pin));
        closePanel();

        QWidget &host = hostScreen();
        auto *lock = new LockScreen(scope(), &host);
        lock->setGeometry(host.rect());
        lock->show();
        QCoreApplication::processEvents();
        // A wrong PIN does not open it; the saved one does.
        for (QChar digit : u"1357"_qs)
            click(u"numpad."_qs + digit);
        // 1357 has an allowed length, so it fails for being the wrong PIN. The saved PIN is typed
        // next without clearing anything, so the failed try must have emptied the entry.
        click(u"lock.unlock"_qs);
        EXPECT_FALSE(cashier().state());
        for (QChar digit : pin)
            click(u"numpad."_qs + digit);
        click(u"lock.unlock"_qs);
        ASSERT_TRUE(cashier().state());
        // Opening by device PIN signs in a cashier who has no employee behind it.
        EXPECT_FALSE(cashier().state()->employeeId);
        // The next round expects nobody signed in at first, and its clicks on the number pad must
        // not find this lock screen.
        cashier().lock();
        delete lock;
    }
}

TEST_F(DevicePageTest, AutoLockChipsStoreTheirMinutes)
{
    ASSERT_NE(openDevice(), nullptr);
    // Zero comes after other values, so going back to "Never" is tried as well. The list ends with
    // 1, the chip that the last step taps again.
    for (int minutes : {5, 30, 0, 1}) {
        click(u"autolock."_qs + QString::number(minutes));
        EXPECT_EQ(scope().autoLock().state(), minutes);
        EXPECT_EQ(db().getValue(AutoLockNotifier::key()), QString::number(minutes));
        for (int other : DevicePage::autoLockChoices())
            EXPECT_EQ(find<QPushButton>(u"autolock."_qs + QString::number(other))->isChecked(), other == minutes);
    }
    // The chosen chip again stores the same value again (and stays chosen).
    db().setValue(AutoLockNotifier::key(), u"garbage"_qs);
    click(u"autolock.1"_qs);
    EXPECT_EQ(db().getValue(AutoLockNotifier::key()), u"1"_qs);
    EXPECT_TRUE(find<QPushButton>(u"autolock.1"_qs)->isChecked());
}

TEST_F(DevicePageTest, ClickSoundTicksOnlyWhenTurnedOn)
{
    ASSERT_NE(openDevice(), nullptr);
    ClickSound &sound = scope().clickSound();
    // Under the test harness a tick that is asked for mutes the sound instead of playing: that shows the ask.
    click(u"sound.onAdd"_qs);
    EXPECT_FALSE(find<SettingSwitch>(u"sound.onAdd"_qs)->isChecked());
    EXPECT_EQ(db().getValue(ClickSound::settingKey()), u"0"_qs);
    // Turning the sound off must ask for no tick. This has to be checked before the second tap,
    // since that one mutes the sound.
    EXPECT_FALSE(sound.isMuted());
    click(u"sound.onAdd"_qs);
    EXPECT_TRUE(find<SettingSwitch>(u"sound.onAdd"_qs)->isChecked());
    EXPECT_EQ(db().getValue(ClickSound::settingKey()), u"1"_qs);
    EXPECT_TRUE(sound.isMuted());
}

TEST_F(DevicePageTest, SyncMasterDataRunsTheLoaderAndLastSyncMoves)
{
    // Clears the load time, so the wait below can end only when a new load has stored one.
    forgetLastLoad();
    openTillPanel(AdminSection::device);
    EXPECT_EQ(textOf(u"device.lastSync"_qs), u"Last sync: Never"_qs);
    // A second press in the same turn starts no second load.
    auto *sync = find<QPushButton>(u"device.sync"_qs);
    // Both clicks run before any event is handled. The depth of 3 is the first route, the panel
    // and one loader; a second loader would make it 4.
    sync->click();
    sync->click();
    EXPECT_EQ(navigator()->depth(), 3);
    auto *loader = qobject_cast<LoaderScreen *>(navigator()->top());
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(loader->configId(), kConfigId);
    EXPECT_TRUE(waitUntil([&] { return db().getProfile()->lastLoadAt.has_value(); }, 30s));
    EXPECT_FALSE(loader->hasFailure());
    // The page behind the loader follows the profile.
    auto *page = navigator()->findChild<DevicePage *>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->findChild<QLabel *>(u"device.lastSync"_qs)->text(),
              u"Last sync: "_qs + DevicePage::lastSyncText(AppLocalizationsEn(), db().getProfile()));
    EXPECT_FALSE(backOffice().requestsTo(u"/load"_qs).empty());
    // Once finished the loader goes back to the first route: the till.
    EXPECT_TRUE(waitUntil([&] { return navigator()->depth() == 1; }, 30s));
    EXPECT_TRUE(shown(u"till.home"_qs));
}

TEST_F(DevicePageTest, SignOutAsksThenLeavesForTheLoginScreenKeepingLocalData)
{
    openTillPanel(AdminSection::device);
    // Counted before signing out, to show at the end that the products are still there.
    const std::size_t products = db().select<Product>().size();
    // Without a token to begin with, its absence after signing out would prove nothing.
    ASSERT_TRUE(credentials().token);
    // "Cancel" changes nothing.
    click(u"device.signOut"_qs);
    waitForDialog(u"logout"_qs);
    click(u"logout.cancel"_qs);
    EXPECT_TRUE(waitForDialogGone(u"logout"_qs));
    // Gives a sign-out started by mistake the chance to show itself. A depth of 2 is the first
    // route with the panel still on it.
    QCoreApplication::processEvents();
    EXPECT_TRUE(db().getProfile());
    EXPECT_EQ(navigator()->depth(), 2);

    click(u"device.signOut"_qs);
    QDialog *dialog = waitForDialog(u"logout"_qs);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), u"Sign out"_qs);
    click(u"logout.confirm"_qs);
    EXPECT_TRUE(waitUntil([&] { return navigator()->depth() == 1; }, 30s));
    // Waited for apart from the depth, because the gate changes its own content to the login
    // screen within the first route.
    EXPECT_TRUE(waitUntil([&] { return navigator()->findChild<LoginScreen *>() != nullptr; }));
    EXPECT_FALSE(db().getProfile());
    EXPECT_FALSE(credentials().token);
    EXPECT_EQ(db().select<Product>().size(), products);
}

} // namespace
} // namespace zarvo::test
