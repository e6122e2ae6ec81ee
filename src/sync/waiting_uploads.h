#pragma once

#include <QString>

namespace zarvo {

class AppDatabase;

// The column in which every record the till uploads keeps where its upload stands.
inline const QString kSyncState = QStringLiteral("sync_state");

// What the till recorded for a back office and has not yet delivered to it: sessions whose opening or closing
// waits, paid orders and cash moves that wait or were refused, kitchen cancellations and approval records that
// wait. These belong to the server the till was signed in to when it made them; the sign-in refuses to carry
// them to another server.
struct WaitingUploads {
    int sessions = 0;
    int orders = 0;
    int cashMoves = 0;
    int kitchenVoids = 0;
    int approvals = 0;

    int total() const { return sessions + orders + cashMoves + kitchenVoids + approvals; }
    bool operator==(const WaitingUploads &) const = default;

    static WaitingUploads count(AppDatabase &database);
    // Marks every waiting record dropped, in one transaction: the records stay in the store and in every report
    // but are never uploaded. Gives what it marked.
    static WaitingUploads drop(AppDatabase &database);
};

// Whether a session still holds paid orders or cash moves that the back office has not taken: its closing is
// not sent until they are.
bool sessionHoldsUnsyncedRecords(AppDatabase &database, const QString &sessionUuid);

} // namespace zarvo
