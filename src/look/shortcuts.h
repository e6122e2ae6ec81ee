#pragma once

#include "data/state_notifier.h"

#include <QString>

#include <array>
#include <map>
#include <optional>

namespace zarvo {

class AppDatabase;
class AppLocalizations;

// The till actions a key combination can trigger, in the order of the admin page's list.
enum class ShortcutAction {
    newSale,
    search,
    pay,
    validatePayment,
    printReceipt,
    sendToKitchen,
    orders,
    cashInOut,
    refund,
    lock
};

std::array<ShortcutAction, 10> allShortcutActions();
QString shortcutActionName(ShortcutAction action);
std::optional<ShortcutAction> shortcutActionFromName(const QString &name);
QString shortcutActionLabel(ShortcutAction action, const AppLocalizations &l10n);

// A key with the modifiers held. The key is Qt's logical key (as the layout names it). The stored id of a key
// that types a character is the code point of its lower-case character (114 for R); any other key is stored by
// Qt's key number.
struct KeyCombo {
    int key = 0;
    bool ctrl = false;
    bool shift = false;
    bool alt = false;

    bool operator==(const KeyCombo &) const = default;

    // "Ctrl+Alt+Shift+F5", "Ctrl+R".
    QString label() const;
    bool isValid() const;
    static bool isModifier(int key);
    // "ctrl+alt+shift+<id>".
    QString encode() const;
    static std::optional<KeyCombo> decode(const QString &stored);

    static int idOfKey(int key);
    // The key of a stored id, or none when no key has that id.
    static std::optional<int> keyOfId(long long id);
};

std::size_t qHash(const KeyCombo &combo, std::size_t seed = 0);

const std::map<ShortcutAction, KeyCombo> &defaultShortcuts();

struct ShortcutSettings {
    bool enabled = true;
    // An action absent uses its default; present with none is unbound.
    std::map<ShortcutAction, std::optional<KeyCombo>> overrides;

    bool operator==(const ShortcutSettings &) const = default;

    std::optional<KeyCombo> of(ShortcutAction action) const;

    // The stored form under "shortcuts".
    QString toStored() const;
    // The settings of a stored text; anything unreadable gives the defaults.
    static ShortcutSettings fromStored(const QString &stored);
};

// Two spaces and the combination in brackets ("  (F4)"), or "" when the action has no combination or shortcuts
// are off. Button captions append it.
QString shortcutHint(const ShortcutSettings &settings, ShortcutAction action);

// The shortcut settings as the admin page edits them; stored whole under "shortcuts" after every change.
class ShortcutsNotifier : public StateNotifier<ShortcutSettings> {
public:
    static QString settingKey() { return QStringLiteral("shortcuts"); }

    explicit ShortcutsNotifier(AppDatabase &database);

    // Binds `action` to `combo`, or unbinds it with none. Another action bound to the same combination loses it.
    void assign(ShortcutAction action, std::optional<KeyCombo> combo);
    void resetAll();
    void setEnabled(bool enabled);

private:
    void save(ShortcutSettings settings);

    AppDatabase &m_database;
};

} // namespace zarvo
