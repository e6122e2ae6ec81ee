/*
 * Holds the till's keyboard shortcuts: the default key of each action, the user's deviations from
 * them, and their stored form. ShortcutSettings keeps only the deviations and of() merges them
 * with the defaults. ShortcutsNotifier reads the stored JSON when it is constructed; after that
 * each change builds a new settings value, publishes it and then writes it to the database.
 * KeyCombo translates between Qt's key numbers and the ids kept in storage.
 */
#include "look/shortcuts.h"

#include "data/app_database.h"
#include "l10n/app_localizations.h"

#include <QHash>
#include <QKeySequence>
#include <QStringList>

#include <nlohmann/json.hpp>

namespace zarvo {

namespace {

using Json = nlohmann::ordered_json;

// Qt numbers keys without a character, such as Escape and F1, from here up; below it a key's
// number is a Unicode code point.
constexpr int kFirstSpecialKey = 0x01000000;

bool isCharacterKey(long long id)
{
    return id >= 0x20 && id < kFirstSpecialKey;
}

} // namespace

// Reading stored names and clearing duplicate keys both walk this list, so an action left out
// would lose its saved shortcut and could share a key unnoticed.
std::array<ShortcutAction, 10> allShortcutActions()
{
    return {ShortcutAction::newSale,      ShortcutAction::search,
            ShortcutAction::pay,          ShortcutAction::validatePayment,
            ShortcutAction::printReceipt, ShortcutAction::sendToKitchen,
            ShortcutAction::orders,       ShortcutAction::cashInOut,
            ShortcutAction::refund,       ShortcutAction::lock};
}

// The table is indexed by the enum's value, so its order must be that of the enum. The names are
// also the keys of the stored JSON: renaming one drops what was saved under the old name.
QString shortcutActionName(ShortcutAction action)
{
    static const char *const names[] = {"newSale",       "search", "pay",       "validatePayment", "printReceipt",
                                        "sendToKitchen", "orders", "cashInOut", "refund",          "lock"};
    return QString::fromLatin1(names[static_cast<int>(action)]);
}

std::optional<ShortcutAction> shortcutActionFromName(const QString &name)
{
    for (ShortcutAction action : allShortcutActions())
        if (shortcutActionName(action) == name)
            return action;
    return std::nullopt;
}

QString shortcutActionLabel(ShortcutAction action, const AppLocalizations &l10n)
{
    switch (action) {
    case ShortcutAction::newSale:
        return l10n.text(u"New sale / takeaway"_qs, u"بيع جديد / سفري"_qs);
    case ShortcutAction::search:
        return l10n.text(u"Search products"_qs, u"البحث عن المنتجات"_qs);
    case ShortcutAction::pay:
        return l10n.text(u"Pay"_qs, u"الدفع"_qs);
    case ShortcutAction::validatePayment:
        return l10n.text(u"Validate payment"_qs, u"تأكيد الدفع"_qs);
    case ShortcutAction::printReceipt:
        return l10n.text(u"Print receipt"_qs, u"طباعة الإيصال"_qs);
    case ShortcutAction::sendToKitchen:
        return l10n.text(u"Send to kitchen"_qs, u"إرسال للمطبخ"_qs);
    case ShortcutAction::orders:
        return l10n.text(u"Orders"_qs, u"الطلبات"_qs);
    case ShortcutAction::cashInOut:
        return l10n.text(u"Cash in / out"_qs, u"إيداع / سحب نقدي"_qs);
    case ShortcutAction::refund:
        return l10n.text(u"Refund"_qs, u"مرتجع"_qs);
    case ShortcutAction::lock:
        return l10n.text(u"Lock"_qs, u"قفل"_qs);
    }
    return {};
}

// Characters are stored in lower case while Qt numbers letter keys by their capitals: R is key 82
// and id 114. keyOfId() goes the other way.
int KeyCombo::idOfKey(int key)
{
    if (isCharacterKey(key))
        return static_cast<int>(QChar::toLower(static_cast<char32_t>(key)));
    return key;
}

// Stored numbers are checked here before they become keys, since the text may hold any number.
std::optional<int> KeyCombo::keyOfId(long long id)
{
    if (isCharacterKey(id)) {
        const auto ch = static_cast<char32_t>(id);
        // Refuses numbers beyond Unicode, surrogate halves and characters that cannot be printed.
        if (id > 0x10FFFF || (id >= 0xD800 && id <= 0xDFFF) || !QChar::isPrint(ch))
            return std::nullopt;
        return static_cast<int>(QChar::toUpper(ch));
    }
    // From 0x02000000 up the bits stand for modifiers in Qt, so a larger number would be a
    // combination and not a key. Negative ids and control characters end here too.
    if (id < kFirstSpecialKey || id > 0x01FFFFFF)
        return std::nullopt;
    // Qt names every key it knows in plain ASCII ("F2", "Esc", "PgUp"); other numbers give no such name.
    const QString name = QKeySequence(static_cast<int>(id)).toString(QKeySequence::PortableText);
    if (name.isEmpty())
        return std::nullopt;
    for (QChar ch : name)
        if (ch.unicode() < 0x21 || ch.unicode() > 0x7E)
            return std::nullopt;
    return static_cast<int>(id);
}

bool KeyCombo::isModifier(int key)
{
    return key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Alt || key == Qt::Key_Meta ||
           key == Qt::Key_AltGr || key == Qt::Key_Super_L || key == Qt::Key_Super_R;
}

// A function key may stand alone, while other keys need Ctrl or Alt, because a plain or shifted
// character is ordinary typing. Shift+F2 and Ctrl+A are valid, Shift+A is not.
bool KeyCombo::isValid() const
{
    if (isModifier(key))
        return false;
    return (key >= Qt::Key_F1 && key <= Qt::Key_F12) || ctrl || alt;
}

QString KeyCombo::label() const
{
    QStringList parts;
    if (ctrl)
        parts << u"Ctrl"_qs;
    if (alt)
        parts << u"Alt"_qs;
    if (shift)
        parts << u"Shift"_qs;
    QString keyLabel = QKeySequence(key).toString(QKeySequence::NativeText);
    if (keyLabel.size() == 1)
        keyLabel = keyLabel.toUpper();
    parts << keyLabel;
    return parts.join(u'+');
}

// The storage form, independent of language and platform, unlike label(). Ctrl+R gives "ctrl+114".
QString KeyCombo::encode() const
{
    QStringList parts;
    if (ctrl)
        parts << u"ctrl"_qs;
    if (alt)
        parts << u"alt"_qs;
    if (shift)
        parts << u"shift"_qs;
    parts << QString::number(idOfKey(key));
    return parts.join(u'+');
}

std::optional<KeyCombo> KeyCombo::decode(const QString &stored)
{
    const QStringList parts = stored.split(u'+');
    bool ok = false;
    // split() returns at least one part even for an empty text, so last() is valid. The number
    // must come last; words other than the three modifiers are ignored.
    const long long id = parts.last().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    const std::optional<int> key = keyOfId(id);
    if (!key)
        return std::nullopt;
    return KeyCombo{*key, parts.contains(u"ctrl"_qs), parts.contains(u"shift"_qs), parts.contains(u"alt"_qs)};
}

std::size_t qHash(const KeyCombo &combo, std::size_t seed)
{
    return qHashMulti(seed, combo.key, combo.ctrl, combo.shift, combo.alt);
}

// of() and assign() look actions up with at(), which throws for a missing one, so each action
// needs an entry. The second value in an entry is Ctrl.
const std::map<ShortcutAction, KeyCombo> &defaultShortcuts()
{
    static const std::map<ShortcutAction, KeyCombo> defaults = {
        {ShortcutAction::newSale, {Qt::Key_F2}},      {ShortcutAction::search, {Qt::Key_F3}},
        {ShortcutAction::pay, {Qt::Key_F4}},          {ShortcutAction::validatePayment, {Qt::Key_F12}},
        {ShortcutAction::printReceipt, {Qt::Key_F8}}, {ShortcutAction::sendToKitchen, {Qt::Key_F6}},
        {ShortcutAction::orders, {Qt::Key_F5}},       {ShortcutAction::cashInOut, {Qt::Key_F7}},
        {ShortcutAction::refund, {Qt::Key_R, true}},  {ShortcutAction::lock, {Qt::Key_L, true}},
    };
    return defaults;
}

// An override that holds no combo means the action has no key, which differs from having no
// override, where the default applies.
std::optional<KeyCombo> ShortcutSettings::of(ShortcutAction action) const
{
    if (const auto it = overrides.find(action); it != overrides.end())
        return it->second;
    return defaultShortcuts().at(action);
}

// Only overrides are written, for example {"enabled":true,"keys":{"pay":"ctrl+112","lock":null}},
// so actions the user left alone follow the defaults of the running program.
QString ShortcutSettings::toStored() const
{
    Json keys = Json::object();
    for (const auto &[action, combo] : overrides)
        keys[shortcutActionName(action).toStdString()] = combo ? Json(combo->encode().toStdString()) : Json(nullptr);
    const Json stored = {{"enabled", enabled}, {"keys", keys}};
    return QString::fromStdString(stored.dump());
}

// Damage is handled by degree. Text that is not valid JSON or has the wrong structure gives all
// defaults, an unknown action name is skipped, and a combo that cannot be decoded leaves its
// action without a key.
ShortcutSettings ShortcutSettings::fromStored(const QString &text)
{
    try {
        const Json json = Json::parse(text.toStdString());
        if (!json.is_object())
            return {};
        ShortcutSettings settings;
        if (const auto keys = json.find("keys"); keys != json.end() && !keys->is_null()) {
            if (!keys->is_object())
                return {};
            for (const auto &[name, value] : keys->items()) {
                const auto action = shortcutActionFromName(QString::fromStdString(name));
                if (!action)
                    continue;
                if (value.is_null())
                    settings.overrides[*action] = std::nullopt;
                else if (value.is_string())
                    settings.overrides[*action] = KeyCombo::decode(QString::fromStdString(value.get<std::string>()));
                else
                    return {};
            }
        }
        const auto enabled = json.find("enabled");
        // Only an explicit false switches shortcuts off; a missing or non-boolean value leaves
        // them on.
        settings.enabled = !(enabled != json.end() && enabled->is_boolean() && !enabled->get<bool>());
        return settings;
    } catch (const Json::exception &) {
        return {};
    }
}

QString shortcutHint(const ShortcutSettings &settings, ShortcutAction action)
{
    if (!settings.enabled)
        return {};
    const std::optional<KeyCombo> combo = settings.of(action);
    return combo ? u"  ("_qs + combo->label() + u")"_qs : QString();
}

ShortcutsNotifier::ShortcutsNotifier(AppDatabase &database) : StateNotifier<ShortcutSettings>({}), m_database(database)
{
    // The store answers at once; an unreadable value is treated as absent.
    std::optional<QString> stored;
    try {
        stored = m_database.getValue(settingKey());
    } catch (const std::exception &) {
        return;
    }
    if (stored)
        publish(ShortcutSettings::fromStored(*stored));
}

// Gives the action a key, or none, and keeps a key from serving two actions. Assigning F4 to
// search while pay has its default F4 records search as F4 and pay as having no key.
void ShortcutsNotifier::assign(ShortcutAction action, std::optional<KeyCombo> combo)
{
    ShortcutSettings next = state();
    if (combo) {
        for (ShortcutAction other : allShortcutActions())
            if (other != action && state().of(other) == combo)
                next.overrides[other] = std::nullopt;
    }
    // A combo equal to the default is expressed by having no override. An empty combo is recorded,
    // since erasing it would bring the default back.
    if (combo && *combo == defaultShortcuts().at(action))
        next.overrides.erase(action);
    else
        next.overrides[action] = combo;
    save(std::move(next));
}

// Drops the overrides but keeps the on/off choice.
void ShortcutsNotifier::resetAll()
{
    ShortcutSettings next;
    next.enabled = state().enabled;
    save(std::move(next));
}

void ShortcutsNotifier::setEnabled(bool enabled)
{
    ShortcutSettings next = state();
    next.enabled = enabled;
    save(std::move(next));
}

void ShortcutsNotifier::save(ShortcutSettings settings)
{
    // Publishing comes first, so if the write throws, the change still holds for this run. The
    // argument has been moved from by then, which is why the stored text is made from state().
    publish(std::move(settings));
    m_database.setValue(settingKey(), state().toStored());
}

} // namespace zarvo
