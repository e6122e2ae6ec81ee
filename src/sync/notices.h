#pragma once

#include "base/json.h"
#include "data/live.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace zarvo {

class AppDatabase;

// One announcement of the back office for the till's notice bar. Style, colours, icon and link are the bar's to
// interpret; they are carried as sent.
struct Notice {
    std::int64_t id = 0;
    QString version;
    QString title;
    QString message;
    QString style = QStringLiteral("info");
    QString background;
    QString color;
    QString icon = QStringLiteral("info");
    QString linkUrl;
    QString linkLabel;
    bool dismissible = true;

    // Needs an object with an integer "id" (FormatException otherwise); other members of another type than
    // theirs read as their defaults, except a numeric "version", which reads as its decimal text.
    static Notice fromJson(const Json &json);
    // "<id>@<version>": a new version of a dismissed notice shows again.
    QString dismissKey() const;
    bool operator==(const Notice &) const = default;
};

// The notices of the back office, kept in the settings table with the back office's hash of the list, and the
// notices the user dismissed.
class Notices {
public:
    static QString listKey() { return QStringLiteral("notices.list"); }
    static QString hashKey() { return QStringLiteral("notices.hash"); }
    static QString dismissedKey() { return QStringLiteral("notices.dismissed"); }
    // The dismissed keys remembered, newest last.
    static constexpr int maxDismissed = 50;

    // Stores the list as sent, then its hash, when the list is a list and the hash a text other than the stored
    // one; anything else changes nothing.
    static void save(AppDatabase &database, const Json &notices, const Json &hash);
    // The notices to show, in list order: those with a message, less the dismissed ones that may be dismissed.
    // A stored list that is not JSON shows nothing; JSON of another shape is a failure.
    static std::vector<Notice> current(AppDatabase &database);
    // current(), re-read after every write to the settings table.
    static LivePtr<std::vector<Notice>> watch(AppDatabase &database);
    static void dismiss(AppDatabase &database, const Notice &notice);

private:
    static std::vector<QString> dismissedKeys(AppDatabase &database);
};

} // namespace zarvo
