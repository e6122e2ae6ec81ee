/*
 * Checks how key combinations become stored text and labels, how stored settings are read, and how
 * changes made through the notifier reach the store. A combination is stored as its modifiers and
 * a decimal key id joined by plus signs. Settings keep only what differs from the default
 * bindings, with null for an action left without a key. The notifier test is one sequence: its
 * steps build on the state left by earlier ones.
 */
#include "look/shortcuts.h"

#include "l10n/app_localizations.h"
#include "support/temp_store.h"

#include <gtest/gtest.h>

namespace zarvo {
namespace {

TEST(KeyCombo, StoredFormsAndLabels)
{
    struct Case {
        KeyCombo combo;
        QString stored;
        QString label;
        bool valid;
    };
    // The initialisers run key, ctrl, shift, alt, while the stored text runs ctrl, alt, shift.
    // Letters are stored by their lower-case code, so R is 114 and not Qt's 82; function keys keep
    // Qt's number. Shift alone does not make a letter valid, though it does a function key.
    const Case cases[] = {
        {{Qt::Key_R, true}, u"ctrl+114"_qs, u"Ctrl+R"_qs, true},
        {{Qt::Key_F2}, QString::number(int(Qt::Key_F2)), u"F2"_qs, true},
        {{Qt::Key_F5, true, true, true},
         u"ctrl+alt+shift+"_qs + QString::number(int(Qt::Key_F5)),
         u"Ctrl+Alt+Shift+F5"_qs,
         true},
        {{Qt::Key_R, true, false, true}, u"ctrl+alt+114"_qs, u"Ctrl+Alt+R"_qs, true},
        {{Qt::Key_A, false, true}, u"shift+97"_qs, u"Shift+A"_qs, false},
        {{Qt::Key_F9, false, true}, u"shift+"_qs + QString::number(int(Qt::Key_F9)), u"Shift+F9"_qs, true},
        {{Qt::Key_A, false, false, true}, u"alt+97"_qs, u"Alt+A"_qs, true},
        {{Qt::Key_Control, true}, u"ctrl+"_qs + QString::number(int(Qt::Key_Control)), u"Ctrl+Control"_qs, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        EXPECT_EQ(c.combo.encode(), c.stored);
        EXPECT_EQ(KeyCombo::decode(c.stored), c.combo);
        EXPECT_EQ(c.combo.label(), c.label);
        EXPECT_EQ(c.combo.isValid(), c.valid);
    }
    // Modifiers are read in any order and written back in the fixed one.
    EXPECT_EQ(KeyCombo::decode(u"shift+ctrl+114"_qs), (KeyCombo{Qt::Key_R, true, true}));
    EXPECT_EQ(KeyCombo::decode(u"shift+ctrl+114"_qs)->encode(), u"ctrl+shift+114"_qs);
    // Repeated and unknown words before the key are skipped; the last part decides whether there
    // is a combination at all.
    EXPECT_EQ(KeyCombo::decode(u"ctrl+ctrl+foo+114"_qs), (KeyCombo{Qt::Key_R, true}));
    for (const QString &bad : {u"ctrl+r"_qs, u""_qs, u"ctrl+"_qs, u"26843545"_qs, u"ctrl+5"_qs})
        EXPECT_FALSE(KeyCombo::decode(bad)) << bad.toStdString();
}

TEST(ShortcutSettings, StoredValuesReadLeniently)
{
    const auto of = [](const char *text) { return ShortcutSettings::fromStored(QString::fromUtf8(text)); };
    EXPECT_EQ(of("not json"), ShortcutSettings{});
    EXPECT_EQ(of("[1]"), ShortcutSettings{});
    EXPECT_EQ(of(R"({"enabled":false,"keys":[]})"), ShortcutSettings{});
    // One value of the wrong type under "keys" discards the whole text, including its
    // "enabled":false.
    EXPECT_EQ(of(R"({"enabled":false,"keys":{"pay":5}})"), ShortcutSettings{});
    // A text is not a boolean, so the default of enabled stands.
    EXPECT_TRUE(of(R"({"enabled":"false"})").enabled);
    EXPECT_FALSE(of(R"({"enabled":false})").enabled);

    const ShortcutSettings read = of(R"({"enabled":true,"keys":{"refund":"shift+ctrl+114","lock":null,
        "pay":"ctrl+999999999","nothing":"ctrl+114"}})");
    EXPECT_EQ(read.of(ShortcutAction::refund), (KeyCombo{Qt::Key_R, true, true}));
    EXPECT_EQ(read.of(ShortcutAction::lock), std::nullopt);
    EXPECT_EQ(read.of(ShortcutAction::pay), std::nullopt); // unknown key id: unbound, not the default
    EXPECT_EQ(read.of(ShortcutAction::newSale), (KeyCombo{Qt::Key_F2}));
    // The unknown action is dropped, and the unreadable key of pay is written as null. The members
    // come out in a fixed order, not in the order they were read.
    EXPECT_EQ(read.toStored(),
              u"{\"enabled\":true,\"keys\":{\"pay\":null,\"refund\":\"ctrl+shift+114\",\"lock\":null}}"_qs);
}

TEST(ShortcutsNotifier, AssignUnbindsTheOlderBindingAndStoresTheWhole)
{
    test::TempStore store;
    ShortcutsNotifier notifier(store.db());
    EXPECT_EQ(shortcutHint(notifier.state(), ShortcutAction::pay), u"  (F4)"_qs);

    notifier.assign(ShortcutAction::newSale, KeyCombo{Qt::Key_F3});
    // F3 was the default key of search. An explicit null is needed, since an absent entry would
    // mean that default again.
    EXPECT_EQ(notifier.state().of(ShortcutAction::search), std::nullopt);
    EXPECT_EQ(store.db().getValue(u"shortcuts"_qs),
              u"{\"enabled\":true,\"keys\":{\"newSale\":\"%1\",\"search\":null}}"_qs.arg(int(Qt::Key_F3)));

    notifier.assign(ShortcutAction::newSale, KeyCombo{Qt::Key_F2});
    // Assigning the default key removes the override. Search stays unbound all the same: freeing
    // F3 does not hand it back.
    EXPECT_FALSE(notifier.state().overrides.contains(ShortcutAction::newSale));
    EXPECT_EQ(notifier.state().of(ShortcutAction::search), std::nullopt);

    notifier.assign(ShortcutAction::lock, std::nullopt);
    EXPECT_EQ(shortcutHint(notifier.state(), ShortcutAction::lock), u""_qs);

    notifier.setEnabled(false);
    EXPECT_EQ(shortcutHint(notifier.state(), ShortcutAction::pay), u""_qs);
    notifier.resetAll();
    // Resetting clears the bindings but leaves the on/off switch as the user set it.
    EXPECT_FALSE(notifier.state().enabled);
    EXPECT_TRUE(notifier.state().overrides.empty());

    notifier.setEnabled(true);
    notifier.assign(ShortcutAction::refund, KeyCombo{Qt::Key_R, true, true});
    // A second notifier on the same database starts from what the first one stored, so equal
    // states prove the round trip.
    EXPECT_EQ(ShortcutsNotifier(store.db()).state(), notifier.state());
}

TEST(ShortcutAction, LabelsFollowTheLanguage)
{
    EXPECT_EQ(shortcutActionLabel(ShortcutAction::cashInOut, AppLocalizationsEn()), u"Cash in / out"_qs);
    EXPECT_EQ(shortcutActionLabel(ShortcutAction::refund, AppLocalizationsAr()), u"مرتجع"_qs);
}

} // namespace
} // namespace zarvo
