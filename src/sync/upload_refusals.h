#pragma once

#include <QString>

#include <map>
#include <vector>

namespace zarvo {

class AppDatabase;

// The back office's refusals of records whose tables keep none of their own: kitchen cancellations and approval
// records. Each is "<code>: <message>", like an order's `last_error`, by the record's uuid, kept in the settings
// under "sync.refusals" as one JSON object. A refused record stays "pending": it goes again with every pass, like
// a refused order, until it is accepted (or, for an approval record, dropped by the back office), and the pending
// uploads list it as refused.
class UploadRefusals {
public:
    static QString key() { return QStringLiteral("sync.refusals"); }

    // By uuid; empty when nothing is stored or the stored text cannot be read.
    static std::map<QString, QString> load(AppDatabase &database);
    // Records the refusals and forgets the accepted records, and every record that no longer waits; writes only when
    // that changes anything. Meant to run in the transaction that writes the records' upload state.
    static void update(AppDatabase &database, const std::map<QString, QString> &refused,
                       const std::vector<QString> &accepted);
};

} // namespace zarvo
